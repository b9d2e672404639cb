/*
 * Renders a live dialog window into a Picture of packed colours and lists its controls as text.
 * DrawWindow fills the picture with the face colour, draws the frame, the caption and any
 * property-sheet tabs, then walks the child windows through DrawChildren and DrawControl.
 * DrawControl picks a drawing routine by window class and recurses into nested dialogs. Every
 * pixel goes through Canvas, whose clip rectangle DrawText narrows and restores around each text.
 * Positions are screen rectangles shifted by the top-level window's corner. DescribeControls walks
 * the same tree through Describe and emits one indented line per visible control, giving its id,
 * kind, text and state.
 */
#include "DialogView.h"

#include <commctrl.h>
#include <platform_test.h>

#include <algorithm>
#include <cstdio>

#include "BitmapFont.h"

namespace dialogview {
namespace {

// Colours of the window theme.
const uint32_t kFace = 0xF0F0F0;
const uint32_t kWhite = 0xFFFFFF;
const uint32_t kText = 0x000000;
const uint32_t kGreyText = 0x8A8A8A;
const uint32_t kFrame = 0x707070;
const uint32_t kEditBorder = 0x7A7A7A;
const uint32_t kDisabledFill = 0xF4F4F4;
const uint32_t kButtonFace = 0xE1E1E1;
const uint32_t kButtonBorder = 0xADADAD;
const uint32_t kDefaultBorder = 0x0078D7;
const uint32_t kGroupLine = 0xDCDCDC;
const uint32_t kSelection = 0x0078D7;
const uint32_t kArrowInk = 0x404040;
const uint32_t kTabFace = 0xE8E8E8;

// Height of a closed drop-down list; its template height includes the list.
const int kComboHeight = 21;
// Width of the scroll-bar strip in edits and list boxes and of a drop-down's arrow button; text
// areas shrink by this much when a bar is shown.
const int kScrollBarWidth = 17;
// Side of a check box's square; a radio disc of radius 6 centred 6 pixels in also spans 13 pixels.
const int kCheckSize = 13;
// Where a property sheet puts its tabs and pages.
const int kSheetMargin = 7;
// Height of a selected tab; tabs that are not selected start 2 pixels lower.
const int kTabHeight = 21;

// Drawing target holding a reference to the picture and a clip rectangle; every primitive goes
// through Put, so nothing lands outside either of them.
struct Canvas {
    Picture& picture;
    RECT clip;

    // Writes only inside both the clip and the picture, so a clip larger than the picture is
    // harmless; pixels are stored row by row, at y * width + x.
    void Put(int x, int y, uint32_t color)
    {
        if (x >= clip.left && y >= clip.top && x < clip.right && y < clip.bottom && x >= 0 && y >= 0 &&
            x < picture.width && y < picture.height)
            picture.pixels[static_cast<size_t>(y) * picture.width + x] = color;
    }
    // Fills a half-open rectangle: right and bottom are excluded, so an empty or inverted
    // rectangle draws nothing.
    void Fill(const RECT& r, uint32_t color)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                Put(x, y, color);
    }
    // One-pixel border on the inside edges of r, drawn as four fills; the corners are drawn twice,
    // which changes nothing.
    void Frame(const RECT& r, uint32_t color)
    {
        Fill(RECT{r.left, r.top, r.right, r.top + 1}, color);
        Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
        Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, color);
        Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, color);
    }
    // A glyph's top-left at (x, y).
    void Glyph(int x, int y, char16_t c, uint32_t color)
    {
        for (int row = 0; row < kGlyphRows; ++row)
            for (int column = 0; column < kGlyphColumns; ++column)
                if (GlyphPixel(c, column, row))
                    Put(x + column, y + row, color);
    }
    // An arrow head of the given size pointing up or down, centred at (cx, cy).
    void Arrow(int cx, int cy, bool up, uint32_t color)
    {
        // Four rows, widening by one pixel on each side: widths 1, 3, 5 and 7. Pointing up, the
        // tip is at cy-2 and the base at cy+1; pointing down, the tip is at cy+1 and the base at
        // cy-2. Both cover rows cy-2 to cy+1.
        for (int k = 0; k < 4; ++k) {
            const int y = up ? cy - 2 + k : cy + 1 - k;
            for (int x = cx - k; x <= cx + k; ++x)
                Put(x, y, color);
        }
    }
    // Fills every point with x*x + y*y <= radius*radius; a radius of 6 spans 13 pixels across.
    void Disc(int cx, int cy, int radius, uint32_t color)
    {
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                if (x * x + y * y <= radius * radius)
                    Put(cx + x, cy + y, color);
    }
};

