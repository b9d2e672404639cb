#include "GraphicEncode.h"
#include "Halftone.h"
#include "PrinterSim.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(BYTE* (*coder)(const BYTE*, DWORD, DWORD*), const Bytes& in)
{
    DWORD n = 12345;
    BYTE* p = coder(in.data(), static_cast<DWORD>(in.size()), &n);
    Bytes out;
    if (p) out.assign(p, p + n);
    else EXPECT_EQ(0u, n);
    FreeGraphicData(p);
    return out;
}

Bytes Rle(const Bytes& in) { return Encode(RleEncode, in); }
Bytes Lzss(const Bytes& in) { return Encode(LzssEncode, in); }

Bytes Repeat(size_t n, uint8_t b) { return Bytes(n, b); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

TEST(GraphicHeader, BytesOfBothForms)
{
    BYTE h[GRAPHIC_HEADER_SIZE];
    MakeGraphicHeader(h, GRAPHIC_FORMAT_RLE, 104, 1218);
    EXPECT_EQ((Bytes{0x21, 0x52, 0, 0, 0, 0, 0x68, 0x00, 0xC2, 0x04, 0x01, 0, 0, 0, 0x80, 0x03}), Bytes(h, h + 16));
    // Every format but run-length is the LZSS form; sizes keep their low 16 bits.
    for (BYTE format : {BYTE(GRAPHIC_FORMAT_LZSS), BYTE(7)}) {
        MakeGraphicHeader(h, format, 0x10068, 0x204C2);
        EXPECT_EQ((Bytes{0x21, 0x53, 0, 0, 0, 0, 0x68, 0x00, 0xC2, 0x04, 0x01, 0, 0, 0, 0, 0}), Bytes(h, h + 16));
    }
}

TEST(RleEncode, Examples)
{
    Bytes distinct128(128);
    for (int i = 0; i < 128; ++i) distinct128[i] = static_cast<uint8_t>(i * 3);
    const struct {
        const char* name;
        Bytes in, out;
    } cases[] = {
        {"A A A B", {'A', 'A', 'A', 'B'}, {0xFF, 'A', 0x00, 'B'}},
        {"128 distinct", distinct128, Concat({{0x7F}, distinct128})},
        {"131 equal", Repeat(131, 7), {0x80, 7, 0x00, 7}},
        {"130 equal", Repeat(130, 7), {0x80, 7}},
        {"3 equal", Repeat(3, 9), {0xFF, 9}},
        {"two equal then end", {5, 5}, {0x01, 5, 5}},
        {"one byte", {5}, {0x00, 5}},
        {"empty", {}, {}},
        {"literals then a run", {1, 2, 3, 3, 3, 3}, {0x01, 1, 2, 0xFE, 3}},
        {"run then literals", {3, 3, 3, 3, 1, 2}, {0xFE, 3, 0x01, 1, 2}},
        // 125 distinct bytes and three equal ones fill the buffer to 128:
        // the run is found first, so the literal group stops at 125.
        {"run found before the literal group is full",
         Concat({Bytes(distinct128.begin(), distinct128.begin() + 125), Repeat(3, 0xEE)}),
         Concat({{0x7C}, Bytes(distinct128.begin(), distinct128.begin() + 125), {0xFF, 0xEE}})},
        // With 127 distinct bytes the group fills first and takes one of them.
        {"full literal group splits a run",
         Concat({Bytes(distinct128.begin(), distinct128.begin() + 127), Repeat(3, 0xEE)}),
         Concat({{0x7F}, Bytes(distinct128.begin(), distinct128.begin() + 127), {0xEE, 0x01, 0xEE, 0xEE}})},
        {"129 distinct", Concat({distinct128, {0xFE}}), Concat({{0x7F}, distinct128, {0x00, 0xFE}})},
        {"262 equal", Repeat(262, 1), {0x80, 1, 0x80, 1, 0x01, 1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, Rle(c.in)) << c.name;
}

TEST(LzssEncode, Examples)
{
    // One flag byte, a copy of 18 from ring position 4060, two literals.
    EXPECT_EQ((Bytes{0x06, 0xDC, 0xFF, 0x20, 0x20}), Lzss(Repeat(20, ' ')));
    EXPECT_EQ((Bytes{0x01, 'x'}), Lzss({'x'}));
    EXPECT_TRUE(Lzss({}).empty());
}

TEST(GraphicEncode, MissingArgumentsGiveNothing)
{
    DWORD n = 99;
    const BYTE b[4] = {1, 2, 3, 4};
    for (auto coder : {RleEncode, LzssEncode}) {
        EXPECT_EQ(nullptr, coder(nullptr, 4, &n));
        EXPECT_EQ(0u, n);
        EXPECT_EQ(nullptr, coder(b, 4, nullptr));
    }
    FreeGraphicData(nullptr);
}

// The classic public-domain LZSS coder as it is usually written (byte-wise
// comparisons, global-style state), to hold the encoder to its exact bytes.
class PlainLzss {
public:
    Bytes Encode(const Bytes& in)
    {
        enum { THRESHOLD = 2 };  // N, F and NIL are the class's
        for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
        for (int i = 0; i < N; i++) dad[i] = NIL;
        std::fill(std::begin(text), std::end(text), 0);
        Bytes out;
        size_t ip = 0;
        unsigned char code[17], mask = 1;
        int cp = 1, s = 0, r = N - F, len, i, c;
        code[0] = 0;
        for (i = s; i < r; i++) text[i] = ' ';
        for (len = 0; len < F && ip < in.size(); len++) text[r + len] = in[ip++];
        if (len == 0) return out;
        for (i = 1; i <= F; i++) Insert(r - i);
        Insert(r);
        do {
            if (matchLength > len) matchLength = len;
            if (matchLength <= THRESHOLD) {
                matchLength = 1;
                code[0] |= mask;
                code[cp++] = text[r];
            } else {
                code[cp++] = static_cast<unsigned char>(matchPosition);
                code[cp++] = static_cast<unsigned char>(((matchPosition >> 4) & 0xF0) | (matchLength - (THRESHOLD + 1)));
            }
            if ((mask <<= 1) == 0) {
                out.insert(out.end(), code, code + cp);
                code[0] = 0;
                cp = mask = 1;
            }
            int last = matchLength;
            for (i = 0; i < last && ip < in.size(); i++) {
                c = in[ip++];
                Delete(s);
                text[s] = static_cast<unsigned char>(c);
                if (s < F - 1) text[s + N] = static_cast<unsigned char>(c);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                Insert(r);
            }
            while (i++ < last) {
                Delete(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) Insert(r);
            }
        } while (len > 0);
        if (cp > 1) out.insert(out.end(), code, code + cp);
        return out;
    }

private:
    enum { N = 4096, F = 18, NIL = N };
    unsigned char text[N + F - 1];
    int lson[N + 1], rson[N + 257], dad[N + 1];
    int matchPosition = 0, matchLength = 0;

    void Insert(int r)
    {
        int i, p, cmp = 1;
        unsigned char* key = &text[r];
        p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != NIL) p = rson[p];
                else { rson[p] = r; dad[r] = p; return; }
            } else {
                if (lson[p] != NIL) p = lson[p];
                else { lson[p] = r; dad[r] = p; return; }
            }
            for (i = 1; i < F; i++)
                if ((cmp = key[i] - text[p + i]) != 0) break;
            if (i > matchLength) {
                matchPosition = p;
                if ((matchLength = i) >= F) break;
            }
        }
        dad[r] = dad[p]; lson[r] = lson[p]; rson[r] = rson[p];
        dad[lson[p]] = r; dad[rson[p]] = r;
        if (rson[dad[p]] == p) rson[dad[p]] = r; else lson[dad[p]] = r;
        dad[p] = NIL;
    }

    void Delete(int p)
    {
        int q;
        if (dad[p] == NIL) return;
        if (rson[p] == NIL) q = lson[p];
        else if (lson[p] == NIL) q = rson[p];
        else {
            q = lson[p];
            if (rson[q] != NIL) {
                do { q = rson[q]; } while (rson[q] != NIL);
                rson[dad[q]] = lson[q]; dad[lson[q]] = dad[q];
                lson[q] = lson[p]; dad[lson[p]] = q;
            }
            rson[q] = rson[p]; dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p) rson[dad[p]] = q; else lson[dad[p]] = q;
        dad[p] = NIL;
    }
};

