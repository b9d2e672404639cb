// Controls as a person uses them: the notifications each action sends, and
// the state the inspection calls report.
#include "DialogFixture.h"

namespace dlgtest {
namespace {

using Events = std::vector<std::string>;

TEST_F(DialogTest, RejectedKeystrokeIsUndoneByTheHandlerAndTheNestedChangeEnds)
{
    HWND dlg = OpenControls();
    HWND edit = Item(dlg, kDigitsEdit);
    ASSERT_EQ(GetFocus(), edit);
    ASSERT_TRUE(PlatTest_TypeText(edit, u"12a3", TRUE));
    // "a" is written back out from inside its own EN_CHANGE, which sends
    // EN_CHANGE once more; the handler sees its accepted text and stops.
    EXPECT_EQ(g_knobs.editMaxDepth, 2);
    EXPECT_EQ(EventsOf("WM_COMMAND 10 EN_CHANGE").size(), 5u);
    // The caret goes to the start when the text is set, as it does on Windows.
    EXPECT_EQ(Text(edit), u"312");
    EXPECT_EQ(g_knobs.lastAccepted, u"312");
    ASSERT_TRUE(PlatTest_TypeText(edit, u"\b\b", FALSE));
    // The caret stood after the "3": the first backspace erases it, the
    // second finds nothing before the caret.
    EXPECT_EQ(Text(edit), u"12");
    EXPECT_EQ(g_knobs.lastAccepted, u"12");
}

TEST_F(DialogTest, SettersSendNothingWhileClicksAndPicksNotify)
{
    HWND dlg = OpenControls();
    SendMessageW(Item(dlg, kCheck), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(Item(dlg, kCombo), CB_SETCURSEL, 2, 0);
    SendMessageW(Item(dlg, kList), LB_SETCURSEL, 1, 0);
    SetWindowTextW(Item(dlg, kNotifyStatic), u"Other");
    EXPECT_EQ(g_events, Events{});

    ASSERT_TRUE(PlatTest_Click(Item(dlg, kCheck)));
    EXPECT_EQ(g_events, (Events{"WM_COMMAND 10 EN_KILLFOCUS", "WM_COMMAND 20 BN_CLICKED"}));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), (UINT)BST_UNCHECKED);

    ASSERT_TRUE(PlatTest_Click(Item(dlg, kRadio1)));
    ASSERT_TRUE(PlatTest_Click(Item(dlg, kRadio3)));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), (UINT)BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio3), (UINT)BST_CHECKED);

    g_events.clear();
    ASSERT_TRUE(PlatTest_PickItemText(Item(dlg, kCombo), u"Beta"));
    EXPECT_EQ(g_events, (Events{"WM_COMMAND 30 CBN_SETFOCUS", "WM_COMMAND 30 CBN_DROPDOWN", "WM_COMMAND 30 CBN_SELCHANGE",
                                "WM_COMMAND 30 CBN_SELENDOK", "WM_COMMAND 30 CBN_CLOSEUP"}));
    EXPECT_EQ(SendDlgItemMessageW(dlg, kCombo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(Item(dlg, kCombo)), u"Beta");

    g_events.clear();
    EXPECT_FALSE(PlatTest_PickItemText(Item(dlg, kCombo), u"beta"));  // exact text only
    EXPECT_EQ(g_events, (Events{"WM_COMMAND 30 CBN_DROPDOWN", "WM_COMMAND 30 CBN_SELENDCANCEL", "WM_COMMAND 30 CBN_CLOSEUP"}));
    EXPECT_EQ(SendDlgItemMessageW(dlg, kCombo, CB_GETCURSEL, 0, 0), 1);

    g_events.clear();
    ASSERT_TRUE(PlatTest_PickItem(Item(dlg, kList), 0));
    EXPECT_EQ(g_events, (Events{"WM_COMMAND 30 CBN_KILLFOCUS", "WM_COMMAND 60 LBN_SETFOCUS", "WM_COMMAND 60 LBN_SELCHANGE"}));
}

