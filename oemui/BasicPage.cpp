// The Basic page: print preset, label medium, copies and collation, the
// post-print action with its cut cycle and interval, the stop position, and
// the buttons that open the crop-print, advanced and preset dialogs and
// start the media manager.

#include <vector>

#include "UiPages.h"

#include "MediaStore.h"
#include "ModelTables.h"
#include "OemUI.h"
#include "Presets.h"
#include "UiControls.h"
#include "UiMedia.h"
#include "UiStringTable.h"
#include "UiText.h"
#include "UnitConvert.h"

namespace {

// Runs the Basic page of the printer settings sheet. The procedure at the end sends each window
// message to a handler in the anonymous namespace. The handlers move values between the page's
// controls and the OEMDEV block that is reached through the page context. RefreshBasicPage writes
// the block into every control, and OnLeave reads the controls back when the page is left or
// applied; it also stores a pending medium and copy count, which OnShowWindow puts back the next
// time the page is shown. Presets are files in a per-driver folder, and the save and delete
// buttons are groups of pictures in which the one picture shown gives the button's state.
const int kSaveImages[4] = {IDC_SAVE_PRESET, IDC_SAVE_PRESET_PRESSED, IDC_SAVE_PRESET_HOVER, IDC_SAVE_PRESET_DISABLED};
const int kDeleteImages[4] = {IDC_DELETE_PRESET, IDC_DELETE_PRESET_PRESSED, IDC_DELETE_PRESET_HOVER,
                              IDC_DELETE_PRESET_DISABLED};
// These index the picture groups above and are passed to ShowBitmapGroup. A button counts as
// disabled when the picture at kImageDisabled is the visible one.
enum { kImageNormal = 0, kImagePressed = 1, kImageHover = 2, kImageDisabled = 3 };

// These are the upper limits of the two arrow-driven counts. InitCountField shows 1 for any value
// outside 1 to the limit, and NormaliseIntEdit clamps typed text to the limit.
const DWORD kCopiesMax = 9999;
const DWORD kIntervalMax = 65535;
// The typing filters: copies 4 digits, interval 5 digits, stop position 5
// characters of a signed number.
const int kCopiesDigits = 4;
const int kIntervalDigits = 5;
const int kStopPositionChars = 5;
// Saving is refused from this many preset files on.
const DWORD kPresetFilesMax = 100;
// The cut cycle "After a Specified Interval".
const int kOccurrenceInterval = 3;

// Stop position limits and decimals of a unit: ±25.4 mm with one decimal
// (as tenths) or ±1.00 inch with two (as hundredths).
struct StopUnit {
    // This is the number of digits after the decimal point in the edit: 2 for inch and 1 for mm.
    int nDecimals;
    // The limit is held as a scaled integer, so 254 tenths is 25.4 mm and 100 hundredths is 1.00
    // inch. The lower limit is always its negation.
    int nLimit;
    // This is one arrow step in displayed units, which is one unit of the last shown decimal.
    float fStep;
};
StopUnit StopUnitOf(BYTE byUnit)
{
    // Only byUnit 1 selects inch. Every other value, 0 included, gives the millimetre limits.
    return byUnit == 1 ? StopUnit{2, 100, 0.01f} : StopUnit{1, 254, 0.1f};
}

HWND Item(HWND hDlg, int nId) { return GetDlgItem(hDlg, nId); }

// A control that is absent from the dialog is skipped instead of being passed to EnableWindow.
void EnableItem(HWND hDlg, int nId, BOOL bEnable)
{
    if (HWND h = Item(hDlg, nId))
        EnableWindow(h, bEnable);
}

// This is a case-aware text comparison against the loaded "Current Settings" name, which stands
// for no preset file.
bool IsCurrentSettings(HANDLE hHeap, LPCWSTR pszName)
{
    return UiTextEqual(pszName, CurrentSettingsName(hHeap));
}

// The button state is read back from which picture is visible, so the page keeps no separate flag
// for it.
bool IsPictureShown(HWND hDlg, int nId)
{
    HWND h = Item(hDlg, nId);
    return h && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);
}

// Whether a point of the page's client area lies on the picture.
bool PointOnPicture(HWND hDlg, int nId, POINT pt)
{
    HWND h = Item(hDlg, nId);
    RECT rc;
    if (!h || !GetWindowRect(h, &rc))
        return false;
    // GetWindowRect gives screen coordinates. Both corners are mapped into hDlg's client space so
    // they can be compared with the client point of a mouse message.
    POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
    MapWindowPoints(nullptr, hDlg, corners, 2);
    rc = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return PtInRect(&rc, pt);
}

