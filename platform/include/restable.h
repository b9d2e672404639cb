// Resources of a module. A library (or a program built with exported
// symbols) carries its resources as tables that it exports by these names:
//   ResourceStringTable  strings (LoadStringW)
//   ResourceDialogTable  dialog templates (DialogBoxParamW, CreateDialogParamW,
//                        property-sheet pages)
//   ResourceImageTable   bitmaps and icons (LoadImageW, LoadBitmapW,
//                        LoadIconW; pictures of a template)
// A module that lacks a table has no resources of that kind.
#pragma once

#include "windef.h"
#include "winuser.h"
#include "commctrl.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

struct RESOURCE_STRING {
    UINT uId;
    const WCHAR* pszText;
};

// One control of a dialog template, as the resource compiler writes it:
// the window class, the text, the id, the whole window style (WS_CHILD
// and WS_VISIBLE included where the control has them) and the rectangle
// in dialog units. uImage names the image resource of a picture (a static
// with SS_BITMAP or SS_ICON) or of a button with BS_BITMAP or BS_ICON.
struct RESOURCE_DIALOG_ITEM {
    const WCHAR* pszClass;
    const WCHAR* pszText;
    INT nId;
    DWORD dwStyle;
    DWORD dwExStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    UINT uImage;
};

// A dialog template: its id, caption, style, rectangle (dialog units), font
// and controls in tab order.
struct RESOURCE_DIALOG {
    UINT uId;
    const WCHAR* pszCaption;
    DWORD dwStyle;
    DWORD dwExStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    const WCHAR* pszFont;
    WORD wPointSize;
    const RESOURCE_DIALOG_ITEM* pItems;
    UINT cItems;
};

// A bitmap or icon: its size and its pixels, cx * cy values 0xAARRGGBB in
// rows from the top.
struct RESOURCE_IMAGE {
    UINT uId;
    UINT uType;  // IMAGE_BITMAP or IMAGE_ICON
    LONG cx;
    LONG cy;
    const DWORD* pPixels;
};

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries);
extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries);
extern "C" const RESOURCE_IMAGE* ResourceImageTable(UINT* pcEntries);

// Controls with the styles the resource compiler gives its statements; the
// extra style is added. Each expands to one RESOURCE_DIALOG_ITEM.
#define RC_CONTROL(text, id, cls, style, x, y, cx, cy) \
    { cls, text, id, (DWORD)(WS_CHILD | WS_VISIBLE | (style)), 0, x, y, cx, cy, 0 }
#define RC_LTEXT(text, id, x, y, cx, cy, style) RC_CONTROL(text, id, u"Static", SS_LEFT | WS_GROUP | (style), x, y, cx, cy)
#define RC_RTEXT(text, id, x, y, cx, cy, style) RC_CONTROL(text, id, u"Static", SS_RIGHT | WS_GROUP | (style), x, y, cx, cy)
#define RC_CTEXT(text, id, x, y, cx, cy, style) RC_CONTROL(text, id, u"Static", SS_CENTER | WS_GROUP | (style), x, y, cx, cy)
#define RC_PUSHBUTTON(text, id, x, y, cx, cy, style) \
    RC_CONTROL(text, id, u"Button", BS_PUSHBUTTON | WS_TABSTOP | (style), x, y, cx, cy)
#define RC_DEFPUSHBUTTON(text, id, x, y, cx, cy, style) \
    RC_CONTROL(text, id, u"Button", BS_DEFPUSHBUTTON | WS_TABSTOP | (style), x, y, cx, cy)
#define RC_AUTOCHECKBOX(text, id, x, y, cx, cy, style) \
    RC_CONTROL(text, id, u"Button", BS_AUTOCHECKBOX | WS_TABSTOP | (style), x, y, cx, cy)
#define RC_AUTORADIOBUTTON(text, id, x, y, cx, cy, style) \
    RC_CONTROL(text, id, u"Button", BS_AUTORADIOBUTTON | (style), x, y, cx, cy)
#define RC_GROUPBOX(text, id, x, y, cx, cy, style) RC_CONTROL(text, id, u"Button", BS_GROUPBOX | (style), x, y, cx, cy)
#define RC_EDITTEXT(id, x, y, cx, cy, style) \
    { u"Edit", u"", id, (DWORD)(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_LEFT | (style)), 0, x, y, cx, cy, 0 }
#define RC_COMBOBOX(id, x, y, cx, cy, style) RC_CONTROL(u"", id, u"ComboBox", WS_TABSTOP | (style), x, y, cx, cy)
#define RC_LISTBOX(id, x, y, cx, cy, style) \
    RC_CONTROL(u"", id, u"ListBox", LBS_NOTIFY | WS_BORDER | (style), x, y, cx, cy)
#define RC_UPDOWN(id, x, y, cx, cy, style) RC_CONTROL(u"", id, UPDOWN_CLASSW, style, x, y, cx, cy)
#define RC_PICTURE(image, id, x, y, cx, cy, style) \
    { u"Static", u"", id, (DWORD)(WS_CHILD | WS_VISIBLE | SS_BITMAP | (style)), 0, x, y, cx, cy, image }
#define RC_ICON(image, id, x, y, cx, cy, style) \
    { u"Static", u"", id, (DWORD)(WS_CHILD | WS_VISIBLE | SS_ICON | (style)), 0, x, y, cx, cy, image }

#pragma GCC visibility pop
