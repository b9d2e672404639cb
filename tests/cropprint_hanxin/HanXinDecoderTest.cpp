// The Han Xin decoder on symbols drawn from libzint module matrices, and its
// data modes on hand-made codeword data.
#include <gtest/gtest.h>
#include <windows.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "HanXinFixtures.h"
#include "engine/EngineAlloc.h"
#include "hanxin/HanXinDecoder.h"
#include "reader/BarcodeReader.h"

namespace {

using fixtures::BitWriter;
using fixtures::HanXinSymbol;
using fixtures::MatrixPlacement;
using fixtures::ModuleMatrix;
using fixtures::Page;

// A symbol drawn on a binary page of its own, with the request the locator
// would make for it (pixel-index coordinates).
struct DrawnHanXin {
    std::vector<uint8_t> binary;
    HanXinRequest request{};
};

DrawnHanXin DrawHanXin(const ModuleMatrix& m, double moduleSize, double angle = 0.0)
{
    const int quiet = 3;
    const double extent = (m.width + 2 * quiet) * moduleSize;
    const int side = static_cast<int>(std::fmod(angle, 90.0) == 0.0 ? extent + 4 : extent * 1.42 + 4);
    Page page(side, side);
    MatrixPlacement place;
    place.cx = side / 2.0;
    place.cy = side / 2.0;
    place.moduleSize = moduleSize;
    place.angle = angle;
    place.quietZone = quiet;
    fixtures::DrawMatrix(page, m, place);
    DrawnHanXin d;
    // Through plain pointers: this loop runs over millions of pixels in the
    // unoptimised sanitizer build, where every vector index is a call.
    d.binary.resize(page.pixels.size());
    const uint8_t* grey = page.pixels.data();
    uint8_t* binary = d.binary.data();
    for (size_t i = 0, n = page.pixels.size(); i < n; ++i)
        binary[i] = grey[i] < 128 ? 1 : 0;
    d.request.image = DecoderImage{d.binary.data(), side, side, 1, DECODER_FORMAT_BINARY};
    // The corner finder is the top-right one; the bottom-left one faces it.
    const fixtures::HanXinFinderCentres c = fixtures::HanXinFinderPositions(place, m.width);
    for (int k = 0; k < 4; ++k)
        d.request.points[k] = GridPoint{c.p[k].x - 0.5, c.p[k].y - 0.5};
    d.request.finderWidth = 7.0 * moduleSize;
    return d;
}

struct Decoded {
    int rc = 0;
    std::unique_ptr<DecoderResult> result = std::make_unique<DecoderResult>();
    std::string Text() const { return result->text; }
};

Decoded Decode(const DrawnHanXin& d)
{
    Decoded out;
    InitDecoderResult(out.result.get());
    out.rc = DecodeHanXinSymbol(&d.request, out.result.get());
    return out;
}

ModuleMatrix Encode(const fixtures::MatrixSymbol& s)
{
    std::string error;
    ModuleMatrix m = fixtures::EncodeMatrix(s, &error);
    EXPECT_FALSE(m.Empty()) << error;
    return m;
}

TEST(HanXinDecoder, ReadsEveryVersionAtEveryLevel)
{
    for (int v = 1; v <= 84; ++v) {
        // The version comes from the finder distance in finder widths, so
        // larger symbols need larger modules.
        const double moduleSize = std::max(4, (2 * v + 21) / 30 + 3);
        for (int level = 1; level <= 4; ++level) {
            const int mask = (v + level) % 4;
            const std::string data = "v" + std::to_string(v) + "l" + std::to_string(level) + "m" + std::to_string(mask);
            const ModuleMatrix m = Encode(HanXinSymbol(data, v, level, mask, DATA_MODE));
            ASSERT_EQ(m.width, HanXinSize(v));
            const Decoded d = Decode(DrawHanXin(m, moduleSize));
            EXPECT_EQ(d.rc, 0) << "version " << v << " level " << level << " mask " << mask;
            EXPECT_EQ(d.Text(), data) << "version " << v << " level " << level << " mask " << mask;
            EXPECT_STREQ(d.result->formatName, "HXCode");
        }
    }
}

TEST(HanXinDecoder, VersionEstimateOffIsCorrectedByTheFunctionInformation)
{
    // Modules of 4.9 pixels: the refined finder width is a whole number of
    // pixels, so a large symbol's version is estimated wrongly from it.
    for (int v : {60, 84}) {
        const std::string data = "estimate " + std::to_string(v);
        const DrawnHanXin d = DrawHanXin(Encode(HanXinSymbol(data, v, 1, 1, DATA_MODE)), 4.9);
        GridPoint points[4];
        std::memcpy(points, d.request.points, sizeof(points));
        double width = d.request.finderWidth;
        ASSERT_EQ(RefineHanXinFinders(&d.request.image, points, &width), 0);
        EXPECT_NE(EstimateHanXinVersion(points, width), v) << "version " << v;
        const Decoded r = Decode(d);
        EXPECT_EQ(r.rc, 0) << "version " << v;
        EXPECT_EQ(r.Text(), data);
    }
}

TEST(HanXinDecoder, NoVersionFromTheGeometryMeansNoSymbol)
{
    // Finders of a version-1 symbol handed over as if they were one module
    // apart: the estimate is below 1.
    DrawnHanXin d = DrawHanXin(Encode(HanXinSymbol("tiny", 1, 1, 0, DATA_MODE)), 4);
    EXPECT_LE(EstimateHanXinVersion(d.request.points, 7 * 40.0), 0);
    d.request.finderWidth = 0.0;
    const Decoded r = Decode(d);
    EXPECT_EQ(r.rc, 0);
    EXPECT_STREQ(r.result->text, "");
    EXPECT_STREQ(r.result->formatName, "");
}

// The modules of the first copy of the function information that hold the
// 28 bits in use: row 8, columns 0 to 8; column 8, rows 7 down to 0; column
// N - 9, rows 0 to 8; row 8, columns N - 8 and on.
void DamageFunctionCopy(ModuleMatrix& m, bool bSecond)
{
    const int32_t n = m.width;
    // Two bits in each of the first four symbols: more than the four EC symbols correct.
    const int32_t cells[8][2] = {{8, 0}, {8, 1}, {8, 4}, {8, 5}, {7, 8}, {6, 8}, {3, 8}, {2, 8}};
    for (const auto& c : cells)
        bSecond ? m.Flip(n - 1 - c[1], n - 1 - c[0]) : m.Flip(c[1], c[0]);
}

TEST(HanXinDecoder, FunctionInformationFromEitherCopy)
{
    ModuleMatrix m = Encode(HanXinSymbol("second copy", 6, 2, 2, DATA_MODE));
    DamageFunctionCopy(m, false);
    Decoded d = Decode(DrawHanXin(m, 4));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.Text(), "second copy");

