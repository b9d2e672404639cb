#include "GraphicEncode.h"
#include "PrinterSim.h"
#include "TestImages.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kwprinter::GraphicFormat;

// Chooses how Graphic sends an image: LZSS or run-length coded behind a 16-byte header, or uncoded
// after a BITMAP line.
enum class Form { Lzss, Rle, Raw };

// Builds command streams the way the driver sends them.
struct Stream {
    // The stream built so far; every helper appends here and returns *this so calls can be
    // chained.
    Bytes s;

    // Ends each command with CR LF, because the reader refuses a lone LF, a lone CR or an unended
    // last line.
    Stream& Line(const std::string& t)
    {
        s.insert(s.end(), t.begin(), t.end());
        s.push_back('\r');
        s.push_back('\n');
        return *this;
    }
    Stream& Raw(const Bytes& b)
    {
        s.insert(s.end(), b.begin(), b.end());
        return *this;
    }
    Stream& Raw(const std::string& t) { return Raw(Bytes(t.begin(), t.end())); }
    // The offset the next appended byte will get, which tests use to predict the reader's
    // errorOffset.
    size_t Here() const { return s.size(); }

    // Any form other than Rle is coded as LZSS; the encoder's buffer is copied out and then
    // released with FreeGraphicData.
    static Bytes Coded(Form f, const Bytes& image)
    {
        DWORD n = 0;
        BYTE* p = f == Form::Rle ? RleEncode(image.data(), DWORD(image.size()), &n)
                                 : LzssEncode(image.data(), DWORD(image.size()), &n);
        Bytes out(p, p + n);
        FreeGraphicData(p);
        return out;
    }

    // The graphic alone: header and coded data, or the BITMAP line and the
    // image.
    Stream& Graphic(Form f, uint32_t stride, uint32_t rows, const Bytes& image)
    {
        if (f == Form::Raw) {
            // The raw image follows the final comma directly, with no CR LF in between; the width
            // value is the stride in bytes.
            Raw("BITMAP 0,0," + std::to_string(stride) + "," + std::to_string(rows) + ",1,");
            return Raw(image);
        }
        BYTE h[GRAPHIC_HEADER_SIZE];
        MakeGraphicHeader(h, f == Form::Rle ? GRAPHIC_FORMAT_RLE : GRAPHIC_FORMAT_LZSS, stride, rows);
        // Only 16 header bytes are sent, the same size the malformed-stream cases build their
        // headers with.
        Raw(Bytes(h, h + 16));
        return Raw(Coded(f, image));
    }

    // One print run: CLS, the escape line, the graphic, CR LF, "~!E",
    // REVERSE when given, PRINT.
    Stream& Label(Form f, uint32_t stride, uint32_t rows, const Bytes& image, int copies,
                  const std::string& reverse = "")
    {
        // The reader refuses a graphic not preceded by CLS, so every label starts with it.
        Line("CLS").Line("\x1B!D");
        // After the graphic the reader expects exactly CR LF and then a "~!E" line.
        Graphic(f, stride, rows, image).Raw("\r\n").Line("~!E");
        if (!reverse.empty()) Line("REVERSE " + reverse);
        return Line("PRINT 1," + std::to_string(copies));
    }

    Stream& Setup()
    {
        // SIZE and GAP come back in each run's size and sensor fields, and DIRECTION 0,0 decides
        // how the image is turned in the summary.
        return Line("SIZE 101.6 mm, 152.4 mm")
            .Line("GAP 3.0 mm, 0 mm")
            .Line("SET RIBBON OFF")
            .Line("DIRECTION 0,0")
            .Line("REFERENCE 0,0")
            .Line("OFFSET 0.0 mm");
    }
};

// Passes the vector's bytes and length unchanged, so tests see the offsets they built.
kwprinter::StreamResult Read(const Bytes& s) { return kwprinter::ReadCommandStream(s.data(), s.size()); }

