// The test dialogs' templates (in this program's own resources), a dialog
// procedure that records what it is told, and a fresh machine per test.
#pragma once

#include <gtest/gtest.h>

#include <commctrl.h>
#include <platform_test.h>
#include <windows.h>

#include <string>
#include <vector>

namespace dlgtest {

// Template ids and control ids.
enum : int {
    kControlsDialog = 100,
    kNestedDialog = 101,
    kImageDialog = 102,
    kPageOne = 200,
    kPageTwo = 201,
    kDigitsEdit = 10,
    kCheck = 20,
    kRadio1 = 21,
    kRadio2 = 22,
    kRadio3 = 23,
    kCombo = 30,
    kCopiesArrows = 40,
    kCopiesEdit = 41,
    kStopArrows = 42,
    kPicture = 50,
    kNotifyStatic = 52,
    kList = 60,
    kOpenNested = 11,
    kImageButton = 12,
    kPageEdit = 70,
    kBitmap = 500,
};

// What the recording procedure was told, as "WM_COMMAND 10 EN_CHANGE",
// "WM_NOTIFY 42 UDN_DELTAPOS +1 at 0", "WM_VSCROLL 42 THUMB 100",
// "WM_LBUTTONDOWN 60,40", "PSN_SETACTIVE 200", ...
extern std::vector<std::string> g_events;
// Knobs of the recording procedure.
struct Knobs {
    bool refuseDelta = false;     // UDN_DELTAPOS answered non-zero
    bool refuseLeave = false;     // PSN_KILLACTIVE answered TRUE
    bool keepOpenOnCancel = false;
    int editDepth = 0;            // current and deepest EN_CHANGE nesting
    int editMaxDepth = 0;
    std::u16string lastAccepted;  // digits filter of edit 10
    std::u16string okText;        // edit 10's text when OK was pressed
};
extern Knobs g_knobs;

INT_PTR CALLBACK RecordingProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Events of one kind (those starting with prefix), in order.
std::vector<std::string> EventsOf(const std::string& prefix);

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The modeless controls dialog, made from its template.
    HWND OpenControls();
    HWND Item(HWND hDlg, int id) { return GetDlgItem(hDlg, id); }
    std::u16string Text(HWND h);
};

}  // namespace dlgtest
