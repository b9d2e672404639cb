// The decoder on symbols encoded by libzint: every size and encodation mode
// from the module matrix, the interleaved blocks of the largest symbol, and
// whole symbols drawn on binary images from their four corners.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MatrixFixtures.h"
#include "datamatrix/DataMatrixDecoder.h"
#include "engine/EngineAlloc.h"

namespace {

using fixtures::EncodeMatrix;
using fixtures::MatrixSymbol;

struct ModulesRead {
    int rc = 0;
    std::vector<uint8_t> data;   // data codewords as read, before correction
    std::string text;
};

// What the decoder does after sampling: size, codewords, correction, data.
ModulesRead ReadModules(const fixtures::ModuleMatrix& m)
{
    ModulesRead out;
    ModuleMatrix matrix{const_cast<uint8_t*>(m.dark.data()), m.width, m.height, m.width};
    DataMatrixSize size;
    out.rc = LookUpDataMatrixSize(m.height, m.width, &size);
    if (out.rc != 0)
        return out;
    DataMatrixCodewords cw;
    out.rc = ExtractDataMatrixCodewords(&matrix, &size, &cw);
    if (out.rc != 0)
        return out;
    out.data.assign(cw.data, cw.data + size.attributes->dataCodewords);
    out.rc = CorrectDataMatrixBlocks(&cw, &size);
    if (out.rc != 0)
        return out;
    std::vector<char> text(DECODER_TEXT_SIZE);
    int32_t length = 0;
    out.rc = DecodeDataMatrixData(cw.data, static_cast<int32_t>(size.attributes->dataCodewords), text.data(),
                                  DECODER_TEXT_SIZE, &length);
    if (out.rc == 0)
        out.text.assign(text.data(), static_cast<size_t>(length));
    return out;
}

MatrixSymbol DataMatrix(const std::string& data, int nSize = -1, int nInputMode = -1)
{
    MatrixSymbol s;
    s.zintSymbology = BARCODE_DATAMATRIX;
    s.data = data;
    s.option2 = nSize;
    s.inputMode = nInputMode;
    return s;
}

// zint numbers the sizes in the table's order from 1.
TEST(DataMatrixModules, EverySizeOfTheTableIsReadFromItsModules)
{
    for (int n = 1; n <= DM_SYMBOL_SIZE_COUNT; ++n) {
        const DataMatrixSymbolAttributes& a = g_DataMatrixSymbolTable[n - 1];
        // Two codewords: fits the smallest symbol.
        const std::string data = "S" + std::to_string(10 + n);
        const fixtures::ModuleMatrix m = EncodeMatrix(DataMatrix(data, n));
        ASSERT_EQ(m.height, a.symbolRows) << n;
        ASSERT_EQ(m.width, a.symbolColumns) << n;
        EXPECT_EQ(a.mappingRows * a.mappingColumns / 8, a.dataCodewords + a.errorCodewords) << n;
        const ModulesRead r = ReadModules(m);
        EXPECT_EQ(r.rc, 0) << n;
        EXPECT_EQ(r.text, data) << n;
    }
}

TEST(DataMatrixModules, SizesOutsideTheTableAreNotDecodable)
{
    DataMatrixSize size;
    for (auto rc : {std::pair{11, 11}, {12, 14}, {18, 8}, {144, 132}, {0, 0}})
        EXPECT_EQ(LookUpDataMatrixSize(rc.first, rc.second, &size), -6) << rc.first << "x" << rc.second;
    ASSERT_EQ(LookUpDataMatrixSize(16, 48, &size), 0);
    EXPECT_TRUE(size.rectangular);
    EXPECT_EQ(size.regionsAcross, 2);
    EXPECT_EQ(size.regionsDown, 1);
    ASSERT_EQ(LookUpDataMatrixSize(120, 120, &size), 0);
    EXPECT_EQ(size.regionsAcross, 6);
    EXPECT_EQ(size.regionsDown, 6);
}

bool HasCodeword(const std::vector<uint8_t>& data, uint8_t v)
{
    for (uint8_t c : data)
        if (c == v)
            return true;
    return false;
}

// Each mode as libzint chooses it for the data; the latch shows that the
// mode was used.
struct ModeCase {
    const char* mode;
    std::string data;
    int inputMode;
    int latch;   // codeword that must appear among the data codewords (0: none)
    std::string text;
};

TEST(DataMatrixModules, EveryEncodationModeFromAnIndependentEncoder)
{
    const std::string bytes = "\xe9\xe8\xe0\xf4\xfb\xee\xe7\x80\x81\xfe\xff\x01\x02\x90\x91\x92";
    const ModeCase cases[] = {
        {"ASCII with digit pairs", "Lot 20240917 ok", -1, 0, "Lot 20240917 ok"},
        {"C40", "CROPPRINTLABELSHEET0123456789", -1, 230, "CROPPRINTLABELSHEET0123456789"},
        {"Text", "the quick brown fox jumps over the lazy dog", -1, 239,
         "the quick brown fox jumps over the lazy dog"},
        {"X12", "ABC>DEF*GHI>JKL*MNO>PQR*STU>VWX*YZ0>123", -1, 238, "ABC>DEF*GHI>JKL*MNO>PQR*STU>VWX*YZ0>123"},
        {"EDIFACT", "A.B,C;D:E.F,G;H:I.J,K;L:M.N,O;P:", -1, 240, "A.B,C;D:E.F,G;H:I.J,K;L:M.N,O;P:"},
        {"Base 256", bytes, DATA_MODE, 231, bytes},
        {"Base 256 longer than 249 bytes", std::string(300, '\xa5') + "\x01", DATA_MODE, 231,
         std::string(300, '\xa5') + "\x01"},
        {"ASCII upper shift", "A\xe9" "B", DATA_MODE, 235, "A\xe9" "B"},
        {"GS1 with FNC1", "[01]09501101530003[17]250101[10]AB12", GS1_MODE, 232,
         "01095011015300031725010110AB12"},
        {"macro 05", "[)>\x1e" "05\x1d" "ORDER 66\x1e\x04", -1, 236, "[)>\x1e" "05\x1d" "ORDER 66\x1e\x04"},
        {"macro 06", "[)>\x1e" "06\x1d" "PART 7\x1e\x04", -1, 237, "[)>\x1e" "06\x1d" "PART 7\x1e\x04"},
    };
    for (const ModeCase& c : cases) {
        std::string why;
        const fixtures::ModuleMatrix m = EncodeMatrix(DataMatrix(c.data, -1, c.inputMode), &why);
        ASSERT_FALSE(m.Empty()) << c.mode << ": " << why;
        const ModulesRead r = ReadModules(m);
        EXPECT_EQ(r.rc, 0) << c.mode;
        EXPECT_EQ(r.text, c.text) << c.mode;
        if (c.latch) {
            EXPECT_TRUE(HasCodeword(r.data, static_cast<uint8_t>(c.latch))) << c.mode << ": mode not used";
        }
    }
    // An ECI designator first leaves no trace in the text.
    fixtures::MatrixSymbol eci = DataMatrix("Stra\xc3\x9f" "e, K\xc3\xb6ln", -1, DATA_MODE);
    eci.eci = 26;
    const ModulesRead r = ReadModules(EncodeMatrix(eci));
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.text, "Stra\xc3\x9f" "e, K\xc3\xb6ln");
    EXPECT_TRUE(HasCodeword(r.data, 241)) << "no ECI designator";
}

