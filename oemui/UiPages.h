// The printing-preference pages (Basic, Other) and the dialogs they open:
// Advanced, Crop print, Barcode Warning, the three preset dialogs and
// License; and the start of the media manager.  Every page and dialog works
// on the settings block of the sheet, reached through the PageContext kept
// in its user slot.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <printoem.h>

#include "OemDev.h"
#include "UiDialogIds.h"

// One per opening of the document property sheet, from the host's plug-in
// heap; both pages and every dialog opened from them get the same one.
struct PageContext {
    HANDLE hComPropSheet;
    POEMUIPSPARAM pOEMUIPSParam;
    PFNCOMPROPSHEET pfnComPropSheet;
};

// ---------------------------------------------------------------------------
// Procedures.

INT_PTR CALLBACK ProcPropPage_Basic(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcPropPage_Options(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcDlg_Advanced(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcDlg_CropPrint(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcDlg_BarcodeWarning(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcDlg_NewPrintPreset(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcDlg_OverwritePrintPreset(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcDlg_DeletePrintPreset(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProcDlg_License(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The licence edit's procedure: a scroll repaints the whole edit.
LRESULT CALLBACK LicenseEditProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
extern WNDPROC g_pfnLicenseEditProc;
// Selects the start folder (the data) when the folder browser opens.
int CALLBACK BrowseFolderCallback(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

// Results of the preset dialogs besides IDOK (1) and IDCANCEL (2).
#define PRESET_RESULT_SAVE_AS 3

// The PSM_QUERYSIBLINGS codes with which the Other page tells the other
// pages that an import replaced the settings, or that the unit changed (the
// second parameter then holds the unit the pages showed until then).
#define UI_QUERY_SETTINGS_IMPORTED 0x4B5749
#define UI_QUERY_UNIT_CHANGED 0x4B574A

// ---------------------------------------------------------------------------
// What every page and dialog shares.

// Keeps the context in the dialog's user slot at WM_INITDIALOG: a page gets
// its page record, a dialog the context itself.
PageContext* KeepPageContext(HWND hDlg, LPARAM lParam, BOOL bPage);
PageContext* GetPageContext(HWND hDlg);
// The sheet's settings block, public DEVMODE, heap and printer name; null
// when the dialog has no context.
OEMDEV* GetPageBlock(HWND hDlg);
HANDLE GetPageHeap(HWND hDlg);
LPCWSTR GetPagePrinterName(HWND hDlg);
// Tells the sheet that the page changed a setting (enables Apply).
void NotifySheetChanged(HWND hPage);
// What the plug-in's dialogs answer alike: closing the window or Escape
// ends the dialog with 2 (nothing is stored), and WM_SHOWWINDOW and
// WM_DRAWITEM are handled.  TRUE when the message was one of these.
INT_PTR CommonDialogMessage(HWND hDlg, UINT uMsg, WPARAM wParam);
// A message box of resource strings; the text may hold one "%s" for pszArg.
int ShowResMessage(HWND hOwner, HANDLE hHeap, UINT uTextId, UINT uCaptionId, UINT uStyle, LPCWSTR pszArg = nullptr);
// "mm" or "inch" of the unit into a unit label.
void SetUnitLabel(HWND hDlg, int nId, HANDLE hHeap, BYTE byUnit);
// The short name of a built-in medium's list text ("4X6 (101.6 mm X
// 152.4 mm)" gives "4X6"); other texts stay as they are.
void CutToMediaName(LPWSTR pszText);
// Reads the block's current medium again from the store (millimetres).
void ReadCurrentMedium(OEMDEV* pOemDev);

// ---------------------------------------------------------------------------
// The media manager, started elevated from the driver folder's "3"
// subfolder without waiting.  FALSE when the command line or the program
// path cannot be made (a name holding a double quote, or too long) or the
// start fails.

// Mode 0: the media list for the printer, with its post-print action and unit.
BOOL StartMediaManagerForMedia(LPCWSTR pszDriverName, LPCWSTR pszPrinterName, BYTE byPostPrintAction,
                               BYTE byUnit);
// Mode 1: the import of the media of a settings export file.  With an
// exit-code output it waits for the media manager to end and gives its exit
// code (MediaManagerExit.h).
BOOL StartMediaManagerForImport(LPCWSTR pszFile, LPCWSTR pszDriverName, LPCWSTR pszPrinterName,
                                DWORD* pdwExitCode = nullptr);

// ---------------------------------------------------------------------------
// Basic page routines.

void RefreshBasicPage(HWND hDlg, HANDLE hHeap, OEMDEV* pOemDev, BOOL bLoadPreset, BOOL bMessage);
void PopulatePresetCombo(HWND hDlg, HANDLE hHeap, OEMDEV* pOemDev, BOOL bLoadPreset, BOOL bMessage);
void UpdatePresetButtons(HWND hDlg, HANDLE hHeap, LPCWSTR pszDriverName);
BOOL DeleteSelectedPreset(HWND hDlg, HANDLE hHeap, LPCWSTR pszDriverName);
void FillMediaCombo(HWND hDlg, BYTE byUnit, LPCWSTR pszDriverName, LPCWSTR pszCurrentName, BYTE byCropPrint);
void GetSelectedMediaName(HWND hDlg, BYTE byUnit, LPWSTR pszName, BYTE byCropPrint);
void UpdateMediaComboEnable(HWND hDlg, const OEMDEV* pOemDev);
void InitCopies(HWND hDlg, DWORD dwCopies);
DWORD GetCopies(HWND hDlg);
void UpdateCollateEnable(HWND hDlg);
void FillPostPrintActionCombo(HWND hDlg, HANDLE hHeap, LPCWSTR pszDriverName, int nSelection);
void FillCutCycleCombo(HWND hDlg, HANDLE hHeap, int nSelection);
void InitCutInterval(HWND hDlg, DWORD dwInterval);
DWORD GetCutInterval(HWND hDlg);
void InitStopPosition(HWND hDlg, HANDLE hHeap, BYTE byUnit, INT nOffset);
INT GetStopPosition(HWND hDlg, BYTE byUnit, INT nStored);
void StepStopPosition(HWND hDlg, int nArrowPosition, BYTE byUnit);
void UpdateMediaHandlingEnable(HWND hDlg, LPCWSTR pszDriverName);
void UpdateCropPrintButton(HWND hDlg, LPCWSTR pszDriverName);

// ---------------------------------------------------------------------------
// Advanced and crop-print dialog routines.  Limits are millimetres, values
// tenths of a millimetre.

void InitOffsetX(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper, INT nValue);
void InitOffsetY(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper, INT nValue);
INT GetOffsetX(HWND hDlg, BYTE byUnit, float fLower, float fUpper, INT nStored);
INT GetOffsetY(HWND hDlg, BYTE byUnit, float fLower, float fUpper, INT nStored);
void NormaliseOffsetX(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper);
void NormaliseOffsetY(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper);
void FillBrightnessCombo(HWND hDlg, INT nValue);
void FillContrastCombo(HWND hDlg, INT nValue);
void FillDarknessCombo(HWND hDlg, INT nValue);
void FillPrintSpeedCombo(HWND hDlg, HANDLE hHeap, BYTE byUnit, DWORD nModelIndex, int nSelection);
void UpdatePrinterOptionsEnable(HWND hDlg);
void UpdateAdditionalOptionsEnable(HWND hDlg, const OEMDEV* pOemDev);
void UpdateCropPrintDialog(HWND hDlg);
void FillCropLabelSizeCombo(HWND hDlg, BYTE byUnit, LPCWSTR pszDriverName, BYTE byCropMode, LPCWSTR pszCurrentSize);
void GetSelectedCropLabelSize(HWND hDlg, BYTE byUnit, LPWSTR pszName);

// ---------------------------------------------------------------------------
// Other page routines.

void InitOtherPage(HWND hDlg, HANDLE hHeap, OEMDEV* pOemDev);
void UpdateRecordingEnable(HWND hDlg);
