// The common controls as window objects: each call is the control's message.
#include "afxwin.h"

// STM_SETIMAGE returns the image the control held before, which is passed back to the caller.
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) { return (HBITMAP)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap); }
HBITMAP CStatic::GetBitmap() const { return (HBITMAP)SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0); }
HICON CStatic::SetIcon(HICON hIcon) { return (HICON)SendMessage(STM_SETIMAGE, IMAGE_ICON, (LPARAM)hIcon); }

// The result is the button's check state from BM_GETCHECK: unchecked, checked or indeterminate.
int CButton::GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, (WPARAM)nCheck); }
HBITMAP CButton::SetBitmap(HBITMAP hBitmap) { return (HBITMAP)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap); }

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    // The start and end go as wParam and lParam; the caret is scrolled into view afterwards unless
    // bNoScroll is set.
    SendMessage(EM_SETSEL, (WPARAM)nStartChar, (LPARAM)nEndChar);
    if (!bNoScroll) SendMessage(EM_SCROLLCARET);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD start = 0, end = 0;
    // EM_GETSEL writes both ends through DWORD pointers, which are then narrowed to int.
    SendMessage(EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    nStartChar = (int)start;
    nEndChar = (int)end;
}

void CEdit::SetLimitText(UINT nMax) { SendMessage(EM_SETLIMITTEXT, nMax); }
// bCanUndo travels in wParam and the new text in lParam, the order EM_REPLACESEL expects.
void CEdit::ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo) { SendMessage(EM_REPLACESEL, (WPARAM)bCanUndo, (LPARAM)lpszNewText); }

// The result is the new item's index, or a negative CB_ERR or CB_ERRSPACE on failure.
int CComboBox::AddString(LPCWSTR lpszString) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)lpszString); }
int CComboBox::InsertString(int nIndex, LPCWSTR lpszString) { return (int)SendMessage(CB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszString); }
int CComboBox::DeleteString(UINT nIndex) { return (int)SendMessage(CB_DELETESTRING, nIndex); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return (int)SendMessage(CB_GETCOUNT); }
int CComboBox::GetCurSel() const { return (int)SendMessage(CB_GETCURSEL); }
int CComboBox::SetCurSel(int nSelect) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)nSelect); }

int CComboBox::GetLBText(int nIndex, CString& rString) const
{
    // A bad index makes CB_GETLBTEXTLEN return CB_ERR, which is negative; the string is then
    // emptied and the error returned.
    const int n = (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)nIndex);
    if (n < 0) {
        rString.Empty();
        return n;
    }
    // GetBufferSetLength makes room for n characters plus the terminator that CB_GETLBTEXT writes.
    SendMessage(CB_GETLBTEXT, (WPARAM)nIndex, (LPARAM)rString.GetBufferSetLength(n));
    rString.ReleaseBuffer();
    return rString.GetLength();
}

int CComboBox::FindStringExact(int nIndexStart, LPCWSTR lpszFind) const
{
    return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}

// The data is stored per item and is not shared with the item's text.
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) { return (int)SendMessage(CB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData); }
DWORD_PTR CComboBox::GetItemData(int nIndex) const { return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)nIndex); }

int CListBox::AddString(LPCWSTR lpszItem) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem); }
int CListBox::InsertString(int nIndex, LPCWSTR lpszItem) { return (int)SendMessage(LB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszItem); }
int CListBox::DeleteString(UINT nIndex) { return (int)SendMessage(LB_DELETESTRING, nIndex); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
int CListBox::GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
int CListBox::SetCurSel(int nSelect) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect); }

void CListBox::GetText(int nIndex, CString& rString) const
{
    // Same steps as CComboBox::GetLBText, but a bad index only empties the string and nothing is
    // returned.
    const int n = GetTextLen(nIndex);
    if (n < 0) {
        rString.Empty();
        return;
    }
    SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)rString.GetBufferSetLength(n));
    rString.ReleaseBuffer();
}

int CListBox::GetTextLen(int nIndex) const { return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)nIndex); }

int CListBox::FindStringExact(int nIndexStart, LPCWSTR lpszFind) const
{
    // Searching starts after nIndexStart, and -1 searches the whole list; the result is the index
    // or LB_ERR.
    return (int)SendMessage(LB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
}
