// Running the media manager's dialogs in this process as a person would:
// scripts play the person's part in each modal dialog, in the order the
// dialogs open, and read what the dialogs show.
#pragma once

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PelbrookFixture.h"

class DialogTest : public PelbrookTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Arguments of a mode-0 run for printer "P" of the driver.
    static MediaManagerArgs Args(const WCHAR* driver, BYTE unit = 0, BYTE postPrintAction = 2);

    // The next modal dialog runs this script.
    void Then(std::function<void(HWND)> script);

    static HWND Item(HWND hDlg, int id) { return GetDlgItem(hDlg, id); }
    static std::u16string Text(HWND hWnd);
    static std::u16string ItemText(HWND hDlg, int id) { return Text(Item(hDlg, id)); }
    static PLATTEST_CONTROL Info(HWND hDlg, int id);
    static bool Visible(HWND hDlg, int id) { return Info(hDlg, id).bVisible != FALSE; }
    static bool Enabled(HWND hDlg, int id) { return Info(hDlg, id).bEnabled != FALSE; }
    static std::vector<std::u16string> Items(HWND hDlg, int id);
    static int Selection(HWND hDlg, int id) { return Info(hDlg, id).nSelection; }

    // Types into an edit, replacing its text.
    static void Type(HWND hDlg, int id, const WCHAR* text);
    // Types into an edit and leaves it (the focus goes to the next control).
    static void Enter(HWND hDlg, int id, const WCHAR* text);
    static void Click(HWND hDlg, int id);
    static void Pick(HWND hDlg, int id, int index);

    // Message boxes since the last clear: their texts and styles.
    static std::vector<std::u16string> MessageTexts();
    static UINT MessageStyle(int index);

private:
    std::list<std::function<void(HWND)>> scripts_;
};
