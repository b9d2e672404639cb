// A small bitmap font of our own for drawing dialogs: printable ASCII (and
// the ellipsis) in cells of 6 by 13 pixels, the size of the dialog font's
// base units, so texts fit the controls their templates size for them.
#pragma once

namespace dialogview {

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 9;     // 7 above the baseline, 2 below
inline constexpr int kCellWidth = 6;     // advance of one character
inline constexpr int kLineHeight = 13;   // advance of one line
inline constexpr int kGlyphTop = 2;      // first glyph row within a line

// Whether the glyph of a character has ink at (column, row); characters the
// font lacks show as a box.
bool GlyphPixel(char16_t c, int column, int row);

}  // namespace dialogview
