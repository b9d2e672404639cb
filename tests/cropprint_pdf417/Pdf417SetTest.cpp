// Images of the generated reader set that a fixed module grid misread:
// blurred, noisy, low-contrast and printed-and-scanned symbols whose
// elements are drawn wider or narrower than their modules, and rows split by
// a few lines where sampling crosses from one row into the next; a turned
// symbol read first from a short trace and then again whole; symbols tilted
// by 20 to 45 degrees. Each is read once with its text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "PageReader.h"
#include "PageReading.h"
#include "Pdf417Support.h"
#include "SetImages.h"
#include "StackedFixtures.h"
#include "reader/BarcodeReader.h"

namespace {

using readerset::Content;
using readerset::Family;

struct SetCase {
    Family family;
    uint32_t seed;
    int index;
    const char* description;
};

void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << readerset::FamilyKey(c.family) << " seed " << c.seed << " #" << c.index;
}

std::string ExpectedText(const readerset::DrawnSymbol& s)
{
    return readerset::RecordText(s);
}

readerset::SetImage SetImageOf(const SetCase& c)
{
    return readerset::MakeSetImage(readerset::Symbology::Pdf417, c.family, c.seed, c.index,
                                   {Content::Digits, Content::Text, Content::Binary, Content::Latin1, Content::Utf8,
                                    Content::Kanji, Content::Chinese},
                                   {203, 300, 600});
}

class Pdf417SetTable : public ::testing::TestWithParam<SetCase> {};

TEST_P(Pdf417SetTable, ReadsTheSymbolOnce)
{
    const readerset::SetImage img = SetImageOf(GetParam());
    KW_ASSERT_SET_IMAGE(img, GetParam().description, "");
    ASSERT_EQ(img.symbols.size(), 1u);
    fixtures::PageReader r({SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT});
    ASSERT_EQ(r.Read(img.page, static_cast<uint32_t>(img.dpi)), 0);
    ASSERT_EQ(r.list.count, 1) << img.description;
    EXPECT_EQ(std::string(r.list.items[0].text), ExpectedText(img.symbols[0])) << img.description;
}

INSTANTIATE_TEST_SUITE_P(
    Generated, Pdf417SetTable,
    ::testing::Values(
        SetCase{Family::Blur, 7, 27, "module 4.24 angle 90.0 blur 1.16"},
        SetCase{Family::Blur, 7, 37, "module 3.61 angle 180.0 blur 1.10"},
        SetCase{Family::Noise, 7, 24, "module 6.39 angle 180.0 noise 23.9"},
        SetCase{Family::Grey, 7, 4, "module 7.55 angle 90.0 grey 93/176"},
        SetCase{Family::PrintScan, 7, 30, "module 4.00 angle 0.4"},
        SetCase{Family::PrintScan, 7, 37, "module 4.00 angle 0.4"},
        SetCase{Family::Grey, 11, 26, "module 3.77 angle 90.0 grey 84/181"},
        SetCase{Family::Blur, 7, 28, "module 4.01 angle 180.0 blur 0.76"},
        SetCase{Family::Blur, 11, 5, "module 3.16 angle 0.0 blur 1.19"},
        SetCase{Family::Noise, 1, 30, "module 7.59 angle 90.0 noise 24.1"},
        // Truncated, its one stop bar printed thinner than a module.
        SetCase{Family::PrintScan, 7, 20, "module 4.00 angle 268.9"},
        // A speck of noise just past the end of the start pattern's edge.
        SetCase{Family::PrintScan, 23, 11, "module 4.00 angle 271.7"},
        // Tilted by about 30 degrees: the start pattern's track first
        // runs along the end of its wide bar, not its outer edge.
        SetCase{Family::Tilt, 99, 9, "module 4.40 angle -33.3"},
        SetCase{Family::Turn, 23, 34, "module 4.44 angle 336.1"},
        // Tilted by 33 degrees: the track's first rows point the wrong
        // way, along the wide bar's end.
        SetCase{Family::Tilt, 11, 0, "module 6.79 angle 236.9"},
        // Tilted by 31 and 42 degrees, a short symbol whose patterns the
        // row scans cross over too few rows: read along a diagonal.
        SetCase{Family::Turn, 99, 38, "module 3.47 angle 301.0"},
        SetCase{Family::Tilt, 11, 14, "module 3.01 angle 227.9"},
        // A speck beside the start pattern splits its trace in two: the
        // read from the short piece, turned and upright, covered only
        // that piece, and the rest was read again.
        SetCase{Family::Noise, 99, 17, "module 7.73 angle 90.0 noise 19.9"},
        SetCase{Family::Noise, 2026, 27, "module 7.02 angle 180.0 noise 23.7"},
        // Long, low symbols tilted by 34 to 39 degrees whose patterns
        // only one end shows the row scans: the other end lies beyond
        // the diagonal scan's first region.
        SetCase{Family::Tilt, 11, 8, "module 7.05 angle 124.3"},
        SetCase{Family::Tilt, 42, 35, "module 4.17 angle 142.6"},
        SetCase{Family::Tilt, 2026, 35, "module 5.81 angle -39.1"}));