TEST(PrinterStandIn, ReadsAJobInEveryGraphicForm)
{
    // Each image has stride × rows bytes; for b that is 52 × 300 = 15600, which the summary below
    // reports as decoded bytes.
    const Bytes a = LabelLikeImage(104, 1218, 1), b = LabelLikeImage(52, 300, 2), c = LabelLikeImage(13, 40, 3);
    Stream st;
    st.Setup().Label(Form::Lzss, 104, 1218, a, 2);
    st.Line("SET CUTTER 5").Label(Form::Rle, 52, 300, b, 10);
    // SET lines carry over to later runs: run 1 has no cutter set and reports empty strings, run 2
    // gets cutter 5, and run 3 gets cutter 2 with partial cutter OFF.
    st.Line("SET CUTTER 2").Line("SET PARTIAL_CUTTER OFF").Label(Form::Raw, 13, 40, c, 2);
    auto r = Read(st.s);
    ASSERT_TRUE(r.ok) << r.errorOffset << ": " << r.error;
    ASSERT_EQ(3u, r.runs.size());

    const struct {
        GraphicFormat format;
        const Bytes* image;
        uint32_t stride, rows;
        int copies;
        const char* cutter;
        const char* partial;
        size_t coded;
    } want[] = {
        {GraphicFormat::Lzss, &a, 104, 1218, 2, "", "", Stream::Coded(Form::Lzss, a).size()},
        {GraphicFormat::RunLength, &b, 52, 300, 10, "5", "", Stream::Coded(Form::Rle, b).size()},
        {GraphicFormat::Raw, &c, 13, 40, 2, "2", "OFF", c.size()},
    };
    for (size_t i = 0; i < 3; ++i) {
        const auto& run = r.runs[i];
        // Run indices count from 1 in stream order.
        EXPECT_EQ(int(i + 1), run.index);
        EXPECT_EQ(want[i].format, run.format);
        EXPECT_EQ(*want[i].image, run.image);
        EXPECT_EQ(want[i].stride, run.stride);
        EXPECT_EQ(want[i].rows, run.rows);
        EXPECT_EQ(want[i].copies, run.copies);
        EXPECT_EQ(want[i].cutter, run.cutter);
        EXPECT_EQ(want[i].partial, run.partialCutter);
        // A raw graphic's coded size is the plain image size, because nothing is encoded.
        EXPECT_EQ(want[i].coded, run.codedBytes);
        EXPECT_EQ(want[i].image->size(), run.decodedBytes);
        EXPECT_EQ("101.6 mm, 152.4 mm", run.size);
        EXPECT_EQ("GAP 3.0 mm, 0 mm", run.sensor);
    }
    // Run 2 had no SET PARTIAL_CUTTER before it, so the summary shows "-" for the partial cutter.
    EXPECT_EQ("print 2: size 101.6 mm, 152.4 mm; sensor GAP 3.0 mm, 0 mm; copies 10; cutter 5; partial cutter -; "
              "graphic run-length 52 bytes x 300 rows; coded " +
                  std::to_string(want[1].coded) +
                  " bytes; decoded 15600 bytes; image out/label-0002.png drawn as it leaves the printer "
                  "(DIRECTION 0,0: turned 180 degrees)",
              kwprinter::FormatRunSummary(r.runs[1], "out/label-0002.png"));
    // The byte-order view changes only how the image is described at the end of the summary.
    EXPECT_NE(std::string::npos,
              kwprinter::FormatRunSummary(r.runs[1], "l.pgm", kwprinter::LabelView::ByteOrder)
                  .find("; image l.pgm drawn in byte order"));
}