TEST(DataMatrixModules, LargestSymbolDeinterleavesTenBlocksOfUnequalLength)
{
    std::string data;
    for (int i = 0; data.size() < 2000; ++i)
        data += "block " + std::to_string(i) + ";";
    const fixtures::ModuleMatrix m = EncodeMatrix(DataMatrix(data, 24));
    ASSERT_EQ(m.width, 144);
    ModuleMatrix matrix{const_cast<uint8_t*>(m.dark.data()), 144, 144, 144};
    DataMatrixSize size;
    ASSERT_EQ(LookUpDataMatrixSize(144, 144, &size), 0);
    DataMatrixCodewords clean;
    ASSERT_EQ(ExtractDataMatrixCodewords(&matrix, &size, &clean), 0);

    // 31 errors (the most one block corrects) in blocks 0, 7, 8 and 9. The
    // stream of 1558 data and 620 error correction codewords is interleaved
    // as one: block i holds stream positions i, i + 10, ...: 156 data
    // codewords for blocks 0 to 7 (position 1557 belongs to block 7), 155 for
    // blocks 8 and 9, and the first error correction codeword (stream
    // position 1558) belongs to block 8.
    DataMatrixCodewords damaged = clean;
    for (int block : {0, 7, 8, 9})
        for (int j = 0; j < 31; ++j) {
            const int pos = block == 7 ? 1557 - 10 * j : block + 10 * (2 * j + 1);
            damaged.data[pos] ^= static_cast<uint8_t>(0x5a + j);
        }
    DataMatrixCodewords fixed = damaged;
    ASSERT_EQ(CorrectDataMatrixBlocks(&fixed, &size), 0);
    EXPECT_EQ(std::memcmp(fixed.data, clean.data, sizeof(clean.data)), 0);

    // One more error in the last block is too many.
    damaged.data[9] ^= 1;
    fixed = damaged;
    EXPECT_EQ(CorrectDataMatrixBlocks(&fixed, &size), -5);
    // Block 8's error correction codewords are the error correction part's
    // positions 0, 10, 20, ...: 31 errors there are all block 8 takes, so
    // one more in its data is too many, while one more in block 0 is not.
    DataMatrixCodewords ec = clean;
    for (int j = 0; j < 31; ++j)
        ec.error[10 * j] ^= 0xff;
    fixed = ec;
    fixed.data[8] ^= 1;
    EXPECT_EQ(CorrectDataMatrixBlocks(&fixed, &size), -5);
    fixed = ec;
    fixed.data[0] ^= 1;
    EXPECT_EQ(CorrectDataMatrixBlocks(&fixed, &size), 0);
    EXPECT_EQ(std::memcmp(fixed.data, clean.data, sizeof(clean.data)), 0);
}

