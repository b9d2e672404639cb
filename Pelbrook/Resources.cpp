// The media manager's string table, dialog templates and icon.  The same
// tables make its satellite resource library, which replaces them when it is
// installed beside the program.  The editor's illustrations are not here:
// they stay in the program (MediaPictures.cpp).
#include <windows.h>

#include <vector>

#include "Resources.h"
#include "resource.h"

namespace {

// Sorted by id.
const RESOURCE_STRING kStrings[] = {
    {IDS_ABOUTBOX, u"&About Pelbrook..."},
    {IDS_APP_TITLE, u"Media List"},
    {IDS_DELETE_FAILED, u"Unable to delete the media."},
    {IDS_MEDIA_DELETED, u"The media in \"%s\" has been deleted. "},
    {IDS_TYPE_MEDIA_NAME, u"Type media name."},
    {IDS_NAME_EXISTS, u"The media name already exists."},
    {IDS_NAME_REGISTERED, u"A media named \"%s\" has already been registered. Specify another name, and try again."},
    {IDS_INVALID_VALUE, u"Invalid value for \"%s\". \"%s\" must be between \"%s\" and \"%s\"."},
    {IDS_OVERWRITE_FORM,
     u"This name is already assigned to another media. Do you want to overwrite the existing media information?"},
    {IDS_CANNOT_OVERWRITE, u"Cannot overwrite media"},
    {IDS_FIELD_WIDTH, u"Width"},
    {IDS_FIELD_LENGTH, u"Length"},
    {IDS_FIELD_LEFT, u"Left"},
    {IDS_FIELD_RIGHT, u"Right"},
    {IDS_FIELD_TOP, u"Top"},
    {IDS_FIELD_BOTTOM, u"Bottom"},
    {IDS_RESTART_TO_APPLY, u"To apply the new paper size, close the application, and then start it again. "},
    {IDS_NEW_MEDIA, u"New Media"},
    {IDS_METHOD_CURRENT, u"Use Current Printer Settings"},
    {IDS_METHOD_DIRECT_THERMAL, u"Direct Thermal"},
    {IDS_METHOD_THERMAL_TRANSFER, u"Thermal Transfer"},
    {IDS_TYPE_DIE_CUT, u"Die-cut Label"},
    {IDS_TYPE_MARKS, u"Media With Marks"},
    {IDS_TYPE_CONTINUOUS_FIXED, u"Continuous (Fixed Length)"},
    {IDS_TYPE_CONTINUOUS_VARIABLE, u"Continuous (Variable Length)"},
    {IDS_STORE_UNREADABLE, u"Unable to read the media."},
    {IDS_SAVE_FAILED, u"Unable to save the media."},
    {IDS_NAME_TOO_LONG, u"A media name can be at most %d characters long, with no backslash. Specify a shorter name, and try again."},
    {IDS_UNIT_MM, u"mm"},
    {IDS_UNIT_INCH, u"inch"},
};

// The style every dialog in the table shares. DS_SETFONT makes the template carry the face name
// and point size given in each entry of kDialogs, and DS_MODALFRAME with WS_CAPTION and WS_SYSMENU
// gives a framed window with a title bar and a close box.
const DWORD kDialogStyle = DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Coordinates and sizes in these item tables are dialog units, not pixels. SS_NOPREFIX keeps any
// ampersand in the name line from being taken as a mnemonic.
const RESOURCE_DIALOG_ITEM kAboutItems[] = {
    RC_ICON(IDR_MAINFRAME, IDC_STATIC, 14, 14, 21, 20, 0),
    RC_LTEXT(u"Pelbrook, Version 1.0", IDC_STATIC, 42, 14, 114, 8, SS_NOPREFIX),
    RC_LTEXT(u"Label media of the printers", IDC_STATIC, 42, 26, 114, 8, 0),
    RC_DEFPUSHBUTTON(u"&OK", IDOK, 113, 41, 50, 14, WS_GROUP),
};

// Exit carries IDOK, so leaving the list ends the dialog as if OK were pressed. The list box is
// the only control with its own scroll bar.
const RESOURCE_DIALOG_ITEM kMediaListItems[] = {
    RC_LISTBOX(IDC_MEDIA_LIST, 6, 6, 158, 159, WS_VSCROLL | WS_TABSTOP),
    RC_PUSHBUTTON(u"&New...", IDC_MEDIA_NEW, 172, 6, 66, 14, 0),
    RC_PUSHBUTTON(u"&Edit...", IDC_MEDIA_EDIT, 172, 25, 66, 14, 0),
    RC_PUSHBUTTON(u"&Delete", IDC_MEDIA_DELETE, 172, 45, 66, 14, 0),
    RC_PUSHBUTTON(u"E&xit", IDOK, 172, 175, 66, 14, 0),
};

// The name label starts as "Media:". Its height of 25 units, against 8 for the question, leaves
// room for more than one line of text.
const RESOURCE_DIALOG_ITEM kDeleteItems[] = {
    RC_LTEXT(u"Are you sure you want to delete the following media?", IDC_STATIC, 9, 11, 229, 8, 0),
    RC_LTEXT(u"Media:", IDC_DELETE_MEDIA_NAME, 9, 31, 229, 25, 0),
    RC_DEFPUSHBUTTON(u"&Delete", IDOK, 100, 64, 66, 14, 0),
    RC_PUSHBUTTON(u"&Cancel", IDCANCEL, 172, 64, 66, 14, 0),
};

// The editor: name, print method and media type at the top, sizes and
// margins on the left, the sensor settings in the middle, the illustration
// on the right.  The mark fields lie on the gap fields: the media type shows
// one pair or the other.  The margins label and the top and bottom margins
// start hidden (no WS_VISIBLE).
const DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL;
// The gap pair and the mark pair use the same rectangles (rows 106 and 128), so showing both at
// once would draw one over the other. The picture starts with IDB_DIECUT_LEFT until the editor
// sets another.
const RESOURCE_DIALOG_ITEM kEditorItems[] = {
    RC_LTEXT(u"&Media Name:", IDC_LABEL_NAME, 7, 10, 62, 8, 0),
    RC_EDITTEXT(IDC_MEDIA_NAME, 72, 8, 150, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"&Print Method:", IDC_LABEL_METHOD, 7, 30, 62, 8, 0),
    RC_COMBOBOX(IDC_PRINT_METHOD, 72, 28, 150, 60, kCombo),
    RC_LTEXT(u"M&edia Type:", IDC_LABEL_TYPE, 7, 50, 62, 8, 0),
    RC_COMBOBOX(IDC_MEDIA_TYPE, 72, 48, 150, 70, kCombo),
    RC_LTEXT(u"Size:", IDC_LABEL_SIZE, 7, 72, 62, 8, 0),
    RC_LTEXT(u"&Width:", IDC_LABEL_WIDTH, 17, 88, 50, 8, 0),
    RC_EDITTEXT(IDC_WIDTH, 72, 86, 50, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_WIDTH, 126, 88, 22, 8, 0),
    RC_LTEXT(u"&Length:", IDC_LABEL_LENGTH, 17, 106, 50, 8, 0),
    RC_EDITTEXT(IDC_LENGTH, 72, 104, 50, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_LENGTH, 126, 106, 22, 8, 0),
    {u"Static", u"Margins:", IDC_LABEL_MARGINS, WS_CHILD | SS_LEFT | WS_GROUP, 0, 7, 126, 62, 8, 0},
    RC_LTEXT(u"Le&ft:", IDC_LABEL_LEFT, 17, 142, 50, 8, 0),
    RC_EDITTEXT(IDC_MARGIN_LEFT, 72, 140, 50, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_LEFT, 126, 142, 22, 8, 0),
    RC_LTEXT(u"&Right:", IDC_LABEL_RIGHT, 17, 160, 50, 8, 0),
    RC_EDITTEXT(IDC_MARGIN_RIGHT, 72, 158, 50, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_RIGHT, 126, 160, 22, 8, 0),
    {u"Static", u"&Top:", IDC_LABEL_TOP, WS_CHILD | SS_LEFT | WS_GROUP, 0, 17, 178, 50, 8, 0},
    {u"Edit", u"", IDC_MARGIN_TOP, WS_CHILD | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0, 72, 176,
     50, 14, 0},
    {u"Static", u"", IDC_UNIT_TOP, WS_CHILD | SS_LEFT | WS_GROUP, 0, 126, 178, 22, 8, 0},
    {u"Static", u"&Bottom:", IDC_LABEL_BOTTOM, WS_CHILD | SS_LEFT | WS_GROUP, 0, 17, 196, 50, 8, 0},
    {u"Edit", u"", IDC_MARGIN_BOTTOM, WS_CHILD | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 0, 72,
     194, 50, 14, 0},
    {u"Static", u"", IDC_UNIT_BOTTOM, WS_CHILD | SS_LEFT | WS_GROUP, 0, 126, 196, 22, 8, 0},
    RC_GROUPBOX(u"Media Sensor Settings", IDC_SENSOR_GROUP, 158, 70, 156, 90, 0),
    RC_AUTOCHECKBOX(u"&Use Current Printer Settings", IDC_USE_PRINTER_SETTINGS, 166, 86, 140, 10, 0),
    RC_LTEXT(u"L&abel Spacing:", IDC_LABEL_GAP_HEIGHT, 166, 108, 70, 8, 0),
    RC_EDITTEXT(IDC_GAP_HEIGHT, 238, 106, 46, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_GAP_HEIGHT, 288, 108, 22, 8, 0),
    RC_LTEXT(u"&Gap Offset:", IDC_LABEL_GAP_OFFSET, 166, 130, 70, 8, 0),
    RC_EDITTEXT(IDC_GAP_OFFSET, 238, 128, 46, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_GAP_OFFSET, 288, 130, 22, 8, 0),
    RC_LTEXT(u"W&idth of Marks:", IDC_LABEL_MARK_HEIGHT, 166, 108, 70, 8, 0),
    RC_EDITTEXT(IDC_MARK_HEIGHT, 238, 106, 46, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_MARK_HEIGHT, 288, 108, 22, 8, 0),
    RC_LTEXT(u"Mar&k Offset:", IDC_LABEL_MARK_OFFSET, 166, 130, 70, 8, 0),
    RC_EDITTEXT(IDC_MARK_OFFSET, 238, 128, 46, 14, ES_AUTOHSCROLL),
    RC_LTEXT(u"", IDC_UNIT_MARK_OFFSET, 288, 130, 22, 8, 0),
    RC_PICTURE(IDB_DIECUT_LEFT, IDC_PICTURE, 322, 8, 118, 147, SS_REALSIZEIMAGE),
    RC_DEFPUSHBUTTON(u"&OK", IDOK, 326, 248, 54, 14, 0),
    RC_PUSHBUTTON(u"&Cancel", IDCANCEL, 386, 248, 54, 14, 0),
};

// Expands to the array and its element count, as the two last fields of a RESOURCE_DIALOG expect.
// It only works on a real array; a pointer would give a wrong count.
#define ITEMS(a) a, sizeof(a) / sizeof(a[0])

// Each entry gives the id, caption, style, extended style, position, size in dialog units, font
// and items. The editor's caption is "New Media" in the template itself.
const RESOURCE_DIALOG kDialogs[] = {
    {IDD_ABOUTBOX, u"About Pelbrook", kDialogStyle, 0, 0, 0, 170, 62, u"MS Shell Dlg", 8, ITEMS(kAboutItems)},
    {IDD_MEDIA_EDITOR, u"New Media", kDialogStyle, 0, 0, 0, 447, 269, u"MS Shell Dlg", 8, ITEMS(kEditorItems)},
    {IDD_MEDIA_LIST, u"Media List", kDialogStyle | WS_MINIMIZEBOX, WS_EX_APPWINDOW, 0, 0, 244, 195, u"MS Shell Dlg", 8,
     ITEMS(kMediaListItems)},
    {IDD_DELETE_MEDIA, u"Delete Media", kDialogStyle, 0, 0, 0, 244, 84, u"MS Shell Dlg", 8, ITEMS(kDeleteItems)},
};

// The application's icon: a roll of labels.
struct IconPixels {
    // One DWORD per pixel, row by row, so pixel (x, y) is at index y * n + x.
    std::vector<DWORD> px;
    // Every pixel starts as 0x00000000, and the drawing below only overwrites the pixels it
    // covers.
    IconPixels() : px(MEDIA_MANAGER_ICON_SIZE * MEDIA_MANAGER_ICON_SIZE, 0x00000000)
    {
        const int n = MEDIA_MANAGER_ICON_SIZE;
        // Drops any point outside the n by n square, so the fixed coordinates below cannot write
        // past the vector when MEDIA_MANAGER_ICON_SIZE is small.
        auto put = [&](int x, int y, DWORD c) {
            if (x >= 0 && y >= 0 && x < n && y < n)
                px[static_cast<size_t>(y * n + x)] = c;
        };
        // The roll seen from its end, and the web of labels leaving it.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // The roll is centred at (11, 12), and r2 is the squared distance from that
                // centre. For example, (15, 12) gives r2 = 16, the edge of the hub.
                const int dx = x - 11, dy = y - 12, r2 = dx * dx + dy * dy;
                // Within radius 10 (r2 <= 100), the hub of radius 4 (r2 <= 16) takes 0xFF5A5A5A
                // and the rest of the roll takes 0xFFF4F1E8.
                if (r2 <= 100)
                    put(x, y, r2 <= 16 ? 0xFF5A5A5A : 0xFFF4F1E8);
                // The rim is the thin ring between radius 10 and 11 (100 < r2 <= 121).
                if (r2 > 100 && r2 <= 121)
                    put(x, y, 0xFF2F5597);
            }
        // The web fills rows 22 to 29 from column 11 to the right edge. Because it is drawn after
        // the roll, it overwrites the roll where they overlap, such as (11, 22), where r2 = 100.
        // Columns with (x - 11) % 8 == 7, that is x = 18, 26 and so on, take the rim colour as the
        // lines between labels.
        for (int x = 11; x < n; ++x)
            for (int y = 22; y < 30; ++y)
                put(x, y, (x - 11) % 8 == 7 ? 0xFF2F5597 : 0xFFFFFFFF);
        // Rows 21 and 30 edge the web from above and below, in the rim colour.
        for (int x = 11; x < n; ++x) {
            put(x, 21, 0xFF2F5597);
            put(x, 30, 0xFF2F5597);
        }
    }
};

}  // namespace

