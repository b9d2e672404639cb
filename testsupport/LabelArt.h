// Labels as users print them, drawn onto grey pages for tests, benchmarks
// and the demo: a small bitmap font of our own, bordered boxes, and whole
// shipping labels (sender, recipient, a two-dimensional symbol, a Code 128
// and a tracking line) or small product labels (a border, text lines and
// one barcode).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"

namespace fixtures {

// Text in a 5 x 7 pixel font, `scale` page pixels per font pixel, with its
// top-left corner at (x, y); letters are upper-cased, unknown characters
// drawn as blanks. Returns the width drawn.
int32_t DrawText(Page& page, const std::string& text, int32_t x, int32_t y, int32_t scale, uint8_t grey = 0);
// Width of a text line at the scale.
int32_t TextWidth(const std::string& text, int32_t scale);
// Filled and outlined rectangles; pixels outside the page are dropped.
void FillRect(Page& page, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t grey = 0);
void DrawFrame(Page& page, int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness);

// Which symbol a shipping label carries beside its Code 128.
enum class LabelSymbol { None, MaxiCode, QrCode, Pdf417, DataMatrix };

struct ShippingLabel {
    std::string sender[3];     // name and address lines
    std::string recipient[4];
    std::string tracking;      // Code 128 data, also printed as the tracking line
    std::string symbolData;    // data of the two-dimensional symbol
    LabelSymbol symbol = LabelSymbol::MaxiCode;
    double module = 4.0;       // Code 128 module width in pixels
    bool antiAliased = false;  // Code 128 edges mixed by area coverage
};

// What a drawn label holds: the texts its barcodes read as (linear codes
// only, in drawing order) and where it lies on the page.
struct DrawnLabel {
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> linearTexts;
    std::string symbolText;    // the 2D symbol's data ("" without one)
};

// A shipping label of width x height pixels with its top-left corner at (x, y).
DrawnLabel DrawShippingLabel(Page& page, const ShippingLabel& label, int32_t x, int32_t y, int32_t width,
                             int32_t height);

// The two sample shipping labels (n = 0 or 1).
ShippingLabel SampleShippingLabel(int n, LabelSymbol symbol = LabelSymbol::MaxiCode);

// An A4 page at 300 dpi (2480 wide, `rows` high) holding `count` (1 or 2)
// sample shipping labels side by side, each 1150 x 1700 pixels, their
// Code 128 drawn as `style` says (its texts and symbol are replaced).
Page MakeShippingPage(int count, std::vector<DrawnLabel>* labels, LabelSymbol symbol = LabelSymbol::MaxiCode,
                      int32_t rows = 3300, const ShippingLabel* style = nullptr);

// A small product label: a border, two text lines and a Code 128 of `data`
// under them, module width `module`.
DrawnLabel DrawProductLabel(Page& page, const std::string& title, const std::string& data, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t module);

}  // namespace fixtures
