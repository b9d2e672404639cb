// The QR decoder on symbols drawn from libzint module matrices, and its bit
// stream on hand-made codeword data.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "QrFixtures.h"
#include "engine/EngineAlloc.h"
#include "qr/QrDecoder.h"
#include "reader/BarcodeReader.h"

namespace {

using fixtures::BitWriter;
using fixtures::MatrixPlacement;
using fixtures::ModuleMatrix;
using fixtures::Page;
using fixtures::QrSymbol;

// A symbol drawn on a page of its own, with its finders as the locator
// reports them (pixel-index coordinates).
struct DrawnQr {
    Page page;
    QrFinderSet finders{};
};

const int kInOrder[3] = {0, 1, 2};

DrawnQr DrawQr(const ModuleMatrix& m, double moduleSize, double angle = 0.0, const int order[3] = kInOrder)
{
    const int quiet = 4;
    const double extent = (m.width + 2 * quiet) * moduleSize;
    const int side = static_cast<int>(std::fmod(angle, 90.0) == 0.0 ? extent + 4 : extent * 1.42 + 4);
    DrawnQr d;
    d.page = Page(side, side);
    MatrixPlacement place;
    place.cx = side / 2.0;
    place.cy = side / 2.0;
    place.moduleSize = moduleSize;
    place.angle = angle;
    place.quietZone = quiet;
    fixtures::DrawMatrix(d.page, m, place);
    const fixtures::QrFinderCentres c = fixtures::QrFinderPositions(place, m.width);
    for (int k = 0; k < 3; ++k)
        d.finders.centres[k] = GridPoint{c.p[order[k]].x - 0.5, c.p[order[k]].y - 0.5};
    d.finders.width = 7.0 * moduleSize;
    return d;
}

struct Decoded {
    int rc = 0;
    std::unique_ptr<DecoderResult> result = std::make_unique<DecoderResult>();
    std::string Text() const { return result->text; }
};

Decoded Decode(const Page& page, const QrFinderSet& finders)
{
    Decoded d;
    InitDecoderResult(d.result.get());
    DecoderImage image{const_cast<uint8_t*>(page.pixels.data()), page.width, page.height, 1, 1};
    d.rc = DecodeQrSymbol(&image, &finders, d.result.get());
    return d;
}

Decoded Decode(const DrawnQr& q)
{
    return Decode(q.page, q.finders);
}

ModuleMatrix Encode(const fixtures::MatrixSymbol& s)
{
    std::string error;
    ModuleMatrix m = fixtures::EncodeMatrix(s, &error);
    EXPECT_FALSE(m.Empty()) << error;
    return m;
}

// Expects a failed decode that left nothing behind.
void ExpectRefused(const Decoded& d, int rc)
{
    EXPECT_EQ(d.rc, rc);
    EXPECT_STREQ(d.result->text, "");
    EXPECT_STREQ(d.result->secondText, "");
    EXPECT_STREQ(d.result->formatName, "");
}

TEST(QrDecoder, ReadsEveryVersionAndLevel)
{
    for (int v = 1; v <= 40; ++v) {
        // The version is estimated from the finder distance in finder widths,
        // so larger symbols need larger modules.
        const double moduleSize = std::max(4, (4 * v + 10) / 14 + 2);
        for (int level = 1; level <= 4; ++level) {
            const std::string data = "v" + std::to_string(v) + "l" + std::to_string(level);
            const ModuleMatrix m = Encode(QrSymbol(data, v, level, -1, DATA_MODE));
            ASSERT_EQ(m.width, 4 * v + 17);
            const Decoded d = Decode(DrawQr(m, moduleSize));
            EXPECT_EQ(d.rc, 0) << "version " << v << " level " << level;
            EXPECT_EQ(d.Text(), data) << "version " << v << " level " << level;
            EXPECT_STREQ(d.result->secondText, data.c_str());
            EXPECT_STREQ(d.result->formatName, "QR_CODE");
            EXPECT_NEAR(d.result->moduleWidth, moduleSize, 0.1);
        }
    }
}

TEST(QrDecoder, ReadsEveryMask)
{
    for (int mask = 0; mask < 8; ++mask) {
        for (int level : {1, 3}) {
            const ModuleMatrix m = Encode(QrSymbol("MASK TEST 0123", 2, level, mask, DATA_MODE));
            const Decoded d = Decode(DrawQr(m, 4));
            EXPECT_EQ(d.rc, 0) << "mask " << mask;
            EXPECT_EQ(d.Text(), "MASK TEST 0123") << "mask " << mask << " level " << level;
        }
    }
}

TEST(QrDecoder, FinderOrderAndTurnDoNotMatter)
{
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const ModuleMatrix m = Encode(QrSymbol("turned and shuffled", 3, 2, -1, DATA_MODE));
    for (double angle : {0.0, 90.0, 180.0, 270.0, 30.0, 45.0, 150.0, 315.0}) {
        for (const auto& order : orders) {
            const Decoded d = Decode(DrawQr(m, 5, angle, order));
            EXPECT_EQ(d.rc, 0) << angle << " degrees, order " << order[0] << order[1] << order[2];
            EXPECT_EQ(d.Text(), "turned and shuffled") << angle << " degrees";
        }
    }
}

// Flips four modules of a format copy: modules (row 8, columns 0 to 3) of
// the first copy, or (row 8, columns N-1 to N-4) of the second.
void DamageFormatCopy(ModuleMatrix& m, bool bSecond)
{
    for (int i = 0; i < 4; ++i)
        m.Flip(bSecond ? m.width - 1 - i : i, 8);
}

TEST(QrDecoder, FormatFromEitherCopy)
{
    ModuleMatrix m = Encode(QrSymbol("format copies", 1, 1, 1, DATA_MODE));
    DamageFormatCopy(m, false);
    Decoded d = Decode(DrawQr(m, 4));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.Text(), "format copies");

