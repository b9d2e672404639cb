// The printing preferences of a printer on a fresh machine, opened as the
// printing host opens them (the plug-in linked into the test, its resource
// library installed in the driver folder), and the actions of a person on
// the pages and the dialogs they open.
#pragma once

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PreferencesSheet.h"
#include "UiDialogIds.h"
#include "UiTestSupport.h"
#include "TestPrinters.h"

namespace prefstest {

using namespace uitest;

inline const WCHAR kPrinter[] = u"Label";

class SheetTest : public MachineTest {
public:
    // Controls of a page or a dialog, and a person's actions on them.
    static std::u16string Text(HWND h);
    static std::vector<std::u16string> Items(HWND h);
    static PLATTEST_CONTROL Info(HWND h);
    // Typing (with the field left afterwards, so that it takes the value).
    static void Enter(HWND hEdit, const std::u16string& text);
    static bool Pick(HWND hList, const std::u16string& text) { return PlatTest_PickItemText(hList, text.c_str()); }
    // The next modal dialog runs fn; then the action that opens it.
    static void OnNextDialog(std::function<void(HWND)> fn);
    // Message boxes shown since the test began: "caption|text".
    static std::vector<std::u16string> MessageBoxes();

protected:
    void SetUp() override;
    void TearDown() override;
    // A fresh machine within a test, for each case of a table.
    void Fresh()
    {
        TearDown();
        SetUp();
    }

    // Adds the printer "Label" of the driver, initialised as the spooler
    // does, with the preferences the user saved (changed by prepare first).
    void AddLabelPrinter(const WCHAR* driver, const std::function<void(DEVMODEW*, OEMDEV*)>& prepare = nullptr);
    // Opens its printing preferences (adding the printer first when needed).
    void Open(const WCHAR* driver, const std::function<void(DEVMODEW*, OEMDEV*)>& prepare = nullptr);
    // The saved user preferences of "Label": public DEVMODE and block.
    DEVMODEW SavedPublic();
    OEMDEV SavedBlock();

    HWND Sheet() const { return sheet_->Window(); }
    HWND Page() const;
    OEMDEV* Block() const { return sheet_->Block(); }
    DEVMODEW* Public() const { return sheet_->PublicDevMode(); }
    void ShowPage(int index);
    bool Apply();

    // Controls of the current page, or of a dialog.
    HWND Item(int id) const { return GetDlgItem(Page(), id); }
    std::u16string Text(int id) const { return Text(Item(id)); }
    std::vector<std::u16string> Items(int id) const { return Items(Item(id)); }
    bool Enabled(int id) const { return Info(Item(id)).bEnabled != FALSE; }
    bool Shown(int id) const { return Info(Item(id)).bVisible != FALSE; }
    // Typing, picking, clicking on the current page.
    void Enter(int id, const std::u16string& text) { Enter(Item(id), text); }
    bool Pick(int id, const std::u16string& text) { return Pick(Item(id), text); }
    bool Click(int id) { return PlatTest_Click(Item(id)); }
    // A click in the middle of a picture (pictures let the click through to
    // the page).
    bool ClickPicture(int id);

    // A medium stored for the printer "Label" (tenths of a millimetre).
    void StoreLabelMedium(const std::u16string& name, DWORD width, DWORD length);

    std::unique_ptr<PreferencesSheet> sheet_;
    IPrintOemUI* oemui_ = nullptr;
};

}  // namespace prefstest