TEST(PrinterStandIn, LabelIsDrawnAsItLeavesThePrinter)
{
    // 16 x 3 dots with one printed dot at (1, 0) and one at (2, 2): under
    // DIRECTION 0 the graphic comes out turned by 180 degrees, under
    // DIRECTION 1 as sent, and the second value mirrors it left to right.
    struct Case {
        const char* direction;  // nullptr: never set
        int x1, y1, x2, y2;     // where the two dots land
        const char* summary;
    } cases[] = {
        {nullptr, 14, 2, 13, 0, "(no DIRECTION, as 0,0: turned 180 degrees)"},
        {"0,0", 14, 2, 13, 0, "(DIRECTION 0,0: turned 180 degrees)"},
        {"0,1", 1, 2, 2, 0, "(DIRECTION 0,1: turned 180 degrees, mirrored left to right)"},
        {"1,0", 1, 0, 2, 2, "(DIRECTION 1,0: not turned)"},
        {"1,1", 14, 0, 13, 2, "(DIRECTION 1,1: not turned, mirrored left to right)"},
    };
    // All bits set means nothing printed: a cleared bit is a printed dot, and the leftmost dot is
    // the top bit of each byte.
    Bytes img(2 * 3, 0xFF);
    // 0xBF clears only the second bit of byte 0, so the dot is at (1, 0); turned 180 degrees in a
    // 16 × 3 image it lands at (14, 2).
    img[0] = 0xBF;          // (1, 0)
    // 0xDF clears the third bit of row 2's first byte, so the dot is at (2, 2); the 180-degree
    // turn moves it to (13, 0).
    img[2 * 2] = 0xDF;      // (2, 2)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction ? c.direction : "never set");
        Stream st;
        st.Line("SIZE 10.0 mm, 10.0 mm");
        if (c.direction) st.Line(std::string("DIRECTION ") + c.direction);
        st.Label(Form::Raw, 2, 3, img, 1);
        auto r = Read(st.s);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(1u, r.runs.size());
        // The run keeps the bytes as sent; only ImageAsPrinted applies the direction.
        EXPECT_EQ(img, r.runs[0].image) << "the run keeps the bytes as sent";
        EXPECT_EQ(img, kwprinter::ImageInView(r.runs[0], kwprinter::LabelView::ByteOrder));
        const Bytes shown = kwprinter::ImageAsPrinted(r.runs[0]);
        ASSERT_EQ(img.size(), shown.size());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 16; ++x) {
                // x / 8 picks the byte in the 2-byte row and 0x80 >> (x % 8) the bit, so a zero
                // bit means a printed dot.
                const bool printed = !(shown[y * 2 + x / 8] & (0x80 >> (x % 8)));
                EXPECT_EQ((x == c.x1 && y == c.y1) || (x == c.x2 && y == c.y2), printed) << x << "," << y;
            }
        EXPECT_NE(std::string::npos, kwprinter::FormatRunSummary(r.runs[0], "l.png").find(c.summary));
    }
}

TEST(PrinterStandIn, ReverseInvertsItsAreaOfTheLabel)
{
    // 4 bytes per row gives 32 dots across.
    const Bytes img(4 * 10, 0xFF);   // 32 x 10 dots, nothing printed
    Stream st;
    // REVERSE 3,2,10,20 covers x 3 to 12 and y from 2; its height of 20 reaches past the 10 rows
    // and is clipped to the image.
    st.Setup().Label(Form::Lzss, 4, 10, img, 1, "3,2,10,20");
    auto r = Read(st.s);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(1u, r.runs.size());
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // The inversion is written into the run's stored image, unlike DIRECTION, which only
            // affects the printed view.
            const bool printed = !(r.runs[0].image[y * 4 + x / 8] & (0x80 >> (x % 8)));
            EXPECT_EQ(x >= 3 && x < 13 && y >= 2, printed) << x << "," << y;
        }
}