// ---------------------------------------------------------------------------
// Whole symbols on binary images.

struct DrawnSymbol {
    std::vector<uint8_t> pixels;
    DecoderImage image{};
    CornerQuad corners{};
};

// Draws the matrix on a binary image with its exact corners in the
// decoder's order (top-left, top-right, bottom-left, bottom-right).
DrawnSymbol Draw(const fixtures::ModuleMatrix& m, double moduleSize, double angle = 0.0)
{
    fixtures::SymbolCorners c;
    const fixtures::Page page = fixtures::PageWithMatrix(m, moduleSize, angle, &c);
    DrawnSymbol d;
    d.pixels.resize(page.pixels.size());
    for (size_t i = 0; i < page.pixels.size(); ++i)
        d.pixels[i] = page.pixels[i] < 128 ? 1 : 0;
    d.image = DecoderImage{d.pixels.data(), page.width, page.height, 1, DECODER_FORMAT_BINARY};
    const int order[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
        d.corners.p[i] = GridPoint{c.p[order[i]].x, c.p[order[i]].y};
    return d;
}

struct Decoded {
    int rc = 0;
    uint8_t flag = 0;
    DecoderResult result{};
};

Decoded DecodeDrawn(const DrawnSymbol& d)
{
    Decoded out;
    InitDecoderResult(&out.result);
    out.rc = DecodeDataMatrix(&d.image, &d.corners, &out.result, &out.flag);
    return out;
}

TEST(DataMatrixImage, SmallSymbolsAreEnlargedLargeOnesReadInPlace)
{
    struct Case {
        int size;            // zint size number
        double moduleSize;   // pixels
        double angle;
    } cases[] = {
        {1, 6, 0},  {3, 6, 20},  {5, 4, 0},  {10, 4, 0}, {12, 5, 0}, {16, 4, 0}, {16, 5.5, 0},
        {18, 4, 0}, {24, 4, 0},  {24, 6, -20}, {25, 7, 0}, {27, 6.5, 0}, {30, 4, 0}, {18, 6, 20},
    };
    for (const Case& c : cases) {
        const std::string data = "E" + std::to_string(10 + c.size);
        const DrawnSymbol d = Draw(EncodeMatrix(DataMatrix(data, c.size)), c.moduleSize, c.angle);
        const Decoded r = DecodeDrawn(d);
        ASSERT_EQ(r.rc, 0) << c.size << " at " << c.moduleSize << " px, " << c.angle << " degrees";
        EXPECT_EQ(r.flag, 1);
        EXPECT_STREQ(r.result.formatName, "DATAMATRIX");
        EXPECT_EQ(r.result.text, data);
        EXPECT_STREQ(r.result.secondText, r.result.text);
        // Measured in the caller's pixels whether enlarged or not.
        EXPECT_NEAR(r.result.moduleWidth, c.moduleSize, 0.05 * c.moduleSize) << c.size;
    }
}

TEST(DataMatrixImage, DamageWithinTheCorrectionIsRepaired)
{
    fixtures::ModuleMatrix m = EncodeMatrix(DataMatrix("DAMAGED BUT READABLE", 8));   // 24 x 24, 24 EC codewords
    // Modules of the finder and the timing edges stay.
    auto keepBorder = [](int32_t x, int32_t y, const fixtures::ModuleMatrix& mm) {
        return x == 0 || y == 0 || x == mm.width - 1 || y == mm.height - 1;
    };
    fixtures::FlipRandomModules(m, 12, 7, keepBorder);
    Decoded r = DecodeDrawn(Draw(m, 5));
    ASSERT_EQ(r.rc, 0);
    EXPECT_STREQ(r.result.text, "DAMAGED BUT READABLE");

    fixtures::FlipRandomModules(m, 150, 8, keepBorder);
    r = DecodeDrawn(Draw(m, 5));
    EXPECT_EQ(r.rc, -6);
    EXPECT_EQ(r.flag, 0);
    EXPECT_STREQ(r.result.formatName, "");
}

TEST(DataMatrixImage, TimingEdgeThatCountsShortIsReadWhileOneBorderModuleInTenIsWrong)
{
    // Ink spread closes a light module of the top timing edge, so that it
    // counts 22 columns, and the solid L has light holes: the symbol
    // (24 x 24) is read at the table sizes that fit its arms while at most 9
    // of its 96 border modules are wrong, and not with 10. The holes lie in
    // every other module of the bottom arm.
    for (const int holes : {4, 8, 9, 12}) {
        fixtures::ModuleMatrix m = EncodeMatrix(DataMatrix("CLOSED TIMING EDGE", 8));
        ASSERT_EQ(m.width, 24);
        m.Set(1, 0, true);
        for (int i = 1; i <= holes; ++i)
            m.Set(2 * i - 1, 23, false);
        const Decoded r = DecodeDrawn(Draw(m, 5));
        if (holes + 1 <= 9) {
            ASSERT_EQ(r.rc, 0) << holes;
            EXPECT_STREQ(r.result.text, "CLOSED TIMING EDGE");
        } else {
            EXPECT_EQ(r.rc, -6) << holes;
        }
    }
}

TEST(DataMatrixImage, TimingEdgesThatCountNoTableSizeAreNotDecodable)
{
    // An L and timing edges of 14 columns and 12 rows: no such symbol.
    fixtures::ModuleMatrix m(14, 12);
    for (int32_t i = 0; i < 14; ++i) {
        m.Set(i, 11, true);
        m.Set(i, 0, i % 2 == 0);
    }
    for (int32_t j = 0; j < 12; ++j) {
        m.Set(0, j, true);
        m.Set(13, j, j % 2 == 1);
    }
    const Decoded r = DecodeDrawn(Draw(m, 6));
    EXPECT_EQ(r.rc, -6);
    EXPECT_EQ(g_nDecoderError, -(40000000 + 100000 + 3000 + DMERR_SIZE_NOT_IN_TABLE));
}

TEST(DataMatrixImage, DegenerateCornersAndLinesOutsideTheImage)
{
    DrawnSymbol d = Draw(EncodeMatrix(DataMatrix("E1", 1)), 6);
    // All corners in one point: timing edges of zero length.
    for (GridPoint& p : d.corners.p)
        p = GridPoint{40, 40};
    EXPECT_EQ(DecodeDrawn(d).rc, -6);

    // A small symbol whose box leaves the image, and a large one whose
    // timing lines do: the symbol is undecodable through its lines.
    d = Draw(EncodeMatrix(DataMatrix("E1", 1)), 6);
    for (GridPoint& p : d.corners.p)
        p.x -= d.corners.p[0].x + 3;
    EXPECT_EQ(DecodeDrawn(d).rc, -1);
    d = Draw(EncodeMatrix(DataMatrix("EDGE", 20)), 4);   // 88 x 88 at 4 px: 352 px
    for (GridPoint& p : d.corners.p)
        p.y += d.image.height - d.corners.p[3].y + 2;
    EXPECT_EQ(DecodeDrawn(d).rc, -1);
}

TEST(DataMatrixImage, EveryAllocationFailureIsReportedAndFreesWhatItHeld)
{
    // A small (enlarged) and a large symbol: each allocation of the decoder
    // fails in turn; the decoder reports 1 and has leaked nothing (checked
    // under the address sanitizer).
    for (int n : {1, 20}) {
        const DrawnSymbol d = Draw(EncodeMatrix(DataMatrix("A1", n)), n == 1 ? 6 : 4);
        int failures = 0;
        for (int k = 1; k <= 20; ++k) {
            Decoded r;
            InitDecoderResult(&r.result);
            EngineAlloc_FailAfter(k);
            r.rc = DecodeDataMatrix(&d.image, &d.corners, &r.result, &r.flag);
            EngineAlloc_FailAfter(0);
            if (r.rc == 1) {
                ++failures;
                EXPECT_EQ(r.flag, 0);
                EXPECT_STREQ(r.result.formatName, "");
            } else {
                ASSERT_EQ(r.rc, 0) << "allocation " << k;
                EXPECT_STREQ(r.result.text, "A1");
            }
        }
        EXPECT_GE(failures, 5) << n;
    }
}

}  // namespace