TEST_F(DialogTest, ArrowsOfANewControlWrapAndMayBeRefused)
{
    HWND dlg = OpenControls();
    HWND arrows = Item(dlg, kStopArrows);
    PLATTEST_CONTROL c;
    ASSERT_TRUE(PlatTest_GetControl(arrows, &c));
    EXPECT_EQ(c.nRangeLower, 100);
    EXPECT_EQ(c.nRangeUpper, 0);
    EXPECT_EQ(c.hBuddy, nullptr);

    ASSERT_TRUE(PlatTest_ClickArrow(arrows, TRUE));
    EXPECT_EQ(g_events, (Events{"WM_NOTIFY 42 UDN_DELTAPOS -1 at 0", "WM_VSCROLL 42 THUMB 100", "WM_VSCROLL 42 END"}));
    SendMessageW(arrows, UDM_SETPOS32, 0, 0);
    g_events.clear();
    ASSERT_TRUE(PlatTest_ClickArrow(arrows, FALSE));
    EXPECT_EQ(g_events, (Events{"WM_NOTIFY 42 UDN_DELTAPOS +1 at 0", "WM_VSCROLL 42 THUMB 1", "WM_VSCROLL 42 END"}));

    g_knobs.refuseDelta = true;
    g_events.clear();
    ASSERT_TRUE(PlatTest_ClickArrow(arrows, FALSE));
    EXPECT_EQ(g_events, (Events{"WM_NOTIFY 42 UDN_DELTAPOS +1 at 1"}));
    EXPECT_EQ(SendMessageW(arrows, UDM_GETPOS32, 0, 0), 1);
}

TEST_F(DialogTest, ArrowsWithABuddyReadAndWriteItsNumber)
{
    HWND dlg = OpenControls();
    HWND arrows = Item(dlg, kCopiesArrows), edit = Item(dlg, kCopiesEdit);
    PLATTEST_CONTROL c;
    ASSERT_TRUE(PlatTest_GetControl(arrows, &c));
    EXPECT_EQ(c.hBuddy, edit);  // the control made before it
    SendMessageW(arrows, UDM_SETRANGE32, 1, 9999);
    SendMessageW(arrows, UDM_SETPOS32, 0, 5);
    EXPECT_EQ(Text(edit), u"5");
    EXPECT_EQ(EventsOf("WM_COMMAND 41 EN_CHANGE").size(), 1u);

    ASSERT_TRUE(PlatTest_TypeText(edit, u"12", TRUE));
    g_events.clear();
    ASSERT_TRUE(PlatTest_ClickArrow(arrows, TRUE));
    EXPECT_EQ(Text(edit), u"13");
    EXPECT_EQ(g_events, (Events{"WM_NOTIFY 40 UDN_DELTAPOS +1 at 12", "WM_COMMAND 41 EN_UPDATE", "WM_COMMAND 41 EN_CHANGE",
                                "WM_VSCROLL 40 THUMB 13", "WM_VSCROLL 40 END"}));

    // At the top of a range without wrapping the position stays.
    ASSERT_TRUE(PlatTest_TypeText(edit, u"9999", TRUE));
    ASSERT_TRUE(PlatTest_ClickArrow(arrows, TRUE));
    EXPECT_EQ(Text(edit), u"9999");
    // A text that is no number in range is reported as an error by UDM_GETPOS32.
    ASSERT_TRUE(PlatTest_TypeText(edit, u"0", TRUE));
    BOOL error = FALSE;
    EXPECT_EQ(SendMessageW(arrows, UDM_GETPOS32, 0, (LPARAM)&error), 9999);
    EXPECT_TRUE(error);
}

TEST_F(DialogTest, PicturesLetClicksThroughToTheDialog)
{
    HWND dlg = OpenControls();
    HWND picture = Item(dlg, kPicture);
    PLATTEST_CONTROL c;
    ASSERT_TRUE(PlatTest_GetControl(picture, &c));
    EXPECT_EQ(c.uImage, (UINT)kBitmap);
    // The picture takes its bitmap's size: 16 x 12 pixels at 15,130.
    EXPECT_EQ(c.rcWindow.left, 15);
    EXPECT_EQ(c.rcWindow.top, 130);
    EXPECT_EQ(c.rcWindow.right - c.rcWindow.left, 16);
    EXPECT_EQ(c.rcWindow.bottom - c.rcWindow.top, 12);

    ASSERT_TRUE(PlatTest_Click(picture));
    EXPECT_EQ(g_events, (Events{"WM_LBUTTONDOWN 23,136"}));
    POINT cursor;
    GetCursorPos(&cursor);
    ScreenToClient(dlg, &cursor);
    EXPECT_EQ(cursor.x, 23);
    EXPECT_EQ(cursor.y, 136);

    g_events.clear();
    ASSERT_TRUE(PlatTest_Click(Item(dlg, kNotifyStatic)));
    EXPECT_EQ(g_events, (Events{"WM_COMMAND 52 STN_CLICKED"}));

    ShowWindow(picture, SW_HIDE);
    EnableWindow(Item(dlg, kCheck), FALSE);
    g_events.clear();
    EXPECT_FALSE(PlatTest_Click(picture));
    EXPECT_FALSE(PlatTest_Click(Item(dlg, kCheck)));
    EXPECT_EQ(g_events, Events{});
}

