// Linear decoders on straightened strips made from libzint's module patterns.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineAlloc.h"
#include "BarcodeFixtures.h"
#include "linear/LinearDecoders.h"

namespace {

// A strip of `rows` rows: quiet zone, the modules at `moduleWidth` pixels
// each, quiet zone; one byte per pixel, 0 dark, 255 light.
struct Strip {
    std::vector<uint8_t> pixels;
    DecoderImage image{};
};

Strip MakeStrip(const std::vector<bool>& modules, int moduleWidth, bool reversed, int rows = 10,
                int quiet = 12)
{
    std::vector<bool> row;
    const int n = static_cast<int>(modules.size());
    for (int i = 0; i < quiet * moduleWidth; ++i)
        row.push_back(false);
    for (int m = 0; m < n; ++m)
        for (int k = 0; k < moduleWidth; ++k)
            row.push_back(modules[static_cast<size_t>(reversed ? n - 1 - m : m)]);
    for (int i = 0; i < quiet * moduleWidth; ++i)
        row.push_back(false);
    Strip s;
    const int w = static_cast<int>(row.size());
    s.pixels.resize(static_cast<size_t>(w) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x)
            s.pixels[static_cast<size_t>(y) * w + x] = row[static_cast<size_t>(x)] ? 0 : 255;
    s.image = {s.pixels.data(), w, rows, 1, 1};
    return s;
}

std::vector<bool> Modules(int symbology, const std::string& data, bool gs1 = false)
{
    fixtures::SymbolDrawing symbol;
    symbol.zintSymbology = symbology;
    symbol.data = data;
    symbol.gs1 = gs1;
    std::vector<bool> m = fixtures::EncodeModules(symbol);
    EXPECT_FALSE(m.empty()) << "zint refused " << data;
    return m;
}

struct Decoded {
    int rc;
    DecoderResult result;
};

Decoded Decode(const Strip& strip)
{
    Decoded d;
    InitDecoderResult(&d.result);
    d.rc = DecodeLinearSymbol(&strip.image, &d.result, nullptr);
    return d;
}

struct SymbolCase {
    int zint;
    const char* data;
    bool gs1;
    const char* name;
    const char* text;
    const char* secondText;
};

// Every symbology, its texts and second texts (check characters included
// where the symbology keeps them there).
const SymbolCase kCases[] = {
    {BARCODE_CODE39, "ABC-1234", false, "CODE_39", "ABC-1234", "ABC-1234"},
    {BARCODE_CODE39, "Z. $/+%", false, "CODE_39", "Z. $/+%", "Z. $/+%"},
    {BARCODE_C25INTER, "74", false, "ITF", "74", "74"},
    {BARCODE_C25INTER, "0123", false, "ITF", "0123", "0123"},
    {BARCODE_C25INTER, "9876543210", false, "ITF", "9876543210", "9876543210"},
    {BARCODE_CODE128, "1234", false, "CODE_128", "1234", "123482"},
    {BARCODE_CODE128, "Ab12-xy", false, "CODE_128", "Ab12-xy", "Ab12-xy_"},
    {BARCODE_GS1_128, "[01]09501101530003", true, "GS1_128", "0109501101530003", "010950110153000371"},
    // The FNC1 after a field of variable length separates it from the next.
    {BARCODE_GS1_128, "[01]09501101530003[37]202[400]X1", true, "GS1_128", "010950110153000337202\x1D" "400X1",
     nullptr},
    {BARCODE_EANX_CHK, "5901234123457", false, "EAN_13", "5901234123457", "5901234123457"},
    {BARCODE_EANX_CHK, "96385074", false, "EAN_8", "96385074", "96385074"},
    {BARCODE_UPCA_CHK, "012345678905", false, "UPC_A", "012345678905", "012345678905"},
    {BARCODE_UPCE_CHK, "01234565", false, "UPC_E", "01234565", "01234565"},
    {BARCODE_UPCE_CHK, "12345670", false, "UPC_E", "12345670", "12345670"},
    {BARCODE_CODABAR, "A4B", false, "CODABAR", "4", "4"},
    {BARCODE_CODABAR, "A40156B", false, "CODABAR", "40156", "40156"},
    {BARCODE_CODABAR, "C1-$:/.+D", false, "CODABAR", "1-$:/.+", "1-$:/.+"},
    {BARCODE_CODE93, "CODE-93 X", false, "CODE_93", "CODE-93 X", nullptr},
    {BARCODE_CODE93, "Full ascii: a@~", false, "CODE_93", "Full ascii: a@~", nullptr},
    // 25 data characters: the first check character's weights restart after 20.
    {BARCODE_CODE93, "ABCDEFGHIJKLMNOPQRSTUVWXY", false, "CODE_93", "ABCDEFGHIJKLMNOPQRSTUVWXY", nullptr},
};

class LinearDecoderTable : public ::testing::TestWithParam<std::tuple<SymbolCase, int, bool>> {};

TEST_P(LinearDecoderTable, ReadsTextNameOrientationAndModuleWidth)
{
    const auto& [c, moduleWidth, reversed] = GetParam();
    const Strip strip = MakeStrip(Modules(c.zint, c.data, c.gs1), moduleWidth, reversed);
    const Decoded d = Decode(strip);
    ASSERT_EQ(d.rc, 0);
    EXPECT_STREQ(d.result.formatName, c.name);
    EXPECT_STREQ(d.result.text, c.text);
    if (c.secondText) {
        EXPECT_STREQ(d.result.secondText, c.secondText);
    } else {   // the text followed by its check characters
        EXPECT_EQ(std::string(d.result.secondText).substr(0, std::strlen(c.text)), c.text);
    }
    EXPECT_EQ(d.result.fnc1Position, std::string(c.name) == "GS1_128" ? FNC1_FIRST : FNC1_NONE);
    EXPECT_EQ(d.result.orientation, reversed ? 1 : 0);
    EXPECT_NEAR(d.result.moduleWidth, moduleWidth, 0.34 * moduleWidth);
    if (std::string(c.name) == "CODABAR") {
        EXPECT_EQ(d.result.codabarStart, c.data[0]);
        EXPECT_EQ(d.result.codabarStop, c.data[std::strlen(c.data) - 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Symbologies, LinearDecoderTable,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(1, 2, 3),
                                            ::testing::Bool()));

TEST(LinearDecoders, Code93CheckCharactersFollowUnconvertedAndEverySymbolReads)
{
    // Over many texts some check characters are shift characters; each must
    // still read with its exact text, and never fail the decoder.
    int shiftChecks = 0;
    for (int i = 0; i < 120; ++i) {
        const std::string data = "Item-" + std::to_string(i) + "x";
        const Decoded d = Decode(MakeStrip(Modules(BARCODE_CODE93, data), 2, false));
        ASSERT_EQ(d.rc, 0) << data;
        EXPECT_STREQ(d.result.text, data.c_str());
        const std::string second = d.result.secondText;
        ASSERT_EQ(second.size(), data.size() + 2) << data;
        for (char ch : second.substr(data.size()))
            if (ch >= 'a' && ch <= 'd')
                ++shiftChecks;
    }
    EXPECT_GT(shiftChecks, 0);
}

TEST(LinearDecoders, Code93FullAsciiTable)
{
    struct { const char* in; bool ok; const char* out; } cases[] = {
        {"dA", true, "a"}, {"aA", true, "\x01"}, {"bV", true, "@"}, {"cA", true, "!"},
        {"cZ", true, ":"}, {"bF", true, ";"}, {"X1", true, "X1"},
        {"a", false, ""}, {"d1", false, ""}, {"cP", false, ""},
    };
    for (const auto& c : cases) {
        char out[16];
        EXPECT_EQ(Code93FullAscii(c.in, out, sizeof(out)), c.ok) << c.in;
        if (c.ok) {
            EXPECT_STREQ(out, c.out) << c.in;
        }
    }
}

TEST(LinearDecoders, Code128CheckCharacterRemovesOnlyWhatItAppended)
{
    // In code set A with a control character the check value is 90, which
    // appends nothing: the text keeps all its data characters.
    const Decoded d = Decode(MakeStrip(Modules(BARCODE_CODE128, "AB\x01"), 2, false));
    ASSERT_EQ(d.rc, 0);
    EXPECT_STREQ(d.result.formatName, "CODE_128");
    EXPECT_STREQ(d.result.text, "AB");
    EXPECT_STREQ(d.result.secondText, "AB");
}

TEST(LinearDecoders, OvershootOfCode128AndCode93IsTheRowBeyondTheQuietZone)
{
    // A bar 12 modules after the symbol: the row runs on past the quiet zone.
    for (int sym : {BARCODE_CODE128, BARCODE_CODE93}) {
        std::vector<bool> m = Modules(sym, "ABC");
        const Decoded alone = Decode(MakeStrip(m, 2, false));
        m.insert(m.end(), 12, false);
        m.insert(m.end(), 3, true);
        const Decoded runOn = Decode(MakeStrip(m, 2, false));
        ASSERT_STREQ(alone.result.text, "ABC");
        ASSERT_STREQ(runOn.result.text, "ABC");
        EXPECT_EQ(alone.result.endOvershoot, 0) << sym;
        EXPECT_GT(runOn.result.endOvershoot, 0) << sym;
    }
}

// A dark bar drawn two modules before the symbol leaves too narrow a quiet zone.
TEST(LinearDecoders, QuietZoneTooNarrowGivesNoSymbol)
{
    const SymbolCase cases[] = {
        {BARCODE_CODE128, "Ab12-xy", false, "CODE_128", "", ""},
        {BARCODE_EANX_CHK, "5901234123457", false, "EAN_13", "", ""},
        {BARCODE_C25INTER, "12345678", false, "ITF", "", ""},
        {BARCODE_CODE39, "ABC", false, "CODE_39", "", ""},
        {BARCODE_CODE93, "ABC", false, "CODE_93", "", ""},
        {BARCODE_CODABAR, "A123B", false, "CODABAR", "", ""},
    };
    for (const auto& c : cases) {
        std::vector<bool> m = Modules(c.zint, c.data);
        std::vector<bool> crowded = {true, true, true, false, false};
        crowded.insert(crowded.end(), m.begin(), m.end());
        const Decoded ok = Decode(MakeStrip(m, 2, false));
        EXPECT_STREQ(ok.result.formatName, c.name);
        const Decoded d = Decode(MakeStrip(crowded, 2, false));
        EXPECT_EQ(d.rc, 0);
        EXPECT_STREQ(d.result.text, "") << c.name << " orientation " << d.result.orientation;
    }
}

TEST(LinearDecoders, ItfWithDataRunsNotAMultipleOfTenIsNotRead)
{
    // Drop the bar and space of one data element: the data runs are no
    // longer a whole number of digit pairs.
    std::vector<bool> m = Modules(BARCODE_C25INTER, "1234");
    // modules: start 1010, then pairs; remove the first data bar (its modules) and the following space
    std::vector<bool> cut(m.begin(), m.begin() + 4);
    size_t i = 4;
    while (i < m.size() && m[i]) ++i;   // first data bar
    while (i < m.size() && !m[i]) ++i;  // and its space
    cut.insert(cut.end(), m.begin() + static_cast<long>(i), m.end());
    EXPECT_STREQ(Decode(MakeStrip(cut, 2, false)).result.text, "");
}

// The shortest symbols without a check character (one digit pair of ITF,
// one character of Codabar) must read on two scan rows of the strip; longer
// ones read on one row.
TEST(LinearDecoders, ShortestUncheckedSymbolsReadOnlyOnTwoRows)
{
    const struct {
        int zint;
        const char* data;
        const char* text;
        bool oneRowReads;
    } cases[] = {{BARCODE_C25INTER, "74", "74", false},
                 {BARCODE_CODABAR, "A4B", "4", false},
                 {BARCODE_C25INTER, "0123", "0123", true},
                 {BARCODE_CODABAR, "A40B", "40", true}};
    for (const auto& c : cases) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.data << " reversed " << reversed);
            Strip strip = MakeStrip(Modules(c.zint, c.data), 2, reversed);
            const int w = strip.image.width;
            // Only the middle row (the first scanned) keeps the symbol.
            for (int y = 0; y < strip.image.height; ++y)
                if (y != strip.image.height / 2)
                    std::fill_n(strip.pixels.begin() + static_cast<long>(y) * w, w, 255);
            EXPECT_STREQ(Decode(strip).result.text, c.oneRowReads ? c.text : "");
            // A second row with the symbol.
            std::copy_n(strip.pixels.begin() + static_cast<long>(strip.image.height / 2) * w, w,
                        strip.pixels.begin() + static_cast<long>(strip.image.height - 1) * w);
            EXPECT_STREQ(Decode(strip).result.text, c.text);
        }
    }
}

