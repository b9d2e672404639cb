/*
 * Maps the public dmMediaType to and from the post-print action and cut occurrence, restores a
 * block's model part after another block is copied over it, and describes the block's fields by
 * name. The media-type functions refuse MV drivers and take the Cut index from GetCutActionIndex.
 * Keeping the model part takes two steps: SaveOemDevModel captures the block before the copy, then
 * KeepPrinterModel rebuilds the name and limits from the printer's driver, the model tables and
 * that capture. The field table is built with offsetof, so its names, offsets and types follow the
 * struct.
 */
#include "OemDev.h"

#include <cstring>

#include "MediaStore.h"
#include "ModelTables.h"

BYTE GetCutActionIndex(const WCHAR* pszDriverName)
{
    // Any non-PX name, including an unknown or MV one, gets the HK index 5.
    return IsPxModel(pszDriverName) ? POST_PRINT_CUT_PX : POST_PRINT_CUT_HK;
}

BOOL ApplyMediaTypeToSettings(DWORD dmMediaType, const WCHAR* pszDriverName,
                              BYTE* pbyPostPrintAction, BYTE* pbyOccurrence)
{
    // Both outputs are required even for 258, which writes only the action.
    if (pbyPostPrintAction == nullptr || pbyOccurrence == nullptr) return FALSE;
    // The MV action list has no Cut entry, so MV drivers are never mapped.
    if (IsMvModel(pszDriverName)) return FALSE;
    switch (dmMediaType) {
    // The occurrence is left as it was.
    case MEDIA_TYPE_NO_POST_ACTION:
        *pbyPostPrintAction = POST_PRINT_NONE;
        return TRUE;
    // Occurrence 2 is After Print Job in CutOccurrenceIds.
    case MEDIA_TYPE_CUT_END_OF_JOB:
        *pbyPostPrintAction = GetCutActionIndex(pszDriverName);
        *pbyOccurrence = 2;
        return TRUE;
    // Occurrence 0 is After Every Label.
    case MEDIA_TYPE_CUT_EVERY_LABEL:
        *pbyPostPrintAction = GetCutActionIndex(pszDriverName);
        *pbyOccurrence = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL MediaTypeFromSettings(const WCHAR* pszDriverName, BYTE byPostPrintAction,
                           BYTE byOccurrence, DWORD* pdmMediaType)
{
    if (pdmMediaType == nullptr || IsMvModel(pszDriverName)) return FALSE;
    const DWORD kStandard = 1;  // the public "standard" media type
    DWORD dmMediaType = kStandard;
    // Only this driver's Cut index counts. A PX block with action 4 and occurrence 1 or 3 stays
    // standard. An HK driver with action 4 is not Cut at all, so it also stays standard.
    if (byPostPrintAction == GetCutActionIndex(pszDriverName)) {
        if (byOccurrence == 0) dmMediaType = MEDIA_TYPE_CUT_EVERY_LABEL;
        else if (byOccurrence == 2) dmMediaType = MEDIA_TYPE_CUT_END_OF_JOB;
    } else if (byPostPrintAction == POST_PRINT_NONE) {
        // Because this is an else-if, a Cut action never yields 258.
        dmMediaType = MEDIA_TYPE_NO_POST_ACTION;
    }
    *pdmMediaType = dmMediaType;
    return TRUE;
}

void SaveOemDevModel(const OEMDEV* pOemDev, OemDevModel* pModel)
{
    // Copies all 260 characters, including the terminator and any trailing bytes; both pointers
    // must be valid.
    std::memcpy(pModel->szDriverName, pOemDev->szDriverName, sizeof pModel->szDriverName);
    pModel->nModelIndex = pOemDev->nModelIndex;
    pModel->limits = {pOemDev->dwDpi,     pOemDev->fPrintWidth, pOemDev->fMinWidth,
                      pOemDev->fMaxWidth, pOemDev->fMinLength,  pOemDev->fMaxLength};
}

// Writes the model index and the six limits, leaving the driver name untouched.
static void WriteModelLimits(DWORD nModelIndex, const ModelLimits& limits, OEMDEV* pOemDev)
{
    pOemDev->nModelIndex = nModelIndex;
    pOemDev->dwDpi = limits.dwDpi;
    pOemDev->fPrintWidth = limits.fPrintWidth;
    pOemDev->fMinWidth = limits.fMinWidth;
    pOemDev->fMaxWidth = limits.fMaxWidth;
    pOemDev->fMinLength = limits.fMinLength;
    pOemDev->fMaxLength = limits.fMaxLength;
}

BOOL WriteModelRow(const WCHAR* pszDriverName, OEMDEV* pOemDev)
{
    const int row = FindModelLimitsRow(pszDriverName);
    // On FALSE nothing in the block is written, which lets KeepPrinterModel fall back to the saved
    // part.
    if (row < 0 || row >= MODEL_COUNT || pOemDev == nullptr) return FALSE;
    WriteModelLimits(static_cast<DWORD>(row), ModelLimitsTable[row].Limits, pOemDev);
    return TRUE;
}

void KeepPrinterModel(HANDLE hPrinter, const OemDevModel& before, OEMDEV* pOemDev)
{
    if (pOemDev == nullptr) return;
    // The buffer is zero-initialised, so a failed lookup leaves an empty name and bPrinter false.
    WCHAR szPrinterDriver[MAX_PATH] = {};
    const bool bPrinter =
        hPrinter != nullptr && GetPrinterDriverName(hPrinter, szPrinterDriver, nullptr) && szPrinterDriver[0] != 0;
    const bool bBefore = before.szDriverName[0] != 0;
    if (bPrinter) {
        // The field is cleared first and at most 259 characters are copied, so the name is always
        // terminated.
        std::memset(pOemDev->szDriverName, 0, sizeof pOemDev->szDriverName);
        for (size_t i = 0; i + 1 < OEMDEV_TEXT_LEN && szPrinterDriver[i] != 0; ++i)
            pOemDev->szDriverName[i] = szPrinterDriver[i];
    } else if (bBefore) {
        std::memcpy(pOemDev->szDriverName, before.szDriverName, sizeof pOemDev->szDriverName);
    }

    // The row lookup runs on whichever name is now in the block, including the copied block's own
    // name when there was neither a printer name nor a saved one. For example, a PX-120 printer
    // over an HK-84 document block gives row 11, 203 dpi and a maximum width of 112.
    if (WriteModelRow(pOemDev->szDriverName, pOemDev)) {
        pOemDev->fMaxWidth = GetMaxMediaWidth(pOemDev->szDriverName, pOemDev->byPostPrintAction, pOemDev->fMaxWidth);
    } else if (bPrinter || bBefore) {
        // A name with no table row gets back the saved row and limits, while the driver name stays
        // the one just written.
        WriteModelLimits(before.nModelIndex, before.limits, pOemDev);
    }
}

// #name turns the member designator into the field name, so a nested field is named like
// Media.fGapHeight.
#define FIELD(name, type) {#name, offsetof(OEMDEV, name), type, 0}
#define WTEXT(name) {#name, offsetof(OEMDEV, name), OEMDEV_FIELD_WTEXT, OEMDEV_TEXT_LEN}

// Entries follow block order and leave out the pad arrays. szLastSizeCommand is written out in
// full because WTEXT would mark it as UTF-16.
static const OemDevField kOemDevFields[] = {
    FIELD(dwSize, OEMDEV_FIELD_U32),
    FIELD(dwSignature, OEMDEV_FIELD_U32),
    FIELD(dwVersion, OEMDEV_FIELD_U32),
    FIELD(dwReserved1, OEMDEV_FIELD_U32),
    FIELD(dwReserved2, OEMDEV_FIELD_U32),
    FIELD(nModelIndex, OEMDEV_FIELD_U32),
    FIELD(byUseCurrentPrinter, OEMDEV_FIELD_U8),
    FIELD(byPrintSpeed, OEMDEV_FIELD_U8),
    FIELD(byDarkness, OEMDEV_FIELD_U8),
    FIELD(byGraphicFormat, OEMDEV_FIELD_U8),
    FIELD(byPostPrintAction, OEMDEV_FIELD_U8),
    FIELD(byOccurrence, OEMDEV_FIELD_U8),
    FIELD(dwCutInterval, OEMDEV_FIELD_U32),
    FIELD(nFeedOffset, OEMDEV_FIELD_I32),
    FIELD(byAlgorizationMode, OEMDEV_FIELD_U8),
    FIELD(nBrightness, OEMDEV_FIELD_I32),
    FIELD(nContrast, OEMDEV_FIELD_I32),
    FIELD(byUnit, OEMDEV_FIELD_U8),
    FIELD(nPositionAdjustmentOffsetH, OEMDEV_FIELD_I32),
    FIELD(nPositionAdjustmentOffsetV, OEMDEV_FIELD_I32),
    FIELD(byMirrorImage, OEMDEV_FIELD_U8),
    FIELD(byNegative, OEMDEV_FIELD_U8),
    FIELD(by180Rotation, OEMDEV_FIELD_U8),
    FIELD(byRecordPrinterCode, OEMDEV_FIELD_U8),
    FIELD(byOverwriteFilesWithSameName, OEMDEV_FIELD_U8),
    FIELD(byTrimTapeAfterData, OEMDEV_FIELD_U8),
    FIELD(byCropPrint, OEMDEV_FIELD_U8),
    FIELD(byCropPrintMode, OEMDEV_FIELD_U8),
    WTEXT(szLabelPaperSize),
    FIELD(nCopies, OEMDEV_FIELD_U32),
    FIELD(byCollated, OEMDEV_FIELD_U8),
    FIELD(dwScaleX, OEMDEV_FIELD_U32),
    FIELD(dwScaleY, OEMDEV_FIELD_U32),
    WTEXT(szDefaultDirectory),
    WTEXT(szLogDirectory),
    WTEXT(szExportDirectory),
    WTEXT(szImportDirectory),
    WTEXT(szPrintPresetName),
    WTEXT(szDirectoryText),
    WTEXT(szEditText),
    FIELD(byHideBarcodeWarning, OEMDEV_FIELD_U8),
    WTEXT(szDriverName),
    FIELD(dwDpi, OEMDEV_FIELD_U32),
    FIELD(fPrintWidth, OEMDEV_FIELD_F32),
    FIELD(fMinWidth, OEMDEV_FIELD_F32),
    FIELD(fMaxWidth, OEMDEV_FIELD_F32),
    FIELD(fMinLength, OEMDEV_FIELD_F32),
    FIELD(fMaxLength, OEMDEV_FIELD_F32),
    WTEXT(Media.szMediaName),
    FIELD(Media.byMediaType, OEMDEV_FIELD_U8),
    FIELD(Media.byMediaMethod, OEMDEV_FIELD_U8),
    FIELD(Media.fMediaWidth, OEMDEV_FIELD_F32),
    FIELD(Media.fMediaLength, OEMDEV_FIELD_F32),
    FIELD(Media.fMarginRight, OEMDEV_FIELD_F32),
    FIELD(Media.fMarginLeft, OEMDEV_FIELD_F32),
    FIELD(Media.fMarginTop, OEMDEV_FIELD_F32),
    FIELD(Media.fMarginBottom, OEMDEV_FIELD_F32),
    FIELD(Media.dwMediaSensorSetting, OEMDEV_FIELD_U32),
    FIELD(Media.fGapHeight, OEMDEV_FIELD_F32),
    FIELD(Media.fGapOffset, OEMDEV_FIELD_F32),
    FIELD(Media.fMarkHeight, OEMDEV_FIELD_F32),
    FIELD(Media.fMarkOffset, OEMDEV_FIELD_F32),
    FIELD(byCropStatus, OEMDEV_FIELD_U8),
    FIELD(dwCropPageCount, OEMDEV_FIELD_U32),
    {"szLastSizeCommand", offsetof(OEMDEV, szLastSizeCommand), OEMDEV_FIELD_ATEXT, OEMDEV_TEXT_LEN},
    WTEXT(szHeldLabelFile),
    WTEXT(szImageLastPagePath),
    WTEXT(szPendingFormName),
    FIELD(dwPendingCopies, OEMDEV_FIELD_U32),
};

const OemDevField* GetOemDevFields(unsigned* pcFields)
{
    // pcEntries may be null; the count comes from the array size.
    if (pcFields) *pcFields = sizeof(kOemDevFields) / sizeof(kOemDevFields[0]);
    return kOemDevFields;
}

const OemDevField* FindOemDevField(const char* pszName)
{
    // A null name finds no field.
    if (pszName == nullptr) return nullptr;
    for (const OemDevField& field : kOemDevFields) {
        // Each entry is tried by its full name and then without its Media. prefix before the loop
        // moves on, so the first match in table order is returned: both fGapHeight and
        // Media.fGapHeight find the same entry.
        if (std::strcmp(field.pszName, pszName) == 0) return &field;
        // The medium's fields may be named without their "Media." prefix.
        if (std::strncmp(field.pszName, "Media.", 6) == 0 && std::strcmp(field.pszName + 6, pszName) == 0)
            return &field;
    }
    return nullptr;
}
