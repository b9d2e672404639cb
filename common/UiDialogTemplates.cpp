// Page and dialog templates of the UI plug-in, as the resource compiler
// would lay them out: controls in tab order, rectangles in dialog units.
#include "UiResources.h"

namespace {

// Child, captioned and without WS_VISIBLE: DS_CONTROL lets a page template sit inside a parent
// dialog, such as a property sheet, and take part in its tab navigation, while the parent decides
// when it is shown.
const DWORD kPageStyle = DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION;
// Top-level modal dialogs: WS_VISIBLE shows them on creation, DS_CENTER centres them over the work
// area and WS_SYSMENU gives them a close box.
const DWORD kDialogStyle = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
// With DS_SETFONT in both styles, every template carries this face and size, and dialog units
// scale with the font, so changing either resizes every rectangle below.
const WCHAR kFont[] = u"MS Shell Dlg";
// Point size of kFont; both go into every entry of kTemplates.
const WORD kPointSize = 8;

// A drop-down list with no typing; WS_VSCROLL lets a long list scroll. The cy each combo box is
// given here (for example 120) is the height of the dropped list, not of the closed box.
const DWORD kDropList = CBS_DROPDOWNLIST | WS_VSCROLL;
// Arrows that sit inside the right edge of the edit before them and show
// its number.
const DWORD kBuddyArrows = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
// Arrows beside the edit before them that only move it (no number of their own).
const DWORD kStepArrows = UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS;

// A picture that starts hidden: one of the looks of a preset button or a
// crop mode, shown by the page when it applies.
constexpr RESOURCE_DIALOG_ITEM HiddenPicture(UINT image, INT id, SHORT x, SHORT y, SHORT cx, SHORT cy)
{
    // Leaving out WS_VISIBLE is what makes the picture start hidden. The looks of one button share
    // one rectangle (for example 282, 13, 14 by 13), so only one of them should be visible at a
    // time.
    return {u"Static", u"", id, WS_CHILD | SS_BITMAP, 0, x, y, cx, cy, image};
}

// The preset, media and copies rows that both Basic templates share.
#define BASIC_PAGE_TOP_ROWS                                                                          \
    RC_LTEXT(u"&Print Preset:", IDC_PRESET_LABEL, 14, 17, 84, 8, 0),                                 \
        RC_COMBOBOX(IDC_PRESET_LIST, 100, 15, 176, 120, kDropList),                                 \
        RC_PICTURE(IDB_SAVE_NORMAL, IDC_SAVE_PRESET, 282, 13, 14, 13, 0),                           \
        HiddenPicture(IDB_SAVE_PRESSED, IDC_SAVE_PRESET_PRESSED, 282, 13, 14, 13),                  \
        HiddenPicture(IDB_SAVE_HOVER, IDC_SAVE_PRESET_HOVER, 282, 13, 14, 13),                      \
        HiddenPicture(IDB_SAVE_DISABLED, IDC_SAVE_PRESET_DISABLED, 282, 13, 14, 13),                \
        RC_PICTURE(IDB_DELETE_NORMAL, IDC_DELETE_PRESET, 300, 13, 14, 13, 0),                       \
        HiddenPicture(IDB_DELETE_PRESSED, IDC_DELETE_PRESET_PRESSED, 300, 13, 14, 13),              \
        HiddenPicture(IDB_DELETE_HOVER, IDC_DELETE_PRESET_HOVER, 300, 13, 14, 13),                  \
        HiddenPicture(IDB_DELETE_DISABLED, IDC_DELETE_PRESET_DISABLED, 300, 13, 14, 13),            \
        RC_LTEXT(u"&Media:", IDC_MEDIA_LABEL, 14, 37, 84, 8, 0),                                     \
        RC_COMBOBOX(IDC_MEDIA_LIST, 100, 35, 176, 120, kDropList),                                  \
        RC_PUSHBUTTON(u"&Settings\u2026", IDC_MEDIA_SETTINGS, 282, 34, 56, 14, 0),                   \
        RC_LTEXT(u"&Copies:", IDC_COPIES_LABEL, 14, 57, 84, 8, 0),                                   \
        RC_EDITTEXT(IDC_COPIES_EDIT, 100, 55, 50, 12, ES_AUTOHSCROLL),                              \
        RC_UPDOWN(IDC_COPIES_ARROWS, 140, 55, 10, 12, kBuddyArrows),                                \
        RC_AUTOCHECKBOX(u"C&ollate", IDC_COLLATE, 162, 56, 80, 10, 0)

// The full Basic page has four Media Handling rows 20 units apart from y 93, inside a box that
// ends at 76 + 100 = 176, below the last row's bottom at 151 + 12 = 163. The Copies and Interval
// arrows overlap the last ten units of their edits (edit 130 to 180, arrows 170 to 180) and show
// the edit's number. The stop-position arrows have neither buddy flag, only UDS_WRAP, so past
// either end of their range they wrap round. Crop print and Advanced sit at y 210 and end at 224,
// inside the page height of 232.
const RESOURCE_DIALOG_ITEM kBasicPage[] = {
    BASIC_PAGE_TOP_ROWS,
    RC_GROUPBOX(u"Media Handling", IDC_MEDIA_HANDLING_GROUP, 7, 76, 338, 100, 0),
    RC_LTEXT(u"Pos&t-print Action:", IDC_POST_PRINT_LABEL, 16, 93, 110, 8, 0),
    RC_COMBOBOX(IDC_POST_PRINT_LIST, 130, 91, 150, 100, kDropList),
    RC_LTEXT(u"C&ut cycle:", IDC_CUT_CYCLE_LABEL, 16, 113, 110, 8, 0),
    RC_COMBOBOX(IDC_CUT_CYCLE_LIST, 130, 111, 150, 100, kDropList),
    RC_LTEXT(u"&Interval:", IDC_INTERVAL_LABEL, 16, 133, 110, 8, 0),
    RC_EDITTEXT(IDC_INTERVAL_EDIT, 130, 131, 50, 12, ES_AUTOHSCROLL),
    RC_UPDOWN(IDC_INTERVAL_ARROWS, 170, 131, 10, 12, kBuddyArrows),
    RC_LTEXT(u"labels", IDC_INTERVAL_UNIT, 186, 133, 40, 8, 0),
    RC_LTEXT(u"Stop Positio&n Adjustment:", IDC_STOP_POSITION_LABEL, 16, 153, 110, 8, 0),
    RC_EDITTEXT(IDC_STOP_POSITION_EDIT, 130, 151, 46, 12, ES_AUTOHSCROLL),
    RC_UPDOWN(IDC_STOP_POSITION_ARROWS, 176, 151, 10, 12, UDS_WRAP | UDS_ARROWKEYS),
    RC_LTEXT(u"mm", IDC_STOP_POSITION_UNIT, 190, 153, 40, 8, 0),
    RC_PUSHBUTTON(u"C&rop print\u2026", IDC_CROP_PRINT_BUTTON, 197, 210, 72, 14, 0),
    RC_PUSHBUTTON(u"A&dvanced\u2026", IDC_ADVANCED_BUTTON, 273, 210, 72, 14, 0),
};

// The shorter Basic page has no cut-cycle or interval rows, so its Media Handling box is only 60
// high (76 + 60 = 136) and the stop-position row moves up from y 153 to 113. Controls left out
// here, such as IDC_CUT_CYCLE_LIST, have no window on this page, so a lookup such as GetDlgItem
// returns null for them, and code shared with kBasicPage must allow for that.
const RESOURCE_DIALOG_ITEM kBasicPageMv[] = {
    BASIC_PAGE_TOP_ROWS,
    RC_GROUPBOX(u"Media Handling", IDC_MEDIA_HANDLING_GROUP, 7, 76, 338, 60, 0),
    RC_LTEXT(u"Pos&t-print Action:", IDC_POST_PRINT_LABEL, 16, 93, 110, 8, 0),
    RC_COMBOBOX(IDC_POST_PRINT_LIST, 130, 91, 150, 100, kDropList),
    RC_LTEXT(u"Stop Positio&n Adjustment:", IDC_STOP_POSITION_LABEL, 16, 113, 110, 8, 0),
    RC_EDITTEXT(IDC_STOP_POSITION_EDIT, 130, 111, 46, 12, ES_AUTOHSCROLL),
    RC_UPDOWN(IDC_STOP_POSITION_ARROWS, 176, 111, 10, 12, UDS_WRAP | UDS_ARROWKEYS),
    RC_LTEXT(u"mm", IDC_STOP_POSITION_UNIT, 190, 113, 40, 8, 0),
    RC_PUSHBUTTON(u"C&rop print\u2026", IDC_CROP_PRINT_BUTTON, 197, 210, 72, 14, 0),
    RC_PUSHBUTTON(u"A&dvanced\u2026", IDC_ADVANCED_BUTTON, 273, 210, 72, 14, 0),
};

// The mm and inch radios form one group: WS_GROUP on mm starts it and WS_GROUP on the Printer Code
// Recording box ends it, so the arrow keys move only between the two. The browse button sits just
// past the directory edit (64 + 254 = 318, button from 322). License sits at the bottom right (285
// + 60 = 345 of the page width 352).
const RESOURCE_DIALOG_ITEM kOtherPage[] = {
    RC_LTEXT(u"&Graphic Format:", IDC_GRAPHIC_FORMAT_LABEL, 14, 17, 84, 8, 0),
    RC_COMBOBOX(IDC_GRAPHIC_FORMAT_LIST, 100, 15, 150, 80, kDropList),
    RC_LTEXT(u"Unit:", IDC_UNIT_LABEL, 14, 37, 84, 8, 0),
    RC_AUTORADIOBUTTON(u"&mm", IDC_UNIT_MM, 100, 36, 44, 10, WS_GROUP | WS_TABSTOP),
    RC_AUTORADIOBUTTON(u"&inch", IDC_UNIT_INCH, 150, 36, 44, 10, 0),
    RC_GROUPBOX(u"Printer Code Recording", IDC_RECORDING_GROUP, 7, 56, 338, 68, WS_GROUP),
    RC_AUTOCHECKBOX(u"&Record Printer Code", IDC_RECORD_PRINTER_CODE, 16, 70, 200, 10, 0),
    RC_AUTOCHECKBOX(u"&Overwrite Files with Same Name", IDC_OVERWRITE_FILES, 16, 84, 200, 10, 0),
    RC_LTEXT(u"&Directory:", IDC_DIRECTORY_LABEL, 16, 104, 46, 8, 0),
    RC_EDITTEXT(IDC_LOG_DIRECTORY, 64, 102, 254, 12, ES_AUTOHSCROLL),
    RC_PUSHBUTTON(u"...", IDC_BROWSE_DIRECTORY, 322, 101, 16, 14, 0),
    RC_GROUPBOX(u"Migrate Driver Settings", IDC_MIGRATE_GROUP, 7, 132, 338, 50, 0),
    RC_LTEXT(u"Migrate all driver settings and media list.", IDC_MIGRATE_NOTE, 16, 146, 250, 8, 0),
    RC_PUSHBUTTON(u"Im&port", IDC_IMPORT, 16, 160, 60, 14, 0),
    RC_PUSHBUTTON(u"&Export", IDC_EXPORT, 82, 160, 60, 14, 0),
    RC_PUSHBUTTON(u"&License...", IDC_LICENSE, 285, 210, 60, 14, 0),
};

// Two columns at x 7 and 175, each with three group boxes; tab order runs down the left column,
// then the right, then OK and Cancel. The offset arrows are written out without WS_VISIBLE or any
// buddy flag, so they start hidden and sit just right of their edits (edit 72 to 122, arrows from
// 122). The scale arrows use kStepArrows and overlap the edits' last ten units (112 to 122).
// WS_GROUP on Binary starts the halftone radio group and WS_GROUP on the Scaling box ends it, so
// the arrow keys cycle only those three.
const RESOURCE_DIALOG_ITEM kAdvanced[] = {
    RC_GROUPBOX(u"Position Adjustment", IDC_POSITION_GROUP, 7, 7, 162, 50, 0),
    RC_LTEXT(u"&X Offset:", IDC_OFFSET_X_LABEL, 14, 22, 56, 8, 0),
    RC_EDITTEXT(IDC_OFFSET_X_EDIT, 72, 20, 50, 12, ES_AUTOHSCROLL),
    {UPDOWN_CLASSW, u"", IDC_OFFSET_X_ARROWS, WS_CHILD | UDS_ARROWKEYS, 0, 122, 20, 10, 12, 0},
    RC_LTEXT(u"mm", IDC_OFFSET_X_UNIT, 126, 22, 36, 8, 0),
    RC_LTEXT(u"&Y Offset:", IDC_OFFSET_Y_LABEL, 14, 39, 56, 8, 0),
    RC_EDITTEXT(IDC_OFFSET_Y_EDIT, 72, 37, 50, 12, ES_AUTOHSCROLL),
    {UPDOWN_CLASSW, u"", IDC_OFFSET_Y_ARROWS, WS_CHILD | UDS_ARROWKEYS, 0, 122, 37, 10, 12, 0},
    RC_LTEXT(u"mm", IDC_OFFSET_Y_UNIT, 126, 39, 36, 8, 0),
    RC_GROUPBOX(u"Halftone", IDC_HALFTONE_GROUP, 7, 62, 162, 52, 0),
    RC_AUTORADIOBUTTON(u"&Binary", IDC_HALFTONE_BINARY, 14, 75, 148, 10, WS_GROUP | WS_TABSTOP),
    RC_AUTORADIOBUTTON(u"&Dither", IDC_HALFTONE_DITHER, 14, 87, 148, 10, 0),
    RC_AUTORADIOBUTTON(u"&Error Diffusion", IDC_HALFTONE_DIFFUSION, 14, 99, 148, 10, 0),
    RC_GROUPBOX(u"Scaling", IDC_SCALING_GROUP, 7, 119, 162, 76, WS_GROUP),
    RC_LTEXT(u"Changing the scaling value may result in reduced barcode quality.", IDC_SCALING_NOTE, 14, 131, 150,
             18, 0),
    RC_LTEXT(u"X &Scale:", IDC_SCALE_X_LABEL, 14, 157, 56, 8, 0),
    RC_EDITTEXT(IDC_SCALE_X_EDIT, 72, 155, 50, 12, ES_AUTOHSCROLL),
    RC_UPDOWN(IDC_SCALE_X_ARROWS, 112, 155, 10, 12, kStepArrows),
    RC_LTEXT(u"%", IDC_SCALE_X_PERCENT, 126, 157, 12, 8, 0),
    RC_LTEXT(u"Y Sca&le:", IDC_SCALE_Y_LABEL, 14, 175, 56, 8, 0),
    RC_EDITTEXT(IDC_SCALE_Y_EDIT, 72, 173, 50, 12, ES_AUTOHSCROLL),
    RC_UPDOWN(IDC_SCALE_Y_ARROWS, 112, 173, 10, 12, kStepArrows),
    RC_LTEXT(u"%", IDC_SCALE_Y_PERCENT, 126, 175, 12, 8, 0),
    RC_GROUPBOX(u"Graphics", IDC_GRAPHICS_GROUP, 175, 7, 162, 50, 0),
    RC_LTEXT(u"B&rightness:", IDC_BRIGHTNESS_LABEL, 182, 22, 62, 8, 0),
    RC_COMBOBOX(IDC_BRIGHTNESS_LIST, 246, 20, 84, 120, kDropList),
    RC_LTEXT(u"Co&ntrast:", IDC_CONTRAST_LABEL, 182, 39, 62, 8, 0),
    RC_COMBOBOX(IDC_CONTRAST_LIST, 246, 37, 84, 120, kDropList),
    RC_GROUPBOX(u"Printer Options", IDC_PRINTER_OPTIONS_GROUP, 175, 62, 162, 66, 0),
    RC_AUTOCHECKBOX(u"&Use Current Printer Settings", IDC_USE_CURRENT_PRINTER, 182, 75, 148, 10, 0),
    RC_LTEXT(u"&Print Speed:", IDC_PRINT_SPEED_LABEL, 182, 93, 62, 8, 0),
    RC_COMBOBOX(IDC_PRINT_SPEED_LIST, 246, 91, 84, 120, kDropList),
    RC_LTEXT(u"D&arkness:", IDC_DARKNESS_LABEL, 182, 111, 62, 8, 0),
    RC_COMBOBOX(IDC_DARKNESS_LIST, 246, 109, 84, 120, kDropList),
    RC_GROUPBOX(u"Additional Options", IDC_ADDITIONAL_GROUP, 175, 133, 162, 62, 0),
    RC_AUTOCHECKBOX(u"&Mirror Printing", IDC_MIRROR, 182, 145, 148, 10, 0),
    RC_AUTOCHECKBOX(u"Ne&gative Printing", IDC_NEGATIVE, 182, 157, 148, 10, 0),
    RC_AUTOCHECKBOX(u"&Inverted 180 degrees", IDC_ROTATE_180, 182, 169, 148, 10, 0),
    RC_AUTOCHECKBOX(u"&Trim Tape after Data", IDC_TRIM_TAPE, 182, 181, 148, 10, 0),
    RC_DEFPUSHBUTTON(u"&OK", IDC_ADVANCED_OK, 231, 203, 50, 14, 0),
    RC_PUSHBUTTON(u"&Cancel", IDC_ADVANCED_CANCEL, 287, 203, 50, 14, 0),
};

// Each crop-mode picture has a hidden disabled twin on the same rectangle (19, 56 and 149, 56,
// both 120 by 56), so showing one and hiding the other swaps the look. The radios sit under the
// pictures at y 115; BS_MULTILINE with a height of 18 lets their long captions wrap onto two lines
// within 124 units. WS_GROUP on the first radio starts their group, so the checkbox at the top is
// outside it.
const RESOURCE_DIALOG_ITEM kCropPrint[] = {
    RC_AUTOCHECKBOX(u"&Automatically print individual labels with barcodes", IDC_CROP_PRINT, 7, 7, 262, 10, 0),
    RC_LTEXT(u"Automatically identifies and crops labels (including barcodes) from an A4/Letter size sheet.",
             IDC_CROP_NOTE, 19, 21, 250, 18, 0),
    RC_LTEXT(u"Crop Mode:", IDC_CROP_MODE_LABEL, 19, 44, 100, 8, 0),
    RC_PICTURE(IDB_CROP_MODE0, IDC_CROP_MODE0_PICTURE, 19, 56, 120, 56, 0),
    HiddenPicture(IDB_CROP_MODE0_DISABLED, IDC_CROP_MODE0_PICTURE_DISABLED, 19, 56, 120, 56),
    RC_PICTURE(IDB_CROP_MODE1, IDC_CROP_MODE1_PICTURE, 149, 56, 120, 56, 0),
    HiddenPicture(IDB_CROP_MODE1_DISABLED, IDC_CROP_MODE1_PICTURE_DISABLED, 149, 56, 120, 56),
    RC_AUTORADIOBUTTON(u"&Extract individual labels with barcodes", IDC_CROP_MODE0, 19, 115, 124, 18,
                       BS_MULTILINE | WS_GROUP | WS_TABSTOP),
    RC_AUTORADIOBUTTON(u"C&rop barcodes, text and other objects", IDC_CROP_MODE1, 149, 115, 124, 18, BS_MULTILINE),
    RC_LTEXT(u"&Label/Paper Size:", IDC_CROP_LABEL_SIZE_LABEL, 19, 144, 70, 8, 0),
    RC_COMBOBOX(IDC_CROP_LABEL_SIZE_LIST, 92, 142, 177, 100, kDropList),
    RC_DEFPUSHBUTTON(u"&OK", IDC_CROP_OK, 163, 166, 50, 14, 0),
    RC_PUSHBUTTON(u"&Cancel", IDC_CROP_CANCEL, 219, 166, 50, 14, 0),
};

// The message static starts with empty text and its 50-unit height leaves room for several wrapped
// lines, so its text has to be set at run time. OK is the only button and the default one.
const RESOURCE_DIALOG_ITEM kBarcodeWarning[] = {
    RC_LTEXT(u"", IDC_BARCODE_WARNING_TEXT, 7, 7, 250, 50, 0),
    RC_AUTOCHECKBOX(u"&Don't show me this message again.", IDC_HIDE_BARCODE_WARNING, 7, 62, 190, 10, 0),
    RC_DEFPUSHBUTTON(u"&OK", IDC_BARCODE_WARNING_OK, 207, 77, 50, 14, 0),
};

// Save is the default button, so Enter in the name edit presses it. The note is 16 units high,
// which gives two wrapped lines within its 220-unit width.
const RESOURCE_DIALOG_ITEM kNewPreset[] = {
    RC_LTEXT(u"Saves the current print settings, except for the number of copies.  ", IDC_NEW_PRESET_NOTE, 7, 7,
             220, 16, 0),
    RC_LTEXT(u"&Preset Name:", IDC_PRESET_NAME_LABEL, 7, 30, 60, 8, 0),
    RC_EDITTEXT(IDC_PRESET_NAME, 70, 28, 157, 12, ES_AUTOHSCROLL),
    RC_DEFPUSHBUTTON(u"&Save", IDC_NEW_PRESET_SAVE, 121, 50, 50, 14, 0),
    RC_PUSHBUTTON(u"&Cancel", IDC_NEW_PRESET_CANCEL, 177, 50, 50, 14, 0),
};

// Both statics start empty, the question (18 high, two lines) and the name line, and are filled at
// run time. Overwrite is the default, so Enter overwrites. Tab order follows the array, not the x
// positions: Overwrite (x 89), Cancel (x 203), then Save as (x 146).
const RESOURCE_DIALOG_ITEM kOverwritePreset[] = {
    RC_LTEXT(u"", IDC_OVERWRITE_QUESTION, 7, 7, 246, 18, 0),
    RC_LTEXT(u"", IDC_OVERWRITE_NAME, 7, 28, 246, 8, 0),
    RC_DEFPUSHBUTTON(u"&Overwrite", IDC_OVERWRITE, 89, 46, 52, 14, 0),
    RC_PUSHBUTTON(u"&Cancel", IDC_OVERWRITE_CANCEL, 203, 46, 50, 14, 0),
    RC_PUSHBUTTON(u"&Save as...", IDC_OVERWRITE_SAVE_AS, 146, 46, 52, 14, 0),
};

// Same layout as kOverwritePreset without Save as: the question and name statics start empty and
// are filled at run time, and Delete is the default button, so Enter deletes.
const RESOURCE_DIALOG_ITEM kDeletePreset[] = {
    RC_LTEXT(u"", IDC_DELETE_QUESTION, 7, 7, 220, 10, 0),
    RC_LTEXT(u"", IDC_DELETE_NAME, 7, 22, 220, 8, 0),
    RC_DEFPUSHBUTTON(u"&Delete", IDC_DELETE, 121, 40, 50, 14, 0),
    RC_PUSHBUTTON(u"&Cancel", IDC_DELETE_CANCEL, 177, 40, 50, 14, 0),
};

// A read-only multiline edit rather than a static, so long text can scroll with WS_VSCROLL and can
// be selected. It starts empty.
const RESOURCE_DIALOG_ITEM kLicense[] = {
    RC_EDITTEXT(IDC_LICENSE_TEXT, 7, 7, 300, 180, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL),
    RC_DEFPUSHBUTTON(u"&OK", IDC_LICENSE_OK, 257, 193, 50, 14, 0),
};

// Expands to the array and its element count, the last two fields of each RESOURCE_DIALOG below;
// for kLicense it gives kLicense, 2. It needs a true array, because given a pointer, sizeof would
// measure the pointer.
#define ITEMS(a) a, static_cast<UINT>(sizeof(a) / sizeof((a)[0]))

// Ten entries, each giving an id, a caption, a style, three zeroed fields, then width and height
// in dialog units. The three pages share 352 by 232 so that they fit the same frame.
// IDD_PAGE_BASIC and IDD_PAGE_BASIC_MV both carry the caption Basic, so the tab reads the same
// whichever one is used.
const RESOURCE_DIALOG kTemplates[] = {
    {IDD_PAGE_OTHER, u"Other", kPageStyle, 0, 0, 0, 352, 232, kFont, kPointSize, ITEMS(kOtherPage)},
    {IDD_CROP_PRINT, u"Crop print", kDialogStyle, 0, 0, 0, 276, 187, kFont, kPointSize, ITEMS(kCropPrint)},
    {IDD_ADVANCED, u"Advanced", kDialogStyle, 0, 0, 0, 344, 224, kFont, kPointSize, ITEMS(kAdvanced)},
    {IDD_PAGE_BASIC_MV, u"Basic", kPageStyle, 0, 0, 0, 352, 232, kFont, kPointSize, ITEMS(kBasicPageMv)},
    {IDD_DELETE_PRESET, u"Delete Print Preset", kDialogStyle, 0, 0, 0, 234, 61, kFont, kPointSize,
     ITEMS(kDeletePreset)},
    {IDD_NEW_PRESET, u"New Print Preset", kDialogStyle, 0, 0, 0, 234, 71, kFont, kPointSize, ITEMS(kNewPreset)},
    {IDD_OVERWRITE_PRESET, u"Overwrite Print Preset", kDialogStyle, 0, 0, 0, 260, 67, kFont, kPointSize,
     ITEMS(kOverwritePreset)},
    {IDD_BARCODE_WARNING, u"Barcode Warning", kDialogStyle, 0, 0, 0, 264, 98, kFont, kPointSize,
     ITEMS(kBarcodeWarning)},
    {IDD_LICENSE, u"License", kDialogStyle, 0, 0, 0, 314, 214, kFont, kPointSize, ITEMS(kLicense)},
    {IDD_PAGE_BASIC, u"Basic", kPageStyle, 0, 0, 0, 352, 232, kFont, kPointSize, ITEMS(kBasicPage)},
};

}  // namespace

// Hands out the static table, which lives for the whole program. pcEntries may be null when only
// the pointer is wanted; otherwise it receives 10.
const RESOURCE_DIALOG* UiDialogTemplates(UINT* pcEntries)
{
    if (pcEntries)
        *pcEntries = static_cast<UINT>(sizeof(kTemplates) / sizeof(kTemplates[0]));
    // The pointer is never null, but the array has no end marker, so callers must bound their
    // reads by the count.
    return kTemplates;
}
