// The media editor's illustrations, carried by the program itself (a
// satellite resource library replaces strings and templates, not these):
// the medium of each group of media types, once as it is and once for each
// size or margin field with that dimension marked in red.  They are drawn
// once, when the image table is first asked for.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "Resources.h"
#include "resource.h"

namespace {

const LONG kWidth = 177;
const LONG kHeight = 239;

const DWORD kBackground = 0xFFFFFFFF;
const DWORD kLiner = 0xFFE4E0D4;
const DWORD kLabel = 0xFFFFFEF8;
const DWORD kEdge = 0xFF5B5B5B;
const DWORD kMark = 0xFF202020;
const DWORD kPrint = 0xFFB8C2CC;
const DWORD kHighlight = 0xFFD03020;
const DWORD kHighlightFill = 0x60D03020;

enum class Stock { DieCut, Marks, Continuous };
enum class Dimension { None, Width, Length, Left, Right, Top, Bottom };

// Where the medium lies in the picture.
const LONG kWebLeft = 34, kWebRight = 143;      // the liner or the continuous stock
const LONG kLabelLeft = 40, kLabelRight = 137;  // a die-cut label on its liner
const LONG kLabelTop = 52, kLabelBottom = 178;  // the label (or page) shown whole
const LONG kMargin = 12;

struct Canvas {
    std::vector<DWORD> px;
    Canvas() : px(static_cast<size_t>(kWidth * kHeight), kBackground) {}
    void Put(LONG x, LONG y, DWORD c)
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return;
        DWORD& p = px[static_cast<size_t>(y * kWidth + x)];
        const DWORD a = c >> 24;
        if (a == 0xFF) {
            p = c;
            return;
        }
        // Blend a see-through colour over what is there.
        auto mix = [&](int shift) {
            const DWORD s = (c >> shift) & 0xFF, d = (p >> shift) & 0xFF;
            return ((s * a + d * (255 - a)) / 255) << shift;
        };
        p = 0xFF000000 | mix(16) | mix(8) | mix(0);
    }
    void Fill(LONG x0, LONG y0, LONG x1, LONG y1, DWORD c)
    {
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x)
                Put(x, y, c);
    }
    void Frame(LONG x0, LONG y0, LONG x1, LONG y1, DWORD c)
    {
        Fill(x0, y0, x1, y0 + 1, c);
        Fill(x0, y1 - 1, x1, y1, c);
        Fill(x0, y0, x0 + 1, y1, c);
        Fill(x1 - 1, y0, x1, y1, c);
    }
    // A double-headed arrow between two points on one line.
    void ArrowH(LONG x0, LONG x1, LONG y)
    {
        Fill(x0, y - 1, x1, y + 1, kHighlight);
        for (LONG k = 0; k < 5; ++k) {
            Fill(x0 + k, y - k, x0 + k + 1, y + k + 1, kHighlight);
            Fill(x1 - 1 - k, y - k, x1 - k, y + k + 1, kHighlight);
        }
    }
    void ArrowV(LONG y0, LONG y1, LONG x)
    {
        Fill(x - 1, y0, x + 1, y1, kHighlight);
        for (LONG k = 0; k < 5; ++k) {
            Fill(x - k, y0 + k, x + k + 1, y0 + k + 1, kHighlight);
            Fill(x - k, y1 - 1 - k, x + k + 1, y1 - k, kHighlight);
        }
    }
};

// A label's printed content: a few lines of text and a barcode.
void Content(Canvas& c, LONG x0, LONG y0, LONG x1, LONG y1)
{
    for (LONG line = 0; line < 3; ++line)
        c.Fill(x0 + 4, y0 + 6 + line * 9, x1 - 12 - line * 14, y0 + 10 + line * 9, kPrint);
    static const int kBars[] = {2, 1, 1, 3, 1, 2, 2, 1, 3, 1, 1, 2};
    LONG x = x0 + 4;
    for (size_t i = 0; x < x1 - 4; ++i) {
        const LONG w = kBars[i % (sizeof(kBars) / sizeof(kBars[0]))];
        if (i % 2 == 0)
            c.Fill(x, y1 - 34, std::min(x + w, x1 - 4), y1 - 8, kMark);
        x += w;
    }
}