TEST(PrinterStandIn, CommandLineGrammar)
{
    const char* good[] = {
        "SIZE 50.8 mm, 101.6 mm", "GAP 3.0 mm, 1.5 mm", "GAP 3.0 mm, 0 mm", "GAP 0 mm, 2.0 mm", "GAP 0 mm, 0 mm",
        "BLINE 3.0 mm, 0.0 mm", "SPEED 4", "DENSITY 10", "SET RIBBON ON", "SET RIBBON OFF", "DIRECTION 0,1",
        "REFERENCE 0,0", "OFFSET -1.5 mm", "OFFSET 0.0 mm", "SET TEAR ON", "SET REWIND OFF", "SET PEEL OFF",
        "SET CUTTER OFF", "SET CUTTER 12", "SET PARTIAL_CUTTER 1", "SET PARTIAL_CUTTER OFF", "CLS", "\x1B!D",
    };
    // Each good line is read alone, so it must be valid without any setup before it.
    for (const char* line : good) {
        Stream st;
        st.Line(line);
        auto r = Read(st.s);
        EXPECT_TRUE(r.ok) << line << ": " << r.error;
    }
    // Failures include a second decimal digit, a missing decimal, no space before mm, a leading
    // zero, lowercase, a trailing space, "~!E" outside a graphic, an unknown command, an empty
    // line and a 255-byte line.
    const std::string bad[] = {
        "SIZE 101.60 mm, 152.4 mm", "SIZE 101 mm, 152.4 mm", "SIZE 101.6mm, 152.4 mm", "GAP 3 mm, 0 mm",
        "GAP 3.0 mm, 0.0", "SPEED -1", "SPEED 04", "SPEED", "DENSITY 1.0", "DIRECTION 0,2", "REFERENCE 0, 0",
        "SET RIBBON on", "SET CUTTER 0", "SET CUTTER -3", "SET TEAR", "PRINT 1,0", "cls", "CLS ", "~!E",
        "FEED 10", "", std::string(255, 'A'),
    };
    for (const std::string& line : bad) {
        Stream st;
        st.Line("CLS");
        // The bad line starts here, and the reader must report the offset of the line's first
        // byte.
        const size_t at = st.Here();
        st.Line(line);
        auto r = Read(st.s);
        EXPECT_FALSE(r.ok) << line;
        EXPECT_EQ(at, r.errorOffset) << line;
    }
}

