// Bitmaps of the UI plug-in: the four looks (normal, pressed, hover,
// disabled) of the save-preset and delete-preset buttons, and the pictures
// of the two crop modes in their enabled and disabled looks.  They are drawn
// once, when first asked for.
#include <algorithm>
#include <vector>

#include "UiResources.h"

namespace {

const DWORD kClear = 0x00000000;
const DWORD kWhite = 0xFFFFFFFF;
const DWORD kInk = 0xFF202020;
const DWORD kPaper = 0xFFFDFDF8;
const DWORD kSheetEdge = 0xFF7A7A7A;
const DWORD kLabelEdge = 0xFF3A6EA5;
const DWORD kTextGrey = 0xFF9A9A9A;
const DWORD kArrow = 0xFF2E7D32;
const DWORD kDisk = 0xFF2F5597;
const DWORD kShutter = 0xFFB8C2CC;
const DWORD kCross = 0xFFC0392B;
const DWORD kHoverFill = 0xFFDCE8F8;
const DWORD kHoverEdge = 0xFF7DA2CE;
const DWORD kPressedFill = 0xFFB4CBEA;
const DWORD kPressedEdge = 0xFF4F7BB5;

struct Canvas {
    LONG cx, cy;
    std::vector<DWORD> px;
    Canvas(LONG w, LONG h, DWORD fill) : cx(w), cy(h), px(static_cast<size_t>(w * h), fill) {}
    void Put(LONG x, LONG y, DWORD c)
    {
        if (x >= 0 && y >= 0 && x < cx && y < cy)
            px[static_cast<size_t>(y * cx + x)] = c;
    }
    void Fill(LONG x, LONG y, LONG w, LONG h, DWORD c)
    {
        for (LONG j = y; j < y + h; ++j)
            for (LONG i = x; i < x + w; ++i)
                Put(i, j, c);
    }
    void Frame(LONG x, LONG y, LONG w, LONG h, DWORD c)
    {
        Fill(x, y, w, 1, c);
        Fill(x, y + h - 1, w, 1, c);
        Fill(x, y, 1, h, c);
        Fill(x + w - 1, y, 1, h, c);
    }
    // Vertical bars of a linear symbol: a fixed pattern of narrow and wide bars.
    void Barcode(LONG x, LONG y, LONG w, LONG h)
    {
        static const int kWidths[] = {1, 1, 2, 1, 3, 1, 1, 2, 2, 1, 1, 3, 1, 2, 1, 1};
        LONG at = x;
        for (size_t i = 0; at < x + w; ++i) {
            const LONG bar = kWidths[i % (sizeof(kWidths) / sizeof(kWidths[0]))];
            if (i % 2 == 0)
                Fill(at, y, std::min(bar, x + w - at), h, kInk);
            at += bar;
        }
    }
    // A small two-dimensional symbol: a checker with solid corners.
    void Matrix(LONG x, LONG y, LONG size)
    {
        for (LONG j = 0; j < size; j += 2)
            for (LONG i = 0; i < size; i += 2)
                if (((i * 7 + j * 3) / 2) % 3 != 0)
                    Fill(x + i, y + j, 2, 2, kInk);
        Fill(x, y, 5, 5, kInk);
        Fill(x + size - 5, y, 5, 5, kInk);
        Fill(x, y + size - 5, 5, 5, kInk);
    }
    void ArrowRight(LONG x, LONG y, LONG w)
    {
        Fill(x, y - 2, w - 6, 5, kArrow);
        for (LONG k = 0; k < 7; ++k)
            Fill(x + w - 7 + k, y - 6 + k, 1, 13 - 2 * k, kArrow);
    }
};

// The disabled look: grey, and lighter.
void Grey(Canvas& c)
{
    for (DWORD& p : c.px) {
        if ((p >> 24) == 0)
            continue;
        const DWORD r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        const DWORD level = 128 + ((r * 30 + g * 59 + b * 11) / 100) / 2;
        p = (p & 0xFF000000) | (level << 16) | (level << 8) | level;
    }
}

enum class Look { Normal, Pressed, Hover, Disabled };

// The frame of a preset button in one look; the symbol is drawn on top.
Canvas ButtonFace(Look look)
{
    Canvas c(20, 20, kClear);
    if (look == Look::Hover) {
        c.Fill(0, 0, 20, 20, kHoverFill);
        c.Frame(0, 0, 20, 20, kHoverEdge);
    } else if (look == Look::Pressed) {
        c.Fill(0, 0, 20, 20, kPressedFill);
        c.Frame(0, 0, 20, 20, kPressedEdge);
    }
    return c;
}

// A diskette: the save-preset button.
Canvas SaveButton(Look look)
{
    Canvas c = ButtonFace(look);
    const LONG d = look == Look::Pressed ? 1 : 0;
    c.Fill(3 + d, 3 + d, 14, 14, kDisk);
    c.Fill(6 + d, 4 + d, 8, 5, kWhite);
    c.Fill(6 + d, 12 + d, 8, 5, kShutter);
    c.Fill(11 + d, 13 + d, 2, 3, kDisk);
    if (look == Look::Disabled)
        Grey(c);
    return c;
}

// A cross: the delete-preset button.
Canvas DeleteButton(Look look)
{
    Canvas c = ButtonFace(look);
    const LONG d = look == Look::Pressed ? 1 : 0;
    for (LONG k = 0; k < 12; ++k) {
        c.Fill(4 + k + d, 4 + k + d, 2, 2, kCross);
        c.Fill(15 - k + d, 4 + k + d, 2, 2, kCross);
    }
    if (look == Look::Disabled)
        Grey(c);
    return c;
}

// First crop mode: a sheet of labels in a grid, each with a barcode, and the
// labels printed one by one.
Canvas CropModeLabels(bool enabled)
{
    Canvas c(180, 90, kWhite);
    c.Fill(8, 6, 58, 78, kPaper);
    c.Frame(8, 6, 58, 78, kSheetEdge);
    for (LONG row = 0; row < 3; ++row)
        for (LONG col = 0; col < 2; ++col) {
            const LONG x = 12 + col * 27, y = 10 + row * 24;
            c.Frame(x, y, 24, 21, kLabelEdge);
            c.Barcode(x + 3, y + 4, 18, 12);
        }
    c.ArrowRight(74, 45, 30);
    for (LONG k = 0; k < 3; ++k) {
        const LONG x = 112 + k * 8, y = 12 + k * 22;
        c.Fill(x, y, 52, 30, kPaper);
        c.Frame(x, y, 52, 30, kLabelEdge);
        c.Barcode(x + 6, y + 6, 40, 18);
    }
    if (!enabled)
        Grey(c);
    return c;
}

// Second crop mode: a shipping label with text, a linear and a matrix
// symbol, cut out of the sheet as one label.
Canvas CropModeObjects(bool enabled)
{
    Canvas c(180, 90, kWhite);
    c.Fill(8, 6, 58, 78, kPaper);
    c.Frame(8, 6, 58, 78, kSheetEdge);
    c.Frame(12, 10, 50, 60, kLabelEdge);
    for (LONG line = 0; line < 3; ++line)
        c.Fill(16, 14 + line * 5, 30 - line * 6, 2, kTextGrey);
    c.Matrix(46, 13, 13);
    c.Barcode(16, 32, 42, 16);
    c.Fill(16, 54, 36, 2, kTextGrey);
    c.Fill(16, 60, 26, 2, kTextGrey);
    c.ArrowRight(74, 45, 30);
    c.Fill(112, 8, 60, 74, kPaper);
    c.Frame(112, 8, 60, 74, kLabelEdge);
    for (LONG line = 0; line < 3; ++line)
        c.Fill(117, 13 + line * 6, 34 - line * 7, 3, kTextGrey);
    c.Matrix(152, 12, 15);
    c.Barcode(117, 34, 50, 20);
    c.Fill(117, 62, 42, 3, kTextGrey);
    c.Fill(117, 69, 30, 3, kTextGrey);
    if (!enabled)
        Grey(c);
    return c;
}

struct ImageTable {
    std::vector<Canvas> canvases;
    std::vector<RESOURCE_IMAGE> rows;
    ImageTable()
    {
        const struct {
            UINT id;
            Canvas canvas;
        } images[] = {
            {IDB_DELETE_DISABLED, DeleteButton(Look::Disabled)},
            {IDB_DELETE_HOVER, DeleteButton(Look::Hover)},
            {IDB_DELETE_NORMAL, DeleteButton(Look::Normal)},
            {IDB_DELETE_PRESSED, DeleteButton(Look::Pressed)},
            {IDB_CROP_MODE0, CropModeLabels(true)},
            {IDB_CROP_MODE0_DISABLED, CropModeLabels(false)},
            {IDB_SAVE_DISABLED, SaveButton(Look::Disabled)},
            {IDB_SAVE_HOVER, SaveButton(Look::Hover)},
            {IDB_SAVE_NORMAL, SaveButton(Look::Normal)},
            {IDB_SAVE_PRESSED, SaveButton(Look::Pressed)},
            {IDB_CROP_MODE1, CropModeObjects(true)},
            {IDB_CROP_MODE1_DISABLED, CropModeObjects(false)},
        };
        for (const auto& image : images)
            canvases.push_back(image.canvas);
        for (size_t i = 0; i < canvases.size(); ++i)
            rows.push_back(
                RESOURCE_IMAGE{images[i].id, IMAGE_BITMAP, canvases[i].cx, canvases[i].cy, canvases[i].px.data()});
    }
};

}  // namespace

const RESOURCE_IMAGE* UiImages(UINT* pcEntries)
{
    static const ImageTable table;
    if (pcEntries)
        *pcEntries = static_cast<UINT>(table.rows.size());
    return table.rows.data();
}