// The band made for each side holds every pixel the counting of that side
// reads, on sides upright and tilted (made as one box, or row by row) and
// small to large: the profiles on the partly made copy, its other pixels
// all dark or all light, are those on the whole enlargement.
TEST(DataMatrixTiming, TheBandMadeHoldsEveryPixelTheCountingReads)
{
    constexpr int32_t W = 120, H = 120;
    std::vector<uint8_t> px(static_cast<size_t>(W) * H);
    uint32_t seed = 7;
    for (uint8_t& v : px) {
        seed = seed * 1103515245u + 12345u;
        v = (seed >> 16) % 2;
    }
    const DecoderImage page{px.data(), W, H, 1, DECODER_FORMAT_BINARY};
    const CropRectD r{10, 10, 100, 100};
    DecoderImage whole{nullptr, 0, 0, 0, 0};
    CropAndScaleImage(&whole, &page, &r, 3.0, 3.0);
    ASSERT_TRUE(whole.pixels);
    const double cx = whole.width / 2.0, cy = whole.height / 2.0;
    for (int32_t angle = 0; angle < 360; angle += 7) {
        for (const double side : {40.0, 117.0, 200.0}) {
            const double a = angle * 3.14159265358979 / 180.0, c = std::cos(a) * side / 2, s = std::sin(a) * side / 2;
            // P0 top left, P1 top right, P3 bottom right, P2 bottom left, turned.
            const CornerQuad q{{{cx - c + s, cy - s - c}, {cx + c + s, cy + s - c}, {cx - c - s, cy - s + c},
                                {cx + c - s, cy + s + c}}};
            for (const uint8_t unmade : {0, 1}) {
                SCOPED_TRACE(testing::Message() << angle << " degrees, side " << side << ", unmade " << int{unmade});
                ScaledBinaryCrop crop;
                ASSERT_TRUE(crop.Begin(&page, &r, 3.0, 3.0));
                std::memset(crop.Image().pixels, unmade, static_cast<size_t>(whole.width) * whole.height);
                CropRectD made{0, 0, 0, 0};
                for (const int nSide : {0, 1}) {
                    FillTimingBand(&crop, &q, nSide, &made);
                    std::vector<int32_t> got(static_cast<size_t>(TimingLineCount(&q, nSide)) + 1);
                    std::vector<int32_t> want(got.size());
                    int32_t nGot = 0, nWant = 0;
                    ASSERT_EQ(CountTimingTransitions(&crop.Image(), &q, nSide, got.data(), &nGot), DM_OK);
                    ASSERT_EQ(CountTimingTransitions(&whole, &q, nSide, want.data(), &nWant), DM_OK);
                    ASSERT_EQ(nGot, nWant);
                    for (int32_t k = 0; k < nGot; ++k)
                        ASSERT_EQ(got[k], want[k]) << "side " << nSide << ", line " << k;
                }
            }
        }
    }
    EngineFree(whole.pixels);
}

