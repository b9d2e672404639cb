// A4 pages mixing PDF417 symbols and a MaxiCode with linear symbols (and
// with QR symbols), read by ReadBarcodes and by kw-readbarcodes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PageReader.h"
#include "reader/BarcodeReader.h"
#include "HanXinFixtures.h"
#include "StackedFixtures.h"
#include "ScratchFolder.h"
#include <zint.h>

namespace {

using fixtures::Page;
using fixtures::PlacedSymbol;

struct Reader : fixtures::PageReader {
    Reader() : PageReader({0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 15}) {}
};


// Symbol positions on a page turned clockwise by quarter turns.
std::vector<PlacedSymbol> Turned(std::vector<PlacedSymbol> placed, const Page& page, int turns)
{
    for (auto& p : placed)
        for (int t = 0, w = page.width, h = page.height; t < turns; ++t) {
            const double x = p.cx;
            p.cx = h - 1 - p.cy;
            p.cy = x;
            std::swap(w, h);
        }
    return placed;
}

// Every symbol read exactly once with its exact text, in its box, and
// nothing else.
void ExpectAllRead(const Reader& r, const std::vector<PlacedSymbol>& placed, const std::string& what)
{
    EXPECT_EQ(r.list.count, static_cast<int>(placed.size())) << what;
    for (const auto& p : placed) {
        int hits = 0;
        for (int i = 0; i < r.list.count; ++i) {
            const BarcodeResult& res = r.list.items[i];
            if (p.name == SymbologyName(res.symbology) && p.text == res.text && p.cx >= res.box.x &&
                p.cx <= res.box.x + res.box.width && p.cy >= res.box.y && p.cy <= res.box.y + res.box.height)
                ++hits;
        }
        EXPECT_EQ(hits, 1) << what << ": " << p.name << " " << p.text << " at " << p.cx << "," << p.cy;
    }
}

TEST(StackedPages, MixedPagesAreReadCompletelyWithoutPhantoms)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::vector<PlacedSymbol> placed;
        const Page page = fixtures::MakeStackedMixedPage(seed, 10, 5, true, &placed);
        Reader r;
        ASSERT_EQ(r.Read(page), 0);
        ExpectAllRead(r, placed, "seed " + std::to_string(seed));
    }
}

TEST(StackedPages, EveryQuarterTurnOfThePage)
{
    std::vector<PlacedSymbol> placed;
    const Page page = fixtures::MakeStackedMixedPage(4, 8, 6, true, &placed);
    for (int turn = 1; turn < 4; ++turn) {
        Reader r;
        ASSERT_EQ(r.Read(fixtures::TurnPage(page, turn)), 0);
        ExpectAllRead(r, Turned(placed, page, turn), "turn " + std::to_string(turn));
    }
}

// A symbol of every symbology the engine reads on one page: linear, QR,
// Data Matrix, PDF417, Han Xin and a MaxiCode, all read and nothing else.
TEST(StackedPages, EverySymbologyOnOnePage)
{
    for (uint32_t seed : {1u, 3u, 5u}) {
        std::vector<PlacedSymbol> placed;
        const Page page = fixtures::MakeEverySymbologyPage(seed, &placed);
        ASSERT_EQ(placed.size(), 18u);
        Reader r;
        r.options.symbologies[SYMBOLOGY_QR] = 1;
        r.options.symbologies[SYMBOLOGY_DATAMATRIX] = 1;
        r.options.symbologies[SYMBOLOGY_HANXIN] = 1;
        ASSERT_EQ(r.Read(page), 0);
        ExpectAllRead(r, placed, "seed " + std::to_string(seed));
    }
}

// kw-readbarcodes ------------------------------------------------------------

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& dir)
{
    const std::string outPath = dir + "/out.txt", errPath = dir + "/err.txt";
    std::string cmd = "'" KW_READBARCODES_PATH "'";
    for (const auto& a : args)
        cmd += " '" + a + "'";
    cmd += " >'" + outPath + "' 2>'" + errPath + "'";
    ProgramRun run;
    const int rc = std::system(cmd.c_str());
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    auto slurp = [](const std::string& path) {
        std::string s;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
                s.append(buf, n);
            std::fclose(f);
        }
        return s;
    };
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

class ReadBarcodesProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.MakeUnique("kw-readbarcodes-"));
        dir = scratch.Path();
    }
    void TearDown() override { scratch.Remove(); }
    std::string dir;
    ScratchFolder scratch;
};

TEST_F(ReadBarcodesProgram, PrintsEverySymbolOfAMixedPage)
{
    std::vector<PlacedSymbol> placed;
    const Page page = fixtures::MakeStackedMixedPage(5, 8, 4, true, &placed);
    const std::string path = dir + "/page.pgm";
    ASSERT_TRUE(fixtures::WritePgm(page, path));
    const ProgramRun run = RunProgram({path}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), placed.size() + 1) << run.out;
    EXPECT_EQ(lines.back().rfind(std::to_string(placed.size()) + " symbols in ", 0), 0u) << lines.back();
    // One line per symbol (the catalogue may place the same symbol twice).
    for (const auto& p : placed) {
        int hits = 0, expected = 0;
        for (const auto& line : lines)
            hits += line.rfind(p.name + "\t" + p.text + "\t", 0) == 0;
        for (const auto& q : placed)
            expected += q.name == p.name && q.text == p.text;
        EXPECT_EQ(hits, expected) << p.name << " " << p.text;
    }
}

// One result of a list handed to a dropping step, and whether it stays.
struct DropItem {
    int32_t code;
    int32_t x, y, w, h;
    double angle;
    bool kept;
    const char* text;  // its index when null
};

// Runs the step over a list of the items and compares the items kept (by
// their index, in their order) with those marked to stay.
void ExpectKept(const std::vector<DropItem>& items, void (*drop)(BarcodeResultList*))
{
    std::vector<BarcodeResult> list(items.size());
    for (size_t i = 0; i < list.size(); ++i) {
        list[i] = BarcodeResult{};
        list[i].symbology = items[i].code;
        list[i].box = {items[i].x, items[i].y, items[i].w, items[i].h};
        list[i].angle = items[i].angle;
        std::snprintf(list[i].secondText, sizeof(list[i].secondText), "%zu", i);
        std::snprintf(list[i].text, sizeof(list[i].text), "%s", items[i].text ? items[i].text : list[i].secondText);
    }
    BarcodeResultList results{static_cast<int32_t>(list.size()), list.data()};
    drop(&results);
    std::string kept, expected;
    for (int32_t i = 0; i < results.count; ++i)
        kept += std::string(results.items[i].secondText) + " ";
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].kept)
            expected += std::to_string(i) + " ";
    EXPECT_EQ(kept, expected);
}

// A linear result whose centre lies in a two-dimensional symbol's turned
// box was read out of that symbol's modules and is dropped; the others stay
// in their order.
TEST(StackedPages, LinearResultsInsideATwoDimensionalSymbolAreDropped)
{
    ExpectKept(
        {
            {SYMBOLOGY_QR, 500, 500, 200, 200, 45.0, true, nullptr},
            {SYMBOLOGY_PDF417, 1000, 300, 400, 100, 90.0, true, nullptr},
            {SYMBOLOGY_MAXICODE, 300, 1200, 300, 280, 0.0, true, nullptr},
            {SYMBOLOGY_ITF, 520, 600, 60, 20, 0.0, false, nullptr},          // inside the turned QR
            {SYMBOLOGY_ITF, 590, 590, 60, 20, 0.0, true, nullptr},           // in its upright bounds only
            {SYMBOLOGY_CODABAR, 1030, 450, 80, 30, 90.0, false, nullptr},    // along the turned PDF417
            {SYMBOLOGY_UPC_E, 1100, 300, 80, 30, 0.0, true, nullptr},        // beside it
            {SYMBOLOGY_EAN13, 300, 1300, 100, 60, 0.0, false, nullptr},      // inside the MaxiCode
            {SYMBOLOGY_DATAMATRIX, 510, 510, 40, 40, 0.0, true, nullptr},    // two-dimensional: kept
            {SYMBOLOGY_CODE128, 2000, 2000, 300, 100, 0.0, true, nullptr},
        },
        DropLinearInsideMatrixSymbols);
}

