// Correction over GF(929), the data stream and the decoder's working image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common2d/GridSampling.h"
#include "engine/EngineAlloc.h"
#include "pdf417/Pdf417Decoder.h"
#include "pdf417/Pdf417Tables.h"
#include "Pdf417Support.h"

namespace {

std::vector<int32_t> RandomData(size_t k, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> d(k);
    for (auto& v : d)
        v = static_cast<int32_t>(rng() % 900);
    d[0] = static_cast<int32_t>(k);   // length descriptor
    return d;
}

int32_t Altered(int32_t v, uint32_t r) { return (v + 1 + static_cast<int32_t>(r % 900)) % 929; }

// Every level: a clean block stays as it is; errors and erasures (codewords
// flagged unreadable, read as 0) are corrected while 2 errors + erasures
// leave two correction codewords over, the length descriptor among them; one
// error more, which the codewords could still place, is refused and leaves
// the block as it came. Level 0 only detects.
TEST(Pdf417Correction, ErrorsAndErasuresAreCorrectedWithTwoCodewordsKeptForDetection)
{
    for (int level = 0; level <= 8; ++level) {
        const int e = 2 << level;
        const size_t k = level == 8 ? 300 : 20 + 10 * level;
        const std::vector<int32_t> good = pdf417test::AppendCorrection(RandomData(k, 7 + level), level);
        std::vector<int32_t> cw = good;
        ASSERT_EQ(CorrectPdf417Codewords(cw.data(), static_cast<int32_t>(k), e), 0) << level;
        EXPECT_EQ(cw, good);
        for (const int erasures : {0, e / 2}) {
            if (erasures > e - 2)
                continue;
            const int errors = (e - 2 - erasures) / 2;
            std::mt19937 rng(static_cast<uint32_t>(level * 10 + erasures));
            std::vector<size_t> pos(good.size());
            for (size_t i = 0; i < pos.size(); ++i) pos[i] = i;
            std::shuffle(pos.begin(), pos.end(), rng);
            pos.resize(static_cast<size_t>(erasures + errors + 1));
            cw = good;
            std::vector<uint8_t> erased(good.size(), 0);
            for (size_t i = 0; i < pos.size(); ++i) {
                if (static_cast<int>(i) < erasures) {
                    erased[pos[i]] = 1;
                    cw[pos[i]] = 0;
                } else {
                    cw[pos[i]] = Altered(cw[pos[i]], rng());
                }
            }
            // The last position chosen is the error one too many.
            const size_t extra = pos.back();
            std::vector<int32_t> over = cw;
            cw[extra] = good[extra];
            const auto what = "level " + std::to_string(level) + ", " + std::to_string(errors) + " errors, " +
                              std::to_string(erasures) + " erasures";
            ASSERT_EQ(CorrectPdf417Codewords(cw.data(), static_cast<int32_t>(k), e, erased.data()), 0) << what;
            EXPECT_EQ(cw, good) << what;
            const std::vector<int32_t> damaged = over;
            EXPECT_EQ(CorrectPdf417Codewords(over.data(), static_cast<int32_t>(k), e, erased.data()),
                      PDF417_UNCORRECTABLE)
                << what << " and one more";
            EXPECT_EQ(over, damaged) << what;
        }
    }
}

// Blocks damaged so that they lie within half the correction codewords of
// another codeword: correcting with every correction codeword would give
// that codeword's wrong data. The level's margin refuses the first two;
// the third is moved onto a codeword whose length descriptor does not
// count the data codewords, and is refused for it.
TEST(Pdf417Correction, BlocksNearAnotherCodewordAreRefused)
{
    struct Case {
        const char* what;
        int level;
        std::vector<size_t> changed;    // codewords in which the other codeword differs
        std::vector<size_t> reverted;   // of these, those the block keeps from the true one
    };
    const Case cases[] = {
        // The true data with the other codeword's correction codewords.
        {"level 0, one data codeword", 0, {3}, {3}},
        {"level 1, two data codewords", 1, {3, 5}, {3, 5}},
        // The true block with six of the other codeword's nine differences.
        {"level 2, the length descriptor", 2, {0}, {0, 41, 42}},
    };
    for (const Case& c : cases) {
        const size_t k = 40;
        const int e = 2 << c.level;
        const std::vector<int32_t> data = RandomData(k, 5);
        const std::vector<int32_t> good = pdf417test::AppendCorrection(data, c.level);
        std::vector<int32_t> otherData = data;
        for (const size_t p : c.changed)
            otherData[p] = (otherData[p] + 1) % 900;
        const std::vector<int32_t> other = pdf417test::AppendCorrection(otherData, c.level);
        std::vector<int32_t> cw = other;
        for (const size_t p : c.reverted)
            cw[p] = good[p];
        int toOther = 0, toGood = 0;
        for (size_t i = 0; i < cw.size(); ++i) {
            toOther += cw[i] != other[i];
            toGood += cw[i] != good[i];
        }
        ASSERT_LE(2 * toOther, e) << c.what;
        ASSERT_GT(toGood, toOther) << c.what;
        const std::vector<int32_t> damaged = cw;
        EXPECT_EQ(CorrectPdf417Codewords(cw.data(), static_cast<int32_t>(k), e), PDF417_UNCORRECTABLE) << c.what;
        EXPECT_EQ(cw, damaged) << c.what;
    }
}

TEST(Pdf417Correction, TooManyErrorsOrNoLengthAreRefusedAndLeaveTheCodewords)
{
    const std::vector<int32_t> good = pdf417test::AppendCorrection(RandomData(40, 3), 2);
    std::vector<int32_t> cw = good;
    for (size_t i = 0; i < 30; i += 3)
        cw[i] = (cw[i] + 17) % 929;   // ten errors, e/2 = 4
    const std::vector<int32_t> damaged = cw;
    EXPECT_EQ(CorrectPdf417Codewords(cw.data(), 40, 8), PDF417_UNCORRECTABLE);
    EXPECT_EQ(cw, damaged);

    std::vector<int32_t> data = RandomData(12, 4);
    data[0] = 0;
    std::vector<int32_t> zero = pdf417test::AppendCorrection(data, 0);
    EXPECT_EQ(CorrectPdf417Codewords(zero.data(), 12, 2), PDF417_UNCORRECTABLE);
}

std::string Stream(std::vector<int32_t> data, int* pRc = nullptr)
{
    data.insert(data.begin(), static_cast<int32_t>(data.size() + 1));
    char text[DECODER_TEXT_SIZE];
    const int rc = DecodePdf417Stream(data.data(), static_cast<int32_t>(data.size()), text, sizeof(text));
    if (pRc) *pRc = rc;
    return rc == 0 ? std::string(text) : std::string("<") + std::to_string(rc) + ">";
}

int32_t Pair(int a, int b) { return a * 30 + b; }

TEST(Pdf417Stream, CompactionModes)
{
    struct Case {
        const char* what;
        std::vector<int32_t> data;
        std::string text;
    };
    const Case cases[] = {
        // A, B, latch Lower, c, d and a closing punctuation shift.
        {"text", {Pair(0, 1), Pair(27, 2), Pair(3, 29)}, "ABcd"},
        // Punctuation shift in Lower returns to Lower: a ! b.
        {"punctuation shift", {Pair(27, 0), Pair(29, 10), Pair(1, 29)}, "a!b"},
        // Mixed: 1 2, latched Punctuation ( and ), latch Alpha, Z.
        {"mixed and punctuation", {Pair(28, 1), Pair(2, 25), Pair(23, 24), Pair(29, 25)}, "12()Z"},
        // Alpha shift inside Lower: x Y z.
        {"alpha shift", {Pair(27, 23), Pair(27, 24), Pair(25, 29)}, "xYz"},
        // A byte shift carries one byte.
        {"byte shift", {Pair(0, 1), 913, 'q', Pair(2, 29)}, "ABqC"},
        // 901: five codewords make six bytes, the last codeword one byte.
        {"byte 901", {901, 109, 326, 368, 127, 330, 'G'}, "ABCDEFG"},
        // 924: five codewords make six bytes.
        {"byte 924", {924, 109, 326, 368, 127, 330}, "ABCDEF"},
        // The value 123 without its leading 1.
        {"numeric", {902, 123}, "23"},
        {"numeric long", {902, 1, 624, 434, 632, 282, 200}, "000213298174000"},
        // Text then numeric, appended in order.
        {"text then numeric", {Pair(0, 1), 902, 123}, "AB23"},
        // Pad codewords at the end leave nothing.
        {"padding", {Pair(2, 3), 900, 900}, "CD"},
        // A punctuation shift pending before a byte shift was padding: the
        // text goes on in the sub-mode it was made from (K \xf6 l n, x \xe9 y z).
        {"pending punctuation shift", {Pair(10, 29), 913, 0xf6, Pair(27, 11), Pair(13, 29)}, "K\xf6ln"},
        {"pending shift in lower", {Pair(27, 23), Pair(24, 29), 913, 0xe9, Pair(25, 29)}, "xy\xe9z"},
        {"pending alpha shift", {Pair(27, 23), Pair(24, 27), 913, 0xe9, Pair(25, 29)}, "xy\xe9z"},
        // A byte shift in latched punctuation leaves it latched: ; < \xe9 > then Alpha.
        {"byte shift in punctuation", {Pair(28, 25), Pair(0, 1), 913, 0xe9, Pair(2, 29), Pair(0, 29)}, ";<\xe9>A"},
        // Data that begins with a byte shift.
        {"leading byte shift", {913, 0xc9, Pair(27, 2), Pair(14, 29)}, "\xc9" "co"},
        // ECI designators pass over with their values, wherever they stand.
        {"eci first", {927, 26, Pair(0, 1)}, "AB"},
        {"eci 926 and 925", {926, 1, 2, 925, 3, Pair(2, 29)}, "C"},
        {"eci inside text", {Pair(0, 1), 927, 26, Pair(2, 29)}, "ABC"},
        {"eci inside bytes", {901, 927, 4, 'x', 'y'}, "xy"},
        {"eci inside digits", {902, 927, 4, 123}, "23"},
        {"eci at the end", {Pair(0, 29), 927}, "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stream(c.data), c.text) << c.what;
}

// The working image is the source stretched to twice its height exactly as
// CropAndScaleImage(1.0, 2.0) makes it, then thresholded.
TEST(Pdf417WorkImage, MatchesCropAndScale)
{
    std::mt19937 rng(11);
    for (int32_t format : {static_cast<int32_t>(DECODER_FORMAT_BINARY), 6}) {
        const int32_t W = 37, H = 23;
        std::vector<uint8_t> src(static_cast<size_t>(W) * H);
        for (auto& v : src)
            v = format == static_cast<int32_t>(DECODER_FORMAT_BINARY) ? rng() % 2 : static_cast<uint8_t>(rng());
        const DecoderImage image{src.data(), W, H, 1, format};
        DecoderImage scaled{nullptr, 0, 0, 0, 0};
        const CropRectD rect{0, 0, W, H};
        CropAndScaleImage(&scaled, &image, &rect, 1.0, 2.0);
        ASSERT_NE(scaled.pixels, nullptr);
        ASSERT_EQ(scaled.height, 2 * H);
        Pdf417WorkImage work;
        InitPdf417WorkImage(&work, &image);
        ASSERT_EQ(work.height, 2 * H);
        for (int32_t y = 0; y < 2 * H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t v = scaled.pixels[static_cast<size_t>(y) * W + x];
                const int expected = format == static_cast<int32_t>(DECODER_FORMAT_BINARY) ? v : (v < 129 ? 1 : 0);
                ASSERT_EQ(Pdf417WorkPixel(&work, x, y), expected) << format << " at " << x << "," << y;
            }
        EXPECT_EQ(Pdf417WorkPixel(&work, W, 0), -1);
        EngineFree(scaled.pixels);
    }
}

TEST(Pdf417Tables, EveryPatternIsACodewordOfItsCluster)
{
    // Four bars and four spaces of 17 modules; the cluster is the bar
    // widths' alternating sum modulo 9, divided by 3.
    for (int i = 0; i < PDF417_PATTERN_COUNT; ++i) {
        const uint32_t p = g_Pdf417Patterns[i];
        if (i > 0) {
            ASSERT_LT(g_Pdf417Patterns[i - 1], p);
        }
        int runs[8] = {}, n = 0, cur = 1;
        for (int k = 16; k >= 0; --k) {
            const int bit = (p >> k) & 1;
            if (bit != cur) {
                ++n;
                cur = bit;
            }
            ASSERT_LT(n, 8) << std::hex << p;
            ++runs[n];
        }
        ASSERT_EQ(n, 7) << std::hex << p;
        const int cluster = ((runs[0] - runs[2] + runs[4] - runs[6]) % 9 + 9) % 9 / 3;
        EXPECT_EQ((g_Pdf417PatternValues[i] - 1) / 929, cluster) << std::hex << p;
        EXPECT_EQ(Pdf417CodewordOfPattern(p), (g_Pdf417PatternValues[i] - 1) % 929);
    }
    EXPECT_EQ(Pdf417CodewordOfPattern(0x1fe00), -1);
}

}  // namespace
