// The private settings block: its size, defaults, conversion and merging, and
// the public dmMediaType mapping in both directions.

#include <algorithm>
#include <climits>
#include <cstring>

#include "ControlRanges.h"
#include "ModelTables.h"
#include "OemUI.h"
#include "UiMedia.h"
#include "UiText.h"

namespace {

// Paper sizes in tenths of a millimetre that stand for A4 and Letter and
// never resize a label form.
const short kA4WidthTenths = 2100;
const short kLetterWidthTenths = 2159;
const short kA4LengthTenths = 2970;
const short kLetterLengthTenths = 2794;

void WriteHeader(OEMDEV* pOemDev)
{
    pOemDev->dwSize = OEMDEV_SIZE;
    pOemDev->dwSignature = OEMDEV_SIGNATURE;
    pOemDev->dwVersion = OEMDEV_VERSION;
}

// The job settings that every conversion resets.
void WriteJobPresets(OEMDEV* pOemDev)
{
    pOemDev->dwReserved1 = 0;
    pOemDev->dwReserved2 = 0;
    pOemDev->byCropStatus = 0;
    pOemDev->dwCropPageCount = 0;
    pOemDev->byUseCurrentPrinter = 1;
    pOemDev->byPrintSpeed = 255;
    pOemDev->byDarkness = 7;
    pOemDev->byPostPrintAction = 0;
    pOemDev->byOccurrence = 0;
    pOemDev->dwCutInterval = 1;
    pOemDev->nFeedOffset = 0;
    pOemDev->byAlgorizationMode = 2;
}

// The image settings of a conversion: unit, offsets, the eight flag bytes
// and the scales.
void WriteImagePresets(OEMDEV* pOemDev)
{
    pOemDev->byUnit = GetLocaleUnit();
    pOemDev->nPositionAdjustmentOffsetH = 0;
    pOemDev->nPositionAdjustmentOffsetV = 0;
    pOemDev->byMirrorImage = 0;
    pOemDev->byNegative = 0;
    pOemDev->by180Rotation = 0;
    pOemDev->byRecordPrinterCode = 0;
    pOemDev->byOverwriteFilesWithSameName = 0;
    pOemDev->byTrimTapeAfterData = 0;
    pOemDev->byCropPrint = 0;
    pOemDev->byCropPrintMode = 0;
    pOemDev->dwScaleX = 1000;
    pOemDev->dwScaleY = 1000;
}

// A length in millimetres within [lo, hi]; a value that is no number at
// all becomes lo.
void ClampMillimetres(FLOAT& value, FLOAT lo, FLOAT hi)
{
    if (!(value >= lo))
        value = lo;
    else if (value > hi)
        value = hi;
}

// Millimetres as whole tenths: the product in single precision, truncated.
// A product that no INT holds stops at the largest one before it is
// converted, and one that is no number at all gives 0.
INT TenthsWithinInt(FLOAT millimetres)
{
    const FLOAT tenths = millimetres * 10.0f;
    const FLOAT kIntBound = 2147483648.0f;  // 2^31, exact in single precision
    if (!(tenths == tenths))
        return 0;
    if (tenths >= kIntBound)
        return INT_MAX;
    if (tenths <= -kIntBound)
        return -INT_MAX;
    return static_cast<INT>(tenths);
}

// Every text field ends at its last character at the latest, so that a
// reader that takes it as a terminated string stays inside the field.
void TerminateTextFields(OEMDEV* pOemDev)
{
    unsigned cFields = 0;
    const OemDevField* pFields = GetOemDevFields(&cFields);
    BYTE* pBlock = reinterpret_cast<BYTE*>(pOemDev);
    for (unsigned i = 0; i < cFields; ++i) {
        const OemDevField& field = pFields[i];
        if (field.eType == OEMDEV_FIELD_WTEXT) {
            const WCHAR zero = 0;
            std::memcpy(pBlock + field.uOffset + (field.cch - 1) * sizeof(WCHAR), &zero, sizeof zero);
        } else if (field.eType == OEMDEV_FIELD_ATEXT) {
            pBlock[field.uOffset + field.cch - 1] = 0;
        }
    }
}

// Brings every number of a block that came from outside into the range its
// control on the pages allows: a value out of range takes the default the
// page shows for it.
void KeepSettingsInRange(OEMDEV* p)
{
    const int row = p->nModelIndex < MODEL_COUNT ? static_cast<int>(p->nModelIndex) : -1;
    if (p->byPrintSpeed != 255 && p->byPrintSpeed >= GetPrintSpeedCount(row))
        p->byPrintSpeed = kPrintSpeedDefault;
    UINT cActions = 0;
    GetPostPrintActionIds(p->szDriverName, &cActions);
    if (p->byPostPrintAction >= cActions)
        p->byPostPrintAction = 0;
    KeepFlag(&p->byUseCurrentPrinter, 1);
    KeepWithin<BYTE, BYTE>(&p->byDarkness, 0, kDarknessLevels - 1, kDarknessDefault);
    KeepWithin<BYTE, int>(&p->byGraphicFormat, 0, GRAPHIC_FORMAT_COUNT - 1, IsMvModel(p->szDriverName) ? 0 : 2);
    KeepWithin<BYTE, int>(&p->byOccurrence, 0, CUT_OCCURRENCE_COUNT - 1, 0);
    KeepWithin<DWORD, DWORD>(&p->dwCutInterval, 1, kCutIntervalMax, 1);
    KeepWithin<INT, INT>(&p->nFeedOffset, -kFeedOffsetLimit, kFeedOffsetLimit, 0);
    KeepWithin<BYTE, int>(&p->byAlgorizationMode, 0, 2, kHalftoneDefault);
    KeepWithin<INT, INT>(&p->nBrightness, -kLevelLimit, kLevelLimit, 0);
    KeepWithin<INT, INT>(&p->nContrast, -kLevelLimit, kLevelLimit, 0);
    KeepFlag(&p->byUnit, GetLocaleUnit());
    for (BYTE* pFlag : {&p->byMirrorImage, &p->byNegative, &p->by180Rotation, &p->byRecordPrinterCode,
                        &p->byOverwriteFilesWithSameName, &p->byTrimTapeAfterData, &p->byCropPrint,
                        &p->byCropPrintMode, &p->byCollated, &p->byHideBarcodeWarning})
        KeepFlag(pFlag, 0);
    KeepWithin<DWORD, DWORD>(&p->nCopies, 1, kCopiesMax, 1);
    KeepWithin<DWORD, DWORD>(&p->dwScaleX, kScaleMin, kScaleMax, kScaleDefault);
    KeepWithin<DWORD, DWORD>(&p->dwScaleY, kScaleMin, kScaleMax, kScaleDefault);
    KeepWithin<DWORD, DWORD>(&p->dwPendingCopies, 0, kCopiesMax, 0);

    // The medium's sizes stay within the model's limits and the medium.
    LabelMediaRecord& media = p->Media;
    KeepWithin<BYTE, int>(&media.byMediaType, 0, LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE, 0);
    KeepWithin<BYTE, int>(&media.byMediaMethod, 0, LABEL_MEDIA_METHOD_THERMAL_TRANSFER, 0);
    const FLOAT fMinWidth = p->fMinWidth >= 0.0f ? p->fMinWidth : 0.0f;
    const FLOAT fMinLength = p->fMinLength >= 0.0f ? p->fMinLength : 0.0f;
    ClampMillimetres(media.fMediaWidth, fMinWidth, p->fMaxWidth >= fMinWidth ? p->fMaxWidth : fMinWidth);
    ClampMillimetres(media.fMediaLength, fMinLength, p->fMaxLength >= fMinLength ? p->fMaxLength : fMinLength);
    for (FLOAT* pMargin : {&media.fMarginLeft, &media.fMarginRight})
        ClampMillimetres(*pMargin, 0.0f, media.fMediaWidth);
    for (FLOAT* pLength : {&media.fMarginTop, &media.fMarginBottom, &media.fGapHeight, &media.fMarkHeight,
                           &media.fMarkOffset})
        ClampMillimetres(*pLength, 0.0f, media.fMediaLength);
    ClampMillimetres(media.fGapOffset, -media.fMediaLength, media.fMediaLength);

    // The image offsets move the image by at most the medium's size.
    const INT nWidthTenths = TenthsWithinInt(media.fMediaWidth);
    const INT nLengthTenths = TenthsWithinInt(media.fMediaLength);
    KeepWithin<INT, INT>(&p->nPositionAdjustmentOffsetH, -nWidthTenths, nWidthTenths, 0);
    KeepWithin<INT, INT>(&p->nPositionAdjustmentOffsetV, -nLengthTenths, nLengthTenths, 0);
}

}  // namespace