// Run lists cut from noise and from the modules of a PDF417 in the
// generated reader set, which the start, stop and guard rules alone let
// through: Codabar (no check character) is held to character widths alike
// and narrow gaps between characters, EAN/UPC to digits of one width (the
// check digit passes one chance read in ten).
TEST(LinearDecoders, ChancePatternsAreNotRead)
{
    const struct {
        int (*decode)(const LinearRuns*, DecoderResult*, int*);
        std::vector<int32_t> runs;
        const char* text;
    } cases[] = {
        // A gap of 9 pixels between characters 16 wide.
        {DecodeCodabar,
         {21, 3, 2, 1, 1, 4, 1, 3, 1, 1, 1, 8, 1, 1, 3, 6, 1, 1, 1, 2, 2, 2, 1, 1, 2, 6, 1, 3, 1, 2, 1, 9,
          1, 4, 1, 3, 1, 6, 2, 3, 1, 2, 2, 6, 1, 6, 1, 11, 2, 1, 4, 1, 1, 3, 1, 2, 4, 1},
         "30"},
        // Characters nearly twice as wide as the start character.
        {DecodeCodabar,
         {5, 9, 1, 1, 1, 2, 1, 3, 1, 2, 1, 5, 2, 1, 1, 2, 1, 11, 1, 8, 1, 3, 1, 4, 1, 3, 1, 3, 3, 4, 1, 4,
          2, 9, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1, 2, 7, 2, 3, 3, 3, 1, 1, 2, 6, 3, 1, 2, 3, 2, 5, 1, 4, 1, 2,
          3, 2, 1, 1, 4},
         "2-"},
        // Digits from 16 to 39 pixels wide.
        {DecodeEanUpc,
         {4, 2, 24, 8, 18, 8, 8, 2, 4, 3, 4, 2, 10, 3, 7, 6, 20, 3, 4, 9, 17, 9, 4, 6, 4, 2, 4, 3, 2, 7, 4, 3,
          4, 9, 10, 3, 6, 61},
         "10660850"},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> buf = c.runs;
        LinearRuns runs{buf.data(), static_cast<int32_t>(buf.size()), static_cast<int32_t>(buf.size())};
        DecoderResult r;
        InitDecoderResult(&r);
        int bFound = 1;
        EXPECT_EQ(c.decode(&runs, &r, &bFound), 0);
        EXPECT_EQ(bFound, 0) << "read " << r.text << " for the pattern once read as " << c.text;
    }
}

