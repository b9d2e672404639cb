// Test fixtures of the linear barcode reader: symbols encoded by libzint,
// composed into grey pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A grey page, 8 bits per pixel, packed rows, 255 white.
struct Page {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    Page() = default;
    Page(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 255) {}
    uint8_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One symbol to draw.
struct SymbolDrawing {
    int zintSymbology = 0;     // BARCODE_... of zint
    std::string data;          // input handed to zint
    bool gs1 = false;          // GS1 input mode
    double moduleWidth = 2.0;  // pixels per module
    double height = 80.0;      // bar height in pixels
    double angle = 0.0;        // reading direction, degrees clockwise
    bool mirrored = false;     // drawn reversed (as seen in a mirror)
    uint8_t barGrey = 0;       // grey value of the bars
    bool antiAliased = false;  // edges mixed by area coverage
};

// The modules of one symbol row (true dark), or empty when zint refuses the data.
std::vector<bool> EncodeModules(const SymbolDrawing& symbol, std::string* pError = nullptr);

// Draws the symbol with its centre at (cx, cy). Returns false when zint
// refuses the data. Whole-pixel modules at quarter turns without grey,
// anti-aliasing or mirroring are copied from zint's own raster output.
bool DrawSymbol(Page& page, const SymbolDrawing& symbol, double cx, double cy);

// Width of a symbol in modules (0 when zint refuses the data).
int SymbolModules(const SymbolDrawing& symbol);

// One entry of the catalogue of symbols used on whole pages.
struct CatalogueEntry {
    int zintSymbology;
    const char* data;
    bool gs1;
    const char* name;   // expected symbology name
    const char* text;   // expected text
};
// Every linear symbology the reader reads, each with data and expected text.
const std::vector<CatalogueEntry>& Catalogue();

struct PlacedSymbol {
    SymbolDrawing symbol;
    std::string name;
    std::string text;
    double cx = 0;
    double cy = 0;
};

// The next value of a small xorshift generator, so that a seed gives the
// same page on every machine.
uint32_t NextRandom(uint32_t& state);

// Draws a catalogue symbol centred at (cx, cy) in a cell of the given size,
// its module width (pixels) shrunk in half-pixel steps, not below 2, until
// it fits the cell with 30 pixels to spare on each side.
PlacedSymbol PlaceLinearSymbol(Page& page, const CatalogueEntry& e, double angle, double moduleWidth, double cx,
                               double cy, double cellW, double cellH);

// An A4 page at 300 dpi (2480 x 3508) with `count` symbols (at most 18) of
// the catalogue in a 3 x 6 grid, each in a random quarter turn, with module
// widths of 2 to 3 pixels; the same seed gives the same page.
Page MakeMixedPage(uint32_t seed, int count, std::vector<PlacedSymbol>* placed);

// The grid of MakeMixedPage: cell i (row by row) has its centre at
// (*pcx, *pcy) and the size *pcellW x *pcellH.
enum { MIXED_PAGE_CELLS = 18 };
void MixedPageCell(int i, double* pcx, double* pcy, double* pcellW, double* pcellH);

// Page as a PGM file (P5).
bool WritePgm(const Page& page, const std::string& path);
// Page turned by quarter turns clockwise.
Page TurnPage(const Page& page, int quarterTurns);

}  // namespace fixtures