// Of two stacked results with one text, one centred in the other's box, the
// smaller goes. Each piece is weighed against every other as read, also
// against one dropped before it: the small piece inside the dropped middle
// one goes although the large one does not hold its centre.
TEST(StackedPages, RepeatedStackedSymbolsAreReportedOnce)
{
    ExpectKept(
        {
            {SYMBOLOGY_PDF417, 1000, 1000, 200, 60, 0.0, true, "other"},
            {SYMBOLOGY_PDF417, 100, 100, 60, 40, 0.0, false, "same"},    // centred in the large one
            {SYMBOLOGY_PDF417, 1000, 2000, 200, 60, 0.0, true, "third"},
            {SYMBOLOGY_PDF417, 125, 100, 10, 10, 0.0, false, "same"},    // centred in the middle one only
            {SYMBOLOGY_PDF417, 60, 100, 100, 100, 0.0, true, "same"},
            {SYMBOLOGY_PDF417_ALT, 1000, 3000, 100, 60, 0.0, true, "twin"},  // one size: the earlier stays
            {SYMBOLOGY_PDF417, 1000, 3000, 100, 60, 0.0, false, "twin"},
            {SYMBOLOGY_QR, 60, 100, 10, 10, 0.0, true, "same"},           // not stacked
        },
        DropRepeatedStackedSymbols);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Standard output holds the result lines alone, texts in UTF-8: a Han Xin
// text in Chinese comes out as its characters, ISO/IEC 8859-1 data without
// an ECI designator (the default set of QR Code, Data Matrix and PDF417, and
// that of Han Xin binary data) as the same characters in UTF-8, GS1 data
// with the byte 0x1D between its fields and no byte for the leading FNC1,
// and a macro 06 envelope with its separator bytes, these two quoted with
// their control bytes escaped, so that each stays on its line; what a decoder reports
// about a QR Code it refuses (a structured append) goes to standard error.
TEST_F(ReadBarcodesProgram, ResultLinesAloneAndInUtf8)
{
    struct Case {
        int zint;
        const char* data;
        int inputMode;
        const char* name;
        const char* printed;
    };
    const Case cases[] = {
        {BARCODE_HANXIN, "\xE5\x93\x81\xE5\x90\x8D\xE8\x8C\xB6\xE5\x8F\xB6: 500g", UNICODE_MODE, "HXCode",
         "\xE5\x93\x81\xE5\x90\x8D\xE8\x8C\xB6\xE5\x8F\xB6: 500g"},
        {BARCODE_HANXIN, "973 K\xF6ln", DATA_MODE, "HXCode", "973 K\xC3\xB6ln"},
        {BARCODE_QRCODE, "[01]09501101530003[37]202[400]PO-4711", GS1_MODE, "QR_CODE",
         "\"0109501101530003" "37202\\x1D" "400PO-4711\""},
        {BARCODE_QRCODE, "Pi\xC3\xB1" "ata", UNICODE_MODE, "QR_CODE", "Pi\xC3\xB1" "ata"},
        {BARCODE_DATAMATRIX, "[01]09501101530003[10]AB-12[21]77", GS1_MODE, "DATAMATRIX",
         "\"0109501101530003" "10AB-12\\x1D" "2177\""},
        {BARCODE_DATAMATRIX, "Se\xC3\xB1or Pe\xC3\xB1" "a", UNICODE_MODE, "DATAMATRIX", "Se\xC3\xB1or Pe\xC3\xB1" "a"},
        {BARCODE_DATAMATRIX, "[)>\x1E" "06\x1D" "12N\x1E\x04", DATA_MODE, "DATAMATRIX", "\"[)>\\x1E" "06\\x1D" "12N\\x1E\\x04\""},
        {BARCODE_PDF417, "Caf\xC3\xA9 cr\xC3\xA8me", UNICODE_MODE, "PDF417", "Caf\xC3\xA9 cr\xC3\xA8me"},
    };
    Page page(2400, 1400);
    fixtures::MatrixPlacement place;
    place.moduleSize = 5;
    int k = 0;
    for (const Case& c : cases) {
        fixtures::MatrixSymbol s{c.zint, c.data};
        s.inputMode = c.inputMode;
        if (c.zint == BARCODE_PDF417)
            s.option2 = 4;
        place.cx = 300 + 600 * (k % 4);
        place.cy = 300 + 500 * (k / 4);
        place.moduleSize = c.zint == BARCODE_PDF417 ? 3 : 5;
        const fixtures::ModuleMatrix m = fixtures::EncodeMatrix(s);
        ASSERT_FALSE(m.Empty()) << c.data;
        fixtures::DrawMatrix(page, m, place);
        ++k;
    }
    fixtures::MatrixSymbol appended{BARCODE_QRCODE, "part one"};
    appended.structAppIndex = 1;
    appended.structAppCount = 2;
    place.cx = 2100;
    place.cy = 1200;
    place.moduleSize = 5;
    fixtures::DrawMatrix(page, fixtures::EncodeMatrix(appended), place);
    const std::string path = dir + "/page.pgm";
    ASSERT_TRUE(fixtures::WritePgm(page, path));
    const ProgramRun run = RunProgram({path}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << run.out;
    for (const Case& c : cases) {
        int hits = 0;
        for (const std::string& line : lines)
            hits += line.rfind(std::string(c.name) + "\t" + c.printed + "\t", 0) == 0;
        EXPECT_EQ(hits, 1) << c.printed << "\n" << run.out;
    }
    EXPECT_EQ(lines.back().rfind(std::to_string(std::size(cases)) + " symbols in ", 0), 0u) << lines.back();
    EXPECT_NE(run.err.find("QR Encode Error Get String Type Error."), std::string::npos) << run.err;
}

// --symbologies reads only the named symbologies; an unknown name is refused
// with the names there are.
TEST_F(ReadBarcodesProgram, SymbologiesLimitTheRead)
{
    std::vector<PlacedSymbol> placed;
    const Page page = fixtures::MakeStackedMixedPage(5, 8, 4, true, &placed);
    const std::string path = dir + "/page.pgm";
    ASSERT_TRUE(fixtures::WritePgm(page, path));
    struct Case {
        const char* list;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"PDF417", {"PDF417"}},
        {"maxicode,CODE_128,Code_39", {"MAXICODE", "CODE_128", "CODE_39"}},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram({"--symbologies", c.list, path}, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        size_t expected = 0;
        for (const auto& p : placed)
            for (const auto& n : c.names)
                expected += p.name == n;
        std::vector<std::string> lines = Lines(run.out);
        ASSERT_FALSE(lines.empty());
        lines.pop_back();   // the count and time
        EXPECT_EQ(lines.size(), expected) << c.list << "\n" << run.out;
        for (const auto& line : lines) {
            bool named = false;
            for (const auto& n : c.names)
                named = named || line.rfind(n + "\t", 0) == 0;
            EXPECT_TRUE(named) << c.list << ": " << line;
        }
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--symbologies", "QR", path}, {"--symbologies", "PDF417,", path},
          {"--symbologies"}}) {
        const ProgramRun bad = RunProgram(args, dir);
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find("CODE_39,ITF,CODE_128"), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("HXCode,MAXICODE"), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "");
    }
    const ProgramRun help = RunProgram({"--help"}, dir);
    EXPECT_NE(help.out.find("--symbologies LIST"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("QR_CODE,DATAMATRIX,PDF417,PDF417_TRUNCATED"), std::string::npos) << help.out;
}

TEST_F(ReadBarcodesProgram, SaysWhatItReadsAndRefusesBadInput)
{
    const ProgramRun usage = RunProgram({"--dpi"}, dir);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("PDF417"), std::string::npos) << usage.err;
    EXPECT_NE(usage.err.find("MaxiCode"), std::string::npos) << usage.err;
    const ProgramRun missing = RunProgram({dir + "/none.pgm"}, dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

}  // namespace