    DamageFormatCopy(m, true);
    ExpectRefused(Decode(DrawQr(m, 4)), -6);
}

// Modules outside the finder, separator, format and timing areas and the
// single alignment pattern of versions 2 to 6.
bool IsFunctionModule(int32_t x, int32_t y, const ModuleMatrix& m)
{
    const int32_t n = m.width;
    if ((x < 9 && y < 9) || (x >= n - 8 && y < 9) || (x < 9 && y >= n - 8) || x == 6 || y == 6)
        return true;
    return n > 21 && x >= n - 9 && x <= n - 5 && y >= n - 9 && y <= n - 5;
}

TEST(QrDecoder, CorrectsUpToHalfTheEcCodewordsOfEachBlock)
{
    struct Case {
        int version, level, flips;   // flips: at most e/2 codewords of any block
        uint32_t seed;
    };
    // Version 1-H: one block, 17 EC codewords; version 5-H: four blocks of 22.
    for (const Case& c : {Case{1, 4, 8, 11}, Case{5, 4, 11, 12}, Case{3, 1, 7, 13}}) {
        const std::string data = "dmg" + std::to_string(c.version);
        ModuleMatrix m = Encode(QrSymbol(data, c.version, c.level, -1, DATA_MODE));
        fixtures::FlipRandomModules(m, c.flips, c.seed, IsFunctionModule);
        const Decoded d = Decode(DrawQr(m, 4));
        EXPECT_EQ(d.rc, 0) << "version " << c.version;
        EXPECT_EQ(d.Text(), data) << "version " << c.version;
    }
    // Far beyond what the EC codewords can correct.
    ModuleMatrix m = Encode(QrSymbol("dmg1", 1, 4, -1, DATA_MODE));
    fixtures::FlipRandomModules(m, 60, 21, IsFunctionModule);
    ExpectRefused(Decode(DrawQr(m, 4)), -5);
}

TEST(QrDecoder, MixedSegmentsWithKanji)
{
    struct Case {
        const char* data;
        int inputMode;
    };
    const Case cases[] = {
        // Numeric, alphanumeric and byte segments.
        {"0123456789012345ABCDEFGHIJKLMN/lower case bytes", DATA_MODE},
        // Kanji, kana, then digits and letters.
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 12345678901234 LOT-7", UNICODE_MODE},
        // Greek and Cyrillic letters (two UTF-8 bytes each) in a kanji segment, then more text.
        {"\xCE\xB1\xCE\xB2\xCE\xB3\xD0\x96\xD0\xB4 0123456789012", UNICODE_MODE},
    };
    for (const Case& c : cases) {
        const ModuleMatrix m = Encode(QrSymbol(c.data, 0, 2, -1, c.inputMode));
        const Decoded d = Decode(DrawQr(m, 4));
        EXPECT_EQ(d.rc, 0) << c.data;
        EXPECT_EQ(d.Text(), c.data);
    }
}