// One row of an EAN-13 rescanned at two pixels to the module, where three
// digits fit two patterns alike and the wrong ones still pass the parity
// pattern and the check digit ("7136073491704" for "8136024492704"). Read
// on that row alone it gives no symbol; the other rows of the strip,
// printed cleanly, give the right number.
TEST(LinearDecoders, EanRowWithDigitsFittingTwoPatternsNeedsASecondRow)
{
    const std::vector<int32_t> blurred = {0, 21, 1, 2, 2, 5, 3, 5, 1, 3, 2, 8, 2, 2, 2, 1, 9, 2, 1, 5, 6,
                                          3, 5, 2, 4, 1, 2, 7, 3, 2, 2, 3, 2, 2, 1, 2, 7, 4, 5, 3, 2, 4,
                                          3, 3, 4, 3, 2, 7, 1, 4, 7, 4, 1, 3, 2, 2, 5, 5, 2, 2, 1, 20};
    Strip s = MakeStrip(Modules(BARCODE_EANX, "813602449270"), 2, false);
    const int w = s.image.width;
    const int middle = s.image.height / 2;
    std::vector<uint8_t> row(static_cast<size_t>(w), 255);
    size_t x = 0;
    for (size_t i = 0; i < blurred.size(); ++i)
        for (int32_t k = 0; k < blurred[i] && x < row.size(); ++k)
            row[x++] = (i % 2 == 0) ? 0 : 255;
    ASSERT_EQ(x, 230u);
    std::copy(row.begin(), row.end(), s.pixels.begin() + static_cast<long>(middle) * w);
    EXPECT_STREQ(Decode(s).result.text, "8136024492704");
    for (int y = 0; y < s.image.height; ++y)
        if (y != middle)
            std::fill_n(s.pixels.begin() + static_cast<long>(y) * w, w, 255);
    EXPECT_STREQ(Decode(s).result.text, "");
}