// A truncated symbol whose rows were sampled short: the row indicators that
// survive name more columns than the rows hold, and the codewords padded in
// for the missing ones passed a correction of level 0 as a wrong text. It is
// refused, or read right.
TEST(Pdf417SetWrongText, ColumnsBeyondTheSampledRowsAreRefused)
{
    const SetCase c{Family::PrintScan, 9, 66, "module 4.00 angle 268.8"};
    const readerset::SetImage img = SetImageOf(c);
    KW_ASSERT_SET_IMAGE(img, c.description, "");
    ASSERT_EQ(img.symbols.size(), 1u);
    fixtures::PageReader r({SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT});
    ASSERT_EQ(r.Read(img.page, static_cast<uint32_t>(img.dpi)), 0);
    for (int32_t i = 0; i < r.list.count; ++i)
        EXPECT_EQ(std::string(r.list.items[i].text), ExpectedText(img.symbols[0])) << img.description;
}

// A symbol of level 0 whose correction codewords were changed to those of
// data one codeword away: the true data lie two codewords off, the other
// data one, and correcting one error with both correction codewords "read"
// the other data. Beside it a symbol seen in keystone whose sides lean
// towards each other by more than half a radian: paired, one way of sampling
// it read too many rows and a level of 0, which corrected the same way into
// a wrong text; it is read with its own.
TEST(Pdf417SetWrongText, NoTextFromABlockCorrectedOntoAnotherCodeword)
{
    fixtures::Pdf417Drawing d;
    d.data = "ABCD";
    d.columns = 3;
    d.rows = 4;
    d.level = 0;
    d.moduleSize = 4;
    fixtures::ModuleMatrix m = fixtures::EncodePdf417(d);
    ASSERT_FALSE(m.Empty());
    const int cols = pdf417test::DataColumns(m), total = pdf417test::SymbolRows(m) * cols;
    std::vector<int32_t> data(static_cast<size_t>(total - 2), 900);
    data[0] = total - 2;
    data[1] = 0 * 30 + 1;   // AB
    data[2] = 2 * 30 + 3;   // CD
    std::vector<int32_t> block = pdf417test::AppendCorrection(data, 0);
    data[2] = 2 * 30 + 4;   // CE
    const std::vector<int32_t> other = pdf417test::AppendCorrection(data, 0);
    block[block.size() - 2] = other[other.size() - 2];
    block[block.size() - 1] = other[other.size() - 1];
    for (int i = 0; i < total; ++i)
        pdf417test::PutCodeword(m, i / cols, 1 + i % cols, block[static_cast<size_t>(i)]);
    const int side = static_cast<int>(m.width * d.moduleSize) + 80;
    fixtures::Page drawn(side, side);
    fixtures::DrawPdf417(drawn, m, d, side / 2.0, side / 2.0);

    const SetCase keystone{Family::Keystone, 2, 5, "module 3.13 angle 0.0 keystone 0.077 bottom shorter"};
    const readerset::SetImage img = SetImageOf(keystone);
    KW_ASSERT_SET_IMAGE(img, keystone.description, "");
    ASSERT_EQ(img.symbols.size(), 1u);

    const struct {
        const char* what;
        const fixtures::Page& page;
        int dpi;
        std::string text;   // empty: nothing is read
    } cases[] = {
        {"level 0, correction codewords of other data", drawn, 300, ""},
        {"keystone, sides leaning by 0.52 rad", img.page, img.dpi, ExpectedText(img.symbols[0])},
    };
    for (const auto& c : cases) {
        fixtures::PageReader r({SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT});
        ASSERT_EQ(r.Read(c.page, static_cast<uint32_t>(c.dpi)), 0) << c.what;
        int32_t texts = 0;
        for (int32_t i = 0; i < r.list.count; ++i) {
            if (r.list.items[i].text[0] == '\0')
                continue;
            ++texts;
            EXPECT_EQ(std::string(r.list.items[i].text), c.text) << c.what;
        }
        EXPECT_EQ(texts, c.text.empty() ? 0 : 1) << c.what;
    }
}

