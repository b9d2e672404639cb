// The test program's own resources (dialog templates and one bitmap) and the
// recording dialog procedure.
#include <algorithm>
#include <cstdio>

#include <restable.h>

#include "DialogFixture.h"

namespace dlgtest {

namespace {

// Items of the controls dialog. WS_GROUP on "One" starts the radio group, and WS_GROUP on the
// combo box ends it, so the three radios form one group. The count of 14 is also written into
// kDialogs and checked by the static_assert below.
const RESOURCE_DIALOG_ITEM kControls[] = {
    RC_EDITTEXT(kDigitsEdit, 10, 10, 60, 12, ES_AUTOHSCROLL),
    RC_AUTOCHECKBOX(u"&Check", kCheck, 10, 26, 60, 10, 0),
    RC_AUTORADIOBUTTON(u"One", kRadio1, 10, 40, 40, 10, WS_GROUP | WS_TABSTOP),
    RC_AUTORADIOBUTTON(u"Two", kRadio2, 10, 50, 40, 10, 0),
    RC_AUTORADIOBUTTON(u"Three", kRadio3, 10, 60, 40, 10, 0),
    RC_COMBOBOX(kCombo, 80, 10, 60, 60, CBS_DROPDOWNLIST | WS_GROUP),
    RC_EDITTEXT(kCopiesEdit, 80, 30, 40, 12, ES_NUMBER),
    RC_UPDOWN(kCopiesArrows, 120, 30, 10, 12,
              UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS | UDS_ARROWKEYS),
    RC_UPDOWN(kStopArrows, 140, 30, 10, 14, UDS_WRAP),
    RC_PICTURE(kBitmap, kPicture, 10, 80, 20, 20, 0),
    RC_LTEXT(u"Click me", kNotifyStatic, 40, 80, 40, 10, SS_NOTIFY),
    RC_LISTBOX(kList, 100, 60, 60, 40, 0),
    RC_DEFPUSHBUTTON(u"OK", IDOK, 90, 130, 50, 14, 0),
    RC_PUSHBUTTON(u"Cancel", IDCANCEL, 145, 130, 50, 14, 0),
};

// Items of the nested dialog. Clicking kOpenNested makes RecordingProc open the controls dialog
// modally on top of it.
const RESOURCE_DIALOG_ITEM kNested[] = {
    RC_PUSHBUTTON(u"&Open", kOpenNested, 10, 10, 50, 14, 0),
    RC_DEFPUSHBUTTON(u"OK", IDOK, 10, 40, 50, 14, 0),
    RC_PUSHBUTTON(u"Cancel", IDCANCEL, 70, 40, 50, 14, 0),
};

// A button and a picture showing images of the resources.
const RESOURCE_DIALOG_ITEM kImageItems[] = {
    {u"Button", u"", kImageButton, BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP | WS_VISIBLE, 0, 10, 10, 20, 20, kBitmap},
    RC_PICTURE(kBitmap, kPicture, 40, 10, 20, 20, 0),
};

// One item list shared by both property page templates. RecordingProc treats a dialog as a page
// when it finds kPageEdit.
const RESOURCE_DIALOG_ITEM kPage[] = {
    RC_LTEXT(u"&Name:", IDC_STATIC, 7, 9, 30, 8, 0),
    RC_EDITTEXT(kPageEdit, 40, 7, 80, 12, ES_AUTOHSCROLL),
};

const DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Pages are child windows with DS_CONTROL, so they sit inside the sheet rather than as popups.
const DWORD kPageStyle = WS_CHILD | DS_CONTROL | DS_SETFONT;

// Each entry gives the id, caption, style, geometry, font and size, then the item array and its
// count. The counts are written by hand and must match the arrays.
const RESOURCE_DIALOG kDialogs[] = {
    {kControlsDialog, u"Controls", kDialogStyle, 0, 0, 0, 200, 150, u"MS Shell Dlg", 8, kControls, 14},
    {kNestedDialog, u"Nested", kDialogStyle | DS_CENTER, 0, 20, 20, 130, 60, u"MS Shell Dlg", 8, kNested, 3},
    {kImageDialog, u"Images", kDialogStyle, 0, 0, 0, 80, 40, u"MS Shell Dlg", 8, kImageItems, 2},
    {kPageOne, u"First", kPageStyle, 0, 0, 0, 180, 100, u"MS Shell Dlg", 8, kPage, 2},
    {kPageTwo, u"Second", kPageStyle, 0, 0, 0, 150, 120, u"MS Shell Dlg", 8, kPage, 2},
};
// Only the controls list has its count checked at compile time; the other counts rely on the
// literals above.
static_assert(sizeof(kControls) / sizeof(kControls[0]) == 14, "item count of the controls dialog");

// Pixel store for the 16 by 12 bitmap, one DWORD per pixel.
DWORD kBitmapPixels[16 * 12];
const RESOURCE_IMAGE kBitmaps[] = {{kBitmap, IMAGE_BITMAP, 16, 12, kBitmapPixels}};

// Name: turns a WM_COMMAND code into a name by the sending control's class, since the same number
// means different things per class. Unknown codes come back as decimal. BN_CLICKED is named for
// any class other than the four listed.
std::string Name(HWND control, UINT code)
{
    WCHAR cls[32] = {};
    GetClassNameW(control, cls, 32);
    std::u16string c(cls);
    if (c == u"Edit") {
        switch (code) {
        case EN_SETFOCUS: return "EN_SETFOCUS";
        case EN_KILLFOCUS: return "EN_KILLFOCUS";
        case EN_CHANGE: return "EN_CHANGE";
        case EN_UPDATE: return "EN_UPDATE";
        case EN_MAXTEXT: return "EN_MAXTEXT";
        }
    } else if (c == u"ComboBox") {
        switch (code) {
        case CBN_SELCHANGE: return "CBN_SELCHANGE";
        case CBN_SETFOCUS: return "CBN_SETFOCUS";
        case CBN_KILLFOCUS: return "CBN_KILLFOCUS";
        case CBN_DROPDOWN: return "CBN_DROPDOWN";
        case CBN_CLOSEUP: return "CBN_CLOSEUP";
        case CBN_SELENDOK: return "CBN_SELENDOK";
        case CBN_SELENDCANCEL: return "CBN_SELENDCANCEL";
        }
    } else if (c == u"ListBox") {
        if (code == LBN_SELCHANGE) return "LBN_SELCHANGE";
        if (code == LBN_SETFOCUS) return "LBN_SETFOCUS";
        if (code == LBN_KILLFOCUS) return "LBN_KILLFOCUS";
    } else if (c == u"Static") {
        if (code == STN_CLICKED) return "STN_CLICKED";
    } else if (code == BN_CLICKED) {
        return "BN_CLICKED";
    }
    return std::to_string(code);
}

void Record(const std::string& e) { g_events.push_back(e); }

// True only if every character is '0' to '9'. An empty string passes, so clearing the edit is
// accepted.
bool AllDigits(const std::u16string& s)
{
    for (char16_t c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

}  // namespace

// Event log that RecordingProc appends to and tests compare. Each entry is a message name followed
// by its numbers.
std::vector<std::string> g_events;
// Per-test switches and results that RecordingProc reads and writes; SetUp resets it.
Knobs g_knobs;

INT_PTR CALLBACK RecordingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Read before the switch, so during WM_INITDIALOG it still holds the old value. Every other
    // message uses the number stored at init.
    const LONG_PTR user = GetWindowLongPtrW(hDlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG: {
        // For a page, lParam points to its PROPSHEETPAGEW, and the page's own lParam (1 or 2) is
        // stored. Otherwise the value passed to CreateDialogParamW or DialogBoxParamW is stored.
        bool page = GetDlgItem(hDlg, kPageEdit) != nullptr;
        LONG_PTR value = page ? reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam : lParam;
        SetWindowLongPtrW(hDlg, DWLP_USER, value);
        Record("WM_INITDIALOG " + std::to_string(value));
        if (HWND combo = GetDlgItem(hDlg, kCombo)) {
            for (const WCHAR* t : {u"Alpha", u"Beta", u"Gamma"}) SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)t);
        }
        if (HWND list = GetDlgItem(hDlg, kList)) {
            for (const WCHAR* t : {u"L1", u"L2"}) SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)t);
        }
        return TRUE;
    }
    case WM_SHOWWINDOW: Record("WM_SHOWWINDOW " + std::to_string(user) + " " + std::to_string(wParam)); return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        Record("WM_COMMAND " + std::to_string(id) + " " + Name((HWND)lParam, code));
        // Digit filter. Non-digit text is replaced by the last accepted text, and that set
        // re-enters this branch with EN_CHANGE. editDepth tracks the nesting and editMaxDepth its
        // peak. Example: with "12" accepted, typing "12a" restores "12"; the nested pass sees "12"
        // equal to lastAccepted, so the peak is 2.
        if (id == kDigitsEdit && code == EN_CHANGE) {
            g_knobs.editMaxDepth = std::max(g_knobs.editMaxDepth, ++g_knobs.editDepth);
            WCHAR text[64] = {};
            GetDlgItemTextW(hDlg, kDigitsEdit, text, 64);
            std::u16string t(text);
            if (t != g_knobs.lastAccepted) {
                if (AllDigits(t)) g_knobs.lastAccepted = t;
                else SetDlgItemTextW(hDlg, kDigitsEdit, g_knobs.lastAccepted.c_str());
            }
            --g_knobs.editDepth;
        } else if (id == IDOK && code == BN_CLICKED) {
            WCHAR text[64] = {};
            GetDlgItemTextW(hDlg, kDigitsEdit, text, 64);
            g_knobs.okText = text;
            EndDialog(hDlg, IDOK);
        } else if (id == IDCANCEL && !g_knobs.keepOpenOnCancel) {
            EndDialog(hDlg, IDCANCEL);
        } else if (id == kOpenNested) {
            // Opens the controls dialog modally, owned by this dialog, with init value 7, and
            // records its result once it ends.
            INT_PTR r = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kControlsDialog), hDlg, RecordingProc, 7);
            Record("nested result " + std::to_string(r));
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Records the up-down delta and position. Setting DWLP_MSGRESULT to 1 when refuseDelta is
        // set stops the change.
        if (hdr->code == UDN_DELTAPOS) {
            const NMUPDOWN* ud = reinterpret_cast<const NMUPDOWN*>(lParam);
            char text[80];
            std::snprintf(text, sizeof text, "WM_NOTIFY %d UDN_DELTAPOS %+d at %d", (int)hdr->idFrom, ud->iDelta, ud->iPos);
            Record(text);
            SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, g_knobs.refuseDelta ? 1 : 0);
            return TRUE;
        }
        const char* name = hdr->code == PSN_SETACTIVE    ? "PSN_SETACTIVE"
                           : hdr->code == PSN_KILLACTIVE ? "PSN_KILLACTIVE"
                           : hdr->code == PSN_APPLY      ? "PSN_APPLY"
                           : hdr->code == PSN_RESET      ? "PSN_RESET"
                           : hdr->code == PSN_QUERYCANCEL ? "PSN_QUERYCANCEL"
                                                          : nullptr;
        // Notifications not listed go to default handling.
        if (!name) return FALSE;
        Record(std::string(name) + " " + std::to_string(user));
        // A property sheet reads the answer from DWLP_MSGRESULT. TRUE to PSN_KILLACTIVE keeps the
        // page from being left; every other listed notification gets 0.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, hdr->code == PSN_KILLACTIVE && g_knobs.refuseLeave ? TRUE : 0);
        return TRUE;
    }
    case WM_VSCROLL: {
        int code = LOWORD(wParam);
        // SB_THUMBPOSITION records the position, read as a signed 16-bit value so negatives show.
        // SB_ENDSCROLL records END, and any other code its number.
        Record("WM_VSCROLL " + std::to_string(GetDlgCtrlID((HWND)lParam)) + " " +
               (code == SB_THUMBPOSITION ? "THUMB " + std::to_string((SHORT)HIWORD(wParam))
                                         : code == SB_ENDSCROLL ? std::string("END") : std::to_string(code)));
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so clicks left of or above the client area
        // give negative numbers.
        Record("WM_LBUTTONDOWN " + std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam)));
        return TRUE;
    case WM_HELP:
        Record("WM_HELP " + std::to_string(reinterpret_cast<const HELPINFO*>(lParam)->iCtrlId));
        return TRUE;
    // Returning FALSE leaves WM_CLOSE to default dialog handling.
    case WM_CLOSE: Record("WM_CLOSE"); return FALSE;
    default: return FALSE;
    }
}