// Broken streams: each is reported with the offset of the byte at fault.
TEST(PrinterStandIn, ReportsMalformedStreams)
{
    const Bytes img = LabelLikeImage(13, 40, 4);
    const Bytes lz = Stream::Coded(Form::Lzss, img), rle = Stream::Coded(Form::Rle, img);

    struct Case {
        std::string name;
        Bytes stream;
        size_t offset;
        std::string message;
    };
    std::vector<Case> cases;
    auto add = [&](std::string name, const Stream& st, size_t offset, std::string message) {
        cases.push_back({std::move(name), st.s, offset, std::move(message)});
    };
    // Writes the setup lines, CLS and the escape line, and returns the offset where the graphic
    // begins.
    auto upToGraphic = [](Stream& st) -> size_t {
        st.Setup().Line("CLS").Line("\x1B!D");
        return st.Here();
    };
    BYTE hs[16], hr[16];
    MakeGraphicHeader(hs, GRAPHIC_FORMAT_LZSS, 13, 40);
    MakeGraphicHeader(hr, GRAPHIC_FORMAT_RLE, 13, 40);
    {
        Stream st;
        const size_t g = upToGraphic(st);
        // Only 9 of the 16 header bytes; the error points back at the header's start.
        st.Raw(Bytes(hs, hs + 9));
        add("header cut short", st, g, "header cut short");
    }
    {
        Stream st;
        upToGraphic(st);
        // Dropping the last 3 coded bytes makes the decoder run out, so the error is at the very
        // end of the stream.
        st.Raw(Bytes(hs, hs + 16)).Raw(Bytes(lz.begin(), lz.end() - 3));
        add("LZSS data cut short", st, st.Here(), "LZSS data end");
    }
    {
        Stream st;
        upToGraphic(st);
        st.Raw(Bytes(hr, hr + 16)).Raw(Bytes(rle.begin(), rle.begin() + rle.size() / 2));
        add("run-length data cut short", st, st.Here(), "run-length data end");
    }
    {
        Stream st;
        const size_t g = upToGraphic(st);
        BYTE h[16];
        MakeGraphicHeader(h, GRAPHIC_FORMAT_RLE, 1, 2);
        // The header declares a 1 × 2 image of 2 bytes, and the first data group after the header
        // already goes past it.
        st.Raw(Bytes(h, h + 16)).Raw(Bytes{0xFF, 0x00}).Raw("\r\n");
        add("run-length group past the image", st, g + 16, "runs past the image");
    }
    {
        Stream st;
        const size_t g = upToGraphic(st);
        BYTE h[16];
        MakeGraphicHeader(h, GRAPHIC_FORMAT_LZSS, 2, 2);
        // The error lands two bytes into the data, on the item that copies past the 2 × 2 image.
        st.Raw(Bytes(h, h + 16)).Raw(Bytes{0x01, 0x41, 0x00, 0x0F}).Raw("\r\n");
        add("LZSS copy past the image", st, g + 18, "runs past the image");
    }
    {
        Stream st;
        const size_t g = upToGraphic(st);
        BYTE h[16];
        MakeGraphicHeader(h, GRAPHIC_FORMAT_LZSS, 1, 2);
        // The fault is reported at the first data byte, whose flag bits announce more items than
        // the 1 × 2 image can take.
        st.Raw(Bytes(h, h + 16)).Raw(Bytes{0x07, 0x41, 0x42}).Raw("\r\n");
        add("LZSS flag bits beyond the image", st, g + 16, "beyond the end");
    }
    {
        Stream st;
        const size_t g = upToGraphic(st);
        Bytes h(hs, hs + 16);
        // Changing byte 10 alone must be named in the error as bytes 10-11, at offset g + 10.
        h[10] = 2;
        st.Raw(h).Raw(lz).Raw("\r\n");
        add("header byte 10", st, g + 10, "bytes 10-11");
    }
    {
        Stream st;
        const size_t g = upToGraphic(st);
        Bytes h(hr, hr + 16);
        // Setting bytes 6 to 9 to 0xFF makes the declared image too large; the error is reported
        // at the first of them.
        h[6] = h[7] = h[8] = h[9] = 0xFF;
        st.Raw(h);
        add("image too large", st, g + 6, "too large");
    }
    {
        Stream st;
        upToGraphic(st);
        st.Raw(Bytes(hs, hs + 16)).Raw(lz);
        // The first byte after the coded data, where CR LF must follow.
        const size_t at = st.Here();
        st.Raw("X\r\n~!E\r\n");
        add("no CR LF after the graphic", st, at, "not followed by CR LF");
    }
    {
        Stream st;
        upToGraphic(st);
        st.Raw(Bytes(hs, hs + 16)).Raw(lz).Raw("\r\n");
        // PRINT stands where the "~!E" line is required, so the error is at the start of that
        // line.
        const size_t at = st.Here();
        st.Line("PRINT 1,1");
        add("no ~!E after the graphic", st, at, "expected \"~!E\"");
    }
    {
        Stream st;
        upToGraphic(st);
        // 100 of the 13 × 40 = 520 image bytes, so the data ends early.
        st.Raw("BITMAP 0,0,13,40,1,").Raw(Bytes(img.begin(), img.begin() + 100));
        add("BITMAP data cut short", st, st.Here(), "BITMAP data end");
    }
    {
        Stream st;
        const size_t g = upToGraphic(st);
        st.Raw("BITMAP 0,0,13,40,").Raw(img);
        // "BITMAP 0,0,13,40," is 17 bytes long, so g + 17 is the first image byte, where the fifth
        // value was expected.
        add("BITMAP line with four values", st, g + 17, "not allowed in a BITMAP line");
    }
    {
        Stream st;
        st.Setup();
        const size_t at = st.Here();
        st.Line("\x1B!D").Raw(Bytes(hs, hs + 16)).Raw(lz).Raw("\r\n");
        // The escape line plus CR LF is 5 bytes, so the error is at the graphic header, not at the
        // escape line.
        add("graphic without CLS", st, at + 5, "without CLS");
    }
    {
        Stream st;
        st.Setup().Line("CLS");
        const size_t at = st.Here();
        st.Line("PRINT 1,1");
        add("PRINT without a graphic", st, at, "PRINT without");
    }
    {
        Stream st;
        const size_t g = upToGraphic(st);
        st.Raw(Bytes(hs, hs + 16)).Raw(lz).Raw("\r\n").Line("~!E");
        // The stream ends after "~!E" without PRINT, and the error points back at the start of the
        // unprinted graphic.
        add("graphic never printed", st, g, "never printed");
    }
    {
        Stream st;
        st.Line("CLS");
        const size_t at = st.Here();
        st.Raw("SPEED 4\n");
        // "SPEED 4" is 7 bytes, so at + 7 is the lone LF.
        add("LF without CR", st, at + 7, "line feed");
    }
    {
        Stream st;
        st.Line("CLS");
        const size_t at = st.Here();
        st.Raw("SPEED 4\rX");
        add("CR without LF", st, at + 7, "carriage return");
    }
    {
        Stream st;
        st.Line("CLS");
        const size_t at = st.Here();
        st.Raw("SPE\x01" "ED 4\r\n");
        // The error is at the 0x01 byte itself, and the message names it in hex.
        add("control byte in a line", st, at + 3, "0x01");
    }
    {
        Stream st;
        st.Line("CLS");
        const size_t at = st.Here();
        st.Raw("SPEED 4");
        // An unended last line is reported at its first byte.
        add("last line without CR LF", st, at, "not ended");
    }
    for (const auto& c : cases) {
        auto r = Read(c.stream);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(c.offset, r.errorOffset) << c.name << ": " << r.error;
        EXPECT_NE(std::string::npos, r.error.find(c.message)) << c.name << ": " << r.error;
    }
}