// Inputs that exercise the coder: ring wrap-around, ties between equally long
// matches (small alphabets), deletions of nodes with two children, the end
// of input inside a match, and text that matches the initial spaces.
std::vector<std::pair<std::string, Bytes>> CoderInputs()
{
    std::vector<std::pair<std::string, Bytes>> v;
    for (size_t n : {1u, 2u, 3u, 17u, 18u, 19u, 35u, 4077u, 4096u, 4115u, 20000u}) {
        v.push_back({"random " + std::to_string(n), RandomBytes(n, static_cast<uint32_t>(n))});
        Bytes small = RandomBytes(n, static_cast<uint32_t>(n) + 1);
        for (auto& b : small) b = static_cast<uint8_t>("ab "[b % 3]);
        v.push_back({"alphabet of 3, " + std::to_string(n), small});
    }
    Bytes bits = RandomBytes(50000, 3);
    for (auto& b : bits) b = (b & 0xF0) ? 0xFF : static_cast<uint8_t>(1u << (b & 7));
    v.push_back({"sparse dots", bits});
    v.push_back({"label 104 x 1218", LabelLikeImage(104, 1218, 1)});
    v.push_back({"label 52 x 300", LabelLikeImage(52, 300, 2)});
    v.push_back({"spaces", Repeat(5000, ' ')});
    v.push_back({"zeros", Repeat(9000, 0)});
    return v;
}