namespace {

// The walk of one timing line as the counting defines it: from (x0, y0),
// one pixel at a time along the unit vector to (x1, y1), each point
// rounded half up, the runs of dark (not zero) and light pixels counted.
int32_t WalkedLineValue(const DecoderImage& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const double dx = x1 - x0, dy = y1 - y0, d = std::sqrt(dx * dx + dy * dy);
    if (static_cast<int32_t>(d) == 0)
        return 0;
    auto dark = [&image](int32_t x, int32_t y) { return image.pixels[static_cast<size_t>(y) * image.width + x] != 0; };
    bool cur = dark(x0, y0);
    int32_t runs = 1;
    for (int32_t j = 1; j < static_cast<int32_t>(d + 1.0); ++j) {
        const bool v = dark(static_cast<int32_t>(x0 + j * (dx / d) + 0.5), static_cast<int32_t>(y0 + j * (dy / d) + 0.5));
        runs += v != cur;
        cur = v;
    }
    const int32_t value = runs % 2 == 0 ? runs - 1 : runs - 2;
    return value > 0 ? value : 0;
}

// Pixels in runs of a few, as modules make them, of light (0) and several
// dark levels.
std::vector<uint8_t> ModuleRuns(int32_t nWidth, int32_t nHeight, uint32_t seed)
{
    std::vector<uint8_t> px(static_cast<size_t>(nWidth) * nHeight);
    uint8_t level = 0;
    for (uint8_t& v : px) {
        seed = seed * 1103515245u + 12345u;
        constexpr uint8_t kLevels[4] = {0, 1, 2, 255};
        if ((seed >> 20) % 3 == 0)
            level = kLevels[(seed >> 16) % 4];
        v = level;
    }
    return px;
}

struct TimingCase {
    double x, y, w, h, tilt;   // top left, signed sizes, y (x) offset of the top (right) edge's far end
};

// Every profile value of both timing edges of each case's corners is the
// one the point by point walk gives.
void ExpectProfilesOfThePointWalk(const DecoderImage& image, const std::vector<TimingCase>& cases)
{
    for (const TimingCase& c : cases) {
        // P0 top left, P1 top right, P2 bottom left, P3 bottom right.
        const CornerQuad q{{{c.x, c.y},
                            {c.x + c.w, c.y + c.tilt},
                            {c.x - c.tilt, c.y + c.h},
                            {c.x + c.w - c.tilt, c.y + c.h + c.tilt}}};
        for (const int nSide : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "corner " << c.x << "," << c.y << " size " << c.w << " x " << c.h
                                            << " tilt " << c.tilt << " side " << nSide);
            std::vector<int32_t> profile(static_cast<size_t>(TimingLineCount(&q, nSide)) + 1);
            int32_t n = 0;
            ASSERT_EQ(CountTimingTransitions(&image, &q, nSide, profile.data(), &n), DM_OK);
            ASSERT_GT(n, 0);
            const GridPoint from = nSide == 0 ? q.p[0] : q.p[1], to = nSide == 0 ? q.p[1] : q.p[3];
            const GridPoint toward = nSide == 0 ? q.p[3] : q.p[0], base = q.p[1];
            const double len = std::hypot(toward.x - base.x, toward.y - base.y);
            const double ux = (toward.x - base.x) / len, uy = (toward.y - base.y) / len;
            for (int32_t k = 0; k < n; ++k) {
                const auto round = [](double v) { return static_cast<int32_t>(v + 0.5); };
                ASSERT_EQ(profile[k], WalkedLineValue(image, round(from.x + k * ux), round(from.y + k * uy),
                                                      round(to.x + k * ux), round(to.y + k * uy)))
                    << "line " << k;
            }
        }
    }
}

}  // namespace