// A line of text ready to draw: the characters and which one is underlined
// (the mnemonic after "&"), -1 for none.
struct Line {
    std::u16string text;
    int underline = -1;
};

// With prefix set, "&x" keeps x and marks its index for underlining, "&&" keeps one "&", and a
// lone "&" at the end stays as text; if there are several mnemonics, the last one wins. For
// example "Sa&ve && exit" gives "Save & exit" with underline 2.
Line StripMnemonic(const std::u16string& text, bool prefix)
{
    Line line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (prefix && text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&')
                line.underline = static_cast<int>(line.text.size());
        }
        line.text += text[i];
    }
    return line;
}

// Breaks a text into lines of at most maxChars characters at blanks (and
// at line ends); a word longer than a line is cut.
std::vector<Line> Wrap(const std::u16string& text, int maxChars, bool prefix)
{
    std::vector<Line> lines;
    // A width of zero would make take zero and the loop would never advance, so every line holds
    // at least one character.
    maxChars = std::max(maxChars, 1);
    size_t start = 0;
    // Each pass handles one paragraph up to a "\n". Start may equal the size, so a text ending in
    // a newline gets a final empty line, and an empty text gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        std::u16string paragraph = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        // CRLF line ends lose their carriage return.
        if (!paragraph.empty() && paragraph.back() == u'\r')
            paragraph.pop_back();
        // Mnemonics are stripped before measuring so that "&" does not count toward the width.
        Line whole = StripMnemonic(paragraph, prefix);
        size_t at = 0;
        // The do-while makes an empty paragraph still produce one empty line.
        do {
            size_t take = std::min(whole.text.size() - at, static_cast<size_t>(maxChars));
            // When more text follows, the break goes at the last blank at or before the limit.
            // With maxChars 5 on "ab cd ef", rfind finds the blank at 5, so the pieces are "ab cd"
            // and "ef".
            if (at + take < whole.text.size()) {
                const size_t blank = whole.text.rfind(u' ', at + take);
                // A blank at the piece's start, or no blank at all, means one word is longer than
                // a line, and that word is cut at maxChars.
                if (blank != std::u16string::npos && blank > at)
                    take = blank - at;
            }
            Line piece;
            piece.text = whole.text.substr(at, take);
            // Only the piece that contains the underlined character keeps it, re-based to that
            // piece's start.
            if (whole.underline >= static_cast<int>(at) && whole.underline < static_cast<int>(at + take))
                piece.underline = whole.underline - static_cast<int>(at);
            lines.push_back(piece);
            at += take;
            // Blanks at a break are dropped so that the next line does not begin with them.
            while (at < whole.text.size() && whole.text[at] == u' ')
                ++at;
        } while (at < whole.text.size());
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Each character takes a fixed 6-pixel cell, and its glyph starts kGlyphTop rows into the line.
// The underline is a 5-pixel bar on glyph row 8, the lowest row below the baseline.
void DrawLine(Canvas& canvas, int x, int y, const Line& line, uint32_t color)
{
    for (size_t i = 0; i < line.text.size(); ++i)
        canvas.Glyph(x + static_cast<int>(i) * kCellWidth, y + kGlyphTop, line.text[i], color);
    if (line.underline >= 0)
        canvas.Fill(RECT{x + line.underline * kCellWidth, y + kGlyphTop + 8, x + line.underline * kCellWidth + 5,
                         y + kGlyphTop + 9},
                    color);
}

// Fixed pitch: the width is the number of characters times 6, mnemonics already removed.
int TextWidth(const Line& line) { return static_cast<int>(line.text.size()) * kCellWidth; }

enum class Align { Left, Center, Right };

// Text in a rectangle: wrapped lines from the top, or one line centred
// vertically; clipped to the rectangle.
void DrawText(Canvas& canvas, const RECT& r, const std::u16string& text, uint32_t color, Align align, bool wrap,
              bool prefix, bool middle)
{
    // The clip becomes the intersection of the current clip and r, and it is restored at the end,
    // so a text can never widen the clip of its caller; an empty intersection draws nothing.
    const RECT saved = canvas.clip;
    canvas.clip = RECT{std::max(saved.left, r.left), std::max(saved.top, r.top), std::min(saved.right, r.right),
                       std::min(saved.bottom, r.bottom)};
    // The +1 lets the blank sixth column of the last cell fall outside: 59 pixels take 10
    // characters, whose ink ends at column 58.
    std::vector<Line> lines =
        wrap ? Wrap(text, (r.right - r.left + 1) / kCellWidth, prefix) : std::vector<Line>{StripMnemonic(text, prefix)};
    // Middle centres the whole block. For one line in a rectangle 21 high, text starts 4 pixels
    // down; a block taller than r starts above it and is clipped.
    int y = middle ? r.top + (r.bottom - r.top - static_cast<int>(lines.size()) * kLineHeight) / 2 : r.top;
    for (const Line& line : lines) {
        int x = r.left;
        // Centred or right-aligned text wider than r gets an x left of r.left, and the clip cuts
        // both ends.
        if (align == Align::Center)
            x = r.left + (r.right - r.left - TextWidth(line)) / 2;
        else if (align == Align::Right)
            x = r.right - TextWidth(line);
        DrawLine(canvas, x, y, line, color);
        y += kLineHeight;
    }
    canvas.clip = saved;
}

// Asks for the length first and makes the buffer one unit longer for the terminator, then trims
// the string to the count actually copied; a negative count is treated as zero.
std::u16string TextOf(HWND h)
{
    const int length = GetWindowTextLengthW(h);
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    const int copied = GetWindowTextW(h, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

// Two calls: the first, without a buffer, gives the count; the second fills the buffer, and the
// result is sized to what that call reports.
std::vector<HWND> Children(HWND hParent)
{
    std::vector<HWND> children(static_cast<size_t>(std::max(PlatTest_EnumWindows(hParent, nullptr, 0), 0)));
    if (!children.empty())
        children.resize(static_cast<size_t>(
            PlatTest_EnumWindows(hParent, children.data(), static_cast<int>(children.size()))));
    return children;
}

// The lengths must match, and only ASCII A to Z are folded, so the comparison ignores case for
// those letters alone.
bool ClassIs(const PLATTEST_CONTROL& info, const char16_t* name)
{
    const std::u16string have(info.szClass);
    const std::u16string want(name);
    return have.size() == want.size() &&
           std::equal(have.begin(), have.end(), want.begin(), [](char16_t a, char16_t b) {
               auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
               return lower(a) == lower(b);
           });
}

// "#32770" is the class name of standard dialog boxes; such children are drawn as pages holding
// further controls.
bool IsDialogClass(const PLATTEST_CONTROL& info) { return ClassIs(info, u"#32770"); }

// The window's rectangle on the canvas (its origin is the top-level window's corner).
RECT CanvasRect(HWND h, POINT origin)
{
    RECT r = {};
    GetWindowRect(h, &r);
    OffsetRect(&r, -origin.x, -origin.y);
    return r;
}

// Only bitmaps that report 32 bits per pixel and have reachable bits are drawn; any other image is
// skipped. Rows are drawn in the order they are stored, with no scaling.
void DrawImage(Canvas& canvas, HANDLE hImage, int x, int y)
{
    BITMAP bm = {};
    if (!hImage || GetObjectW(hImage, sizeof(bm), &bm) != sizeof(bm) || !bm.bmBits || bm.bmBitsPixel != 32)
        return;
    const DWORD* pPixels = static_cast<const DWORD*>(bm.bmBits);
    for (LONG row = 0; row < bm.bmHeight; ++row)
        for (LONG column = 0; column < bm.bmWidth; ++column) {
            const DWORD argb = pPixels[static_cast<size_t>(row) * bm.bmWidth + column];
            const uint32_t alpha = argb >> 24;
            if (alpha == 0)
                continue;
            const int px = x + column, py = y + row;
            // This bounds check is needed because At reads the picture before Put; Put's own check
            // covers only the write.
            if (px < 0 || py < 0 || px >= canvas.picture.width || py >= canvas.picture.height)
                continue;
            const uint32_t under = canvas.picture.At(px, py);
            uint32_t out = 0;
            // Blends each 8-bit channel as (src * alpha + dst * (255 - alpha)) / 255. For src 255,
            // dst 0 and alpha 128 this gives 128. Bits 24 to 31 of the result stay zero.
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t a = (argb >> shift) & 0xFF, b = (under >> shift) & 0xFF;
                out |= ((a * alpha + b * (255 - alpha)) / 255) << shift;
            }
            canvas.Put(px, py, out);
        }
}

// Picture statics draw the image that STM_GETIMAGE returns at their top-left corner. Other statics
// draw their text from the top, wrapped unless the type is left-no-wrap or simple, with "&"
// handling unless SS_NOPREFIX is set.
void DrawStatic(Canvas& canvas, HWND h, const PLATTEST_CONTROL& info, const RECT& r)
{
    const DWORD type = info.dwStyle & SS_TYPEMASK;
    if (type == SS_BITMAP || type == SS_ICON) {
        DrawImage(canvas, reinterpret_cast<HANDLE>(SendMessageW(h, STM_GETIMAGE, IMAGE_BITMAP, 0)), r.left, r.top);
        return;
    }
    const Align align = type == SS_CENTER ? Align::Center : type == SS_RIGHT ? Align::Right : Align::Left;
    const bool wrap = type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE;
    DrawText(canvas, r, TextOf(h), info.bEnabled ? kText : kGreyText, align, wrap, !(info.dwStyle & SS_NOPREFIX),
             false);
}

void DrawCheckMark(Canvas& canvas, int x, int y, uint32_t color)
{
    // Tick coordinates inside the 13-pixel box: down-right from (2,6) to (4,8), then up-right to
    // (10,2); each point is doubled downward for a 2-pixel stroke.
    static const int kTick[][2] = {{2, 6}, {3, 7}, {4, 8}, {5, 7}, {6, 6}, {7, 5}, {8, 4}, {9, 3}, {10, 2}};
    for (const auto& p : kTick) {
        canvas.Put(x + p[0], y + p[1], color);
        canvas.Put(x + p[0], y + p[1] + 1, color);
    }
}

void DrawButton(Canvas& canvas, HWND h, const PLATTEST_CONTROL& info, const RECT& r)
{
    const DWORD type = info.dwStyle & BS_TYPEMASK;
    const uint32_t ink = info.bEnabled ? kText : kGreyText;
    const std::u16string text = TextOf(h);
    const bool multiline = (info.dwStyle & BS_MULTILINE) != 0;
    switch (type) {
    case BS_GROUPBOX: {
        const Line caption = StripMnemonic(text, true);
        // The group line runs through the middle of the caption's first line, 6 pixels below the
        // top.
        const int mid = r.top + kLineHeight / 2;
        canvas.Frame(RECT{r.left, mid, r.right, r.bottom}, kGroupLine);
        if (!caption.text.empty()) {
            // Blanks from 6 to 10 plus the text width in the face colour so that the line stops 2
            // pixels before the caption, which starts at 8, and 2 pixels after it.
            canvas.Fill(RECT{r.left + 6, r.top, r.left + 10 + TextWidth(caption), r.top + kLineHeight}, kFace);
            DrawLine(canvas, r.left + 8, r.top, caption, ink);
        }
        return;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        // Single-line boxes are centred vertically: a control 17 high puts the box 2 pixels down.
        // Multi-line boxes sit 1 pixel below the top.
        const int top = multiline ? r.top + 1 : r.top + (r.bottom - r.top - kCheckSize) / 2;
        const RECT box = {r.left, top, r.left + kCheckSize, top + kCheckSize};
        const uint32_t fill = info.bEnabled ? kWhite : kDisabledFill;
        if (radio) {
            // A radio is a ring of radius 6 in the border colour under a filled disc of radius 5,
            // with a dot of radius 2 only when checked; an indeterminate radio looks empty.
            canvas.Disc(box.left + 6, box.top + 6, 6, info.bEnabled ? 0x333333 : kGreyText);
            canvas.Disc(box.left + 6, box.top + 6, 5, fill);
            if (info.nCheck == BST_CHECKED)
                canvas.Disc(box.left + 6, box.top + 6, 2, ink);
        } else {
            canvas.Fill(box, fill);
            canvas.Frame(box, info.bEnabled ? 0x333333 : kGreyText);
            if (info.nCheck == BST_CHECKED)
                DrawCheckMark(canvas, box.left, box.top, ink);
            else if (info.nCheck == BST_INDETERMINATE)
                canvas.Fill(RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, ink);
        }
        // The label starts 4 pixels after the box. Single-line labels are centred vertically, and
        // multi-line labels are wrapped from the top.
        const RECT label = {r.left + kCheckSize + 4, r.top, r.right, r.bottom};
        DrawText(canvas, label, text, ink, Align::Left, multiline, true, !multiline);
        return;
    }
    default: {
        canvas.Fill(r, kButtonFace);
        // A default button gets a 2-pixel accent border only while it is enabled; otherwise it
        // looks like any push button.
        const bool isDefault = type == BS_DEFPUSHBUTTON && info.bEnabled;
        canvas.Frame(r, isDefault ? kDefaultBorder : kButtonBorder);
        if (isDefault)
            canvas.Frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, kDefaultBorder);
        // A button with an image draws the image centred and no text; if the image's description
        // cannot be read, the text is drawn instead.
        if (HANDLE hImage = reinterpret_cast<HANDLE>(SendMessageW(h, BM_GETIMAGE, IMAGE_BITMAP, 0))) {
            BITMAP bm = {};
            if (GetObjectW(hImage, sizeof(bm), &bm) == sizeof(bm)) {
                DrawImage(canvas, hImage, r.left + (r.right - r.left - bm.bmWidth) / 2,
                          r.top + (r.bottom - r.top - bm.bmHeight) / 2);
                return;
            }
        }
        DrawText(canvas, r, text, ink, Align::Center, multiline, true, true);
        return;
    }
    }
}

// Draws only the strip and its two arrows, with no thumb, along the right edge of r.
void DrawScrollBar(Canvas& canvas, const RECT& r)
{
    const RECT bar = {r.right - kScrollBarWidth, r.top, r.right, r.bottom};
    canvas.Fill(bar, kFace);
    canvas.Arrow((bar.left + bar.right) / 2, bar.top + 8, true, kArrowInk);
    canvas.Arrow((bar.left + bar.right) / 2, bar.bottom - 9, false, kArrowInk);
}

void DrawEdit(Canvas& canvas, HWND h, const PLATTEST_CONTROL& info, const RECT& r)
{
    canvas.Fill(r, info.bEnabled ? kWhite : kDisabledFill);
    canvas.Frame(r, kEditBorder);
    // The text area is inset 3 pixels on the left, 2 on the right and 1 at the top and bottom,
    // inside the 1-pixel frame.
    RECT inner = {r.left + 3, r.top + 1, r.right - 2, r.bottom - 1};
    const uint32_t ink = info.bEnabled ? kText : kGreyText;
    if (info.dwStyle & ES_MULTILINE) {
        if (info.dwStyle & WS_VSCROLL) {
            // The bar's rectangle stops one pixel short of the frame at the top, right and bottom,
            // so the bar sits inside the border.
            DrawScrollBar(canvas, RECT{r.left, r.top + 1, r.right - 1, r.bottom - 1});
            inner.right -= kScrollBarWidth;
        }
        // Multi-line edits wrap from the top and single-line edits are centred vertically. Neither
        // handles "&", so ampersands show as typed.
        DrawText(canvas, inner, TextOf(h), ink, Align::Left, true, false, false);
    } else {
        DrawText(canvas, inner, TextOf(h), ink, Align::Left, false, false, true);
    }
}

void DrawDropDown(Canvas& canvas, HWND h, const PLATTEST_CONTROL& info, const RECT& whole)
{
    // Only the closed part is drawn: 21 pixels high, or the whole window if it is shorter; the
    // list part of the template's height stays blank.
    const RECT r = {whole.left, whole.top, whole.right, whole.top + std::min<int>(kComboHeight, whole.bottom - whole.top)};
    canvas.Fill(r, info.bEnabled ? kWhite : kDisabledFill);
    canvas.Frame(r, kEditBorder);
    const RECT button = {r.right - kScrollBarWidth, r.top + 1, r.right - 1, r.bottom - 1};
    canvas.Fill(button, info.bEnabled ? kButtonFace : kDisabledFill);
    canvas.Arrow((button.left + button.right) / 2, (button.top + button.bottom) / 2, false,
                 info.bEnabled ? kArrowInk : kGreyText);
    DrawText(canvas, RECT{r.left + 4, r.top, button.left - 1, r.bottom}, TextOf(h), info.bEnabled ? kText : kGreyText,
             Align::Left, false, false, true);
}

void DrawListBox(Canvas& canvas, HWND h, const PLATTEST_CONTROL& info, const RECT& r)
{
    canvas.Fill(r, info.bEnabled ? kWhite : kDisabledFill);
    canvas.Frame(r, kEditBorder);
    // Entries that do not fit bring the scroll bar, scrolled as little as
    // shows the selected entry.
    const int visible = std::max<int>(1, (r.bottom - r.top - 2) / kLineHeight);
    // The right edge of the rows stays inside the frame, and it moves left of the scroll bar when
    // one is drawn.
    LONG right = r.right - 1;
    int first = 0;
    if ((info.dwStyle & WS_VSCROLL) && info.nItems > visible) {
        DrawScrollBar(canvas, RECT{r.left, r.top + 1, r.right - 1, r.bottom - 1});
        right -= kScrollBarWidth;
        // Scrolls so that the selected entry is the last visible row. With 4 visible rows and
        // selection 9, rows 6 to 9 are shown; with no selection (-1) the list starts at 0.
        first = std::max(0, info.nSelection - visible + 1);
    }
    int y = r.top + 1;
    // Rows stop at the bottom edge, and the last one is cut at the inner side of the frame.
    for (int i = first; i < info.nItems && y < r.bottom; ++i, y += kLineHeight) {
        // The buffer is zero-filled, so the row is empty unless the call writes text into it.
        WCHAR text[MAX_PATH] = {};
        PlatTest_GetItemText(h, i, text, MAX_PATH);
        const RECT row = {r.left + 1, y, right, std::min<LONG>(y + kLineHeight, r.bottom - 1)};
        uint32_t ink = info.bEnabled ? kText : kGreyText;
        if (i == info.nSelection) {
            canvas.Fill(row, kSelection);
            ink = kWhite;
        }
        DrawText(canvas, RECT{row.left + 2, row.top, row.right, row.bottom}, text, ink, Align::Left, false, false, false);
    }
}

void DrawUpDown(Canvas& canvas, const PLATTEST_CONTROL& info, const RECT& r)
{
    const uint32_t ink = info.bEnabled ? kArrowInk : kGreyText;
    // Horizontal arrows draw two button halves side by side, with no arrow marks.
    if (info.dwStyle & UDS_HORZ) {
        const int mid = (r.left + r.right) / 2;
        for (const RECT& half : {RECT{r.left, r.top, mid, r.bottom}, RECT{mid, r.top, r.right, r.bottom}}) {
            canvas.Fill(half, kButtonFace);
            canvas.Frame(half, kButtonBorder);
        }
        return;
    }
    const int mid = (r.top + r.bottom) / 2;
    const RECT up = {r.left, r.top, r.right, mid}, down = {r.left, mid, r.right, r.bottom};
    for (const RECT& half : {up, down}) {
        canvas.Fill(half, kButtonFace);
        canvas.Frame(half, kButtonBorder);
    }
    // Vertical arrows get an up mark in the upper half and a down mark in the lower half, each
    // centred.
    canvas.Arrow((r.left + r.right) / 2, (up.top + up.bottom) / 2, true, ink);
    canvas.Arrow((r.left + r.right) / 2, (down.top + down.bottom) / 2, false, ink);
}

// Declared ahead because DrawControl and DrawChildren call each other for nested dialogs.
void DrawChildren(Canvas& canvas, HWND hParent, POINT origin);

void DrawControl(Canvas& canvas, HWND h, POINT origin)
{
    PLATTEST_CONTROL info = {};
    // An invisible control is skipped together with everything inside it.
    if (!PlatTest_GetControl(h, &info) || !info.bVisible)
        return;
    const RECT r = CanvasRect(h, origin);
    // A nested dialog fills its rectangle with the face colour and then draws its own children.
    // Siblings are drawn in the order Children returns them, so later ones paint over earlier
    // ones.
    if (IsDialogClass(info)) {
        canvas.Fill(r, kFace);
        DrawChildren(canvas, h, origin);
    } else if (ClassIs(info, u"Static")) {
        DrawStatic(canvas, h, info, r);
    } else if (ClassIs(info, u"Button")) {
        DrawButton(canvas, h, info, r);
    } else if (ClassIs(info, u"Edit")) {
        DrawEdit(canvas, h, info, r);
    } else if (ClassIs(info, u"ComboBox")) {
        DrawDropDown(canvas, h, info, r);
    } else if (ClassIs(info, u"ListBox")) {
        DrawListBox(canvas, h, info, r);
    } else if (ClassIs(info, UPDOWN_CLASSW)) {
        DrawUpDown(canvas, info, r);
    } else {
        // Classes with no drawing routine are shown as a frame with the class name centred in
        // grey.
        canvas.Frame(r, kFrame);
        DrawText(canvas, r, info.szClass, kGreyText, Align::Center, false, false, true);
    }
}

void DrawChildren(Canvas& canvas, HWND hParent, POINT origin)
{
    for (HWND h : Children(hParent))
        DrawControl(canvas, h, origin);
}

// The tabs of a property sheet above its page area.
void DrawTabs(Canvas& canvas, HWND hSheet, POINT origin, POINT client, const std::vector<std::u16string>& titles)
{
    const HWND hCurrent = reinterpret_cast<HWND>(SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    // Index of the current page as the sheet reports it; if there is no current page, tab 0 is
    // drawn as selected.
    const int current = hCurrent ? static_cast<int>(SendMessageW(hSheet, PSM_HWNDTOINDEX,
                                                                 reinterpret_cast<WPARAM>(hCurrent), 0))
                                 : 0;
    if (hCurrent) {
        RECT page = CanvasRect(hCurrent, origin);
        // The page frame lies one pixel outside the current page, because the page, a dialog child
        // drawn later, fills its own rectangle with the face colour.
        InflateRect(&page, 1, 1);
        canvas.Frame(page, kButtonBorder);
    }
    // Tabs start 7 pixels right of the client area's left edge. Each tab is its title's width plus
    // 16, with the title at 8, and the tabs sit edge to edge.
    int x = client.x + kSheetMargin;
    for (size_t i = 0; i < titles.size(); ++i) {
        const Line title = StripMnemonic(titles[i], true);
        const int width = TextWidth(title) + 16;
        const bool selected = static_cast<int>(i) == current;
        const RECT tab = {x, client.y + kSheetMargin + (selected ? 0 : 2), x + width, client.y + kSheetMargin + kTabHeight};
        canvas.Fill(tab, selected ? kFace : kTabFace);
        // The selected tab's frame reaches one row lower. The fill then erases its bottom edge and
        // the row below it, so the tab opens into the page.
        canvas.Frame(RECT{tab.left, tab.top, tab.right, tab.bottom + (selected ? 1 : 0)}, kButtonBorder);
        if (selected)
            canvas.Fill(RECT{tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom + 1}, kFace);
        // The title is centred vertically: in a selected tab 21 high it starts 4 pixels down.
        DrawLine(canvas, x + 8, tab.top + (tab.bottom - tab.top - kLineHeight) / 2, title, kText);
        x += width;
    }
}

// "id kind" columns of the listing.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A high surrogate followed by another unit is combined into one code point: 0xD83D then
        // 0xDE00 gives 0x1F600, written as the four bytes F0 9F 98 80.
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        // Carriage returns are dropped and line feeds become the two characters backslash and n,
        // so each control stays on one listing line.
        if (c == u'\r')
            continue;
        if (c == u'\n') {
            out += "\\n";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Code points from 0x10000 up take the four-byte form.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Quoted(const std::u16string& text) { return "\"" + Utf8(text) + "\""; }

// Joins the text of every entry with " | ", in index order.
std::string ItemsOf(HWND h, const PLATTEST_CONTROL& info)
{
    std::string items;
    for (int i = 0; i < info.nItems; ++i) {
        WCHAR text[MAX_PATH] = {};
        PlatTest_GetItemText(h, i, text, MAX_PATH);
        items += (i == 0 ? "" : " | ") + Utf8(text);
    }
    return items;
}

// Lists visible children depth first. A nested dialog becomes a "page" line with its caption, and
// its children follow indented two more spaces; invisible controls are left out along with their
// contents.
void Describe(HWND hParent, const std::string& indent, std::vector<std::string>* pLines)
{
    for (HWND h : Children(hParent)) {
        PLATTEST_CONTROL info = {};
        if (!PlatTest_GetControl(h, &info) || !info.bVisible)
            continue;
        if (IsDialogClass(info)) {
            pLines->push_back(indent + "page " + Quoted(TextOf(h)));
            Describe(h, indent + "  ", pLines);
            continue;
        }
        std::string kind, detail;
        const std::u16string text = TextOf(h);
        if (ClassIs(info, u"Static")) {
            const DWORD type = info.dwStyle & SS_TYPEMASK;
            if (type == SS_BITMAP || type == SS_ICON) {
                kind = "picture";
                detail = "image " + std::to_string(info.uImage);
            } else {
                kind = "text";
                detail = Quoted(text);
            }
        } else if (ClassIs(info, u"Button")) {
            const DWORD type = info.dwStyle & BS_TYPEMASK;
            // Check marks: "x" for checked, "-" for indeterminate, a blank otherwise.
            const char* mark = info.nCheck == BST_CHECKED ? "x" : info.nCheck == BST_INDETERMINATE ? "-" : " ";
            if (type == BS_GROUPBOX) {
                kind = "group";
                detail = Quoted(text);
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                kind = "radio";
                // Radios show "(o)" when checked and "( )" otherwise; indeterminate is not shown
                // for them.
                detail = std::string("(") + (info.nCheck == BST_CHECKED ? "o" : " ") + ") " + Quoted(text);
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                kind = "check";
                detail = std::string("[") + mark + "] " + Quoted(text);
            } else {
                kind = "button";
                detail = Quoted(text);
            }
        } else if (ClassIs(info, u"Edit")) {
            kind = "edit";
            detail = Quoted(text);
        } else if (ClassIs(info, u"ComboBox") || ClassIs(info, u"ListBox")) {
            kind = "list";
            WCHAR selected[MAX_PATH] = {};
            if (info.nSelection >= 0)
                PlatTest_GetItemText(h, info.nSelection, selected, MAX_PATH);
            // The position is 1-based, so the third of five entries reads "(3 of 5: ...)". With no
            // selection the quoted text is empty and the position is 0.
            detail = Quoted(selected) + " (" + std::to_string(info.nSelection + 1) + " of " +
                     std::to_string(info.nItems) + ": " + ItemsOf(h, info) + ")";
        } else if (ClassIs(info, UPDOWN_CLASSW)) {
            kind = "arrows";
            // Arrows that hold a number field report the field's number, as
            // the control itself does when asked; arrows without one only
            // step the field next to them and hold no number of their own.
            if (SendMessageW(h, UDM_GETBUDDY, 0, 0))
                detail = std::to_string(static_cast<int>(SendMessageW(h, UDM_GETPOS32, 0, 0))) + " (" +
                         std::to_string(std::min(info.nRangeLower, info.nRangeUpper)) + " to " +
                         std::to_string(std::max(info.nRangeLower, info.nRangeUpper)) + ")";
            else
                detail = "(step the field before them)";
        } else {
            kind = Utf8(info.szClass);
            detail = Quoted(text);
        }
        char head[64];
        // The id is right-aligned in 5 columns and the kind is padded to 8, for example: `101
        // check    [x] "Duplex"` after the indent.
        std::snprintf(head, sizeof(head), "%5d %-8s ", info.nId, kind.c_str());
        std::string line = indent + head + detail;
        if (!info.bEnabled)
            line += " [disabled]";
        if (info.bFocused)
            line += " [focus]";
        pLines->push_back(line);
    }
}

}  // namespace

Picture DrawWindow(HWND hWnd, const std::vector<std::u16string>& tabTitles)
{
    Picture picture;
    RECT window = {};
    // If the window's rectangle cannot be read, the picture stays empty.
    if (!GetWindowRect(hWnd, &window))
        return picture;
    // At least 1 by 1 pixel, so a zero-sized window still gives a picture, filled with the face
    // colour.
    picture.width = std::max<int>(window.right - window.left, 1);
    picture.height = std::max<int>(window.bottom - window.top, 1);
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, kFace);
    Canvas canvas{picture, RECT{0, 0, picture.width, picture.height}};
    const POINT origin = {window.left, window.top};

    // Frame and caption around the client area.
    POINT client = {0, 0};
    // The client area's top-left corner is converted from screen to picture coordinates; its y is
    // the height of the frame and caption.
    ClientToScreen(hWnd, &client);
    client.x -= origin.x;
    client.y -= origin.y;
    canvas.Frame(RECT{0, 0, picture.width, picture.height}, kFrame);
    // The caption is drawn only when the client area starts more than 4 pixels down. The title
    // starts 9 pixels in and stops 30 pixels short of the right edge, where the close mark goes.
    if (client.y > 4) {
        const RECT caption = {1, 1, picture.width - 1, client.y - 1};
        canvas.Fill(caption, kWhite);
        DrawText(canvas, RECT{caption.left + 8, caption.top, caption.right - 30, caption.bottom}, TextOf(hWnd), kText,
                 Align::Left, false, false, true);
        // The close mark is two diagonals of 9 pixels crossing 15 pixels left of the caption's
        // right end.
        const int cx = caption.right - 15, cy = (caption.top + caption.bottom) / 2;
        for (int k = -4; k <= 4; ++k) {
            canvas.Put(cx + k, cy + k, kText);
            canvas.Put(cx + k, cy - k, kText);
        }
    }
    // Tabs and the page frame come before the children, so the controls paint over them.
    if (!tabTitles.empty())
        DrawTabs(canvas, hWnd, origin, client, tabTitles);
    DrawChildren(canvas, hWnd, origin);
    return picture;
}

std::vector<std::string> DescribeControls(HWND hWnd)
{
    std::vector<std::string> lines;
    // Top-level controls start with a two-space indent.
    Describe(hWnd, "  ", &lines);
    return lines;
}

// The window's text as UTF-8, with line ends written as in the listing.
std::string WindowText(HWND hWnd) { return Utf8(TextOf(hWnd)); }

}  // namespace dialogview