// Gives the icon table and, when pcEntries is not null, its entry count, which is 1.
const RESOURCE_IMAGE* MediaManagerIcons(UINT* pcEntries)
{
    // Function-local statics are built on the first call only, so later calls return the same
    // table without redrawing.
    static const IconPixels icon;
    // The entry points into icon.px. Both are static, so the pointer stays valid for the rest of
    // the program.
    static const RESOURCE_IMAGE images[] = {
        {IDR_MAINFRAME, IMAGE_ICON, MEDIA_MANAGER_ICON_SIZE, MEDIA_MANAGER_ICON_SIZE, icon.px.data()},
    };
    if (pcEntries)
        *pcEntries = sizeof(images) / sizeof(images[0]);
    return images;
}

// C linkage keeps this name unmangled. The string and dialog tables are static arrays, so the
// returned pointers stay valid for the life of the module. A null pcEntries only skips the count.
extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    if (pcEntries) *pcEntries = sizeof(kStrings) / sizeof(kStrings[0]);
    return kStrings;
}

// Returns the four dialog templates with the same count convention as the string table.
extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries)
{
    if (pcEntries) *pcEntries = sizeof(kDialogs) / sizeof(kDialogs[0]);
    return kDialogs;
}

#ifdef PELBROOK_SATELLITE
// The satellite carries the icon; the program's table (MediaPictures.cpp)
// adds the editor's illustrations to it.
extern "C" const RESOURCE_IMAGE* ResourceImageTable(UINT* pcEntries) { return MediaManagerIcons(pcEntries); }
#endif