// Lines along a row or a column, walked either way, short and long, and
// lines a pixel off it, over pixels of several dark levels: each profile
// value is the one the point by point walk gives.
TEST(DataMatrixTiming, LinesAlongRowsAndColumnsCountAsThePointWalk)
{
    constexpr int32_t W = 160, H = 150;
    std::vector<uint8_t> px = ModuleRuns(W, H, 11);
    const DecoderImage image{px.data(), W, H, 1, DECODER_FORMAT_BINARY};
    const std::vector<TimingCase> cases = {
        {10, 10, 120, 120, 0},    {140, 20, -100, 90, 0},  {15, 140, 130, -110, 0}, {145, 140, -125, -120, 0},
        {20, 20, 10, 10, 0},      {20.4, 20.6, 80, 80, 0}, {20.5, 19.5, 99.5, 60, 0}, {30, 30, 90, 90, 0.6},
        {30, 30, 90, 90, -1.2},   {12, 12, 17, 130, 0},    {12, 12, 130, 17, 0.4},  {40, 40, 16, 8, 0},
    };
    ExpectProfilesOfThePointWalk(image, cases);
}

// Tilted edges at many slopes, on corners off the pixel grid (so that the
// lines of one edge round to several steps), one line longer than a
// thousand pixels, and steps whose points fall within a millionth of a
// pixel of a half pixel: each profile value is the one the point by point
// walk gives.
TEST(DataMatrixTiming, TiltedLinesCountAsThePointWalk)
{
    constexpr int32_t W = 1200, H = 260;
    std::vector<uint8_t> px = ModuleRuns(W, H, 5);
    const DecoderImage image{px.data(), W, H, 1, DECODER_FORMAT_BINARY};
    const std::vector<TimingCase> cases = {
        {60, 50, 150, 150, 1},     {60, 50, 150, 150, -2.5}, {60.3, 50.7, 149.4, 151.2, 7.25},
        {60, 50, 150, 150, -19},   {60, 60, 150, 150, 41},   {70.5, 60.5, 120, 170, -37.5},
        {80, 50, 130, 153, -23},   // right edge steps (23, 153): a point a fifth of a millionth off a half
        {80, 60, 130, 130, -47},   // right edge steps (47, 130)
        {30, 50, 153, 130, 23},    // top edge steps (153, 23)
        {40, 40, 1100, 60, 3.5},   // top edge lines longer than a thousand pixels
    };
    ExpectProfilesOfThePointWalk(image, cases);
}