// A printed Codabar symbol whose ink spread widens its bars still reads;
// one whose gap between two characters is as wide as a character does not.
TEST(LinearDecoders, CodabarWithInkSpreadReadsAndAWideGapEndsIt)
{
    // Modules of 3 pixels, every bar one pixel wider and every space one narrower.
    std::vector<int32_t> spread = {0, 36};
    const std::vector<bool> m = Modules(BARCODE_CODABAR, "A40156B");
    for (size_t i = 0; i < m.size();) {
        size_t j = i;
        while (j < m.size() && m[j] == m[i]) ++j;
        spread.push_back(static_cast<int32_t>(3 * (j - i)) + (m[i] ? 1 : -1));
        i = j;
    }
    spread.push_back(36);
    LinearRuns runs{spread.data(), static_cast<int32_t>(spread.size()), static_cast<int32_t>(spread.size())};
    DecoderResult r;
    InitDecoderResult(&r);
    int bFound = 0;
    EXPECT_EQ(DecodeCodabar(&runs, &r, &bFound), 0);
    EXPECT_EQ(bFound, 1);
    EXPECT_STREQ(r.text, "40156");
    // The gap after its "4".
    spread[17] = 30;
    EXPECT_EQ(DecodeCodabar(&runs, &r, &bFound), 0);
    EXPECT_EQ(bFound, 0) << r.text;
}