// An ECI designator leaves no trace in the text and names the set of the
// bytes after it; structured append is still refused.
TEST(QrDecoder, ReadsOverEciAndRefusesStructuredAppend)
{
    const std::pair<int, uint8_t> ecis[] = {{26, TEXT_CHARSET_UTF8}, {899, TEXT_CHARSET_LATIN1},
                                            {811799, TEXT_CHARSET_LATIN1}};
    for (const auto& [eci, charset] : ecis) {
        fixtures::MatrixSymbol s = QrSymbol("caf\xC3\xA9 12", 0, 2, -1, DATA_MODE);
        s.eci = eci;
        const Decoded d = Decode(DrawQr(Encode(s), 4));
        EXPECT_EQ(d.rc, 0) << eci;
        EXPECT_EQ(d.Text(), "caf\xC3\xA9 12") << eci;
        EXPECT_EQ(d.result->textCharset, charset) << eci;
    }
    fixtures::MatrixSymbol appended = QrSymbol("part one", 0, 2, -1, DATA_MODE);
    appended.structAppIndex = 1;
    appended.structAppCount = 2;
    g_nDecoderError = 0;
    ExpectRefused(Decode(DrawQr(Encode(appended), 4)), -3);
    EXPECT_EQ(g_nDecoderError, -40105501);
}

// GS1 symbols read as GS1 readers give them: the leading FNC1 marks the
// symbol and gives no byte, the FNC1 after a field of variable length is the
// byte 0x1D, and a percent sign of the data stays one. Text without an ECI
// designator is ISO/IEC 8859-1.
TEST(QrDecoder, ReadsGs1AndLatin1)
{
    struct Case {
        const char* data;
        int inputMode;
        const char* text;
        uint8_t fnc1Position;
        uint8_t textCharset;
    };
    const Case cases[] = {
        {"[01]09501101530003[10]AB12[21]AB%12", GS1_MODE, "0109501101530003" "10AB12\x1D" "21AB%12", FNC1_FIRST,
         TEXT_CHARSET_BYTES},
        {"[01]09501101530003[3103]001750[10]lot 7[400]PO-4711", GS1_MODE,
         "0109501101530003" "3103001750" "10lot 7\x1D" "400PO-4711", FNC1_FIRST, TEXT_CHARSET_BYTES},
        {"Pi\xC3\xB1" "ata", UNICODE_MODE, "Pi\xF1" "ata", FNC1_NONE, TEXT_CHARSET_LATIN1},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(DrawQr(Encode(QrSymbol(c.data, 0, 2, -1, c.inputMode)), 4));
        EXPECT_EQ(d.rc, 0) << c.data;
        EXPECT_EQ(d.Text(), c.text) << c.data;
        EXPECT_EQ(d.result->fnc1Position, c.fnc1Position) << c.data;
        EXPECT_EQ(d.result->textCharset, c.textCharset) << c.data;
    }
}

// A lone finder pattern: seven modules square, a ring around a 3 x 3 square.
ModuleMatrix FinderPattern()
{
    ModuleMatrix f(7, 7);
    fixtures::FillModules(f, 0, 0, 7, 7, true);
    fixtures::FillModules(f, 1, 1, 5, 5, false);
    fixtures::FillModules(f, 2, 2, 3, 3, true);
    return f;
}

// Three finder patterns with the given module sizes at the corners of a
// right angle of legs `leg` pixels, and their finder set.
DrawnQr DrawFinders(const double sizes[3], double leg)
{
    DrawnQr d;
    const int side = static_cast<int>(leg + 120);
    d.page = Page(side, side);
    const GridPoint centres[3] = {{60, 60}, {60 + leg, 60}, {60, 60 + leg}};
    for (int k = 0; k < 3; ++k) {
        MatrixPlacement place;
        place.cx = centres[k].x;
        place.cy = centres[k].y;
        place.moduleSize = sizes[k];
        place.quietZone = 1;
        fixtures::DrawMatrix(d.page, FinderPattern(), place);
        d.finders.centres[k] = centres[k];
    }
    d.finders.width = 7.0 * sizes[0];
    return d;
}