TEST_F(DialogTest, ControlsSitWhereTheirTemplatePutsThem)
{
    HWND dlg = OpenControls();
    PLATTEST_CONTROL c;
    ASSERT_TRUE(PlatTest_GetControl(Item(dlg, kDigitsEdit), &c));
    EXPECT_EQ(std::u16string(c.szClass), u"Edit");
    EXPECT_TRUE(c.bFocused);
    // 10,10 60x12 dialog units: 1.5 and 1.625 pixels a unit, rounded.
    EXPECT_EQ(c.rcWindow.left, 15);
    EXPECT_EQ(c.rcWindow.top, 16);
    EXPECT_EQ(c.rcWindow.right, 105);
    EXPECT_EQ(c.rcWindow.bottom, 36);
    EXPECT_EQ(c.rcTemplate.right, 70);
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 244);

    HWND list[32];
    int n = PlatTest_EnumWindows(dlg, list, 32);
    ASSERT_EQ(n, 14);
    ASSERT_TRUE(PlatTest_GetControl(list[n - 1], &c));
    EXPECT_EQ(c.nId, IDCANCEL);
    ASSERT_TRUE(PlatTest_GetControl(Item(dlg, kCombo), &c));
    EXPECT_EQ(c.nItems, 3);
    WCHAR item[16];
    ASSERT_TRUE(PlatTest_GetItemText(Item(dlg, kCombo), 2, item, 16));
    EXPECT_EQ(std::u16string(item), u"Gamma");
}

TEST_F(DialogTest, KeysMoveTheFocusAndAskForHelp)
{
    HWND dlg = OpenControls();
    ASSERT_TRUE(PlatTest_PressKey(dlg, VK_TAB));
    EXPECT_EQ(GetFocus(), Item(dlg, kCheck));
    EXPECT_EQ(g_events, (Events{"WM_COMMAND 10 EN_KILLFOCUS"}));
    g_events.clear();
    ASSERT_TRUE(PlatTest_PressKey(dlg, VK_F1));
    EXPECT_EQ(g_events, (Events{"WM_HELP 20"}));
    g_events.clear();
    ASSERT_TRUE(PlatTest_PressKey(dlg, VK_RETURN));
    EXPECT_EQ(EventsOf("WM_COMMAND 1 "), (Events{"WM_COMMAND 1 BN_CLICKED"}));
}

}  // namespace
}  // namespace dlgtest

namespace dlgtest {

// An image a button or a picture loaded from its template is the control's
// own: freed when another replaces it and when the control goes. An image
// the caller handed in is handed back and stays the caller's.
TEST_F(DialogTest, ImagesLoadedFromTemplatesAreFreedWithTheirControls)
{
    const int before = PlatTest_LiveImageCount();
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kImageDialog), nullptr, RecordingProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND button = Item(dlg, kImageButton);
    EXPECT_NE(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(PlatTest_LiveImageCount(), before + 2);

    HANDLE mine = LoadImageW(nullptr, MAKEINTRESOURCEW(kBitmap), IMAGE_BITMAP, 0, 0, 0);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)mine), 0) << "its own image is not handed out";
    EXPECT_EQ(PlatTest_LiveImageCount(), before + 2) << "the button's own image is freed when replaced";
    EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, 0), (LRESULT)mine);
    EXPECT_EQ(SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)mine), 0);

    DestroyWindow(dlg);
    EXPECT_EQ(PlatTest_LiveImageCount(), before + 1) << "the picture's image goes with it, the caller's stays";
    EXPECT_TRUE(DeleteObject(mine));
    EXPECT_EQ(PlatTest_LiveImageCount(), before);

    // A dialog closed with its button's image still in place frees it.
    dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kImageDialog), nullptr, RecordingProc, 0);
    ASSERT_NE(dlg, nullptr);
    DestroyWindow(dlg);
    EXPECT_EQ(PlatTest_LiveImageCount(), before);
}

}  // namespace dlgtest