// Entries of g_events that start with prefix, in order. An empty prefix returns all of them.
std::vector<std::string> EventsOf(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& e : g_events)
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
}

// Resets the machine and every queue and record, then the event log and knobs, so answers and
// counts left by one test do not reach the next.
void DialogTest::SetUp()
{
    PlatTest_ResetMachine();
    PlatTest_ClearDialogs();
    PlatTest_ClearMessageBoxes();
    PlatTest_ClearFileDialogs();
    PlatTest_ClearShellExecutes();
    PlatTest_RefuseElevation(FALSE);
    g_events.clear();
    g_knobs = Knobs();
}

// n may exceed 32 when more windows remain, hence the second bound. Any windows past 32 would
// survive and fail the final count of zero.
void DialogTest::TearDown()
{
    HWND windows[32];
    int n = PlatTest_EnumWindows(nullptr, windows, 32);
    for (int i = 0; i < n && i < 32; ++i) DestroyWindow(windows[i]);
    EXPECT_EQ(PlatTest_EnumWindows(nullptr, nullptr, 0), 0);
}

// Creates the controls dialog modeless with init value 5, shows it, then clears the creation and
// show events so a test sees only what it causes.
HWND DialogTest::OpenControls()
{
    HWND h = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kControlsDialog), nullptr, RecordingProc, 5);
    EXPECT_NE(h, nullptr);
    ShowWindow(h, SW_SHOW);
    g_events.clear();
    return h;
}

// Returns at most 255 characters; longer text is cut.
std::u16string DialogTest::Text(HWND h)
{
    WCHAR text[256] = {};
    GetWindowTextW(h, text, 256);
    return text;
}

}  // namespace dlgtest

// Hands out the dialog template table, with its entry count taken from the size of kDialogs.
extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries)
{
    *pcEntries = sizeof(dlgtest::kDialogs) / sizeof(dlgtest::kDialogs[0]);
    return dlgtest::kDialogs;
}

// The image table has one entry, so the count is written as 1.
extern "C" const RESOURCE_IMAGE* ResourceImageTable(UINT* pcEntries)
{
    *pcEntries = 1;
    return dlgtest::kBitmaps;
}