// Random damage to a valid job (flipped, dropped and inserted bytes, cuts):
// the reader reports or accepts, never reads outside the stream.
TEST(PrinterStandIn, SurvivesDamagedStreams)
{
    Stream st;
    st.Setup()
        .Label(Form::Lzss, 13, 40, LabelLikeImage(13, 40, 6), 1)
        .Label(Form::Rle, 13, 40, LabelLikeImage(13, 40, 7), 2, "0,0,50,20")
        .Label(Form::Raw, 4, 8, RandomBytes(32, 8), 1);
    ASSERT_TRUE(Read(st.s).ok);
    // A fixed seed makes every round reproducible when one fails.
    std::mt19937 gen(1234);
    for (int round = 0; round < 3000; ++round) {
        Bytes s = st.s;
        // One to four edits a round; the loop stops early if truncation empties the stream.
        const int edits = 1 + int(gen() % 4);
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = gen() % s.size();
            switch (gen() % 4) {
            case 0: s[at] = static_cast<uint8_t>(gen()); break;
            case 1: s.erase(s.begin() + long(at)); break;
            case 2: s.insert(s.begin() + long(at), static_cast<uint8_t>(gen())); break;
            // Cuts the stream at that point, which can leave it empty.
            case 3: s.resize(at); break;
            }
        }
        // A copy of exactly the stream's size, so that any read past its
        // end is caught by the address checker.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[s.size() + 1]);
        std::copy(s.begin(), s.end(), exact.get());
        // The reader is given s.size(), so a read of any byte beyond that length is outside the
        // stream.
        auto r = kwprinter::ReadCommandStream(exact.get(), s.size());
        // Accepted streams are not checked further; a refusal must point inside or at the end of
        // the stream and carry a message.
        if (!r.ok) {
            EXPECT_LE(r.errorOffset, s.size());
            EXPECT_FALSE(r.error.empty());
        }
    }
}

