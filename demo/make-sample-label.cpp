// Draws the demo's sample label: a 4 x 6 inch label at 203 dpi (812 x 1218
// dots) as an 8-bit grey image with a frame, lines, text in a small built-in
// font, a grey panel and a Code 128 barcode drawn by libzint.  Writes a
// binary PGM (P5) to standard output.
//
//   g++ -std=c++20 -O2 demo/make-sample-label.cpp -lzint -o /tmp/make-sample-label
//   /tmp/make-sample-label > demo/sample-label.pgm
#include <cstdio>
#include <cstring>
#include <vector>

#include <zint.h>

namespace {

const int W = 812;
const int H = 1218;
std::vector<unsigned char> img(W * H, 255);

// Paints the half-open box [x0, x1) x [y0, y1) with v and silently skips dots outside the image;
// Fill(20, 20, W - 20, 26, 0) paints rows 20 to 25, a bar six dots thick.
void Fill(int x0, int y0, int x1, int y1, unsigned char v)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (x >= 0 && y >= 0 && x < W && y < H) img[y * W + x] = v;
}

// 5 x 7 glyphs, one row per byte, bit 4 leftmost.
struct Glyph {
    char c;
    unsigned char rows[7];
};
const Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

// Each set bit becomes a scale x scale square, and each character advances 6 * scale: five glyph
// columns and one blank column. At scale 4, "KESTREL WORKS" takes 13 * 24 = 312 dots.
void Text(int x, int y, int scale, const char* s)
{
    for (; *s; ++s, x += 6 * scale) {
        // A character with no entry, such as a space, matches nothing and leaves its cell blank
        // while x still advances.
        for (const Glyph& g : kFont) {
            if (g.c != *s) continue;
            // The mask 0x10 >> c picks column c, counting from the left.
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c)
                    if (g.rows[r] & (0x10 >> c)) Fill(x + c * scale, y + r * scale, x + (c + 1) * scale, y + (r + 1) * scale, 0);
        }
    }
}

// Lets libzint render the symbol to its own RGB bitmap, then copies its dark pixels one to one
// onto img with the top-left corner at (x, y).
void Barcode(int x, int y, const char* data)
{
    zint_symbol* sym = ZBarcode_Create();
    sym->symbology = BARCODE_CODE128;
    sym->scale = 1.5f;  // 3 dots per module
    sym->height = 60;
    // Turns off libzint's text under the bars; main draws the same string with Text instead.
    sym->show_hrt = 0;
    // Only a zero result draws anything. Any other result, warnings included, leaves the area
    // white.
    if (ZBarcode_Encode_and_Buffer(sym, reinterpret_cast<const unsigned char*>(data), int(strlen(data)), 0) == 0) {
        for (int r = 0; r < sym->bitmap_height; ++r)
            for (int c = 0; c < sym->bitmap_width; ++c) {
                // The bitmap has three bytes per pixel, row after row, and only the first byte is
                // tested against the mid-grey threshold.
                const unsigned char* px = sym->bitmap + 3 * (r * sym->bitmap_width + c);
                if (px[0] < 128) Fill(x + c, y + r, x + c + 1, y + r + 1, 0);
            }
    }
    // This runs on both paths, so the symbol is freed even when encoding fails.
    ZBarcode_Delete(sym);
}

}  // namespace

int main()
{
    // Frame and dividing lines.
    Fill(20, 20, W - 20, 26, 0);
    Fill(20, H - 26, W - 20, H - 20, 0);
    Fill(20, 20, 26, H - 20, 0);
    Fill(W - 26, 20, W - 20, H - 20, 0);
    Fill(20, 300, W - 20, 304, 0);
    Fill(20, 640, W - 20, 644, 0);

    Text(50, 60, 6, "SHIP TO:");
    Text(50, 140, 4, "KESTREL WORKS");
    Text(50, 190, 4, "14 HARBOUR ROAD");
    Text(50, 240, 4, "PORTLAND 2048");

    // A grey panel with a darker band, so halftoning shows.
    Fill(50, 340, 380, 600, 160);
    // This comes after the panel, so rows 440 to 499 overwrite its grey with the darker value.
    Fill(50, 440, 380, 500, 80);
    Text(420, 360, 5, "PARCEL");
    Text(420, 430, 5, "1 OF 3");
    Text(420, 500, 4, "WT 2.5");

    Barcode(90, 700, "KW-00123-4567");
    // Repeats the barcode's data as readable text, because show_hrt is off.
    Text(120, 930, 4, "KW-00123-4567");

    Text(50, 1040, 5, "PRIORITY");
    Fill(50, 1110, W - 50, 1114, 0);
    Text(50, 1130, 3, "DEMO LABEL 203 DPI");

    // The header's width and height must match img, since the next line writes all W * H bytes
    // raw.
    std::printf("P5\n# sample label, 4 x 6 in at 203 dpi\n%d %d\n255\n", W, H);
    std::fwrite(img.data(), 1, img.size(), stdout);
    return 0;
}