POINT PointOf(LPARAM lParam)
{
    // The casts through SHORT keep coordinates left of or above the client origin negative,
    // instead of turning them into large unsigned values.
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

bool SaveButtonDisabled(HWND hDlg) { return IsPictureShown(hDlg, IDC_SAVE_PRESET_DISABLED); }
bool DeleteButtonDisabled(HWND hDlg) { return IsPictureShown(hDlg, IDC_DELETE_PRESET_DISABLED); }

// The preset folder of the driver; FALSE when it does not exist.
BOOL ExistingPresetFolder(LPCWSTR pszDriverName, LPWSTR pszFolder)
{
    // GetPresetFolder must first fill pszFolder, and only then is its existence on disk checked.
    return GetPresetFolder(pszDriverName, pszFolder) && isDirectoryExist(pszFolder);
}

// A count with arrows (copies, cut interval): range 1 to the maximum; a
// value outside it shows 1.
void InitCountField(HWND hDlg, int nEdit, int nArrows, DWORD dwMax, DWORD dwValue)
{
    SetUpDownRange(hDlg, nArrows, static_cast<int>(dwMax), 1);
    // For example, a stored copy count of 0 or of 10000 both show 1.
    if (dwValue < 1 || dwValue > dwMax)
        dwValue = 1;
    if (HWND hArrows = Item(hDlg, nArrows))
        SendMessageW(hArrows, UDM_SETPOS32, 0, static_cast<LPARAM>(dwValue));
    if (Item(hDlg, nEdit))
        SetDlgItemInt(hDlg, nEdit, dwValue, FALSE);
}

// The count the arrows hold (they read their field); 1 without arrows.
DWORD ArrowsPosition(HWND hDlg, int nArrows)
{
    HWND hArrows = Item(hDlg, nArrows);
    return hArrows ? static_cast<DWORD>(SendMessageW(hArrows, UDM_GETPOS32, 0, 0)) : 1;
}

void SetPresetName(OEMDEV* pOemDev, LPCWSTR pszName)
{
    UiTextCopy(pOemDev->szPrintPresetName, OEMDEV_TEXT_LEN, pszName);
}

// The 118 mm rule: for HK-84, HK-85 and HK-86 the widest medium follows the
// post-print action.
void ApplyMaxWidthRule(OEMDEV* pOemDev)
{
    // Other models keep their fMaxWidth unchanged.
    if (!IsHk84Model(pOemDev->szDriverName) && !IsHk85OrHk86Model(pOemDev->szDriverName))
        return;
    ModelLimits limits;
    // If the model limits cannot be read, the current maximum width is left as it is.
    if (GetModelLimits(pOemDev->szDriverName, &limits))
        pOemDev->fMaxWidth = GetMaxMediaWidth(pOemDev->szDriverName, pOemDev->byPostPrintAction, limits.fMaxWidth);
}

// Tells the user that a preset's file cannot be read, so that its preset is
// no longer selected.
void ShowPresetDamaged(HWND hDlg, HANDLE hHeap, LPCWSTR pszPresetName)
{
    LPCWSTR pszText = LoadResString(hHeap, IDS_PRESET_DAMAGED);
    // The buffer starts zeroed, so a missing resource string gives an empty message text.
    WCHAR szMessage[2 * MAX_PATH] = {};
    if (pszText)
        swprintf_s(szMessage, 2 * MAX_PATH, pszText, pszPresetName);
    MessageBoxW(hDlg, szMessage, pszPresetName, MB_ICONEXCLAMATION);
}

// The settings saved name a preset only while they are those of its file:
// once one differs, what prints is "Current Settings", so that the sheet
// never opens on a preset that would not print and a plain OK never puts
// the preset's values back.  (While the sheet is open the selection stays,
// so that the changed settings can overwrite the preset.)
void FollowPresetSelection(HWND hDlg, HANDLE hHeap, OEMDEV* pOemDev)
{
    LPCWSTR pszCurrent = CurrentSettingsName(hHeap);
    // When no preset is named, there is nothing to compare, and the list is not touched.
    if (IsCurrentSettings(hHeap, pOemDev->szPrintPresetName))
        return;
    WCHAR szFolder[MAX_PATH];
    // Without an existing folder no preset file can match, so the name falls back to Current
    // Settings.
    const bool bFolder = ExistingPresetFolder(pOemDev->szDriverName, szFolder) != FALSE;
    // A damaged file is reported and also falls back. Only a readable file that matches the block
    // keeps its name.
    if (bFolder && IsDamagedPresetFile(szFolder, pOemDev->szPrintPresetName))
        ShowPresetDamaged(hDlg, hHeap, pOemDev->szPrintPresetName);
    else if (bFolder && PresetMatchesSettings(szFolder, pOemDev))
        return;
    SetPresetName(pOemDev, pszCurrent);
    if (HWND hList = Item(hDlg, IDC_PRESET_LIST)) {
        // Entry 0 of the list is taken as Current Settings, which matches the name just stored.
        // The buttons are refreshed so that delete shows as disabled.
        SendMessageW(hList, CB_SETCURSEL, 0, 0);
        UpdatePresetButtons(hDlg, hHeap, pOemDev->szDriverName);
    }
}

int RunDialog(HWND hOwner, UINT uTemplate, DLGPROC pfnProc)
{
    // The page's context is the child dialog's init parameter, so the dialog works on the same
    // OEMDEV block. The dialog's end result, such as IDOK, is returned.
    return static_cast<int>(DialogBoxParamW(g_hResourceModule, MAKEINTRESOURCEW(uTemplate), hOwner, pfnProc,
                                            reinterpret_cast<LPARAM>(GetPageContext(hOwner))));
}

void OnInitDialog(HWND hDlg, LPARAM lParam)
{
    // The context is stored first, because GetPageBlock and GetPageHeap read it.
    KeepPageContext(hDlg, lParam, TRUE);
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!pOemDev)
        return;
    // An empty name is normalised to Current Settings, so that every later name comparison sees
    // one of the list's entries.
    if (UiTextEmpty(pOemDev->szPrintPresetName))
        SetPresetName(pOemDev, CurrentSettingsName(hHeap));
    // The folder is created before the list is filled, because PopulatePresetCombo returns early
    // when the folder does not exist.
    CreatePresetFolder(pOemDev->szDriverName);
    // The page opens on the settings that print: the selected preset is not
    // read again over them.
    FollowPresetSelection(hDlg, hHeap, pOemDev);
    // With FALSE, FALSE no preset file is loaded over the block and no message boxes appear.
    RefreshBasicPage(hDlg, hHeap, pOemDev, FALSE, FALSE);
    ReadCurrentMedium(pOemDev);
}

void OnShowWindow(HWND hDlg)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!pOemDev)
        return;
    RefreshBasicPage(hDlg, hHeap, pOemDev, FALSE, FALSE);
    // OnLeave stored the medium that was last read from the list. The medium is put back here and
    // the list is refilled, because RefreshBasicPage may have selected a different entry.
    if (!UiTextEmpty(pOemDev->szPendingFormName)) {
        UiTextCopy(pOemDev->Media.szMediaName, MAX_PATH, pOemDev->szPendingFormName);
        FillMediaCombo(hDlg, pOemDev->byUnit, pOemDev->szDriverName, pOemDev->Media.szMediaName,
                       pOemDev->byCropPrint);
        UpdateMediaComboEnable(hDlg, pOemDev);
    }
    // Zero means no count is pending. OnLeave stores nCopies here each time the page is left.
    if (pOemDev->dwPendingCopies != 0) {
        pOemDev->nCopies = pOemDev->dwPendingCopies;
        InitCopies(hDlg, pOemDev->nCopies);
        UpdateCollateEnable(hDlg);
    }
    ReadCurrentMedium(pOemDev);
    // The media settings button is usable only when the sheet's printer uses this driver.
    EnableItem(hDlg, IDC_MEDIA_SETTINGS, PrinterUsesDriver(pOemDev->szDriverName, GetPagePrinterName(hDlg)));
}