BYTE GetLocaleUnit()
{
    WCHAR szMeasure[MAX_PATH] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, szMeasure, MAX_PATH) > 0 && szMeasure[0] == u'0')
        return RADIOGROUP_INDEX_UNIT_MM;
    return RADIOGROUP_INDEX_UNIT_INCH;
}

void SetOemDevDefaults(HANDLE hPrinter, OEMDEV* pOemDev)
{
    WriteHeader(pOemDev);
    WriteJobPresets(pOemDev);
    WriteImagePresets(pOemDev);
    pOemDev->byGraphicFormat = 2;
    pOemDev->nBrightness = 0;
    pOemDev->nContrast = 0;
    pOemDev->nCopies = 1;
    pOemDev->byCollated = 0;
    pOemDev->szDefaultDirectory[0] = 0;
    pOemDev->szLogDirectory[0] = 0;
    pOemDev->szExportDirectory[0] = 0;
    pOemDev->szImportDirectory[0] = 0;
    pOemDev->szPrintPresetName[0] = 0;
    pOemDev->szDirectoryText[0] = 0;
    pOemDev->szEditText[0] = 0;
    pOemDev->byHideBarcodeWarning = 0;
    pOemDev->szHeldLabelFile[0] = 0;
    pOemDev->szImageLastPagePath[0] = 0;
    pOemDev->szPendingFormName[0] = 0;
    pOemDev->dwPendingCopies = 0;

    WCHAR szDriverName[MAX_PATH] = {};
    GetPrinterDriverName(hPrinter, szDriverName, nullptr);

    WriteModelRow(szDriverName, pOemDev);

    UiTextCopy(pOemDev->szDriverName, OEMDEV_TEXT_LEN, szDriverName);
    pOemDev->byGraphicFormat = IsMvModel(szDriverName) ? 0 : 2;

    const LPCWSTR pszLabel = GetDefaultLabelFormName(szDriverName);
    UiTextCopy(pOemDev->Media.szMediaName, LABEL_MEDIA_NAME_LEN, pszLabel);
    UiTextCopy(pOemDev->szLabelPaperSize, OEMDEV_TEXT_LEN, pszLabel);

    WCHAR szFormsKey[MAX_PATH] = {};
    FindMediaFormsKey(szDriverName, pszLabel, szFormsKey);
    ReadMediaRecord(szFormsKey, szDriverName, pszLabel, &pOemDev->Media, MEDIA_UNIT_MM);
}

