// Property sheets: pages made when first shown, leaving a page (which it may
// refuse), applying, and the modal sheet run by a script.
#include "DialogFixture.h"

namespace dlgtest {
namespace {

using Events = std::vector<std::string>;

// Pages: two property sheet pages and a header that points at them. Both pages use RecordingProc,
// and lParam 1 or 2 becomes the number each page writes into its events. The page array is a
// member, so header.ppsp stays valid as long as the Pages object lives.
struct Pages {
    PROPSHEETPAGEW page[2] = {};
    PROPSHEETHEADERW header = {};
    explicit Pages(DWORD flags)
    {
        for (int i = 0; i < 2; ++i) {
            page[i].dwSize = sizeof(PROPSHEETPAGEW);
            page[i].pszTemplate = MAKEINTRESOURCEW(i == 0 ? kPageOne : kPageTwo);
            page[i].pfnDlgProc = RecordingProc;
            // lParam reaches RecordingProc through the PROPSHEETPAGEW pointer of WM_INITDIALOG, so
            // events read "... 1" for the first page and "... 2" for the second.
            page[i].lParam = i + 1;
        }
        header.dwSize = sizeof header;
        // PSH_PROPSHEETPAGE makes ppsp an array of page structures. Callers add PSH_MODELESS to
        // get the sheet window back, or pass 0 for a modal run.
        header.dwFlags = PSH_PROPSHEETPAGE | flags;
        header.pszCaption = u"Printing Preferences";
        header.nPages = 2;
        header.ppsp = page;
    }
};

TEST_F(DialogTest, PagesAreMadeWhenFirstShownAndMayRefuseToBeLeft)
{
    Pages p(PSH_MODELESS);
    HWND sheet = (HWND)PropertySheetW(&p.header);
    ASSERT_NE(sheet, nullptr);
    // Only page 1 is made when the sheet is created; page 2 gets no WM_INITDIALOG until it is
    // first activated.
    EXPECT_EQ(g_events, (Events{"WM_INITDIALOG 1", "PSN_SETACTIVE 1", "WM_SHOWWINDOW 1 1"}));
    EXPECT_EQ(Text(sheet), u"Printing Preferences");

    g_events.clear();
    ASSERT_TRUE(PlatTest_ActivatePage(sheet, 1));
    // The old page is asked to leave first. Then the new page is made, activated and shown, and
    // only after that is the old page hidden.
    EXPECT_EQ(g_events,
              (Events{"PSN_KILLACTIVE 1", "WM_INITDIALOG 2", "PSN_SETACTIVE 2", "WM_SHOWWINDOW 2 1", "WM_SHOWWINDOW 1 0"}));
    HWND second = PropSheet_GetCurrentPageHwnd(sheet);
    EXPECT_EQ(GetParent(second), sheet);
    EXPECT_EQ(PropSheet_HwndToIndex(sheet, second), 1);

    // With refuseLeave set, RecordingProc answers PSN_KILLACTIVE with TRUE. That keeps page 2
    // current and also stops the apply before any PSN_APPLY is sent.
    g_knobs.refuseLeave = true;
    g_events.clear();
    EXPECT_FALSE(PlatTest_ActivatePage(sheet, 0));
    EXPECT_EQ(g_events, (Events{"PSN_KILLACTIVE 2"}));
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), second);
    EXPECT_FALSE(PlatTest_ApplySheet(sheet));
    EXPECT_EQ(EventsOf("PSN_APPLY"), Events{});
}

TEST_F(DialogTest, ApplyReachesEveryPageMadeAndClearsTheChange)
{
    Pages p(PSH_MODELESS);
    HWND sheet = (HWND)PropertySheetW(&p.header);
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(IsWindowEnabled(apply));
    PropSheet_Changed(sheet, PropSheet_GetCurrentPageHwnd(sheet));
    EXPECT_TRUE(IsWindowEnabled(apply));

    g_events.clear();
    ASSERT_TRUE(PlatTest_ApplySheet(sheet));
    EXPECT_EQ(g_events, (Events{"PSN_KILLACTIVE 1", "PSN_APPLY 1"}));  // page 2 was never shown
    EXPECT_FALSE(IsWindowEnabled(apply));

    ASSERT_TRUE(PlatTest_ActivatePage(sheet, 1));
    g_events.clear();
    EXPECT_FALSE(PlatTest_Click(apply));  // disabled: nothing happens
    PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
    // Page 2 now exists, so it also gets PSN_APPLY, after page 1. Only the current page is asked
    // to leave.
    EXPECT_EQ(g_events, (Events{"PSN_KILLACTIVE 2", "PSN_APPLY 1", "PSN_APPLY 2"}));
}

// Script run inside the modal sheet: it moves to page 2, types into that page's edit and presses
// OK, which applies to both pages made.
void SecondPageThenOk(HWND sheet, void*)
{
    PlatTest_ActivatePage(sheet, 1);
    PlatTest_TypeText(GetDlgItem(PropSheet_GetCurrentPageHwnd(sheet), kPageEdit), u"x", TRUE);
    PlatTest_Click(GetDlgItem(sheet, IDOK));
}

TEST_F(DialogTest, ModalSheetRunsItsScript)
{
    Pages p(0);
    PlatTest_PushDialogScript(SecondPageThenOk, nullptr);
    // A modal PropertySheetW returns 1 here because the script ended it with OK.
    EXPECT_EQ(PropertySheetW(&p.header), 1);
    EXPECT_EQ(EventsOf("PSN_APPLY"), (Events{"PSN_APPLY 1", "PSN_APPLY 2"}));

    // Without a script the sheet is cancelled: every page made is reset.
    g_events.clear();
    EXPECT_EQ(PropertySheetW(&p.header), 0);
    // Without a script only page 1 is ever made, so only page 1 is asked whether to cancel and is
    // then reset.
    EXPECT_EQ(EventsOf("PSN_"), (Events{"PSN_SETACTIVE 1", "PSN_QUERYCANCEL 1", "PSN_RESET 1"}));
    ASSERT_EQ(PlatTest_DialogCount(), 2);
}

}  // namespace
}  // namespace dlgtest