// Another page replaced the settings (an import): the controls show the
// block again, so that leaving or applying the page writes nothing stale.
// The imported medium is kept even while the media manager, which imports
// the media in its own process, has not stored it yet.
void OnSettingsImported(HWND hDlg)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    if (!pOemDev)
        return;
    WCHAR szMedium[MAX_PATH];
    // The name is saved because RefreshBasicPage reads the list's selection back into it. A medium
    // that is not yet in the list would be replaced by the default.
    UiTextCopy(szMedium, MAX_PATH, pOemDev->Media.szMediaName);
    RefreshBasicPage(hDlg, GetPageHeap(hDlg), pOemDev, FALSE, FALSE);
    UiTextCopy(pOemDev->Media.szMediaName, MAX_PATH, szMedium);
    ReadCurrentMedium(pOemDev);
}

// The unit changed on another page: the stop position is read in the unit
// it was shown in (a value nobody edited keeps its stored tenths) and shown
// again in the new one.
void OnUnitChanged(HWND hDlg, BYTE byShownUnit)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    if (!pOemDev || !Item(hDlg, IDC_STOP_POSITION_EDIT))
        return;
    // The text is read in byShownUnit, the unit it is written in, and then rewritten in the
    // block's current unit. For example, 1.00 inch becomes 254 tenths, which shows as 25.4 mm.
    pOemDev->nFeedOffset = GetStopPosition(hDlg, byShownUnit, pOemDev->nFeedOffset);
    InitStopPosition(hDlg, GetPageHeap(hDlg), pOemDev->byUnit, pOemDev->nFeedOffset);
}

void OnListChanged(HWND hDlg, int nId)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!pOemDev)
        return;
    switch (nId) {
    case IDC_MEDIA_LIST:
        // The list's selection becomes the block's medium before its data is read.
        GetSelectedMediaName(hDlg, pOemDev->byUnit, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
        ReadCurrentMedium(pOemDev);
        NotifySheetChanged(hDlg);
        NotifySheetChanged(hDlg);
        return;
    case IDC_POST_PRINT_LIST:
    case IDC_CUT_CYCLE_LIST:
        // Cut cycle entry 0 resets the interval text to 1.
        if (GetComboSel(hDlg, IDC_CUT_CYCLE_LIST, 0) == 0 && Item(hDlg, IDC_INTERVAL_EDIT))
            SetDlgItemInt(hDlg, IDC_INTERVAL_EDIT, 1, FALSE);
        UpdateMediaHandlingEnable(hDlg, pOemDev->szDriverName);
        // The action index is stored before ApplyMaxWidthRule, because the widest medium depends
        // on it.
        pOemDev->byPostPrintAction = static_cast<BYTE>(GetComboSel(hDlg, IDC_POST_PRINT_LIST, 0));
        ApplyMaxWidthRule(pOemDev);
        pOemDev->byOccurrence = static_cast<BYTE>(GetComboSel(hDlg, IDC_CUT_CYCLE_LIST, 0));
        NotifySheetChanged(hDlg);
        NotifySheetChanged(hDlg);
        return;
    case IDC_PRESET_LIST: {
        WCHAR szName[MAX_PATH];
        GetItemTextCopy(hDlg, IDC_PRESET_LIST, szName);
        SetPresetName(pOemDev, szName);
        // TRUE, TRUE loads the chosen preset's file into the block, reports problems, and redraws
        // every control from the block.
        RefreshBasicPage(hDlg, hHeap, pOemDev, TRUE, TRUE);
        ReadCurrentMedium(pOemDev);
        NotifySheetChanged(hDlg);
        NotifySheetChanged(hDlg);
        return;
    }
    default:
        NotifySheetChanged(hDlg);
        return;
    }
}

void OnMediaDropDown(HWND hDlg)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    if (!pOemDev)
        return;
    // Media the media manager added meanwhile appear.
    FillMediaCombo(hDlg, pOemDev->byUnit, pOemDev->szDriverName, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
    // Refilling can move the selection, so the block's medium is read back from the list.
    GetSelectedMediaName(hDlg, pOemDev->byUnit, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
    UpdateMediaComboEnable(hDlg, pOemDev);
    ReadCurrentMedium(pOemDev);
}

void OnEditCommand(HWND hDlg, int nId, UINT uCode)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!pOemDev)
        return;
    HWND hEdit = Item(hDlg, nId);
    switch (uCode) {
    case EN_SETFOCUS:
        // The text at focus time is kept in the block and passed to the validators as the text
        // that was there before typing began.
        GetItemTextCopy(hDlg, nId, pOemDev->szEditText);
        return;
    case EN_CHANGE: {
        // Only what the user types is filtered; texts the page writes itself
        // are valid already.
        if (!hEdit || GetFocus() != hEdit)
            return;
        // The sheet is marked changed only when the value differs from the block. The block itself
        // is updated on EN_KILLFOCUS.
        if (nId == IDC_COPIES_EDIT) {
            ValidateDigitsEdit(hDlg, nId, pOemDev->szEditText, kCopiesDigits);
            if (GetCopies(hDlg) != pOemDev->nCopies)
                NotifySheetChanged(hDlg);
        } else if (nId == IDC_INTERVAL_EDIT) {
            ValidateDigitsEdit(hDlg, nId, pOemDev->szEditText, kIntervalDigits);
            if (GetCutInterval(hDlg) != pOemDev->dwCutInterval)
                NotifySheetChanged(hDlg);
        } else {
            // The dispatcher sends only three edit ids, so this branch is the stop position, which
            // allows a sign.
            ValidateNumberEdit(hDlg, nId, pOemDev->szEditText, kStopPositionChars, TRUE);
            if (GetStopPosition(hDlg, pOemDev->byUnit, pOemDev->nFeedOffset) != pOemDev->nFeedOffset)
                NotifySheetChanged(hDlg);
        }
        return;
    }
    case EN_KILLFOCUS:
        if (nId == IDC_COPIES_EDIT) {
            // Leaving the field clamps the text to 1 to 9999 first, then compares and stores the
            // copies.
            NormaliseIntEdit(hDlg, nId, kCopiesMax);
            if (GetCopies(hDlg) != pOemDev->nCopies)
                NotifySheetChanged(hDlg);
            UpdateCollateEnable(hDlg);
            pOemDev->nCopies = GetCopies(hDlg);
        } else if (nId == IDC_INTERVAL_EDIT) {
            NormaliseIntEdit(hDlg, nId, kIntervalMax);
            if (GetCutInterval(hDlg) != pOemDev->dwCutInterval)
                NotifySheetChanged(hDlg);
            pOemDev->dwCutInterval = GetCutInterval(hDlg);
        } else {
            const StopUnit unit = StopUnitOf(pOemDev->byUnit);
            // For mm this allows -25.4 to 25.4 with one decimal. For inch it allows -1.00 to 1.00
            // with two.
            NormaliseEditNumber(hDlg, nId, unit.nDecimals, unit.nLimit, -unit.nLimit);
            SetUnitLabel(hDlg, IDC_STOP_POSITION_UNIT, hHeap, pOemDev->byUnit);
            const INT nOffset = GetStopPosition(hDlg, pOemDev->byUnit, pOemDev->nFeedOffset);
            if (nOffset != pOemDev->nFeedOffset)
                NotifySheetChanged(hDlg);
            pOemDev->nFeedOffset = nOffset;
        }
        return;
    default:
        return;
    }
}