    DamageFunctionCopy(m, true);
    d = Decode(DrawHanXin(m, 4));
    EXPECT_EQ(d.rc, -6);
    EXPECT_STREQ(d.result->text, "");
}

TEST(HanXinDecoder, TextsOfEveryMode)
{
    // Read in code page 1252, which the second text repeats. A text that
    // code page cannot hold comes whole in UTF-8 (exactly the data), with an
    // empty second text.
    struct Case {
        const char* data;
        int inputMode;
        const char* text;   // in code page 1252; null: the data, in UTF-8
    };
    const Case cases[] = {
        {"12345", DATA_MODE, "12345"},
        {"1234", DATA_MODE, "1234"},
        {"ABC def (1) +xyz", DATA_MODE, "ABC def (1) +xyz"},
        {"\x01\x7F bytes \xFE", DATA_MODE, "\x01\x7F bytes \xFE"},
        // Short Chinese text goes in binary mode: its GB18030 bytes as they are.
        {"\xE8\x8C\xB6 1", UNICODE_MODE, "\xB2\xE8 1"},
        // Region 1: Chinese characters (not in code page 1252), signs and
        // pinyin letters, then text again.
        {"\xE8\x8C\xB6\xE8\x8C\xB6\xE8\x8C\xB6\xE8\x8C\xB6\xE8\x8C\xB6\xE8\x8C\xB6 \xC2\xB1\xC2\xB1\xC2\xB1\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9t",
         UNICODE_MODE, nullptr},
        // Region 2.
        {"\xE4\xBA\x8D\xE4\xBA\x8D\xE4\xBA\x8D\xE4\xBA\x8D\xE4\xBA\x8D\xE4\xBA\x8D" "x", UNICODE_MODE, nullptr},
        // Latin letters come as their bytes.
        {"Gr\xC3\xB6\xC3\x9F" "e \xC3\x84", UNICODE_MODE, "Gr\xF6\xDF" "e \xC4"},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(DrawHanXin(Encode(HanXinSymbol(c.data, 0, 2, -1, c.inputMode)), 4));
        EXPECT_EQ(d.rc, 0) << c.data;
        EXPECT_EQ(d.Text(), c.text ? c.text : c.data) << c.data;
        EXPECT_STREQ(d.result->secondText, c.text ? c.text : "") << c.data;
    }
}