BOOL ConvertOemDevMode(const OEMDEV* pIn, OEMDEV* pOut, HANDLE hPrinter)
{
    if (!pIn || !pOut)
        return FALSE;
    WriteJobPresets(pOut);
    if (pIn->dwSignature != pOut->dwSignature) {
        // A block of another driver: nothing of it is taken over.
        WriteHeader(pOut);
        pOut->nContrast = 0;
        pOut->nBrightness = 0;
        WriteImagePresets(pOut);
        return TRUE;
    }
    pOut->nContrast = 20;
    pOut->nBrightness = 20;
    WriteImagePresets(pOut);
    // Both sizes come from outside: never copy past either block or past
    // our own layout.
    const size_t cbCopy = std::min<size_t>({static_cast<size_t>(OEMDEV_SIZE), pIn->dwSize, pOut->dwSize});
    OemDevModel before;
    SaveOemDevModel(pOut, &before);
    if (pIn != pOut)
        std::memmove(pOut, pIn, cbCopy);
    pOut->dwSize = OEMDEV_SIZE;
    pOut->dwVersion = OEMDEV_VERSION;
    // The incoming block comes from an application or a document: its texts
    // are terminated, the model is the printer's, and its numbers are kept
    // within what the pages allow.
    KeepPrinterModel(hPrinter, before, pOut);
    TerminateTextFields(pOut);
    KeepSettingsInRange(pOut);
    return TRUE;
}

void UpdateFormByDevmode(HANDLE hPrinter, const DEVMODEW* pDevMode)
{
    if (!hPrinter || !pDevMode)
        return;
    const short nWidth = pDevMode->dmPaperWidth;
    const short nLength = pDevMode->dmPaperLength;
    if (nWidth == 0 || nLength == 0)
        return;
    if (nWidth == kA4WidthTenths || nWidth == kLetterWidthTenths || nLength == kA4LengthTenths ||
        nLength == kLetterLengthTenths)
        return;

    WCHAR szFormName[MAX_PATH] = {};
    LONG alMargins[4] = {};
    if (!GetFormName(hPrinter, static_cast<WORD>(pDevMode->dmPaperSize), szFormName, alMargins) ||
        szFormName[0] == 0)
        return;

    WCHAR szDriverName[MAX_PATH] = {};
    GetPrinterDriverName(hPrinter, szDriverName, nullptr);
    WCHAR szFormsKey[MAX_PATH] = {};
    FindMediaFormsKey(szDriverName, szFormName, szFormsKey);
    LabelMediaRecord record = {};
    if (!ReadMediaRecord(szFormsKey, szDriverName, szFormName, &record, MEDIA_UNIT_MM))
        return;

    const WORD wMediaTenths = static_cast<WORD>(static_cast<DWORD>((record.fMediaWidth + 0.05f) * 10.0f));
    if (static_cast<WORD>(nWidth) != wMediaTenths)
        return;
    if (record.byMediaType != LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE)
        return;

    record.byMediaType = LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE;
    record.fMediaWidth = static_cast<float>(nWidth) / 10.0f;
    record.fMediaLength = static_cast<float>(nLength) / 10.0f;
    record.fMarginLeft = static_cast<float>(alMargins[0]) / 1000.0f;
    record.fMarginTop = static_cast<float>(alMargins[1]) / 1000.0f;
    record.fMarginRight = static_cast<float>(alMargins[2]) / 1000.0f;
    record.fMarginBottom = static_cast<float>(alMargins[3]) / 1000.0f;
    AddOrSetSpoolerForm(hPrinter, szFormName, &record);
}

