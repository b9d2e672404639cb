// PDF417 symbols drawn from libzint's module matrices (rows three modules
// high) and read from pages by ReadBarcodes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/EngineAlloc.h"
#include "PageReader.h"
#include "PageRowScan.h"
#include "pdf417/Pdf417Decoder.h"
#include "reader/BarcodeReader.h"
#include "Pdf417Support.h"
#include "StackedFixtures.h"

namespace fixtures {
void PrintTo(const Pdf417Drawing& d, std::ostream* os)
{
    *os << "columns " << d.columns << " rows " << d.rows << " level " << d.level << " module " << d.moduleSize
        << " angle " << d.angle << (d.truncated ? " truncated" : "") << " eci " << d.eci << " data "
        << d.data.size() << " bytes";
}
}  // namespace fixtures

namespace {

using fixtures::ModuleMatrix;
using fixtures::Page;
using fixtures::Pdf417Drawing;

struct Reader : fixtures::PageReader {
    Reader() : PageReader({SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT}) {}
};


bool BoxHolds(const BarcodeResult& r, double x, double y)
{
    return x >= r.box.x && x <= r.box.x + r.box.width && y >= r.box.y && y <= r.box.y + r.box.height;
}

double AngleDiff(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

std::string Digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('0' + (i * 7 + 3) % 10);
    return s;
}

// A page just large enough for the symbol, drawn in its middle.
Page PageWith(const ModuleMatrix& m, const Pdf417Drawing& d)
{
    const int side = static_cast<int>(std::max(m.width, m.height) * d.moduleSize) + 80;
    Page page(side, side);
    fixtures::DrawPdf417(page, m, d, side / 2.0, side / 2.0);
    return page;
}

// One symbol per case: read once with its exact text, code, angle and a box
// around its centre.
class Pdf417Table : public ::testing::TestWithParam<Pdf417Drawing> {};

TEST_P(Pdf417Table, ReadsTheSymbol)
{
    const Pdf417Drawing& d = GetParam();
    std::string why;
    const ModuleMatrix m = fixtures::EncodePdf417(d, &why);
    ASSERT_FALSE(m.Empty()) << why;
    if (d.columns > 0 && !d.truncated) {
        ASSERT_EQ(pdf417test::DataColumns(m), d.columns);
    }
    if (d.rows > 0) {
        ASSERT_EQ(pdf417test::SymbolRows(m), d.rows);
    }
    const Page page = PageWith(m, d);
    Reader r;
    ASSERT_EQ(r.Read(page), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_EQ(r[0].symbology, d.truncated ? SYMBOLOGY_PDF417_ALT : SYMBOLOGY_PDF417);
    EXPECT_EQ(std::string(r[0].text), d.data);
    EXPECT_LT(AngleDiff(r[0].angle, d.angle), 3.0) << r[0].angle;
    EXPECT_TRUE(BoxHolds(r[0], page.width / 2.0, page.height / 2.0));
    // The box spans the symbol along and across its rows.
    const bool bSide = std::fmod(d.angle + 45.0, 180.0) > 90.0;
    const double along = m.width * d.moduleSize, across = m.height * d.moduleSize;
    EXPECT_NEAR(bSide ? r[0].box.height : r[0].box.width, along, 12.0);
    EXPECT_NEAR(bSide ? r[0].box.width : r[0].box.height, across, 12.0);
    EXPECT_NEAR(r[0].moduleWidth, d.moduleSize, 0.3 * d.moduleSize);
}

std::vector<Pdf417Drawing> SizeCases()
{
    std::vector<Pdf417Drawing> v;
    // Every column count, with one row of text and with many rows of digits;
    // three-row symbols need rows of at least 21 pixels to be followed.
    for (int c = 1; c <= 30; ++c) {
        Pdf417Drawing d;
        d.columns = c;
        d.data = "COLUMNS " + std::to_string(c);
        d.moduleSize = 3;
        v.push_back(d);
        d.data = Digits(static_cast<size_t>(c) * 20);
        d.moduleSize = 2;
        v.push_back(d);
    }
    for (int rows : {3, 4, 5, 17, 30, 61, 90}) {
        Pdf417Drawing d;
        d.columns = 4;
        d.rows = rows;
        d.level = 1;
        d.data = Digits(static_cast<size_t>(rows) * 2);
        d.moduleSize = rows == 3 ? 3 : 2;
        v.push_back(d);
    }
    for (int level = 0; level <= 8; ++level) {
        Pdf417Drawing d;
        d.level = level;
        d.data = "LEVEL " + std::to_string(level);
        v.push_back(d);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Pdf417Table, ::testing::ValuesIn(SizeCases()));

std::vector<Pdf417Drawing> TurnCases()
{
    std::vector<Pdf417Drawing> v;
    // Quarter turns, full and truncated, and small tilts of full symbols;
    // upside down the reversed start and stop patterns find the symbol.
    for (double angle : {0.0, 90.0, 180.0, 270.0, 2.0, -3.0, 91.5, 182.0}) {
        for (bool truncated : {false, true}) {
            if (truncated && std::fmod(angle, 90.0) != 0.0)
                continue;
            Pdf417Drawing d;
            d.data = "Turned " + std::to_string(static_cast<int>(angle)) + (truncated ? " truncated" : "");
            d.angle = angle;
            d.truncated = truncated;
            d.moduleSize = 3;
            v.push_back(d);
        }
    }
    for (double mw : {2.5, 4.0}) {
        Pdf417Drawing d;
        d.data = Digits(60);
        d.moduleSize = mw;
        v.push_back(d);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Turns, Pdf417Table, ::testing::ValuesIn(TurnCases()));

std::vector<Pdf417Drawing> TruncatedTurnCases()
{
    // Truncated symbols of many rows in every quarter turn.
    std::vector<Pdf417Drawing> v;
    for (double angle : {0.0, 90.0, 180.0, 270.0}) {
        for (int rows : {12, 20, 30}) {
            Pdf417Drawing d;
            d.data = "Truncated " + std::to_string(rows) + " rows " + Digits(10);
            d.angle = angle;
            d.truncated = true;
            d.rows = rows;
            d.columns = 3;
            d.moduleSize = rows == 12 ? 3 : 2;
            v.push_back(d);
        }
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(TruncatedTurns, Pdf417Table, ::testing::ValuesIn(TruncatedTurnCases()));

// Tilts beyond a few degrees in every quarter, where the rows no longer run
// square to the start pattern in the decoder's twice-as-high working image:
// read with their text, direction and a box around the centre.
TEST(Pdf417Tilt, TiltedSymbolsAreReadInEveryQuarter)
{
    for (double angle : {4.0, 7.0, 12.0, 20.0, 30.0, -10.0, 100.0, 195.0, 285.0}) {
        Pdf417Drawing d;
        d.data = "Tilted " + std::to_string(static_cast<int>(angle)) + " " + Digits(40);
        d.angle = angle;
        d.columns = 3;
        d.moduleSize = 3;
        const ModuleMatrix m = fixtures::EncodePdf417(d);
        ASSERT_FALSE(m.Empty());
        const Page page = PageWith(m, d);
        Reader r;
        ASSERT_EQ(r.Read(page), 0);
        ASSERT_EQ(r.list.count, 1) << "angle " << angle;
        EXPECT_EQ(std::string(r[0].text), d.data);
        EXPECT_LT(AngleDiff(r[0].angle, d.angle), 3.0) << "angle " << angle << ": " << r[0].angle;
        EXPECT_TRUE(BoxHolds(r[0], page.width / 2.0, page.height / 2.0)) << "angle " << angle;
    }
}

std::vector<Pdf417Drawing> CompactionCases()
{
    std::vector<Pdf417Drawing> v;
    Pdf417Drawing d;
    d.moduleSize = 2;
    // Text compaction with every sub-mode: upper, lower, mixed, punctuation.
    d.data = "Hello, World! #42 (a+b)={c} 50% off; <tag> @home ~/path_x \"quoted\" 'single' [x] |y| ?^`$";
    v.push_back(d);
    // Byte compaction, groups of six bytes and single bytes (901) and whole
    // groups (924); every byte value but 0.
    std::string bytes;
    for (int i = 1; i < 256; ++i)
        bytes += static_cast<char>(i);
    d.binary = true;
    d.data = bytes;
    v.push_back(d);
    d.data = bytes.substr(0, 240);
    v.push_back(d);
    d.data = "\xff\xfe\x80\x81\x01\x02\x03";
    v.push_back(d);
    // Numeric compaction, several groups of 44 digits and a short tail.
    d.binary = false;
    d.data = Digits(200);
    v.push_back(d);
    // Text, then digits, then text: the segments one after the other.
    d.data = "ORDER 1234567890123456789012345 shipped";
    v.push_back(d);
    // Latin-1 text: every switch of text compaction crossed by a byte shift
    // or a byte or numeric segment. A shift left pending as the padding of
    // the codeword before a byte shift must not act on the text after it.
    for (const char* text : {
             "Hauptstra\xdf" "e 5a, K\xf6ln",            // alpha, shift pending before the byte
             "Se\xf1or Pe\xf1" "a",                     // lower, shift pending before the byte
             "Gr\xfc\xdf" "e aus M\xfc" "nchen",          // two bytes in lower, one after alpha
             "\xc9" "cole \xe0 Z\xfc" "rich",              // starts with a byte shift
             "\xe9",                                  // a byte shift alone
             "AB\xe9" "CD ab\xe9" "cd 12\xe9" "34 a1\xe9" "b",  // a byte from alpha, lower and mixed
             "x;\xe9" "y ;<>@[\xe9" "]_`~!",               // from a punctuation shift and latch
             "aB\xe9" "c 1.\xe9" "x A1b2C3#\xe9",           // alpha shift, mixed and punctuation
             "Price \xa3" "12345678901234 net \xb5" "m",   // a numeric segment between bytes
             "Stra\xdf" "e \xe4\xf6\xfc\xc4\xd6\xdc\xdf\xe9\xe8 Ende",  // a byte segment inside text
         }) {
        d.data = text;
        v.push_back(d);
    }
    // An ECI designator first: read over, and its value leaves no trace.
    d.eci = 26;
    d.data = "Stra\xc3\x9f" "e, K\xc3\xb6ln 50667";
    v.push_back(d);
    d.eci = 3;
    d.data = "ECI 3 AB12";
    v.push_back(d);
    d.eci = 899;
    d.data = "EC\xe9";
    v.push_back(d);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Compaction, Pdf417Table, ::testing::ValuesIn(CompactionCases()));

// Codeword positions spread over the data region: (symbol row, column).
std::vector<std::pair<int, int>> SpreadPositions(const ModuleMatrix& m, int count)
{
    std::vector<std::pair<int, int>> v;
    const int rows = pdf417test::SymbolRows(m), cols = pdf417test::DataColumns(m);
    for (int i = 0; i < count; ++i)
        v.emplace_back((i * 7) % rows, 1 + (i * 5 + i / rows) % cols);
    return v;
}

// Scrambles the middle modules of a codeword so that it reads as another
// value or no value at all.
void Damage(ModuleMatrix& m, int r, int c)
{
    for (int y = 3 * r; y < 3 * r + 3; ++y)
        for (int k = 3; k < 13; ++k)
            m.Flip(17 + 17 * c + k, y);
}

TEST(Pdf417Damage, HalfTheCorrectionCodewordsDamagedAreCorrected)
{
    for (int level : {1, 2, 4}) {
        Pdf417Drawing d;
        d.data = Digits(300);
        d.columns = 6;
        d.level = level;
        ModuleMatrix m = fixtures::EncodePdf417(d);
        ASSERT_FALSE(m.Empty());
        const int e = 2 << level;
        const auto positions = SpreadPositions(m, e / 2);
        for (const auto& [r, c] : positions)
            Damage(m, r, c);
        Reader reader;
        ASSERT_EQ(reader.Read(PageWith(m, d)), 0);
        ASSERT_EQ(reader.list.count, 1) << "level " << level;
        EXPECT_EQ(std::string(reader[0].text), d.data) << "level " << level;
    }
}

// A symbol that cannot be decoded though its patterns are intact: a dozen
// codewords spread over it are damaged, beyond what its level corrects.
ModuleMatrix UndecodableSymbol(Pdf417Drawing* pDrawing)
{
    pDrawing->data = Digits(300);
    pDrawing->columns = 6;
    pDrawing->level = 1;
    ModuleMatrix m = fixtures::EncodePdf417(*pDrawing);
    for (const auto& [r, c] : SpreadPositions(m, 12))
        Damage(m, r, c);
    return m;
}

// A symbol that cannot be decoded is skipped; the page's other symbol is
// still read: upright, or short and near 45 degrees, where the rows cross
// its patterns too briefly to trace them and it is read along a diagonal.
// The undecodable symbol's own patterns, traced square to the rows, send no
// diagonal scan to its place.
TEST(Pdf417Damage, UndecodableSymbolIsSkippedAndThePageStillRead)
{
    Pdf417Drawing upright;
    upright.data = "STILL READ";
    Pdf417Drawing tilted;
    tilted.data = "ALONG THE DIAGONAL";
    tilted.angle = 45.0;
    tilted.columns = 3;
    tilted.rows = 4;
    tilted.moduleSize = 3;
    for (const Pdf417Drawing& other : {upright, tilted}) {
        Pdf417Drawing d;
        const ModuleMatrix bad = UndecodableSymbol(&d);
        Page page(1600, 900);
        fixtures::DrawPdf417(page, bad, d, 450, 450);
        fixtures::DrawPdf417(page, fixtures::EncodePdf417(other), other, 1250, 450);
        Reader r;
        ASSERT_EQ(r.Read(page), 0);
        ASSERT_EQ(r.list.count, 1) << other.data;
        EXPECT_STREQ(r[0].text, other.data.c_str());
    }
}

TEST(Pdf417Damage, NoSymbolIsTriedWithAFullList)
{
    Pdf417Drawing d;
    const ModuleMatrix m = UndecodableSymbol(&d);
    ScanConfig config{};
    config.pdf417 = 1;
    fixtures::ExpectNoSymbolTriedWithAFullList(PageWith(m, d), config);
}

// Symbols whose row indicators or length descriptor say what the symbology
// cannot hold are refused instead of being read past their codewords.
TEST(Pdf417Refused, ImpossibleLevelAndLengthDescriptor)
{
    Pdf417Drawing d;
    d.data = "REFUSED";
    d.columns = 3;
    d.level = 2;
    const ModuleMatrix base = fixtures::EncodePdf417(d);
    ASSERT_FALSE(base.Empty());
    const int rows = pdf417test::SymbolRows(base), cols = pdf417test::DataColumns(base);
    {
        // Level 9 in every row indicator that carries the level.
        ModuleMatrix m = base;
        for (int r = 0; r < rows; ++r) {
            const int g = 30 * (r / 3), levelPart = 3 * 9 + (rows - 1) % 3;
            if (r % 3 == 1)
                pdf417test::PutCodeword(m, r, 0, g + levelPart);
            if (r % 3 == 2)
                pdf417test::PutCodeword(m, r, cols + 1, g + levelPart);
        }
        Reader reader;
        ASSERT_EQ(reader.Read(PageWith(m, d)), 0);
        EXPECT_EQ(reader.list.count, 0);
    }
    {
        // A length descriptor beyond the data codewords, with correction
        // codewords that make the symbol otherwise valid.
        const int total = rows * cols, ec = 2 << 2;
        std::vector<int32_t> data(static_cast<size_t>(total - ec), 900);
        data[0] = total - 2;   // past the data, into the correction codewords
        data[1] = 1 * 30 + 2;  // "BC"
        const std::vector<int32_t> all = pdf417test::AppendCorrection(data, 2);
        ModuleMatrix m = base;
        for (int i = 0; i < total; ++i)
            pdf417test::PutCodeword(m, i / cols, 1 + i % cols, all[static_cast<size_t>(i)]);
        Reader reader;
        ASSERT_EQ(reader.Read(PageWith(m, d)), 0);
        EXPECT_EQ(reader.list.count, 0);
        // The same symbol with its true length reads.
        data[0] = total - ec;
        const std::vector<int32_t> fixed = pdf417test::AppendCorrection(data, 2);
        for (int i = 0; i < total; ++i)
            pdf417test::PutCodeword(m, i / cols, 1 + i % cols, fixed[static_cast<size_t>(i)]);
        ASSERT_EQ(reader.Read(PageWith(m, d)), 0);
        ASSERT_EQ(reader.list.count, 1);
        EXPECT_STREQ(reader[0].text, "BC");
    }
}

// Decodes one upright symbol drawn by PageWith with pattern lines through
// the start pattern's first bar and the stop pattern's last bar.
int DecodeDrawn(const ModuleMatrix& m, const Pdf417Drawing& d, DecoderResult* pResult)
{
    Page page = PageWith(m, d);
    const double ms = d.moduleSize;
    const double left = page.width / 2.0 - m.width * ms / 2.0, right = left + m.width * ms;
    const double top = page.height / 2.0 - m.height * ms / 2.0, bottom = top + m.height * ms;
    const Pdf417Corners corners{{left + ms / 2, top + 1},
                                {left + ms / 2, bottom - 1},
                                {right - ms / 2, top + 1},
                                {right - ms / 2, bottom - 1},
                                0};
    const DecoderImage image{page.pixels.data(), page.width, page.height, 1, 6};
    InitDecoderResult(pResult);
    return DecodePdf417Symbol(&image, pResult, &corners);
}

// Row indicators whose triples each agree with the most frequent value of
// two of the three parts, but none with all three, give no reference row:
// a structure failure, as rows that do not fit together are.
TEST(Pdf417Refused, IndicatorsThatAgreeOnNoTripleAreAStructureFailure)
{
    Pdf417Drawing d;
    d.data = "NO MATCHING TRIPLE";
    d.columns = 3;
    d.rows = 6;
    d.level = 1;
    d.moduleSize = 3;
    ModuleMatrix m = fixtures::EncodePdf417(d);
    ASSERT_FALSE(m.Empty());
    auto result = std::make_unique<DecoderResult>();
    ASSERT_EQ(DecodeDrawn(m, d, result.get()), 0);
    EXPECT_STREQ(result->text, "NO MATCHING TRIPLE");
    // rows part 1, level part 5, columns part 2; each triple gets one part
    // changed, so the parts' most frequent values (1, 5, 2) form no triple.
    pdf417test::PutCodeword(m, 2, 0, 3);        // left, rows 0-2: columns part 3
    pdf417test::PutCodeword(m, 4, 0, 30 + 8);   // left, rows 3-5: level part 8
    pdf417test::PutCodeword(m, 1, 4, 2);        // right, rows 0-2: rows part 2
    pdf417test::PutCodeword(m, 3, 4, 30 + 3);   // right, rows 3-5: columns part 3
    EXPECT_EQ(DecodeDrawn(m, d, result.get()), PDF417_STRUCTURE);
}

// Every allocation of a read may fail: the read then fails as a whole or
// reads what it reads, and frees what it holds (checked under the
// sanitizers).
TEST(Pdf417Memory, EveryAllocationFailureIsHandled)
{
    Pdf417Drawing d;
    d.data = "MEMORY";
    d.moduleSize = 3;
    const ModuleMatrix m = fixtures::EncodePdf417(d);
    const Page page = PageWith(m, d);
    Reader r;
    for (int n = 1; n <= 120; ++n) {
        EngineAlloc_FailAfter(n);
        const int rc = r.Read(page);
        EngineAlloc_FailAfter(0);
        EXPECT_TRUE(rc == 0 || rc == DETECT_NO_MEMORY || rc == DETECT_STEP_FAILED) << n << ": " << rc;
        for (int i = 0; rc == 0 && i < r.list.count; ++i)
            EXPECT_STREQ(r[i].text, "MEMORY");
    }
}

}  // namespace

namespace {

// A full symbol whose stop pattern does not read as one (its elements
// smeared into bars of one module, its last bar left) is tried as a
// truncated symbol; its right row indicator is read all the same, and it is
// named as the full symbol it is, with its text.
TEST(Pdf417Names, FullSymbolTriedAsTruncatedIsNamedFull)
{
    Pdf417Drawing d;
    d.data = "FULL SYMBOL 0123456789";
    d.columns = 3;
    d.moduleSize = 3.0;
    ModuleMatrix m = fixtures::EncodePdf417(d);
    ASSERT_FALSE(m.Empty());
    // The stop pattern is the last 18 modules of every row.
    for (int32_t y = 0; y < m.height; ++y)
        for (int32_t x = m.width - 18; x < m.width - 1; ++x)
            m.Set(x, y, (x - (m.width - 18)) % 2 == 0);
    Reader r;
    ASSERT_EQ(r.Read(PageWith(m, d)), 0);
    ASSERT_EQ(r.list.count, 1);
    EXPECT_EQ(r[0].symbology, SYMBOLOGY_PDF417);
    EXPECT_STREQ(r[0].text, d.data.c_str());
}

}  // namespace
