// The dialogs of the Basic page's buttons: Advanced (position offsets,
// halftoning, scaling, brightness and contrast, speed and darkness, the
// additional print options), Crop print (crop print, its mode and label
// size) and the Barcode Warning that the second crop mode shows first.
// Each writes the block only at its own OK.

#include <vector>

#include "UiPages.h"

#include "MediaStore.h"
#include "ModelTables.h"
#include "OemUI.h"
#include "UiControls.h"
#include "UiMedia.h"
#include "UiStringTable.h"
#include "UiText.h"
#include "UnitConvert.h"

namespace {

// The position in this array is the value kept in byAlgorizationMode, and entry 2 (diffusion) is
// handed to the radio helpers as the group's default.
const int kHalftoneIds[3] = {IDC_HALFTONE_BINARY, IDC_HALFTONE_DITHER, IDC_HALFTONE_DIFFUSION};
const int kHalftoneDefault = 2;
// As with halftoning, the index of the checked radio is the block's byCropPrintMode; the second
// radio is the one that can raise the Barcode Warning.
const int kCropModeIds[2] = {IDC_CROP_MODE0, IDC_CROP_MODE1};

// Brightness and contrast: -20..20 as entries 0..40; darkness 0..15.
const int kLevelRange = 20;
// The darkness list shows 0 to 15, so entry n is darkness n and entry 7 is the default.
const int kDarknessLevels = 16;
const int kDarknessDefault = 7;
// Scales per mille, shown as percent with one decimal.
const int kScaleMin = 500;
// 500 to 2000 per mille appears as 50.0 to 200.0 percent in the edits.
const int kScaleMax = 2000;
// 1000 per mille, shown as 100.0.
const DWORD kScaleDefault = 1000;
// Typing filter of the offset and scale edits.
const int kNumberChars = 7;

// Label widths that the second crop mode fits (one-decimal millimetres,
// two-decimal inches).
const float kCropModeWidthMinMm = 98.6f;
// Both ends count as fitting, and the width is compared only after rounding to the unit's shown
// decimals.
const float kCropModeWidthMaxMm = 108.4f;
const float kCropModeWidthMinInch = 3.88f;
const float kCropModeWidthMaxInch = 4.27f;

// The controls of one offset (X or Y).
struct OffsetControls {
    // Dialog id of the edit that holds the number.
    int nEdit;
    // Dialog id of the label that names the unit.
    int nUnit;
};
const OffsetControls kOffsetX = {IDC_OFFSET_X_EDIT, IDC_OFFSET_X_UNIT};
const OffsetControls kOffsetY = {IDC_OFFSET_Y_EDIT, IDC_OFFSET_Y_UNIT};

// An offset's decimals and limits as scaled integers of the unit: tenths of
// a millimetre, or hundredths of an inch.
struct OffsetScale {
    // Decimals the edit shows: 2 for inches (byUnit 1), 1 for millimetres.
    int nDecimals;
    int nLower;
    int nUpper;
};
// Turns a millimetre range into the edit's integer bounds: ±101.6 mm gives ±400 hundredths of an
// inch with byUnit 1, or ±1016 tenths of a millimetre otherwise.
OffsetScale OffsetScaleOf(BYTE byUnit, float fLower, float fUpper)
{
    if (byUnit == 1)
        return {2, static_cast<int>(RoundSigned(MillimetresToInches(fLower) * 100.0f, 0)),
                static_cast<int>(RoundSigned(MillimetresToInches(fUpper) * 100.0f, 0))};
    return {1, static_cast<int>(RoundSigned(fLower * 10.0f, 0)), static_cast<int>(RoundSigned(fUpper * 10.0f, 0))};
}

// The stored value goes through UnitFromTenths before it is written, with 0 as the edit's default,
// and the unit label is refreshed to match the decimals just used.
void InitOffset(const OffsetControls& c, HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper,
                INT nValue)
{
    const OffsetScale scale = OffsetScaleOf(byUnit, fLower, fUpper);
    SetScaledIntText(hDlg, c.nEdit, scale.nDecimals, 0, scale.nUpper, scale.nLower, UnitFromTenths(byUnit, nValue));
    SetUnitLabel(hDlg, c.nUnit, hHeap, byUnit);
}

// Reads back with the same OffsetScale as InitOffset, so the bounds applied match the ones the
// edit was filled with; nStored goes to GetEditTenths along with them.
INT GetOffset(const OffsetControls& c, HWND hDlg, BYTE byUnit, float fLower, float fUpper, INT nStored)
{
    const OffsetScale scale = OffsetScaleOf(byUnit, fLower, fUpper);
    return GetEditTenths(hDlg, c.nEdit, byUnit, scale.nUpper, scale.nLower, nStored);
}

// Rewrites the edit's text in the unit's decimals within the bounds and renames the unit, without
// touching the block.
void NormaliseOffset(const OffsetControls& c, HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper)
{
    const OffsetScale scale = OffsetScaleOf(byUnit, fLower, fUpper);
    NormaliseEditNumber(hDlg, c.nEdit, scale.nDecimals, scale.nUpper, scale.nLower);
    SetUnitLabel(hDlg, c.nUnit, hHeap, byUnit);
}

// A list of the whole numbers first..last as texts, selected by value.
void FillNumberCombo(HWND hDlg, int nId, int nFirst, int nLast, int nDefaultEntry, int nValue)
{
    // All the strings are built before any pointer is taken, because a push_back that grows the
    // vector can move the strings and leave earlier c_str pointers dangling.
    std::vector<std::u16string> numbers;
    for (int n = nFirst; n <= nLast; ++n) {
        WCHAR szText[16];
        // 16 characters hold any int with its sign.
        swprintf_s(szText, 16, u"%d", n);
        numbers.push_back(szText);
    }
    std::vector<LPCWSTR> texts;
    for (const std::u16string& text : numbers)
        texts.push_back(text.c_str());
    // A value's entry is its distance from nFirst, so brightness -5 in the list -20..20 is entry
    // 15; nDefaultEntry is passed on as an entry index, not as a value.
    FillComboStrings(hDlg, nId, texts, nDefaultEntry, nValue - nFirst);
}

DWORD GetScale(HWND hDlg, int nEdit)
{
    const float fPercent = GetEditFloat(hDlg, nEdit, 1, 100.0f, kScaleMax, kScaleMin);
    return static_cast<DWORD>(RoundHalfUp(fPercent * 10.0f, 0));
}

// The arrows of a scale hold the field's value per mille (their range is
// 500 to 2000), so that they always agree with the percent the field shows.
void SyncScaleArrows(HWND hDlg, int nEdit)
{
    // Only the X edit maps to the X arrows; any other id gets the Y arrows, and a dialog without
    // them is left alone.
    if (HWND hArrows = GetDlgItem(hDlg, nEdit == IDC_SCALE_X_EDIT ? IDC_SCALE_X_ARROWS : IDC_SCALE_Y_ARROWS))
        SendMessageW(hArrows, UDM_SETPOS32, 0, static_cast<LPARAM>(GetScale(hDlg, nEdit)));
}

// One arrow click on a scale: a tenth of a percent up or down.
void StepScale(HWND hDlg, int nEdit, int nDelta)
{
    // Only the sign of nDelta counts, so each click moves 0.1 percent whatever step the arrows
    // report.
    float fPercent = GetEditFloat(hDlg, nEdit, 1, 100.0f, kScaleMax, kScaleMin);
    fPercent += nDelta > 0 ? 0.1f : -0.1f;
    // The value is written back with one decimal, with 200.0 and 50.0 passed as the bounds, and
    // the arrows are then re-read from the new text.
    SetFloatText(hDlg, nEdit, 1, fPercent, kScaleMax / 10.0f, kScaleMin / 10.0f);
    SyncScaleArrows(hDlg, nEdit);
}

// The media size from the block, which OffsetScaleOf treats as millimetres; each offset may run
// from minus to plus this size.
float MediaWidth(const OEMDEV* p) { return p->Media.fMediaWidth; }
float MediaLength(const OEMDEV* p) { return p->Media.fMediaLength; }

// Fills every control from the block; nothing is written to the block here.
void AdvancedInit(HWND hDlg, OEMDEV* p, HANDLE hHeap)
{
    InitOffsetX(hDlg, hHeap, p->byUnit, -MediaWidth(p), MediaWidth(p), p->nPositionAdjustmentOffsetH);
    InitOffsetY(hDlg, hHeap, p->byUnit, -MediaLength(p), MediaLength(p), p->nPositionAdjustmentOffsetV);
    SetRadioGroup(hDlg, kHalftoneIds, 3, kHalftoneDefault, p->byAlgorizationMode);
    // The arrows get their 500..2000 range before the edits are filled and synced, so the
    // positions SyncScaleArrows sets fall inside it.
    for (int nArrows : {IDC_SCALE_X_ARROWS, IDC_SCALE_Y_ARROWS})
        SetUpDownRange(hDlg, nArrows, kScaleMax, kScaleMin);
    SetScaledIntText(hDlg, IDC_SCALE_X_EDIT, 1, kScaleDefault, kScaleMax, kScaleMin, static_cast<int>(p->dwScaleX));
    SetScaledIntText(hDlg, IDC_SCALE_Y_EDIT, 1, kScaleDefault, kScaleMax, kScaleMin, static_cast<int>(p->dwScaleY));
    SyncScaleArrows(hDlg, IDC_SCALE_X_EDIT);
    SyncScaleArrows(hDlg, IDC_SCALE_Y_EDIT);
    FillBrightnessCombo(hDlg, p->nBrightness);
    FillContrastCombo(hDlg, p->nContrast);
    SetCheck(hDlg, IDC_USE_CURRENT_PRINTER, BST_CHECKED, p->byUseCurrentPrinter);
    FillPrintSpeedCombo(hDlg, hHeap, p->byUnit, p->nModelIndex, p->byPrintSpeed);
    FillDarknessCombo(hDlg, p->byDarkness);
    // Runs after the use-current-printer check is set, since it reads that check to decide whether
    // speed and darkness are enabled.
    UpdatePrinterOptionsEnable(hDlg);
    SetCheck(hDlg, IDC_MIRROR, BST_CHECKED, p->byMirrorImage);
    SetCheck(hDlg, IDC_NEGATIVE, BST_CHECKED, p->byNegative);
    SetCheck(hDlg, IDC_ROTATE_180, BST_CHECKED, p->by180Rotation);
    SetCheck(hDlg, IDC_TRIM_TAPE, BST_CHECKED, p->byTrimTapeAfterData);
    // Reads byCropPrint from the block, not from the crop dialog.
    UpdateAdditionalOptionsEnable(hDlg, p);
}

// Copies every control back into the block; it runs only from the dialog's OK, so Cancel leaves
// the block as it was.
void AdvancedOk(HWND hDlg, OEMDEV* p)
{
    p->nPositionAdjustmentOffsetH =
        GetOffsetX(hDlg, p->byUnit, -MediaWidth(p), MediaWidth(p), p->nPositionAdjustmentOffsetH);
    p->nPositionAdjustmentOffsetV =
        GetOffsetY(hDlg, p->byUnit, -MediaLength(p), MediaLength(p), p->nPositionAdjustmentOffsetV);
    p->byAlgorizationMode = static_cast<BYTE>(GetRadioGroup(hDlg, kHalftoneIds, 3, kHalftoneDefault));
    p->dwScaleX = GetScale(hDlg, IDC_SCALE_X_EDIT);
    p->dwScaleY = GetScale(hDlg, IDC_SCALE_Y_EDIT);
    // Entry n becomes level n - 20: entry 25 gives +5, and the default entry 20 gives 0.
    p->nBrightness = GetComboSel(hDlg, IDC_BRIGHTNESS_LIST, kLevelRange) - kLevelRange;
    p->nContrast = GetComboSel(hDlg, IDC_CONTRAST_LIST, kLevelRange) - kLevelRange;
    p->byUseCurrentPrinter = static_cast<BYTE>(GetCheck(hDlg, IDC_USE_CURRENT_PRINTER));
    // A model index beyond the table has no speed list, so entry 0 serves as the fallback default.
    const int nDefaultSpeed = p->nModelIndex < MODEL_COUNT ? static_cast<int>(PrintSpeedDefaultIndex[p->nModelIndex]) : 0;
    p->byPrintSpeed = static_cast<BYTE>(GetComboSel(hDlg, IDC_PRINT_SPEED_LIST, nDefaultSpeed));
    p->byDarkness = static_cast<BYTE>(GetComboSel(hDlg, IDC_DARKNESS_LIST, kDarknessDefault));
    p->byMirrorImage = static_cast<BYTE>(GetCheck(hDlg, IDC_MIRROR));
    p->byNegative = static_cast<BYTE>(GetCheck(hDlg, IDC_NEGATIVE));
    p->by180Rotation = static_cast<BYTE>(GetCheck(hDlg, IDC_ROTATE_180));
    p->byTrimTapeAfterData = static_cast<BYTE>(GetCheck(hDlg, IDC_TRIM_TAPE));
}

// Brings the offset edits back to the block's unit and bounds whenever the dialog is shown again.
void NormaliseOffsets(HWND hDlg, OEMDEV* p, HANDLE hHeap)
{
    NormaliseOffsetX(hDlg, hHeap, p->byUnit, -MediaWidth(p), MediaWidth(p));
    NormaliseOffsetY(hDlg, hHeap, p->byUnit, -MediaLength(p), MediaLength(p));
}

void AdvancedEdit(HWND hDlg, OEMDEV* p, HANDLE hHeap, int nId, UINT uCode)
{
    switch (uCode) {
    case EN_SETFOCUS:
        // Keeps the text the edit had when it got focus in the block's szEditText, for
        // ValidateNumberEdit to use on later changes.
        GetItemTextCopy(hDlg, nId, p->szEditText);
        return;
    case EN_CHANGE:
        // Only changes made while the edit has focus are filtered, so text written by code
        // (normalising, arrow steps) is not checked. The last argument is true only for the offset
        // edits, whose range runs below zero.
        if (GetFocus() == GetDlgItem(hDlg, nId))
            ValidateNumberEdit(hDlg, nId, p->szEditText, kNumberChars,
                               nId == IDC_OFFSET_X_EDIT || nId == IDC_OFFSET_Y_EDIT);
        return;
    case EN_KILLFOCUS:
        // On leaving an edit its text is normalised, and a scale edit also moves its arrows to the
        // new value.
        if (nId == IDC_OFFSET_X_EDIT) {
            NormaliseOffsetX(hDlg, hHeap, p->byUnit, -MediaWidth(p), MediaWidth(p));
        } else if (nId == IDC_OFFSET_Y_EDIT) {
            NormaliseOffsetY(hDlg, hHeap, p->byUnit, -MediaLength(p), MediaLength(p));
        } else {
            NormaliseScaleEdit(hDlg, nId);
            SyncScaleArrows(hDlg, nId);
        }
        return;
    default:
        return;
    }
}

bool IsAdvancedEdit(int nId)
{
    // These are the four edits whose notifications are routed to AdvancedEdit.
    return nId == IDC_OFFSET_X_EDIT || nId == IDC_OFFSET_Y_EDIT || nId == IDC_SCALE_X_EDIT || nId == IDC_SCALE_Y_EDIT;
}

// Fits a medium the second crop mode can cut labels for.
bool FitsCropModeWidth(float fWidth, BYTE byUnit)
{
    // The width is compared after rounding to the shown decimals: 108.43 mm rounds to 108.4 and
    // fits, while 108.47 mm rounds to 108.5 and does not.
    if (byUnit == 1) {
        const float fRounded = RoundHalfUp(fWidth, 2);
        return fRounded >= kCropModeWidthMinInch && fRounded <= kCropModeWidthMaxInch;
    }
    const float fRounded = RoundHalfUp(fWidth, 1);
    return fRounded >= kCropModeWidthMinMm && fRounded <= kCropModeWidthMaxMm;
}

// The size the list shows, or the block's when the list shows none.
void RememberCropLabelSize(HWND hDlg, const OEMDEV* p, LPWSTR pszSize)
{
    // The list's size comes first, so a choice made in the open dialog carries over when the list
    // is refilled.
    GetSelectedCropLabelSize(hDlg, p->byUnit, pszSize);
    if (UiTextEmpty(pszSize))
        UiTextCopy(pszSize, MAX_PATH, p->szLabelPaperSize);
}

void CropPrintClick(HWND hDlg, OEMDEV* p, int nId)
{
    WCHAR szSize[MAX_PATH] = {};
    switch (nId) {
    // Toggling crop print changes only which controls are enabled and which pictures show.
    case IDC_CROP_PRINT:
        UpdateCropPrintDialog(hDlg);
        return;
    case IDC_CROP_MODE0:
        // The size chosen so far is remembered before the list is refilled for mode 0, so it stays
        // selected if the new list holds it.
        RememberCropLabelSize(hDlg, p, szSize);
        FillCropLabelSizeCombo(hDlg, p->byUnit, p->szDriverName, 0, szSize);
        return;
    case IDC_CROP_MODE1: {
        // The mode is read from the radio group after the click, and the warning appears only in
        // mode 1 while the block's hide flag is 0.
        const int nMode = GetRadioGroup(hDlg, kCropModeIds, 2, 0);
        // The warning gets the same page context, so its OK writes byHideBarcodeWarning into the
        // same block at once; the list is refilled after it closes.
        if (nMode == 1 && p->byHideBarcodeWarning == 0)
            DialogBoxParamW(g_hResourceModule, MAKEINTRESOURCEW(IDD_BARCODE_WARNING), hDlg, ProcDlg_BarcodeWarning,
                            reinterpret_cast<LPARAM>(GetPageContext(hDlg)));
        RememberCropLabelSize(hDlg, p, szSize);
        FillCropLabelSizeCombo(hDlg, p->byUnit, p->szDriverName, static_cast<BYTE>(nMode), szSize);
        return;
    }
    case IDC_CROP_OK:
        // OK writes the check, the mode and the label size, then closes the dialog; the other
        // cases write nothing to the block.
        p->byCropPrint = static_cast<BYTE>(GetCheck(hDlg, IDC_CROP_PRINT));
        p->byCropPrintMode = static_cast<BYTE>(GetRadioGroup(hDlg, kCropModeIds, 2, 0));
        // A list without a selection keeps the size the block had.
        GetSelectedCropLabelSize(hDlg, p->byUnit, szSize);
        if (!UiTextEmpty(szSize))
            UiTextCopy(p->szLabelPaperSize, OEMDEV_TEXT_LEN, szSize);
        EndDialog(hDlg, IDOK);
        return;
    default:
        return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Routines of the dialogs.

void InitOffsetX(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper, INT nValue)
{
    InitOffset(kOffsetX, hDlg, hHeap, byUnit, fLower, fUpper, nValue);
}

void InitOffsetY(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper, INT nValue)
{
    InitOffset(kOffsetY, hDlg, hHeap, byUnit, fLower, fUpper, nValue);
}

INT GetOffsetX(HWND hDlg, BYTE byUnit, float fLower, float fUpper, INT nStored)
{
    return GetOffset(kOffsetX, hDlg, byUnit, fLower, fUpper, nStored);
}

INT GetOffsetY(HWND hDlg, BYTE byUnit, float fLower, float fUpper, INT nStored)
{
    return GetOffset(kOffsetY, hDlg, byUnit, fLower, fUpper, nStored);
}

void NormaliseOffsetX(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper)
{
    NormaliseOffset(kOffsetX, hDlg, hHeap, byUnit, fLower, fUpper);
}

void NormaliseOffsetY(HWND hDlg, HANDLE hHeap, BYTE byUnit, float fLower, float fUpper)
{
    NormaliseOffset(kOffsetY, hDlg, hHeap, byUnit, fLower, fUpper);
}

void FillBrightnessCombo(HWND hDlg, INT nValue)
{
    FillNumberCombo(hDlg, IDC_BRIGHTNESS_LIST, -kLevelRange, kLevelRange, kLevelRange, nValue);
}

void FillContrastCombo(HWND hDlg, INT nValue)
{
    FillNumberCombo(hDlg, IDC_CONTRAST_LIST, -kLevelRange, kLevelRange, kLevelRange, nValue);
}

void FillDarknessCombo(HWND hDlg, INT nValue)
{
    FillNumberCombo(hDlg, IDC_DARKNESS_LIST, 0, kDarknessLevels - 1, kDarknessDefault, nValue);
}

void FillPrintSpeedCombo(HWND hDlg, HANDLE hHeap, BYTE byUnit, DWORD nModelIndex, int nSelection)
{
    // A dialog without the speed list is left alone.
    if (!GetDlgItem(hDlg, IDC_PRINT_SPEED_LIST))
        return;
    // A block that names no model row gets an empty list.
    std::vector<std::u16string> speeds;
    int nDefault = 0;
    if (nModelIndex < MODEL_COUNT) {
        LPCWSTR pszUnit = LoadResString(hHeap, byUnit == 1 ? IDS_SPEED_UNIT_IPS : IDS_SPEED_UNIT_MMS);
        const UINT cSpeeds = GetPrintSpeedCount(static_cast<int>(nModelIndex));
        for (UINT i = 0; i < cSpeeds; ++i) {
            const double dSpeed = PrintSpeedTable[nModelIndex][i];
            WCHAR szText[64];
            // Table speeds are taken as inches per second and multiplied by 25.4 for the
            // millimetre unit, so 4.0 shows as "4.00" or "101.60" followed by the unit text, which
            // is empty if the resource does not load.
            swprintf_s(szText, 64, u"%.2f %s", byUnit == 1 ? dSpeed : dSpeed * 25.4, pszUnit ? pszUnit : u"");
            speeds.push_back(szText);
        }
        // The model's default entry; it stays 0 when no model row applies.
        nDefault = static_cast<int>(PrintSpeedDefaultIndex[nModelIndex]);
    }
    std::vector<LPCWSTR> texts;
    for (const std::u16string& text : speeds)
        texts.push_back(text.c_str());
    FillComboStrings(hDlg, IDC_PRINT_SPEED_LIST, texts, nDefault, nSelection);
}

void UpdatePrinterOptionsEnable(HWND hDlg)
{
    static const int kControls[] = {IDC_PRINT_SPEED_LABEL, IDC_PRINT_SPEED_LIST, IDC_DARKNESS_LABEL,
                                    IDC_DARKNESS_LIST};
    // If this check or any of the four controls is missing, nothing is changed.
    if (!GetDlgItem(hDlg, IDC_USE_CURRENT_PRINTER))
        return;
    for (int nId : kControls)
        if (!GetDlgItem(hDlg, nId))
            return;
    // Speed and darkness can be edited only while the current-printer check is off.
    const BOOL bEnable = GetCheck(hDlg, IDC_USE_CURRENT_PRINTER) != BST_CHECKED;
    for (int nId : kControls)
        EnableWindow(GetDlgItem(hDlg, nId), bEnable);
}

void UpdateAdditionalOptionsEnable(HWND hDlg, const OEMDEV* pOemDev)
{
    // Without a block nothing changes; otherwise the four options are enabled only while the
    // block's byCropPrint is 0.
    if (!pOemDev)
        return;
    for (int nId : {IDC_MIRROR, IDC_NEGATIVE, IDC_ROTATE_180, IDC_TRIM_TAPE})
        if (HWND h = GetDlgItem(hDlg, nId))
            EnableWindow(h, pOemDev->byCropPrint == 0);
}

void UpdateCropPrintDialog(HWND hDlg)
{
    static const int kEnabled[] = {IDC_CROP_MODE_LABEL, IDC_CROP_MODE0, IDC_CROP_MODE1, IDC_CROP_LABEL_SIZE_LABEL,
                                   IDC_CROP_LABEL_SIZE_LIST};
    static const int kPictures[] = {IDC_CROP_MODE0_PICTURE, IDC_CROP_MODE0_PICTURE_DISABLED, IDC_CROP_MODE1_PICTURE,
                                    IDC_CROP_MODE1_PICTURE_DISABLED};
    // All ten controls must exist, or the dialog is left as it is.
    if (!GetDlgItem(hDlg, IDC_CROP_PRINT))
        return;
    for (int nId : kEnabled)
        if (!GetDlgItem(hDlg, nId))
            return;
    for (int nId : kPictures)
        if (!GetDlgItem(hDlg, nId))
            return;
    // With crop print on, the mode and size controls are enabled and the two live pictures are
    // shown; with it off, the disabled pictures take their place.
    const BOOL bOn = GetCheck(hDlg, IDC_CROP_PRINT) == BST_CHECKED;
    for (int nId : kEnabled)
        EnableWindow(GetDlgItem(hDlg, nId), bOn);
    ShowWindow(GetDlgItem(hDlg, IDC_CROP_MODE0_PICTURE), bOn ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(hDlg, IDC_CROP_MODE1_PICTURE), bOn ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(hDlg, IDC_CROP_MODE0_PICTURE_DISABLED), bOn ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(hDlg, IDC_CROP_MODE1_PICTURE_DISABLED), bOn ? SW_HIDE : SW_SHOW);
}

void FillCropLabelSizeCombo(HWND hDlg, BYTE byUnit, LPCWSTR pszDriverName, BYTE byCropMode, LPCWSTR pszCurrentSize)
{
    if (!GetDlgItem(hDlg, IDC_CROP_LABEL_SIZE_LIST))
        return;
    std::vector<LabelMediaRecord> media;
    // Driver media are loaded in the unit the dialog shows; media must outlive the
    // FillComboStrings call, because texts and names point into its records.
    LoadDriverMedia(pszDriverName, byUnit == 1 ? MEDIA_UNIT_INCH : MEDIA_UNIT_MM, &media);

    std::vector<LPCWSTR> texts;
    std::vector<LPCWSTR> names;
    // The built-in sizes, matched by these names and shown by their display names.
    static const WCHAR* const kBuiltIns[] = {u"2X4", u"4X4", u"4X6", u"6X8"};
    auto addBuiltIn = [&](int nIndex) {
        texts.push_back(GetBuiltInMediaDisplayName(kBuiltIns[nIndex], byUnit));
        names.push_back(kBuiltIns[nIndex]);
    };
    // Built-ins listed: 2X4 only in mode 0, 4X4 and 4X6 unless IsMvModel holds, and 6X8 only in
    // mode 0 for a model that passes IsHk94Model or IsHk95Model.
    const bool bWideModel = IsHk94Model(pszDriverName) || IsHk95Model(pszDriverName);
    if (byCropMode == 0)
        addBuiltIn(BUILTIN_INDEX_2X4);
    if (!IsMvModel(pszDriverName)) {
        addBuiltIn(BUILTIN_INDEX_4X4);
        addBuiltIn(BUILTIN_INDEX_4X6);
    }
    if (byCropMode == 0 && bWideModel)
        addBuiltIn(BUILTIN_INDEX_6X8);
    for (const LabelMediaRecord& record : media) {
        // Driver records named like a built-in are skipped, so no size is listed twice or brought
        // back after being left out; outside mode 0 a record must also fit the crop width.
        if (IsBuiltInMediaName(record.szMediaName))
            continue;
        if (byCropMode != 0 && !FitsCropModeWidth(record.fMediaWidth, byUnit))
            continue;
        texts.push_back(record.szMediaName);
        names.push_back(record.szMediaName);
    }

    // The current size is selected by name if the list holds it.
    int nSelection = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (UiTextEqual(names[i], pszCurrentSize)) {
            nSelection = static_cast<int>(i);
            break;
        }
    }
    // Otherwise a wide model falls back to entry 1: in mode 1 on a model that is not MV the list
    // begins 4X4, 4X6, so entry 1 is 4X6.
    if (nSelection < 0 && bWideModel) {
        nSelection = 1;
    } else if (nSelection < 0 && byCropMode != 0) {
        // The second mode's list has no "2X4": its default is picked by name.
        nSelection = 0;
        for (size_t i = 0; i < names.size(); ++i)
            if (UiTextEqual(names[i], u"4X6"))
                nSelection = static_cast<int>(i);
    } else if (nSelection < 0) {
        // Any other list falls back to entry 0.
        nSelection = 0;
    }
    // Entry 0 is passed as the list's default.
    FillComboStrings(hDlg, IDC_CROP_LABEL_SIZE_LIST, texts, 0, nSelection);
}

void GetSelectedCropLabelSize(HWND hDlg, BYTE /*byUnit*/, LPWSTR pszName)
{
    if (!pszName)
        return;
    // Emptied first, so a caller gets an empty name when there is no list.
    pszName[0] = 0;
    if (!GetDlgItem(hDlg, IDC_CROP_LABEL_SIZE_LIST))
        return;
    GetItemTextCopy(hDlg, IDC_CROP_LABEL_SIZE_LIST, pszName);
    // CutToMediaName is applied because the list shows display names while the block keeps media
    // names.
    CutToMediaName(pszName);
}

// ---------------------------------------------------------------------------
// Procedures.

INT_PTR CALLBACK ProcDlg_Advanced(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        // The page context arrives in lParam; the block and heap are fetched from it on each later
        // message and may be null.
        KeepPageContext(hDlg, lParam, FALSE);
        if (OEMDEV* p = GetPageBlock(hDlg))
            AdvancedInit(hDlg, p, GetPageHeap(hDlg));
        return TRUE;
    }
    OEMDEV* p = GetPageBlock(hDlg);
    HANDLE hHeap = GetPageHeap(hDlg);
    if (uMsg == WM_SHOWWINDOW && p) {
        // Each time the dialog is shown, the offsets and the enable states are refreshed from the
        // block.
        NormaliseOffsets(hDlg, p, hHeap);
        UpdatePrinterOptionsEnable(hDlg);
        UpdateAdditionalOptionsEnable(hDlg, p);
    } else if (uMsg == WM_COMMAND && IsAdvancedEdit(LOWORD(wParam))) {
        // Edit notifications are taken here even without a block, so CommonDialogMessage never
        // sees them.
        if (p)
            AdvancedEdit(hDlg, p, hHeap, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    } else if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_USE_CURRENT_PRINTER:
            UpdatePrinterOptionsEnable(hDlg);
            return TRUE;
        case IDC_ADVANCED_OK:
            // Without a block the dialog stays open.
            if (p) {
                AdvancedOk(hDlg, p);
                EndDialog(hDlg, IDOK);
            }
            return TRUE;
        case IDC_ADVANCED_CANCEL:
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        default:
            break;
        }
    } else if (uMsg == WM_NOTIFY) {
        // Only the arrows of the two scale edits are handled; any other notification returns FALSE
        // without reaching CommonDialogMessage.
        const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        if (pHeader && pHeader->code == UDN_DELTAPOS &&
            (pHeader->idFrom == IDC_SCALE_X_ARROWS || pHeader->idFrom == IDC_SCALE_Y_ARROWS)) {
            const NMUPDOWN* pUpDown = reinterpret_cast<const NMUPDOWN*>(lParam);
            StepScale(hDlg, pHeader->idFrom == IDC_SCALE_X_ARROWS ? IDC_SCALE_X_EDIT : IDC_SCALE_Y_EDIT,
                      pUpDown->iDelta);
            // The step is done and the arrows placed: they do not move by
            // themselves as well.
            SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    // Everything else, including WM_SHOWWINDOW and unhandled clicks, goes on to
    // CommonDialogMessage.
    return CommonDialogMessage(hDlg, uMsg, wParam);
}

INT_PTR CALLBACK ProcDlg_CropPrint(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        KeepPageContext(hDlg, lParam, FALSE);
        // The crop controls are filled from the block's check, mode and size, then enabled to
        // match.
        if (OEMDEV* p = GetPageBlock(hDlg)) {
            SetCheck(hDlg, IDC_CROP_PRINT, BST_CHECKED, p->byCropPrint);
            SetRadioGroup(hDlg, kCropModeIds, 2, 0, p->byCropPrintMode);
            FillCropLabelSizeCombo(hDlg, p->byUnit, p->szDriverName, p->byCropPrintMode, p->szLabelPaperSize);
            UpdateCropPrintDialog(hDlg);
        }
        return TRUE;
    }
    if (uMsg == WM_SHOWWINDOW) {
        UpdateCropPrintDialog(hDlg);
    } else if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        // Cancel closes the dialog even without a block and writes nothing.
        if (LOWORD(wParam) == IDC_CROP_CANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        }
        // Clicks reach CropPrintClick only when there is a block; IDCANCEL, and every click when
        // there is no block, falls through to CommonDialogMessage.
        if (OEMDEV* p = GetPageBlock(hDlg); p && LOWORD(wParam) != IDCANCEL) {
            CropPrintClick(hDlg, p, LOWORD(wParam));
            return TRUE;
        }
    }
    return CommonDialogMessage(hDlg, uMsg, wParam);
}

INT_PTR CALLBACK ProcDlg_BarcodeWarning(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        KeepPageContext(hDlg, lParam, FALSE);
        if (OEMDEV* p = GetPageBlock(hDlg)) {
            // The dialog's title is the block's driver name.
            SetWindowTextW(hDlg, p->szDriverName);
            LPCWSTR pszText = LoadResString(GetPageHeap(hDlg), IDS_BARCODE_WARNING);
            SetDlgItemTextW(hDlg, IDC_BARCODE_WARNING_TEXT, pszText ? pszText : u"");
            SetCheck(hDlg, IDC_HIDE_BARCODE_WARNING, BST_CHECKED, p->byHideBarcodeWarning);
        }
        return TRUE;
    }
    // OK writes only the hide flag; without a block the dialog stays open.
    if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_BARCODE_WARNING_OK) {
        if (OEMDEV* p = GetPageBlock(hDlg)) {
            p->byHideBarcodeWarning = static_cast<BYTE>(GetCheck(hDlg, IDC_HIDE_BARCODE_WARNING));
            EndDialog(hDlg, IDOK);
        }
        return TRUE;
    }
    return CommonDialogMessage(hDlg, uMsg, wParam);
}