TEST(HanXinDecoder, EciDesignatorIsPassedOver)
{
    // UTF-8 bytes under the designator 26 come out in the thread's ANSI code
    // page, repeated in the second text; a text that code page cannot hold
    // (accented Greek, Polish) comes in UTF-8, never with substitutes, and
    // its second text is empty.
    struct Case {
        const char* data;
        LCID locale;
        const char* text;   // null: the data, in UTF-8
    };
    const Case cases[] = {
        {"caf\xC3\xA9 12", 0x0409, "caf\xE9 12"},
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE2\x82\xAC 12", 0x0804,
         "\xA7\xAE\xA7\xE0\xA7\xE3\xA7\xDC\xA7\xD3\xA7\xD1 \x80 12"},
        {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xE2\x84\x96 7", 0x0804, nullptr},
        {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84", 0x0804, nullptr},
        {"\xCE\x91\xCE\xB8 7", 0x0409, nullptr},
    };
    for (const Case& c : cases) {
        fixtures::MatrixSymbol s = HanXinSymbol(c.data, 0, 2, -1, UNICODE_MODE);
        s.eci = 26;
        ASSERT_TRUE(SetThreadLocale(c.locale));
        const Decoded d = Decode(DrawHanXin(Encode(s), 4));
        SetThreadLocale(0x0409);
        EXPECT_EQ(d.rc, 0) << c.data;
        EXPECT_EQ(d.Text(), c.text ? c.text : c.data) << c.data;
        EXPECT_STREQ(d.result->secondText, c.text ? c.text : "") << c.data;
    }
}

TEST(HanXinDecoder, AllocationFailuresReleaseEverything)
{
    const DrawnHanXin q = DrawHanXin(Encode(HanXinSymbol("allocations", 2, 1, 1, DATA_MODE)), 4);
    // The module matrix, the grid, the codeword buffer and the segment buffer.
    const int32_t codes[4] = {-10104301, -10104303, -10104305, -10104315};
    for (int n = 1; n <= 4; ++n) {
        g_nDecoderError = 0;
        EngineAlloc_FailAfter(n);
        const Decoded d = Decode(q);
        EngineAlloc_FailAfter(0);
        EXPECT_EQ(d.rc, 1) << n;
        EXPECT_EQ(g_nDecoderError, codes[n - 1]) << n;
        EXPECT_STREQ(d.result->text, "");
    }
}

// ---------------------------------------------------------------------------
// Data modes on hand-made codewords

struct Parsed {
    int rc;
    std::string text;
    std::string second;
};

Parsed Parse(BitWriter w)
{
    auto r = std::make_unique<DecoderResult>();
    InitDecoderResult(r.get());
    // A second text left from an earlier symbol must not survive.
    std::strcpy(r->secondText, "stale");
    const int32_t n = w.Codewords();
    const int rc = DecodeHanXinData(w.bytes.data(), n, r.get());
    return {rc, r->text, r->secondText};
}

TEST(HanXinData, Segments)
{
    // Region 1: 4047 is the pinyin letter e acute (0xA8A6), 3791 the plus-minus
    // sign (0xA1C0); 4094 switches to region 2 and back.
    // Double byte 7413 is 0xA8 0x43 (an en dash); four byte 62 is 0x81 0x30 0x87 0x32 (A diaeresis).
    struct Case {
        const char* name;
        BitWriter bits;
        const char* text;
        bool utf8;   // the ANSI code page (1252) cannot hold the text
    };
    const Case cases[] = {
        {"numeric ending in one digit", BitWriter().Put(1, 4).Put(123, 10).Put(4, 10).Put(1021, 10), "1234", false},
        {"numeric ending in two digits", BitWriter().Put(1, 4).Put(123, 10).Put(45, 10).Put(1022, 10), "12345", false},
        {"numeric ending in three digits", BitWriter().Put(1, 4).Put(7, 10).Put(1023, 10), "007", false},
        {"text 1 and text 2", BitWriter().Put(2, 4).Put(10, 6).Put(36, 6).Put(62, 6).Put(1, 6).Put(28, 6).Put(44, 6)
                                  .Put(51, 6).Put(61, 6).Put(62, 6).Put(9, 6).Put(63, 6),
         "Aa\x01 :[\x7F" "9", false},
        {"binary", BitWriter().Put(3, 4).Put(3, 13).Put('h', 8).Put(0xE9, 8).Put('!', 8), "h\xE9!", false},
        {"ECI designators of 8 and 16 bits", BitWriter().Put(8, 4).Put(3, 8).Put(3, 4).Put(1, 13).Put(0xE9, 8).Put(8, 4)
                                                 .Put(0x80, 8).Put(26, 8).Put(3, 4).Put(2, 13).Put(0xC3, 8).Put(0xA9, 8),
         "\xE9\xE9", false},
        {"region 1 and 2, then text", BitWriter().Put(4, 4).Put(4047, 12).Put(3791, 12).Put(4094, 12).Put(0, 12)
                                          .Put(4095, 12).Put(2, 4).Put(10, 6).Put(63, 6),
         "\xC3\xA9\xC2\xB1\xE4\xBA\x8D" "A", true},
        {"double byte then four byte", BitWriter().Put(6, 4).Put(7413, 15).Put(32767, 15).Put(7, 4).Put(62, 21).Put(2, 4)
                                           .Put(11, 6).Put(63, 6),
         "\x96\xC4" "B", false},
        {"terminator ends the text", BitWriter().Put(3, 4).Put(1, 13).Put('a', 8).Put(0, 4).Put(3, 4).Put(1, 13).Put('b', 8), "a", false},
        {"padding ends the text", BitWriter().Put(3, 4).Put(1, 13).Put('a', 8).Put(0, 4).Put(0, 3).Put(0xEC, 8).Put(0x11, 8)
                                      .Put(0xEC, 8), "a", false},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.bits);
        EXPECT_EQ(p.rc, 0) << c.name;
        EXPECT_EQ(p.text, c.text) << c.name;
        EXPECT_EQ(p.second, c.utf8 ? "" : c.text) << c.name;
    }
}