// 1-bit printer image (inverted) of an 8-bit page, halftoned by byMode.
Bytes PrinterBits(const Bytes& grey, uint32_t w, uint32_t h, BYTE byMode)
{
    Bytes out(size_t(HalftoneOutputStride(w)) * h);
    HalftoneSource src{grey.data(), static_cast<WORD>(w), static_cast<WORD>(h), w, byMode};
    HalftonePage(&src, out.data());
    for (auto& b : out) b = static_cast<uint8_t>(~b);
    return out;
}

// Page images of the kind a whole page job codes: long white and black runs
// (longer than the ring), periodic halftone patterns whose period is below,
// at and above the longest copy, and a page of text rows, bars, a grey panel
// and diagonal lines as the page-out benchmark makes it, at a lower
// resolution.
std::vector<std::pair<std::string, Bytes>> PageInputs()
{
    std::vector<std::pair<std::string, Bytes>> v;
    v.push_back({"white, black and white runs",
                 Concat({Repeat(10000, 0xFF), Repeat(4200, 0x00), {0x7F}, Repeat(5000, 0xFF)})});
    Bytes dots = Repeat(60000, 0xFF);
    for (size_t i = 0, gap = 1; i < dots.size(); i += gap, gap = gap % 700 + 37) dots[i] = 0xEF;
    v.push_back({"white rows with single dots", dots});
    for (size_t period : {2u, 17u, 18u, 19u, 620u}) {
        Bytes p(30000);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i % period * 0x3B);
        v.push_back({"period " + std::to_string(period), p});
    }
    for (BYTE level : {BYTE(40), BYTE(128), BYTE(170)}) {
        const uint32_t w = 600, h = 300;
        v.push_back({"dithered grey " + std::to_string(level),
                     PrinterBits(Bytes(size_t(w) * h, level), w, h, HALFTONE_ORDERED_DITHER)});
    }
    {
        const uint32_t w = 800, h = 400;
        Bytes ramp(size_t(w) * h);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i % w * 255 / w);
        v.push_back({"dithered ramp", PrinterBits(ramp, w, h, HALFTONE_ORDERED_DITHER)});
        v.push_back({"diffused ramp", PrinterBits(ramp, w, h, HALFTONE_ERROR_DIFFUSION)});
    }
    {
        const uint32_t w = 1240, h = 1754;
        Bytes page(size_t(w) * h, 0xFF);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t& px = page[size_t(y) * w + x];
                if (y % (h / 12) < h / 60 && (x / 7) % 3 != 0) px = 0;
                else if (y > h / 2 && y < h / 2 + h / 8 && (x * 13 / w) % 2 == 0) px = 0;
                else if (y > 3 * h / 4 && x < w / 2) px = 170;
                else if ((x + y) % 211 == 0) px = 0;
            }
        v.push_back({"page 1240 x 1754", PrinterBits(page, w, h, HALFTONE_ORDERED_DITHER)});
    }
    return v;
}