TEST(QrDecoder, FinderWidthsMoreThanFivePixelsApartFail)
{
    const double sizes[3] = {3.0, 24.0 / 7.0, 27.0 / 7.0};
    g_nDecoderError = 0;
    ExpectRefused(Decode(DrawFinders(sizes, 200)), -6);
    EXPECT_EQ(g_nDecoderError, -40105307);
}

TEST(QrDecoder, VersionBeyond40WritesNothing)
{
    // Finders 3 px per module, about 41 and about 257 versions apart: the
    // second must not wrap round into a small version.
    const double sizes[3] = {3.0, 3.0, 3.0};
    for (double leg : {540.0, 3110.0}) {
        const Decoded d = Decode(DrawFinders(sizes, leg));
        EXPECT_EQ(d.rc, 0) << leg;
        EXPECT_STREQ(d.result->text, "");
        EXPECT_STREQ(d.result->formatName, "");
    }
}

TEST(QrDecoder, AllocationFailuresReleaseEverything)
{
    const DrawnQr q = DrawQr(Encode(QrSymbol("allocations", 1, 1, -1, DATA_MODE)), 4);
    // The binary copy, the module matrix, the grid and the codeword buffer.
    const int32_t codes[4] = {-10105301, -10105303, -10105101, -10105305};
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
// Bit stream

struct Parsed {
    int rc;
    std::string text;
    uint8_t fnc1Position;
};

Parsed Parse(BitWriter w, int version = 1)
{
    auto r = std::make_unique<DecoderResult>();
    InitDecoderResult(r.get());
    const int32_t n = w.Codewords();
    const int rc = ParseQrBitStream(w.bytes.data(), n, version, r.get());
    return {rc, r->text, r->fnc1Position};
}

TEST(QrBitStream, Segments)
{
    // Kanji value of Shift-JIS 0x83BF (a Greek alpha): (0x83BF - 0x8140) = 0x027F -> 2 * 192 + 0x7F.
    const uint32_t kAlpha = 2 * 192 + 0x7F;
    // A kanji above 0x9FFC: Shift-JIS 0xE040 comes from 0xA040 - 0x8140 = 0x1F00.
    const uint32_t kHigh = 0x1F * 192 + 0x00;
    struct Case {
        const char* name;
        BitWriter bits;
        int version;
        const char* text;
    };
    const Case cases[] = {
        {"numeric groups of 3, 2", BitWriter().Put(1, 4).Put(5, 10).Put(123, 10).Put(45, 7).Put(0, 4), 1, "12345"},
        {"numeric single digit", BitWriter().Put(1, 4).Put(1, 10).Put(7, 4).Put(0, 4), 1, "7"},
        {"alphanumeric odd count", BitWriter().Put(2, 4).Put(3, 9).Put(10 * 45 + 44, 11).Put(36, 6).Put(0, 4), 1,
         "A: "},
        {"bytes", BitWriter().Put(4, 4).Put(2, 8).Put('h', 8).Put('i', 8).Put(0, 4), 1, "hi"},
        {"byte count of 16 bits from version 10", BitWriter().Put(4, 4).Put(1, 16).Put('x', 8).Put(0, 4), 10, "x"},
        {"kanji then bytes", BitWriter().Put(8, 4).Put(2, 8).Put(kAlpha, 13).Put(kHigh, 13).Put(4, 4).Put(1, 8).Put('z', 8),
         1, "\xCE\xB1\xE6\xBC\xBE" "z"},
        {"terminator ends the text", BitWriter().Put(4, 4).Put(1, 8).Put('a', 8).Put(0, 4).Put(4, 4).Put(1, 8).Put('b', 8),
         1, "a"},
        // ECI designators of one, two and three bytes are passed over.
        {"ECI between segments",
         BitWriter().Put(7, 4).Put(26, 8).Put(4, 4).Put(1, 8).Put('a', 8).Put(7, 4).Put(0x80 | 0x3F, 8).Put(0xFF, 8)
             .Put(4, 4).Put(1, 8).Put('b', 8).Put(7, 4).Put(0xC0 | 0x1F, 8).Put(0xFFFF, 16).Put(1, 4).Put(1, 10)
             .Put(5, 4).Put(0, 4),
         1, "ab5"},
        {"four bits or fewer left end the text", BitWriter().Put(4, 4).Put(1, 8).Put('a', 8).Put(0xF, 4), 1, "a"},
        // FNC1 in first position: "%" of alphanumeric text is the separator 0x1D, "%%" the sign.
        {"FNC1 first with separators",
         BitWriter().Put(5, 4).Put(2, 4).Put(5, 9).Put(1 * 45 + 38, 11).Put(38 * 45 + 38, 11).Put(2, 6).Put(0, 4), 1,
         "1%\x1D" "2"},
        // FNC1 in second position: the application indicator leads the text.
        {"FNC1 second, indicator 37", BitWriter().Put(9, 4).Put(37, 8).Put(4, 4).Put(1, 8).Put('x', 8).Put(0, 4), 1,
         "37x"},
        {"FNC1 second, indicator a", BitWriter().Put(9, 4).Put('a' + 100, 8).Put(2, 4).Put(1, 9).Put(38, 6).Put(0, 4),
         1, "a\x1D"},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.bits, c.version);
        EXPECT_EQ(p.rc, 0) << c.name;
        EXPECT_EQ(p.text, c.text) << c.name;
        const std::string name = c.name;
        EXPECT_EQ(p.fnc1Position, name.find("FNC1 first") == 0    ? FNC1_FIRST
                                  : name.find("FNC1 second") == 0 ? FNC1_SECOND
                                                                  : FNC1_NONE)
            << c.name;
    }
}