Canvas Draw(Stock stock, Dimension dim)
{
    Canvas c;
    LONG left = kWebLeft, right = kWebRight;
    if (stock == Stock::DieCut) {
        // Labels on their liner, one whole with a gap above and below.
        c.Fill(kWebLeft, 0, kWebRight, kHeight, kLiner);
        left = kLabelLeft;
        right = kLabelRight;
        for (LONG top : {kLabelTop - 140, kLabelTop, kLabelBottom + 14}) {
            c.Fill(left, top, right, top + (kLabelBottom - kLabelTop), kLabel);
            c.Frame(left, top, right, top + (kLabelBottom - kLabelTop), kEdge);
        }
    } else {
        c.Fill(kWebLeft, 0, kWebRight, kHeight, kLabel);
        c.Fill(kWebLeft, 0, kWebLeft + 1, kHeight, kEdge);
        c.Fill(kWebRight - 1, 0, kWebRight, kHeight, kEdge);
        if (stock == Stock::Marks) {
            // Black marks on the back show through at the label's ends, and
            // a dashed line where one label ends and the next begins.
            for (LONG y : {kLabelTop, kLabelBottom}) {
                c.Fill(kWebLeft + 1, y - 4, kWebLeft + 22, y + 4, kMark);
                for (LONG x = kWebLeft + 24; x < kWebRight - 1; x += 6)
                    c.Fill(x, y, x + 3, y + 1, kEdge);
            }
        }
    }
    Content(c, left + kMargin, kLabelTop + 8, right - kMargin, kLabelBottom - 4);
    switch (dim) {
    case Dimension::None: break;
    case Dimension::Width:
        c.Fill(left, kLabelTop - 22, left + 1, kLabelTop, kHighlight);
        c.Fill(right - 1, kLabelTop - 22, right, kLabelTop, kHighlight);
        c.ArrowH(left, right, kLabelTop - 14);
        break;
    case Dimension::Length:
        c.Fill(right, kLabelTop, right + 22, kLabelTop + 1, kHighlight);
        c.Fill(right, kLabelBottom - 1, right + 22, kLabelBottom, kHighlight);
        c.ArrowV(kLabelTop, kLabelBottom, right + 14);
        break;
    case Dimension::Left: c.Fill(left, kLabelTop, left + kMargin, kLabelBottom, kHighlightFill); break;
    case Dimension::Right: c.Fill(right - kMargin, kLabelTop, right, kLabelBottom, kHighlightFill); break;
    case Dimension::Top: c.Fill(left, kLabelTop, right, kLabelTop + 8, kHighlightFill); break;
    case Dimension::Bottom: c.Fill(left, kLabelBottom - 4, right, kLabelBottom, kHighlightFill); break;
    }
    return c;
}

struct PictureTable {
    std::vector<Canvas> canvases;
    std::vector<RESOURCE_IMAGE> rows;
    PictureTable()
    {
        const struct {
            UINT id;
            Stock stock;
            Dimension dim;
        } pictures[] = {
            {IDB_VARIABLE_BASE, Stock::Continuous, Dimension::None},
            {IDB_DIECUT_LEFT, Stock::DieCut, Dimension::Left},
            {IDB_DIECUT_LENGTH, Stock::DieCut, Dimension::Length},
            {IDB_DIECUT_RIGHT, Stock::DieCut, Dimension::Right},
            {IDB_DIECUT_WIDTH, Stock::DieCut, Dimension::Width},
            {IDB_MARKS_BASE, Stock::Marks, Dimension::None},
            {IDB_MARKS_LEFT, Stock::Marks, Dimension::Left},
            {IDB_MARKS_LENGTH, Stock::Marks, Dimension::Length},
            {IDB_MARKS_RIGHT, Stock::Marks, Dimension::Right},
            {IDB_MARKS_WIDTH, Stock::Marks, Dimension::Width},
            {IDB_VARIABLE_BOTTOM, Stock::Continuous, Dimension::Bottom},
            {IDB_VARIABLE_LEFT, Stock::Continuous, Dimension::Left},
            {IDB_VARIABLE_LENGTH, Stock::Continuous, Dimension::Length},
            {IDB_VARIABLE_TOP, Stock::Continuous, Dimension::Top},
            {IDB_VARIABLE_RIGHT, Stock::Continuous, Dimension::Right},
            {IDB_VARIABLE_WIDTH, Stock::Continuous, Dimension::Width},
            {IDB_DIECUT_BASE, Stock::DieCut, Dimension::None},
        };
        UINT cIcons = 0;
        const RESOURCE_IMAGE* icons = MediaManagerIcons(&cIcons);
        rows.assign(icons, icons + cIcons);
        canvases.reserve(sizeof(pictures) / sizeof(pictures[0]));
        for (const auto& p : pictures) {
            canvases.push_back(Draw(p.stock, p.dim));
            rows.push_back(RESOURCE_IMAGE{p.id, IMAGE_BITMAP, kWidth, kHeight, canvases.back().px.data()});
        }
    }
};

}  // namespace

// The program's images: the icon and the editor's illustrations.
extern "C" const RESOURCE_IMAGE* ResourceImageTable(UINT* pcEntries)
{
    static const PictureTable table;
    if (pcEntries)
        *pcEntries = static_cast<UINT>(table.rows.size());
    return table.rows.data();
}
