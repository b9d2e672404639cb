// The small routines around the dialog controls that the pages and dialogs
// of the plug-in share: check boxes, radio groups, lists and pictures;
// number edits that follow the user's decimal separator; typing filters that
// put back the last accepted text; starting a program elevated; resource
// strings; and a few tests of the file system.  Every routine takes the
// dialog first and does nothing (or returns its default) when the dialog or
// the control is missing.  Texts are 260-character buffers.
#pragma once

#include <windows.h>

#include <vector>

#include "UiDialogIds.h"
#include "LocaleDecimal.h"

// Check boxes: BM_SETCHECK with 1 for the value 1, byOther for any other
// non-zero value, 0 for 0.
void SetCheck(HWND hDlg, int nId, UINT uOther, BYTE byValue);
UINT GetCheck(HWND hDlg, int nId);
// Radio groups of at most nine buttons: the button at nIndex (at nDefault
// when nIndex is not below the count) is checked, all others cleared;
// nothing when a button is missing.  GetRadioGroup: the last checked
// position, nDefault when none; the walk stops at the first missing button.
void SetRadioGroup(HWND hDlg, const int* pIds, int nCount, int nDefault, int nIndex);
int GetRadioGroup(HWND hDlg, const int* pIds, int nCount, int nDefault);
// Fills a drop-down list with the texts in order and selects nSelection
// (nDefault when out of range); the list itself is emptied afterwards (the
// texts are not copied or freed).
void FillComboStrings(HWND hDlg, int nId, std::vector<LPCWSTR>& texts, int nDefault, int nSelection);
int GetComboSel(HWND hDlg, int nId, int nDefault);
// The control's text into a 260-character buffer (cleared first).
void GetItemText(HWND hDlg, int nId, LPWSTR pszText);
// The control's text cut to 259 characters; FALSE when hDlg or pszOut is null.
BOOL GetItemTextCopy(HWND hDlg, int nId, LPWSTR pszOut);
// Shows exactly one of four pictures: the one at nImage (0..3, otherwise the
// first); nothing when one is missing.
void ShowBitmapGroup(HWND hDlg, const int* pIds, int nImage);
void SetUpDownRange(HWND hDlg, int nId, int nUpper, int nLower);

// Number edits with d decimals (0..3).  Scaled integers: v with d decimals
// means v / 10^d, and so do integer limits.  Rounding is RoundHalfUp of the
// absolute value with the sign put back.
// RoundHalfUp of the absolute value with the sign put back (never -0).
float RoundSigned(float fValue, int nDecimals);
void SetScaledIntText(HWND hDlg, int nId, int nDecimals, int nDefault, int nUpper, int nLower, int nValue);
void SetFloatText(HWND hDlg, int nId, int nDecimals, float fValue, float fUpper, float fLower);
float GetEditFloat(HWND hDlg, int nId, int nDecimals, float fDefault, int nUpper, int nLower);
void NormaliseEditNumber(HWND hDlg, int nId, int nDecimals, int nUpper, int nLower);
void NormaliseIntEdit(HWND hDlg, int nId, int nUpper);
// Lengths kept in tenths of a millimetre and shown in the unit (byUnit 1:
// inches with two decimals, as hundredths; otherwise millimetres with one
// decimal, as tenths).  UnitFromTenths gives the scaled value an edit shows
// for the tenths.  GetEditTenths reads the edit (limits scaled in the unit)
// back into tenths; a value that still shows what the stored tenths show
// keeps them, so that a value the user did not edit never moves through the
// rounding of a unit change.
INT UnitFromTenths(BYTE byUnit, INT nTenths);
INT GetEditTenths(HWND hDlg, int nId, BYTE byUnit, int nUpper, int nLower, INT nStored);
void NormaliseScaleEdit(HWND hDlg, int nId);

// Typing filters for EN_CHANGE.  pszLastText (260 characters) holds the last
// accepted text: a rejected change writes it back into the edit; an accepted
// one becomes the new last accepted text.  TRUE when the text stands.
BOOL ValidateNumberEdit(HWND hDlg, int nId, LPWSTR pszLastText, int nMaxLength, BOOL bMinus);
BOOL ValidateDigitsEdit(HWND hDlg, int nId, LPWSTR pszLastText, int nMaxLength);
BOOL ValidatePresetNameEdit(HWND hDlg, LPWSTR pszLastText);
BOOL ValidateDirectoryEdit(HWND hDlg, LPWSTR pszLastText);

#define PRESET_NAME_MAX 35
#define DIRECTORY_TEXT_MAX 100

// A preset name: not empty, at most 35 characters, none of " * / : < > ? \ |.
BOOL IsValidPresetName(LPCWSTR pszName);

// Starts the program elevated ("runas"); FALSE when the parameters are null,
// either text is empty, or the start failed.  Without an exit-code output it
// does not wait; with one it waits for the program to end and gives its exit
// code.
BOOL RunElevated(LPCWSTR pszProgram, LPCWSTR pszParameters, DWORD* pdwExitCode = nullptr);
// String of the resource module in a block of the heap (never freed by the
// callers: it lives as long as the heap); null when missing or empty.
LPWSTR LoadResString(HANDLE hHeap, UINT uId);
// "%USERPROFILE%\Documents", cut to 259 characters.
void GetDocumentsFolder(LPWSTR pszOut);
// The path names an existing folder (wildcards match nothing).
BOOL isDirectoryExist(LPCWSTR pszPath);
// TRUE when the path does not exist or opens for writing (folders too).
BOOL isFileWriteable(LPCWSTR pszPath);
// Invalidates (with background erase) the control's rectangle in the dialog,
// or the whole dialog when it has no such control.
void InvalidateEditArea(HWND hDlg, int nId);