// The program: labels as image files, one summary line per run, and an error
// naming the byte offset with a non-zero exit for a broken stream.
TEST(PrinterStandIn, ProgramWritesLabelsAndSummaries)
{
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    // Each test run gets a folder of its own, so output files from other runs cannot match the
    // checks.
    ASSERT_TRUE(scratch.MakeUnique("kw-printer-test-"));
    const fs::path dir = scratch.Path();

    const Bytes img = LabelLikeImage(13, 40, 9);
    Stream st;
    st.Setup().Label(Form::Lzss, 13, 40, img, 3);
    const fs::path good = dir / "good.prn";
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(st.s.data()), long(st.s.size()));

    // Runs the built executable with stderr merged into the captured text; it returns the exit
    // code, or -1 when popen fails or the process does not exit normally.
    auto run = [&](const std::string& args, std::string& out) {
        const std::string cmd = std::string(KW_PRINTER_EXE) + " " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        out.clear();
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        const int status = p ? pclose(p) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Reads a binary PGM header; get() consumes the single whitespace byte after maxval so that
    // only pixels remain.
    auto readPgm = [](const fs::path& path, int* w, int* h) {
        std::ifstream pgm(path, std::ios::binary);
        std::string magic;
        int maxval = 0;
        pgm >> magic >> *w >> *h >> maxval;
        pgm.get();
        EXPECT_EQ("P5", magic);
        return Bytes((std::istreambuf_iterator<char>(pgm)), std::istreambuf_iterator<char>());
    };
    std::string out;
    // In byte order the PGM holds the graphic as sent: black where a dot is
    // printed, the first byte top left.
    ASSERT_EQ(0, run("--pgm --byte-order --outdir " + dir.string() + " " + good.string(), out)) << out;
    EXPECT_NE(std::string::npos, out.find("print 1: size 101.6 mm, 152.4 mm; sensor GAP 3.0 mm, 0 mm; copies 3;"))
        << out;
    EXPECT_NE(std::string::npos, out.find("graphic lzss 13 bytes x 40 rows")) << out;
    EXPECT_NE(std::string::npos, out.find("drawn in byte order")) << out;
    int w = 0, h = 0;
    Bytes pixels = readPgm(dir / "label-0001.pgm", &w, &h);
    // 13 bytes per row × 8 dots gives a width of 104.
    ASSERT_EQ(104, w);
    ASSERT_EQ(40, h);
    ASSERT_EQ(size_t(w) * h, pixels.size());
    // A set bit (nothing printed) must be white 255 and a cleared bit black 0, in the same
    // positions as the sent bytes.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ((img[y * 13 + x / 8] & (0x80 >> (x % 8))) ? 255 : 0, pixels[size_t(y) * w + x]);

    // By default the label is drawn as it leaves the printer: under
    // DIRECTION 0,0 turned by 180 degrees. A missing output folder is made.
    const fs::path outdir = dir / "new" / "labels";
    // The nested output folder does not exist yet, and the program must create it.
    ASSERT_EQ(0, run("--pgm --outdir " + outdir.string() + " " + good.string(), out)) << out;
    EXPECT_NE(std::string::npos, out.find("drawn as it leaves the printer (DIRECTION 0,0: turned 180 degrees)"))
        << out;
    pixels = readPgm(outdir / "label-0001.pgm", &w, &h);
    ASSERT_EQ(size_t(104) * 40, pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A 180-degree turn takes pixel (x, y) from (w − 1 − x, h − 1 − y) of the sent image.
            const int sx = w - 1 - x, sy = h - 1 - y;
            ASSERT_EQ((img[sy * 13 + sx / 8] & (0x80 >> (sx % 8))) ? 255 : 0, pixels[size_t(y) * w + x]);
        }

    // Without --pgm the label is written as PNG, recognised by its 8-byte signature.
    ASSERT_EQ(0, run("--outdir " + dir.string() + " " + good.string(), out)) << out;
    std::ifstream png(dir / "label-0001.png", std::ios::binary);
    char sig[8] = {};
    png.read(sig, 8);
    EXPECT_EQ(0, std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8));

    Bytes broken = st.s;
    // The stream ends in CR LF, "~!E" CR LF and "PRINT 1,3" CR LF, 18 bytes in all, so cutting 30
    // also removes 12 coded bytes, and the error is at the new end.
    broken.resize(broken.size() - 30);
    const fs::path bad = dir / "bad.prn";
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(broken.data()), long(broken.size()));
    EXPECT_EQ(1, run("--pgm --outdir " + dir.string() + " " + bad.string(), out));
    EXPECT_NE(std::string::npos, out.find("byte " + std::to_string(broken.size()) + ": LZSS data end")) << out;

    // A stream without a print run printed nothing: said, with a failure.
    const fs::path empty = dir / "empty.prn";
    // An empty file is read without error but holds no runs, which the program reports and exits
    // with 1.
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_EQ(1, run("--outdir " + dir.string() + " " + empty.string(), out));
    EXPECT_NE(std::string::npos, out.find("holds no print runs")) << out;

    // Usage errors exit with 2: no arguments, --outdir without a value, and an unknown option;
    // --help exits with 0.
    EXPECT_EQ(2, run("", out));
    EXPECT_EQ(2, run("--outdir", out));
    EXPECT_EQ(2, run("--colour " + good.string(), out));
    EXPECT_EQ(0, run("--help", out));
    EXPECT_NE(std::string::npos, out.find("--byte-order")) << out;
}

}  // namespace
