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
#include "StackedFixtures.h"
#include "ScratchFolder.h"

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
        char tmpl[] = "/tmp/kw-readbarcodes-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        scratch.Adopt(dir);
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