// No linear symbol is read from inside a PDF417 or from the noise around
// it. A blurred symbol found between its start and stop patterns but not
// read still covers its area; a symbol in perspective whose data rows a
// chance UPC-E would erase before the symbol is decoded is read; printed and
// scanned symbols whose background noise held chance Codabar patterns are
// read alone.
TEST(Pdf417SetPhantom, NoLinearSymbolFromInsideOrAroundTheSymbol)
{
    const struct {
        SetCase set;
        bool read;
    } cases[] = {{{Family::Blur, 1, 10, "module 5.86 angle 0.0 blur 1.07"}, false},
                 {{Family::Perspective, 23, 28, "module 3.26 angle 270.0 perspective 0.014 towards 234"}, true},
                 {{Family::PrintScan, 7, 17, "module 4.00 angle 269.2"}, true},
                 {{Family::PrintScan, 7, 35, "module 4.00 angle 269.4"}, true}};
    for (const auto& c : cases) {
        const readerset::SetImage img = SetImageOf(c.set);
        KW_ASSERT_SET_IMAGE(img, c.set.description, "");
        ASSERT_EQ(img.symbols.size(), 1u);
        fixtures::PageReader r({SYMBOLOGY_CODE39, SYMBOLOGY_ITF, SYMBOLOGY_CODE128, SYMBOLOGY_GS1_128,
                                SYMBOLOGY_CODABAR, SYMBOLOGY_UPC_A, SYMBOLOGY_UPC_E, SYMBOLOGY_EAN8, SYMBOLOGY_EAN13,
                                SYMBOLOGY_CODE93, SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT});
        ASSERT_EQ(r.Read(img.page, static_cast<uint32_t>(img.dpi)), 0);
        if (c.read) {
            EXPECT_EQ(r.list.count, 1) << img.description;
        }
        for (int32_t i = 0; i < r.list.count; ++i) {
            EXPECT_TRUE(r.list.items[i].symbology == SYMBOLOGY_PDF417 ||
                        r.list.items[i].symbology == SYMBOLOGY_PDF417_ALT)
                << img.description << ": " << r.list.items[i].symbology << " " << r.list.items[i].text;
            EXPECT_EQ(std::string(r.list.items[i].text), ExpectedText(img.symbols[0])) << img.description;
        }
    }
}
}  // namespace

// Symbols seen in keystone, their top or bottom edge 5 to 10 % shorter than
// the other: the start and stop lines lean towards each other, the rows run
// square to neither and the corners are not square. With the left edge 8 %
// shorter than the right one the rows converge, and the modules along
// each row and the rows along the edges are foreshortened towards the
// shorter edge, by more than a module at their middle. Each is read once.
TEST(Pdf417Keystone, ReadsTheSymbolOnce)
{
    const SetCase cases[] = {
        {Family::Keystone, 7, 7, "module 3.80 angle 0.0 keystone 0.096 bottom shorter"},
        {Family::Keystone, 7, 8, "module 3.28 angle 0.0 keystone 0.072 top shorter"},
        {Family::Keystone, 7, 12, "module 3.76 angle 0.0 keystone 0.064 bottom shorter"},
        {Family::Keystone, 7, 13, "module 3.89 angle 0.0 keystone 0.048 top shorter"},
        {Family::Keystone, 7, 15, "module 3.62 angle 0.0 keystone 0.073 top shorter"},
        {Family::Keystone, 7, 18, "module 3.43 angle 0.0 keystone 0.059 bottom shorter"},
        {Family::Keystone, 1, 4, "module 3.19 angle 0.0 keystone 0.080 left shorter"},
        // Truncated, its one-bar right edge leaning against the start line.
        {Family::Keystone, 2, 0, "module 4.01 angle 0.0 keystone 0.043 bottom shorter"},
        {Family::Keystone, 2, 3, "module 3.89 angle 0.0 keystone 0.075 top shorter"},
    };
    for (const SetCase& c : cases) {
        const readerset::SetImage img = SetImageOf(c);
        KW_ASSERT_SET_IMAGE(img, c.description, "");
        ASSERT_EQ(img.symbols.size(), 1u);
        fixtures::PageReader r({SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT});
        ASSERT_EQ(r.Read(img.page, static_cast<uint32_t>(img.dpi)), 0);
        ASSERT_EQ(r.list.count, 1) << img.description;
        EXPECT_EQ(std::string(r.list.items[0].text), ExpectedText(img.symbols[0])) << img.description;
    }
}