// Repeats at one distance for a stretch and then not: a random row repeated
// at distances around the window's size, a period that changes every few
// hundred bytes, runs broken by single odd bytes, and a repeat that resumes
// after its earlier copy has left the window.  Runs of one byte value over
// window bytes still in the trees, and of every length.  Strings that come
// back at a new distance: rows with marks that move and change from row to
// row, and 18-byte strings that differ only in their last byte, met again
// in another order and after the window has moved past them.
std::vector<std::pair<std::string, Bytes>> RepeatInputs()
{
    std::vector<std::pair<std::string, Bytes>> v;
    for (size_t row : {4060u, 4077u, 4078u, 4079u, 4095u, 4096u}) {
        const Bytes line = RandomBytes(row, static_cast<uint32_t>(row));
        Bytes rows;
        for (int k = 0; k < 3; ++k) rows.insert(rows.end(), line.begin(), line.end());
        v.push_back({"row of " + std::to_string(row) + " repeated", rows});
    }
    {
        Bytes p;
        const Bytes base = RandomBytes(64, 5);
        for (size_t period : {7u, 9u, 1u, 30u, 3u, 18u, 19u, 2u, 25u})
            for (size_t i = 0; i < 400; ++i) p.push_back(base[i % period]);
        v.push_back({"changing periods", p});
    }
    {
        Bytes r = Repeat(20000, 0xFF);
        for (size_t i = 50, gap = 3; i < r.size(); i += gap, gap = gap * 7 % 97 + 1) r[i] = static_cast<uint8_t>(i);
        v.push_back({"runs broken by odd bytes", r});
    }
    {
        const Bytes part = RandomBytes(300, 77);
        v.push_back({"repeat after the window", Concat({part, RandomBytes(5000, 78), part, part})});
    }
    v.push_back({"run over random bytes", Concat({RandomBytes(5000, 82), Repeat(9000, 0x00), RandomBytes(100, 83)})});
    {
        Bytes runs;
        for (size_t n = 1; n <= 60; ++n) {
            const Bytes run = Repeat(n, static_cast<uint8_t>(n % 3 == 0 ? 0xFF : 0x00));
            runs.insert(runs.end(), run.begin(), run.end());
            runs.push_back(static_cast<uint8_t>(n));
        }
        v.push_back({"runs of every length", runs});
    }
    {
        const size_t row = 152;
        const Bytes noise = RandomBytes(row * 400, 79);
        Bytes rows(row * 400, 0x00);
        for (size_t y = 0; y < 400; ++y) {
            BYTE* line = &rows[y * row];
            for (size_t x = y % 97; x < row; x += 31 + y % 5) line[x] = 0xFF;
            std::memset(line + (y * 3) % (row - 20), 0xF0, 4 + y % 9);
            if (noise[y * row] < 40) line[noise[y * row + 1] % row] = noise[y * row + 2];
        }
        v.push_back({"rows with moving marks", rows});
    }
    {
        const Bytes prefix = RandomBytes(17, 80);
        const Bytes gaps = RandomBytes(256 * 3 * 5, 81);
        Bytes lastByte;
        for (int pass = 0; pass < 3; ++pass)
            for (int k = 0; k < 256; ++k) {
                lastByte.insert(lastByte.end(), prefix.begin(), prefix.end());
                lastByte.push_back(static_cast<BYTE>(pass == 1 ? 255 - k : k * 7));
                const size_t g = (size_t(pass) * 256 + k) * 5;
                lastByte.insert(lastByte.end(), gaps.begin() + g, gaps.begin() + g + 1 + gaps[g] % 4);
            }
        v.push_back({"strings differing in their last byte", lastByte});
    }
    return v;
}

TEST(LzssEncode, EqualsTheClassicCoderOnRepeats)
{
    auto plain = std::make_unique<PlainLzss>();
    for (const auto& [name, in] : RepeatInputs()) ASSERT_EQ(plain->Encode(in), Lzss(in)) << name;
}

TEST(LzssEncode, EqualsTheClassicCoderByteForByte)
{
    auto plain = std::make_unique<PlainLzss>();
    for (const auto& [name, in] : CoderInputs()) ASSERT_EQ(plain->Encode(in), Lzss(in)) << name;
}

TEST(LzssEncode, EqualsTheClassicCoderOnPageImages)
{
    auto plain = std::make_unique<PlainLzss>();
    for (const auto& [name, in] : PageInputs()) {
        const Bytes coded = Lzss(in);
        ASSERT_EQ(plain->Encode(in), coded) << name;
        Bytes decoded;
        auto r = kwprinter::DecodeLzss(coded.data(), coded.size(), in.size(), decoded);
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_EQ(in, decoded) << name;
    }
}

// Every coded form decodes, through the printer stand-in's decoders, to
// exactly the input, using exactly the coded bytes.
TEST(GraphicEncode, RoundTripsThroughThePrinterDecoders)
{
    auto inputs = CoderInputs();
    inputs.push_back({"random 100000", RandomBytes(100000, 99)});
    for (const auto& [name, in] : inputs) {
        Bytes decoded;
        const Bytes rle = Rle(in);
        auto r = kwprinter::DecodeRunLength(rle.data(), rle.size(), in.size(), decoded);
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_EQ(rle.size(), r.consumed) << name;
        EXPECT_EQ(in, decoded) << name;

        const Bytes lz = Lzss(in);
        r = kwprinter::DecodeLzss(lz.data(), lz.size(), in.size(), decoded);
        ASSERT_TRUE(r.ok) << name << ": " << r.error;
        EXPECT_EQ(lz.size(), r.consumed) << name;
        EXPECT_EQ(in, decoded) << name;
    }
    // A mostly white label codes to a small part of its size.
    const Bytes label = LabelLikeImage(104, 1218, 5);
    EXPECT_LT(Lzss(label).size(), label.size() / 4);
}

}  // namespace