TEST(LinearDecoders, DisabledSymbologiesAreNotTried)
{
    const Strip strip = MakeStrip(Modules(BARCODE_CODE128, "1234"), 2, false);
    LinearOptions opt{};
    opt.dwLimitToEnabled = 1;
    opt.abEnable[LINEAR_ENABLE_CODE39] = 1;
    DecoderResult r;
    InitDecoderResult(&r);
    EXPECT_EQ(DecodeLinearSymbol(&strip.image, &r, &opt), 0);
    EXPECT_STREQ(r.text, "");
    opt.abEnable[LINEAR_ENABLE_GS1_128] = 1;   // either Code 128 flag enables the decoder
    EXPECT_EQ(DecodeLinearSymbol(&strip.image, &r, &opt), 0);
    EXPECT_STREQ(r.text, "1234");
}

TEST(LinearDecoders, StripRowsAreTakenFromTheMiddleOutward)
{
    // Only row 1 of a strip 10 high carries the symbol: the last of the rows
    // 5, 7, 3, 9, 1 is still tried.
    const Strip good = MakeStrip(Modules(BARCODE_CODE39, "ROW"), 2, false, 10);
    Strip s = good;
    const int w = s.image.width;
    for (int y = 0; y < 10; ++y)
        if (y != 1)
            std::memset(&s.pixels[static_cast<size_t>(y) * w], 255, static_cast<size_t>(w));
    s.image.pixels = s.pixels.data();
    EXPECT_STREQ(Decode(s).result.text, "ROW");
    std::memset(&s.pixels[static_cast<size_t>(1) * w], 255, static_cast<size_t>(w));
    std::memcpy(&s.pixels[static_cast<size_t>(2) * w], &good.pixels[0], static_cast<size_t>(w));
    EXPECT_STREQ(Decode(s).result.text, "");
}

TEST(LinearDecoders, RunBufferAllocationFailureReportsTheDecoderError)
{
    const Strip strip = MakeStrip(Modules(BARCODE_CODE39, "ABC"), 2, false);
    DecoderResult r;
    InitDecoderResult(&r);
    EngineAlloc_FailAfter(1);
    const int rc = DecodeLinearSymbol(&strip.image, &r, nullptr);
    EngineAlloc_FailAfter(-1);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(g_nDecoderError, -10102001);
}

TEST(LinearDecoders, ReverseRunsKeepsTheFirstRunDark)
{
    struct { std::vector<int32_t> in, out; } cases[] = {
        {{0, 5, 2, 3}, {0, 3, 2, 5}},     // light first, even count: empty run in front, old empty run gone
        {{4, 1, 2}, {2, 1, 4}},           // dark at both ends
        {{0, 5, 2}, {2, 5}},              // empty first run dropped
        {{3, 1, 2, 6}, {0, 6, 2, 1, 3}},  // light last: empty dark run in front
    };
    for (auto& c : cases) {
        std::vector<int32_t> buf = c.in;
        buf.resize(c.in.size() + 2);
        LinearRuns r{buf.data(), static_cast<int32_t>(c.in.size()), static_cast<int32_t>(buf.size())};
        ReverseRuns(&r);
        EXPECT_EQ(std::vector<int32_t>(buf.begin(), buf.begin() + r.nCount), c.out);
    }
}

}  // namespace