void OnArrows(HWND hDlg, HWND hArrows, WPARAM wParam)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    if (!pOemDev)
        return;
    // The scroll message's lParam is the up-down control that sent it.
    switch (GetDlgCtrlID(hArrows)) {
    case IDC_COPIES_ARROWS:
        // The arrows already moved the position. The text is normalised, collate is enabled only
        // for 2 or more copies, and both values are stored.
        NormaliseIntEdit(hDlg, IDC_COPIES_EDIT, kCopiesMax);
        UpdateCollateEnable(hDlg);
        pOemDev->nCopies = GetCopies(hDlg);
        pOemDev->byCollated = static_cast<BYTE>(GetCheck(hDlg, IDC_COLLATE));
        break;
    case IDC_INTERVAL_ARROWS:
        pOemDev->dwCutInterval = GetCutInterval(hDlg);
        break;
    case IDC_STOP_POSITION_ARROWS:
        // Only SB_THUMBPOSITION steps the value. Its high word is the arrows' new position, which
        // StepStopPosition turns into one step.
        if (LOWORD(wParam) != SB_THUMBPOSITION)
            return;
        StepStopPosition(hDlg, HIWORD(wParam), pOemDev->byUnit);
        pOemDev->nFeedOffset = GetStopPosition(hDlg, pOemDev->byUnit, pOemDev->nFeedOffset);
        break;
    default:
        return;
    }
    NotifySheetChanged(hDlg);
}

void OnButton(HWND hDlg, int nId)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!pOemDev)
        return;
    switch (nId) {
    case IDC_COLLATE:
        // Collate goes to the block at once, with no sheet change notice here.
        pOemDev->byCollated = static_cast<BYTE>(GetCheck(hDlg, IDC_COLLATE));
        return;
    case IDC_CROP_PRINT_BUTTON:
        // The crop-print dialog edits the block directly. A cancel leaves the page as it is.
        if (RunDialog(hDlg, IDD_CROP_PRINT, ProcDlg_CropPrint) != IDOK)
            return;
        // Crop print prints the labels as they are found on the sheet.
        if (pOemDev->byCropPrint == 1) {
            // The stop position and the four image options are cleared while crop print is on.
            pOemDev->nFeedOffset = 0;
            pOemDev->by180Rotation = 0;
            pOemDev->byTrimTapeAfterData = 0;
            pOemDev->byMirrorImage = 0;
            pOemDev->byNegative = 0;
        }
        // The page is redrawn, because crop print changes the media list to the single sheet form
        // and disables it.
        RefreshBasicPage(hDlg, hHeap, pOemDev, FALSE, FALSE);
        NotifySheetChanged(hDlg);
        return;
    case IDC_ADVANCED_BUTTON:
        // The dialog's offset limits come from the medium.
        FillMediaCombo(hDlg, pOemDev->byUnit, pOemDev->szDriverName, pOemDev->Media.szMediaName,
                       pOemDev->byCropPrint);
        GetSelectedMediaName(hDlg, pOemDev->byUnit, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
        UpdateMediaComboEnable(hDlg, pOemDev);
        ReadCurrentMedium(pOemDev);
        if (RunDialog(hDlg, IDD_ADVANCED, ProcDlg_Advanced) == IDOK)
            NotifySheetChanged(hDlg);
        return;
    case IDC_MEDIA_SETTINGS:
        // The media list is read again the next time it is opened; a failed
        // start is not reported.
        StartMediaManagerForMedia(pOemDev->szDriverName, GetPagePrinterName(hDlg), pOemDev->byPostPrintAction,
                                  pOemDev->byUnit);
        return;
    default:
        // Any other button only marks the sheet changed.
        NotifySheetChanged(hDlg);
        return;
    }
}

void SaveNewPreset(HWND hDlg, HANDLE hHeap, OEMDEV* pOemDev)
{
    if (RunDialog(hDlg, IDD_NEW_PRESET, ProcDlg_NewPrintPreset) == IDOK)
        PopulatePresetCombo(hDlg, hHeap, pOemDev, TRUE, TRUE);
}

void OnLeftButtonDown(HWND hDlg, POINT pt)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (!pOemDev)
        return;
    // The click counts only on the save picture and only while that button is not disabled. The
    // pressed look is shown before the modal dialog runs.
    if (PointOnPicture(hDlg, IDC_SAVE_PRESET, pt) && !SaveButtonDisabled(hDlg)) {
        ShowBitmapGroup(hDlg, kSaveImages, kImagePressed);
        // With no preset selected, saving always creates a new preset. Otherwise the user chooses
        // to overwrite the preset or to save it under a new name.
        if (IsCurrentSettings(hHeap, pOemDev->szPrintPresetName)) {
            SaveNewPreset(hDlg, hHeap, pOemDev);
        } else {
            const int nResult = RunDialog(hDlg, IDD_OVERWRITE_PRESET, ProcDlg_OverwritePrintPreset);
            if (nResult == IDOK) {
                PopulatePresetCombo(hDlg, hHeap, pOemDev, TRUE, TRUE);
                NotifySheetChanged(hDlg);
            } else if (nResult == PRESET_RESULT_SAVE_AS) {
                SaveNewPreset(hDlg, hHeap, pOemDev);
            }
        }
        // After any outcome the buttons go back to normal or disabled, which also reflects a new
        // file count.
        UpdatePresetButtons(hDlg, hHeap, pOemDev->szDriverName);
    } else if (PointOnPicture(hDlg, IDC_DELETE_PRESET, pt) && !DeleteButtonDisabled(hDlg)) {
        ShowBitmapGroup(hDlg, kDeleteImages, kImagePressed);
        // The file is deleted only after confirmation. A failed delete returns FALSE, so the list
        // is not refilled.
        if (RunDialog(hDlg, IDD_DELETE_PRESET, ProcDlg_DeletePrintPreset) == IDOK &&
            DeleteSelectedPreset(hDlg, hHeap, pOemDev->szDriverName)) {
            PopulatePresetCombo(hDlg, hHeap, pOemDev, TRUE, TRUE);
            NotifySheetChanged(hDlg);
        }
        UpdatePresetButtons(hDlg, hHeap, pOemDev->szDriverName);
    }
}