TEST(QrBitStream, RefusedStreamsLeaveNoText)
{
    struct Case {
        const char* name;
        BitWriter bits;
        int32_t code;
    };
    const Case cases[] = {
        {"ECI value past the data", BitWriter().Put(7, 4).Put(0xC0, 8).Put(1, 8), -40105503},
        {"structured append", BitWriter().Put(3, 4).Put(0x12, 8).Put(0x34, 8), -40105501},
        {"application indicator past the data", BitWriter().Put(9, 4), -40105503},
        {"count past the data", BitWriter().Put(4, 4).Put(200, 8).Put('a', 8), -40105503},
        {"alphanumeric value outside the set", BitWriter().Put(2, 4).Put(2, 9).Put(2047, 11), -40105511},
        {"alphanumeric single value outside the set", BitWriter().Put(2, 4).Put(1, 9).Put(45, 6), -40105511},
    };
    for (const Case& c : cases) {
        g_nDecoderError = 0;
        const Parsed p = Parse(c.bits);
        EXPECT_EQ(p.rc, -3) << c.name;
        EXPECT_EQ(g_nDecoderError, c.code) << c.name;
    }
}

TEST(QrBitStream, TextIsBoundedByItsField)
{
    // 7999 digits fill the text field exactly; one more does not fit.
    for (int count : {7999, 8000}) {
        BitWriter w;
        w.Put(1, 4).Put(static_cast<uint32_t>(count), 14);
        for (int i = 0; i < count / 3; ++i)
            w.Put(123, 10);
        if (count % 3 == 1)
            w.Put(4, 4);
        else if (count % 3 == 2)
            w.Put(45, 7);
        const Parsed p = Parse(w, 40);
        if (count == 7999) {
            EXPECT_EQ(p.rc, 0);
            EXPECT_EQ(p.text.size(), 7999u);
            EXPECT_EQ(p.text.substr(7995), "1234");
        } else {
            EXPECT_EQ(p.rc, -3);
        }
    }
    // A kanji segment whose Shift-JIS codes alone overrun the field.
    BitWriter k;
    k.Put(8, 4).Put(4000, 12);
    for (int i = 0; i < 4000; ++i)
        k.Put(0x0AA, 13);
    EXPECT_EQ(Parse(k, 40).rc, -3);
}

}  // namespace