TEST(HanXinData, RegionCodes)
{
    struct Case {
        uint32_t value;
        bool region2;
        uint16_t code;
    };
    const Case cases[] = {
        {0, false, 0xB0A1}, {93, false, 0xB0FE}, {94, false, 0xB1A1}, {3759, false, 0xD7FE},
        {3760, false, 0xA1A1}, {4041, false, 0xA3FE}, {4042, false, 0xA8A1}, {4073, false, 0xA8C0},
        {0, true, 0xD8A1}, {94, true, 0xD9A1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HanXinRegionCode(c.value, c.region2), c.code) << c.value << (c.region2 ? " region 2" : "");
}

TEST(HanXinData, RefusedStreamsLeaveNoText)
{
    for (uint32_t mode = 9; mode <= 15; ++mode) {
        g_nDecoderError = 0;
        const Parsed p = Parse(BitWriter().Put(3, 4).Put(1, 13).Put('a', 8).Put(mode, 4).Put(0, 16));
        EXPECT_EQ(p.rc, -3) << mode;
        EXPECT_EQ(p.text, "") << mode;
        EXPECT_EQ(g_nDecoderError, -40104501) << mode;
    }
    // An ECI designator cut off by the end of the data.
    const Parsed p = Parse(BitWriter().Put(3, 4).Put(1, 13).Put('a', 8).Put(8, 4).Put(0xC0, 8));
    EXPECT_EQ(p.rc, -3);
    EXPECT_EQ(p.text, "");

    // Texts that have no true UTF-8 form (read in code page 1252).
    struct Case {
        const char* name;
        BitWriter bits;
        int32_t error;
    };
    const Case cases[] = {
        {"invalid UTF-8 under ECI 26", BitWriter().Put(8, 4).Put(26, 8).Put(3, 4).Put(2, 13).Put(0xC3, 8).Put(0x28, 8),
         -99104509},
    };
    for (const Case& c : cases) {
        g_nDecoderError = 0;
        const Parsed q = Parse(c.bits);
        EXPECT_EQ(q.rc, -4) << c.name;
        EXPECT_EQ(q.text, "") << c.name;
        EXPECT_EQ(q.second, "") << c.name;
        EXPECT_EQ(g_nDecoderError, c.error) << c.name;
    }
}

// Binary bytes without an ECI designator are ISO/IEC 8859-1, and GB 18030
// in a symbol that also holds segments of modes 4 to 7; bytes that are no
// GB 18030 text are kept as they are. The character set tells how the text
// reads (here in code page 1252).
TEST(HanXinData, BinaryBytesKeepTheirCharacterSet)
{
    struct Case {
        const char* name;
        BitWriter bits;
        const char* text;
        uint8_t charset;
    };
    const Case cases[] = {
        {"ISO/IEC 8859-1 alone", BitWriter().Put(3, 4).Put(2, 13).Put(0xF6, 8).Put('l', 8), "\xF6l",
         TEXT_CHARSET_LATIN1},
        // 0xB2 0xE8 is a Chinese character in GB 18030; region 2 value 0 is 0xD8A1.
        {"GB 18030 beside a region segment", BitWriter().Put(3, 4).Put(2, 13).Put(0xB2, 8).Put(0xE8, 8).Put(5, 4)
             .Put(0, 12).Put(4095, 12), "\xE8\x8C\xB6\xE4\xBA\x8D", TEXT_CHARSET_UTF8},
        {"no GB 18030 beside a region segment",
         BitWriter().Put(3, 4).Put(1, 13).Put(0xE9, 8).Put(5, 4).Put(0, 12).Put(4095, 12), "\xE9\xE4\xBA\x8D",
         TEXT_CHARSET_MIXED},
    };
    for (const Case& c : cases) {
        auto r = std::make_unique<DecoderResult>();
        InitDecoderResult(r.get());
        BitWriter w = c.bits;
        EXPECT_EQ(DecodeHanXinData(w.bytes.data(), w.Codewords(), r.get()), 0) << c.name;
        EXPECT_STREQ(r->text, c.text) << c.name;
        EXPECT_EQ(r->textCharset, c.charset) << c.name;
    }
}

TEST(HanXinData, TextIsBoundedByItsField)
{
    // 7999 bytes fill the text field exactly; one more does not fit.
    for (uint32_t count : {7999u, 8000u}) {
        BitWriter w;
        w.Put(3, 4).Put(count, 13);
        for (uint32_t i = 0; i < count; ++i)
            w.Put('x', 8);
        const Parsed p = Parse(w);
        EXPECT_EQ(p.rc, count == 7999 ? 0 : -3) << count;
        EXPECT_EQ(p.text.size(), count == 7999 ? 7999u : 0u);
    }
}

}  // namespace