// The hover look follows the cursor: on the save button while it can be
// pressed, otherwise on the delete button.
void TrackHover(HWND hDlg, POINT pt)
{
    // Only one group follows the cursor per message. While save can be pressed, the delete group's
    // hover look is never updated here.
    if (!SaveButtonDisabled(hDlg)) {
        ShowBitmapGroup(hDlg, kSaveImages, PointOnPicture(hDlg, IDC_SAVE_PRESET, pt) ? kImageHover : kImageNormal);
    } else if (!DeleteButtonDisabled(hDlg)) {
        ShowBitmapGroup(hDlg, kDeleteImages,
                        PointOnPicture(hDlg, IDC_DELETE_PRESET, pt) ? kImageHover : kImageNormal);
    }
}

void OnLeave(HWND hDlg, bool bApply)
{
    OEMDEV* pOemDev = GetPageBlock(hDlg);
    PageContext* pContext = GetPageContext(hDlg);
    if (!pOemDev || !pContext)
        return;
    // The A4/Letter sheet form goes to the sheet's own printer, where the
    // host's paper size can take it.
    if (bApply)
        AddPageSize(GetPagePrinterName(hDlg), pOemDev->byUnit);
    if (Item(hDlg, IDC_PRESET_LIST)) {
        WCHAR szName[MAX_PATH];
        GetItemTextCopy(hDlg, IDC_PRESET_LIST, szName);
        // The name shown in the list is what the block keeps. This may be Current Settings after a
        // delete.
        SetPresetName(pOemDev, szName);
    }
    // Media the media manager stored meanwhile join the list, so that the
    // medium of the block stays selected once it is stored.
    FillMediaCombo(hDlg, pOemDev->byUnit, pOemDev->szDriverName, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
    GetSelectedMediaName(hDlg, pOemDev->byUnit, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
    // The medium and copy count are kept as pending, for OnShowWindow to put back.
    UiTextCopy(pOemDev->szPendingFormName, OEMDEV_TEXT_LEN, pOemDev->Media.szMediaName);
    pOemDev->nCopies = GetCopies(hDlg);
    pOemDev->dwPendingCopies = pOemDev->nCopies;
    pOemDev->byCollated = static_cast<BYTE>(GetCheck(hDlg, IDC_COLLATE));
    pOemDev->byPostPrintAction = static_cast<BYTE>(GetComboSel(hDlg, IDC_POST_PRINT_LIST, 0));
    pOemDev->byOccurrence = static_cast<BYTE>(GetComboSel(hDlg, IDC_CUT_CYCLE_LIST, 0));
    pOemDev->dwCutInterval = GetCutInterval(hDlg);
    // The stored offset is passed, so an unedited value keeps its exact tenths.
    pOemDev->nFeedOffset = GetStopPosition(hDlg, pOemDev->byUnit, pOemDev->nFeedOffset);
    if (bApply)
        FollowPresetSelection(hDlg, GetPageHeap(hDlg), pOemDev);
    // The public devmode's media type follows the post-print action and the cut cycle, and this is
    // skipped when there is no parameter block.
    if (pContext->pOEMUIPSParam)
        UpdateMediaType(pContext->pOEMUIPSParam->pPublicDM, pOemDev->szDriverName, pOemDev->byPostPrintAction,
                        pOemDev->byOccurrence);
}

}  // namespace

// ---------------------------------------------------------------------------
// Routines of the page.

void RefreshBasicPage(HWND hDlg, HANDLE hHeap, OEMDEV* pOemDev, BOOL bLoadPreset, BOOL bMessage)
{
    if (!hDlg || !pOemDev)
        return;
    // Presets come first, because loading one changes the block fields that the controls below
    // then show.
    PopulatePresetCombo(hDlg, hHeap, pOemDev, bLoadPreset, bMessage);
    UpdatePresetButtons(hDlg, hHeap, pOemDev->szDriverName);
    FillMediaCombo(hDlg, pOemDev->byUnit, pOemDev->szDriverName, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
    // The block's medium is read back from the list, so it names what the list could select.
    GetSelectedMediaName(hDlg, pOemDev->byUnit, pOemDev->Media.szMediaName, pOemDev->byCropPrint);
    UpdateMediaComboEnable(hDlg, pOemDev);
    InitCopies(hDlg, pOemDev->nCopies);
    SetCheck(hDlg, IDC_COLLATE, BST_CHECKED, pOemDev->byCollated);
    UpdateCollateEnable(hDlg);
    FillPostPrintActionCombo(hDlg, hHeap, pOemDev->szDriverName, pOemDev->byPostPrintAction);
    FillCutCycleCombo(hDlg, hHeap, pOemDev->byOccurrence);
    InitCutInterval(hDlg, pOemDev->dwCutInterval);
    InitStopPosition(hDlg, hHeap, pOemDev->byUnit, pOemDev->nFeedOffset);
    UpdateMediaHandlingEnable(hDlg, pOemDev->szDriverName);
    UpdateCropPrintButton(hDlg, pOemDev->szDriverName);
}

void PopulatePresetCombo(HWND hDlg, HANDLE hHeap, OEMDEV* pOemDev, BOOL bLoadPreset, BOOL bMessage)
{
    if (!hDlg || !pOemDev || !Item(hDlg, IDC_PRESET_LIST))
        return;
    WCHAR szFolder[MAX_PATH];
    if (!ExistingPresetFolder(pOemDev->szDriverName, szFolder))
        return;
    LPCWSTR pszCurrent = CurrentSettingsName(hHeap);
    NameList list = {};
    // If the folder's preset names cannot be gathered, the combo is left as it was, after the list
    // is freed.
    if (!FindIniFile(szFolder, &list, pszCurrent)) {
        FreeNameList(&list);
        return;
    }
    // nFound stays 0, the first entry, when the block names Current Settings or a name that is not
    // in the list.
    int nFound = 0;
    if (!UiTextEqual(pOemDev->szPrintPresetName, pszCurrent)) {
        for (DWORD i = 0; i < list.dwCount; ++i) {
            if (UiTextEqual(list.ppszNames[i], pOemDev->szPrintPresetName)) {
                nFound = static_cast<int>(i);
                break;
            }
        }
        PresetRecord record = {};
        // A damaged file gives no preset: the user is told and the current
        // settings stay selected.
        if (nFound > 0 && bLoadPreset && IsDamagedPresetFile(szFolder, pOemDev->szPrintPresetName)) {
            ShowPresetDamaged(hDlg, hHeap, pOemDev->szPrintPresetName);
            nFound = 0;
        }
        if (nFound > 0 && bLoadPreset && ReadPresetFile(szFolder, pOemDev->szPrintPresetName, &record)) {
            if (!MediaExists(pOemDev->szDriverName, record.szMediaName)) {
                // The preset's medium was deleted: it is used with the
                // current medium instead.
                if (bMessage) {
                    LPCWSTR pszText = LoadResString(hHeap, IDS_PRESET_MEDIA_DELETED);
                    WCHAR szMessage[2 * MAX_PATH] = {};
                    if (pszText)
                        swprintf_s(szMessage, 2 * MAX_PATH, pszText, pOemDev->szPrintPresetName);
                    MessageBoxW(hDlg, szMessage, pOemDev->szPrintPresetName, MB_ICONEXCLAMATION);
                }
                // The record's missing medium is replaced by the block's medium, so
                // PresetToSettings keeps the current one.
                UiTextCopy(record.szMediaName, MAX_PATH, pOemDev->Media.szMediaName);
            }
            // Only a preset written for the same driver is copied into the block. Otherwise its
            // name is still selected but its values are ignored.
            if (UiTextEqual(record.szDriverName, pOemDev->szDriverName))
                PresetToSettings(pOemDev, &record);
        }
    }
    std::vector<LPCWSTR> texts(list.ppszNames, list.ppszNames + list.dwCount);
    // The texts keep the gathered order, and nFound picks the selection.
    FillComboStrings(hDlg, IDC_PRESET_LIST, texts, 0, nFound);
    FreeNameList(&list);
    WCHAR szName[MAX_PATH];
    // The name is read back from the list. If the list holds no preset entry with that name, the
    // block ends up naming whatever entry nFound 0 selected.
    GetItemTextCopy(hDlg, IDC_PRESET_LIST, szName);
    SetPresetName(pOemDev, szName);
}

void UpdatePresetButtons(HWND hDlg, HANDLE hHeap, LPCWSTR pszDriverName)
{
    if (!hDlg)
        return;
    WCHAR szFolder[MAX_PATH] = {};
    DWORD dwCount = 0;
    // If the folder cannot be found, the count stays 0 and save stays enabled.
    if (GetPresetFolder(pszDriverName, szFolder))
        CountPresetFiles(szFolder, &dwCount);
    // Save is disabled once 100 or more preset files exist. For example, 99 files still allow one
    // more save.
    ShowBitmapGroup(hDlg, kSaveImages, dwCount >= kPresetFilesMax ? kImageDisabled : kImageNormal);
    WCHAR szName[MAX_PATH] = {};
    GetItemTextCopy(hDlg, IDC_PRESET_LIST, szName);
    // Current Settings has no file to delete, so delete is disabled while it is selected.
    ShowBitmapGroup(hDlg, kDeleteImages, IsCurrentSettings(hHeap, szName) ? kImageDisabled : kImageNormal);
}

BOOL DeleteSelectedPreset(HWND hDlg, HANDLE hHeap, LPCWSTR pszDriverName)
{
    HWND hList = Item(hDlg, IDC_PRESET_LIST);
    if (!hList)
        return FALSE;
    WCHAR szName[MAX_PATH];
    GetItemTextCopy(hDlg, IDC_PRESET_LIST, szName);
    // Current Settings has no file, so nothing is deleted and TRUE lets the caller refill the
    // list.
    if (IsCurrentSettings(hHeap, szName))
        return TRUE;
    WCHAR szFolder[MAX_PATH], szFile[MAX_PATH];
    if (!GetPresetFolder(pszDriverName, szFolder) || !GetPresetFilePath(szFolder, szName, szFile) ||
        !DeleteFileW(szFile)) {
        // Every failure, whether the folder, the path or the delete, is reported with the same
        // in-use message.
        ShowResMessage(hDlg, hHeap, IDS_PRESET_IN_USE, IDS_CAPTION_DELETE_PRESET, MB_ICONHAND);
        return FALSE;
    }
    const int nCount = static_cast<int>(SendMessageW(hList, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        WCHAR szEntry[MAX_PATH] = {};
        // Entries too long for the buffer cannot be read whole and are skipped.
        if (SendMessageW(hList, CB_GETLBTEXTLEN, i, 0) >= MAX_PATH)
            continue;
        SendMessageW(hList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(szEntry));
        if (UiTextEqual(szEntry, szName)) {
            SendMessageW(hList, CB_DELETESTRING, i, 0);
            // The selection moves to the entry above. For example, deleting entry 1 selects entry
            // 0.
            SendMessageW(hList, CB_SETCURSEL, i > 0 ? i - 1 : 0, 0);
            break;
        }
    }
    return TRUE;
}

void FillMediaCombo(HWND hDlg, BYTE byUnit, LPCWSTR pszDriverName, LPCWSTR pszCurrentName, BYTE byCropPrint)
{
    if (!Item(hDlg, IDC_MEDIA_LIST))
        return;
    std::vector<LPCWSTR> texts;
    // In crop print the list holds only the sheet form, which is selected as entry 0.
    if (byCropPrint == 1) {
        LPCWSTR pszSheet = GetA4LetterFormName(byUnit);
        texts.push_back(pszSheet ? pszSheet : MEDIA_NAME_UI_DEFAULT_A4LETTER_MM);
        FillComboStrings(hDlg, IDC_MEDIA_LIST, texts, 0, 0);
        return;
    }
    // Names to compare with the current one: the short name of a built-in.
    std::vector<LPCWSTR> names;
    // The order must follow the BUILTIN_INDEX_ values, because those index this array.
    static const WCHAR* const kBuiltIns[] = {u"2X4", u"4X4", u"4X6", u"6X8"};
    auto addBuiltIn = [&](int nIndex) {
        texts.push_back(GetBuiltInMediaDisplayName(kBuiltIns[nIndex], byUnit));
        names.push_back(kBuiltIns[nIndex]);
    };
    addBuiltIn(BUILTIN_INDEX_2X4);
    // MV models skip 4X4 and 4X6. Only HK-94 and HK-95 add 6X8.
    if (!IsMvModel(pszDriverName)) {
        addBuiltIn(BUILTIN_INDEX_4X4);
        addBuiltIn(BUILTIN_INDEX_4X6);
    }
    if (IsHk94Model(pszDriverName) || IsHk95Model(pszDriverName))
        addBuiltIn(BUILTIN_INDEX_6X8);
    std::vector<LabelMediaRecord> media;
    // The store's records are requested in the page's unit, with 1 as inch.
    LoadDriverMedia(pszDriverName, byUnit == 1 ? MEDIA_UNIT_INCH : MEDIA_UNIT_MM, &media);
    for (const LabelMediaRecord& record : media) {
        // Stored records with a built-in's name are skipped, so no entry appears twice.
        if (IsBuiltInMediaName(record.szMediaName))
            continue;
        texts.push_back(record.szMediaName);
        names.push_back(record.szMediaName);
    }
    // The current name is a field of a block that may have come from outside.
    const std::u16string_view current = UiFieldText(pszCurrentName, LABEL_MEDIA_NAME_LEN);
    // texts and names are pushed together, so an index into names also selects in texts. With no
    // match, the model's default built-in is selected.
    int nSelection = GetDefaultBuiltInIndex(pszDriverName);
    for (size_t i = 0; i < names.size(); ++i) {
        if (pszCurrentName && UiFieldText(names[i], LABEL_MEDIA_NAME_LEN) == current) {
            nSelection = static_cast<int>(i);
            break;
        }
    }
    FillComboStrings(hDlg, IDC_MEDIA_LIST, texts, GetDefaultBuiltInIndex(pszDriverName), nSelection);
}

void GetSelectedMediaName(HWND hDlg, BYTE /*byUnit*/, LPWSTR pszName, BYTE byCropPrint)
{
    // In crop print the name is left alone, because the list then holds only the sheet form.
    if (!pszName || byCropPrint == 1 || !Item(hDlg, IDC_MEDIA_LIST))
        return;
    GetItemTextCopy(hDlg, IDC_MEDIA_LIST, pszName);
    // The displayed text is reduced by CutToMediaName before it becomes the block's medium name.
    CutToMediaName(pszName);
}

void UpdateMediaComboEnable(HWND hDlg, const OEMDEV* pOemDev)
{
    if (pOemDev)
        EnableItem(hDlg, IDC_MEDIA_LIST, pOemDev->byCropPrint == 0);
}

void InitCopies(HWND hDlg, DWORD dwCopies)
{
    InitCountField(hDlg, IDC_COPIES_EDIT, IDC_COPIES_ARROWS, kCopiesMax, dwCopies);
}

DWORD GetCopies(HWND hDlg)
{
    return ArrowsPosition(hDlg, IDC_COPIES_ARROWS);
}

void UpdateCollateEnable(HWND hDlg)
{
    // Collate needs at least two copies. For example, 1 copy disables the check box.
    EnableItem(hDlg, IDC_COLLATE, GetCopies(hDlg) >= 2);
}

void FillPostPrintActionCombo(HWND hDlg, HANDLE hHeap, LPCWSTR pszDriverName, int nSelection)
{
    if (!Item(hDlg, IDC_POST_PRINT_LIST))
        return;
    UINT cEntries = 0;
    // The number and order of post-print actions depend on the model. The stored action is an
    // index into this list.
    const UINT* pIds = GetPostPrintActionIds(pszDriverName, &cEntries);
    std::vector<LPCWSTR> texts;
    for (UINT i = 0; i < cEntries; ++i)
        texts.push_back(LoadResString(hHeap, pIds[i]));
    FillComboStrings(hDlg, IDC_POST_PRINT_LIST, texts, 0, nSelection);
}

void FillCutCycleCombo(HWND hDlg, HANDLE hHeap, int nSelection)
{
    if (!Item(hDlg, IDC_CUT_CYCLE_LIST))
        return;
    std::vector<LPCWSTR> texts;
    // The cut cycle entries do not depend on the model.
    for (UINT id : CutOccurrenceIds)
        texts.push_back(LoadResString(hHeap, id));
    FillComboStrings(hDlg, IDC_CUT_CYCLE_LIST, texts, 0, nSelection);
}

void InitCutInterval(HWND hDlg, DWORD dwInterval)
{
    InitCountField(hDlg, IDC_INTERVAL_EDIT, IDC_INTERVAL_ARROWS, kIntervalMax, dwInterval);
}

DWORD GetCutInterval(HWND hDlg)
{
    return ArrowsPosition(hDlg, IDC_INTERVAL_ARROWS);
}

void InitStopPosition(HWND hDlg, HANDLE hHeap, BYTE byUnit, INT nOffset)
{
    const StopUnit unit = StopUnitOf(byUnit);
    // The stored offset is converted from tenths by UnitFromTenths and shown with the unit's
    // decimals, clamped to plus or minus the limit.
    SetScaledIntText(hDlg, IDC_STOP_POSITION_EDIT, unit.nDecimals, 0, unit.nLimit, -unit.nLimit,
                     UnitFromTenths(byUnit, nOffset));
    SetUnitLabel(hDlg, IDC_STOP_POSITION_UNIT, hHeap, byUnit);
}

INT GetStopPosition(HWND hDlg, BYTE byUnit, INT nStored)
{
    const StopUnit unit = StopUnitOf(byUnit);
    // nStored is passed on, so that text unchanged from the stored value gives back the stored
    // tenths exactly.
    return GetEditTenths(hDlg, IDC_STOP_POSITION_EDIT, byUnit, unit.nLimit, -unit.nLimit, nStored);
}

void StepStopPosition(HWND hDlg, int nArrowPosition, BYTE byUnit)
{
    if (!Item(hDlg, IDC_STOP_POSITION_EDIT))
        return;
    const StopUnit unit = StopUnitOf(byUnit);
    // This converts the limit to displayed units: 254 / 10 = 25.4 mm, or 100 / 100 = 1.00 inch.
    const float fLimit = unit.nLimit / (unit.nDecimals == 2 ? 100.0f : 10.0f);
    float fValue = GetEditFloat(hDlg, IDC_STOP_POSITION_EDIT, unit.nDecimals, 0.0f, unit.nLimit, -unit.nLimit);
    // A position below 100 steps down, otherwise it steps up. For example, 12.5 mm becomes 12.4 or
    // 12.6.
    fValue += nArrowPosition < 100 ? -unit.fStep : unit.fStep;
    SetFloatText(hDlg, IDC_STOP_POSITION_EDIT, unit.nDecimals, fValue, fLimit, -fLimit);
    if (HWND hArrows = Item(hDlg, IDC_STOP_POSITION_ARROWS))
        SendMessageW(hArrows, UDM_SETPOS32, 0, 0);
}

void UpdateMediaHandlingEnable(HWND hDlg, LPCWSTR pszDriverName)
{
    static const int kNeeded[] = {IDC_POST_PRINT_LIST,     IDC_CUT_CYCLE_LABEL,  IDC_CUT_CYCLE_LIST,
                                  IDC_INTERVAL_LABEL,      IDC_INTERVAL_EDIT,    IDC_INTERVAL_ARROWS,
                                  IDC_INTERVAL_UNIT,       IDC_STOP_POSITION_EDIT, IDC_STOP_POSITION_LABEL,
                                  IDC_STOP_POSITION_ARROWS, IDC_STOP_POSITION_UNIT};
    // If any of these controls is missing, nothing on the page is enabled or disabled.
    for (int nId : kNeeded)
        if (!Item(hDlg, nId))
            return;
    const int nAction = GetComboSel(hDlg, IDC_POST_PRINT_LIST, 0);
    // PX models have two cut actions with consecutive indexes. Other models have one.
    const BOOL bCut = IsPxModel(pszDriverName) ? (nAction == POST_PRINT_CUT_PX || nAction == POST_PRINT_CUT_PX + 1)
                                               : nAction == POST_PRINT_CUT_HK;
    EnableItem(hDlg, IDC_CUT_CYCLE_LABEL, bCut);
    EnableItem(hDlg, IDC_CUT_CYCLE_LIST, bCut);
    // The stop position controls are enabled for every action.
    for (int nId : {IDC_STOP_POSITION_LABEL, IDC_STOP_POSITION_EDIT, IDC_STOP_POSITION_ARROWS, IDC_STOP_POSITION_UNIT})
        EnableItem(hDlg, nId, TRUE);
    // The interval applies only while cutting with cycle 3. For example, cut with cycle 0 disables
    // it.
    const BOOL bInterval = bCut && GetComboSel(hDlg, IDC_CUT_CYCLE_LIST, 0) == kOccurrenceInterval;
    for (int nId : {IDC_INTERVAL_LABEL, IDC_INTERVAL_EDIT, IDC_INTERVAL_ARROWS, IDC_INTERVAL_UNIT})
        EnableItem(hDlg, nId, bInterval);
}

void UpdateCropPrintButton(HWND hDlg, LPCWSTR pszDriverName)
{
    HWND hButton = Item(hDlg, IDC_CROP_PRINT_BUTTON);
    if (!hButton)
        return;
    const BOOL bCropModel = IsCropPrintModel(pszDriverName);
    // The button is hidden and disabled for models without crop print.
    ShowWindow(hButton, bCropModel ? SW_SHOW : SW_HIDE);
    EnableWindow(hButton, bCropModel);
}

// ---------------------------------------------------------------------------
// The procedure.

INT_PTR CALLBACK ProcPropPage_Basic(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hDlg, lParam);
        // Returning TRUE lets the dialog set the default focus.
        return TRUE;
    case WM_SHOWWINDOW:
        OnShowWindow(hDlg);
        return FALSE;
    case WM_COMMAND: {
        const int nId = LOWORD(wParam);
        const UINT uCode = HIWORD(wParam);
        // The notification code is checked before the id, so a selection change in any combo goes
        // to OnListChanged.
        if (uCode == CBN_SELCHANGE) {
            OnListChanged(hDlg, nId);
        } else if (uCode == CBN_DROPDOWN) {
            if (nId == IDC_MEDIA_LIST)
                OnMediaDropDown(hDlg);
        } else if (nId == IDC_COPIES_EDIT || nId == IDC_INTERVAL_EDIT || nId == IDC_STOP_POSITION_EDIT) {
            OnEditCommand(hDlg, nId, uCode);
        } else if (uCode == BN_CLICKED) {
            OnButton(hDlg, nId);
        }
        return FALSE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        OnArrows(hDlg, reinterpret_cast<HWND>(lParam), wParam);
        return FALSE;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(hDlg, PointOf(lParam));
        return FALSE;
    case WM_MOUSEMOVE: {
        // Ask to be told when the cursor rests, for the hover looks.
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof(track);
        // TME_HOVER reports one WM_MOUSEHOVER per request, so the request is renewed on each move.
        track.dwFlags = TME_HOVER;
        track.hwndTrack = hDlg;
        track.dwHoverTime = HOVER_DEFAULT;
        TrackMouseEvent(&track);
        return FALSE;
    }
    case WM_LBUTTONUP:
    case WM_MOUSEHOVER:
        // Releasing the button also restores the hover or normal look after the pressed one.
        TrackHover(hDlg, PointOf(lParam));
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        if (pHeader && (pHeader->code == PSN_APPLY || pHeader->code == PSN_KILLACTIVE)) {
            // Both leaving the page and applying store the controls into the block. PSNRET_NOERROR
            // lets the sheet go on.
            OnLeave(hDlg, pHeader->code == PSN_APPLY);
            SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DRAWITEM:
        return TRUE;
    case PSM_QUERYSIBLINGS:
        // A sibling page reports either an import or a unit change. For a unit change, lParam is
        // the unit the values were shown in.
        if (wParam == UI_QUERY_SETTINGS_IMPORTED)
            OnSettingsImported(hDlg);
        else if (wParam == UI_QUERY_UNIT_CHANGED)
            OnUnitChanged(hDlg, static_cast<BYTE>(lParam));
        return FALSE;
    default:
        return FALSE;
    }
}