void MergeMediaType(const DEVMODEW* pPublicIn, DEVMODEW* pPublicOut, const OEMDEV* pOemIn, OEMDEV* pOemOut)
{
    if (!pPublicIn || !pPublicOut || !pOemIn || !pOemOut)
        return;
    if (IsMvModel(pOemOut->szDriverName))
        return;
    pPublicOut->dmMediaType = pPublicIn->dmMediaType;
    ApplyMediaTypeToSettings(pPublicOut->dmMediaType, pOemOut->szDriverName, &pOemOut->byPostPrintAction,
                             &pOemOut->byOccurrence);
}

void UpdateMediaType(DEVMODEW* pDevMode, LPCWSTR pszDriverName, BYTE byPostPrintAction, BYTE byOccurrence)
{
    if (!pDevMode || IsMvModel(pszDriverName))
        return;
    DWORD dmMediaType = DMMEDIA_STANDARD;
    MediaTypeFromSettings(pszDriverName, byPostPrintAction, byOccurrence, &dmMediaType);
    pDevMode->dmMediaType = dmMediaType;
}

STDMETHODIMP IOemUI::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam)
{
    if (!pOemDMParam || dwMode < OEMDM_SIZE || dwMode > OEMDM_MERGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    OEMDEV* pOemOut = static_cast<OEMDEV*>(pOemDMParam->pOEMDMOut);
    const OEMDEV* pOemIn = static_cast<const OEMDEV*>(pOemDMParam->pOEMDMIn);

    switch (dwMode) {
    case OEMDM_SIZE:
        pOemDMParam->cbBufSize = OEMDEV_SIZE;
        return S_OK;

    case OEMDM_DEFAULT:
        if (!pOemOut) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
        }
        SetOemDevDefaults(pOemDMParam->hPrinter, pOemOut);
        return S_OK;

    case OEMDM_CONVERT:
        ConvertOemDevMode(pOemIn, pOemOut, pOemDMParam->hPrinter);
        return S_OK;

    default: {  // OEMDM_MERGE
        DEVMODEW* pPublicIn = pOemDMParam->pPublicDMIn;
        DEVMODEW* pPublicOut = pOemDMParam->pPublicDMOut;
        // An application asking for an office paper size gets the model's
        // default label, unless crop print (which prints A4/Letter pages)
        // is on.
        if (pPublicIn && pOemOut &&
            (pPublicIn->dmPaperSize == DMPAPER_LETTER || pPublicIn->dmPaperSize == DMPAPER_A4) &&
            !pOemOut->byCropPrint && !(pOemIn && pOemIn->byCropPrint)) {
            GetFormIndex(pOemDMParam->hPrinter, GetDefaultLabelFormName(pOemOut->szDriverName),
                         &pPublicIn->dmPaperSize);
            if (pPublicOut)
                pPublicOut->dmPaperSize = pPublicIn->dmPaperSize;
        }
        ConvertOemDevMode(pOemIn, pOemOut, pOemDMParam->hPrinter);
        UpdateFormByDevmode(pOemDMParam->hPrinter, pPublicIn);
        if (pOemOut) {
            WriteHeader(pOemOut);
            if (pOemOut->dwReserved1 > 100)
                pOemOut->dwReserved1 = 0;
            if (pOemOut->dwReserved2 > 100)
                pOemOut->dwReserved2 = 0;
        }
        MergeMediaType(pPublicIn, pPublicOut, pOemIn, pOemOut);
        if (pOemOut)
            AddPageSizeOnPrinter(pOemDMParam->hPrinter, pOemOut->byUnit);
        return S_OK;
    }
    }
}
