// Common property-sheet callbacks and the helpers for host option items.

#include <cstring>
#include <memory>
#include <new>

#include <shlwapi.h>

#include "HeapBlock.h"
#include "OemUI.h"
#include "UiControls.h"
#include "UiMedia.h"
#include "UiText.h"

LONG g_PrinterItemValues[3] = {5, 120, 0};

namespace {

const DWORD kPrinterItemCount = 3;
// A form name taken from the host's item: 63 characters and the terminator.
const size_t kHostFormNameLen = 64;

void KeepPrinterItemValues(POEMCUIPPARAM pParam)
{
    const DWORD count = pParam->cOEMOptItems < kPrinterItemCount ? pParam->cOEMOptItems : kPrinterItemCount;
    for (DWORD i = 0; i < count; ++i)
        g_PrinterItemValues[i] = pParam->pOEMOptItems[i].Sel;
}

IPrintOemDriverUI* HostHelper(POEMCUIPPARAM pParam)
{
    return static_cast<IPrintOemDriverUI*>(pParam->pOEMUserData);
}

// Hands a changed host item back to the host, which updates its DEVMODE.
void UpdateHostItem(POEMCUIPPARAM pParam, POPTITEM pItem)
{
    pItem->Flags |= OPTIF_CHANGED;
    HostHelper(pParam)->DrvUpdateUISetting(pParam->poemuiobj, pItem, 0, OEMCUIP_DOCPROP);
}

// The text of a host item's choice, or nullptr.
LPCWSTR ChoiceText(const OPTITEM* pItem, LONG nChoice)
{
    if (!pItem->pOptType || !pItem->pOptType->pOptParam || nChoice < 0 || nChoice >= pItem->pOptType->Count)
        return nullptr;
    return pItem->pOptType->pOptParam[nChoice].pData;
}

// The host lists the forms that existed when the sheet opened, so a form
// registered since is not among its choices: the sheet form of a unit first
// chosen on this sheet (registered by the pages' apply, which deletes that of
// the other unit), or the medium of an import. Such a form goes into the
// host's DEVMODE directly, so that jobs never name a deleted or an old form,
// or no form at all. A name the DEVMODE cannot hold whole is not written.
void HandFormToHostDevMode(POEMCUIPPARAM pParam, LPCWSTR pszForm)
{
    DEVMODEW* pPublic = pParam->pPublicDM;
    SHORT nIndex = 0;
    if (!pPublic || UiTextEmpty(pszForm) || UiTextLength(pszForm) >= CCHFORMNAME ||
        !GetFormIndex(pParam->hPrinter, pszForm, &nIndex))
        return;
    UiTextCopy(pPublic->dmFormName, CCHFORMNAME, pszForm);
    pPublic->dmPaperSize = nIndex;
    pPublic->dmFields |= DM_FORMNAME | DM_PAPERSIZE;
}

// Apply: the log folder falls back to the Documents folder when it is no
// usable folder, and the form and copies the pages chose go to the host's
// items (the A4/Letter sheet form when crop print is on).
void ApplyDocumentSettings(POEMCUIPPARAM pParam, OEMDEV* pOemDev)
{
    if (!UiTextEmpty(pOemDev->szDefaultDirectory) &&
        (UiTextEmpty(pOemDev->szDirectoryText) || !PathIsDirectoryW(pOemDev->szDirectoryText) ||
         !isDirectoryExist(pOemDev->szDirectoryText) || !isFileWriteable(pOemDev->szDirectoryText)))
        UiTextCopy(pOemDev->szLogDirectory, OEMDEV_TEXT_LEN, pOemDev->szDefaultDirectory);
    if (!HostHelper(pParam) || !pParam->pDrvOptItems)
        return;
    POPTITEM pForm = FindDrvOptItem(pParam->pDrvOptItems, pParam->cDrvOptItems, DMPUB_FORMNAME);
    POPTITEM pCopies = FindDrvOptItem(pParam->pDrvOptItems, pParam->cDrvOptItems, DMPUB_COPIES_COLLATE);
    if (pForm) {
        LPCWSTR pszWanted = UiTextEmpty(pOemDev->szPendingFormName) ? pOemDev->Media.szMediaName
                                                                    : pOemDev->szPendingFormName;
        if (pOemDev->byCropPrint == 1)
            pszWanted = GetA4LetterFormName(pOemDev->byUnit);
        const LONG nChoices = pForm->pOptType ? pForm->pOptType->Count : 0;
        LONG nChoice = 0;
        while (pszWanted && nChoice < nChoices && !UiTextEqual(ChoiceText(pForm, nChoice), pszWanted))
            ++nChoice;
        if (pszWanted && nChoice < nChoices) {
            pForm->Sel = nChoice;
            UpdateHostItem(pParam, pForm);
        } else {
            HandFormToHostDevMode(pParam, pszWanted);
        }
    }
    if (pCopies) {
        pCopies->Sel = static_cast<LONG>(pOemDev->dwPendingCopies != 0 ? pOemDev->dwPendingCopies : pOemDev->nCopies);
        if (pOemDev->byCollated)
            pCopies->Flags |= OPTIF_ECB_CHECKED;
        else
            pCopies->Flags &= ~static_cast<DWORD>(OPTIF_ECB_CHECKED);
        UpdateHostItem(pParam, pCopies);
    }
    pOemDev->szPendingFormName[0] = 0;
    pOemDev->dwPendingCopies = 0;
}

// Set-active: a sheet without the right to change the printer (the probe
// write is refused) takes the form and copies the host's items show.
void TakeHostSelections(POEMCUIPPARAM pParam, OEMDEV* pOemDev)
{
    if (!HostHelper(pParam) || !pParam->pDrvOptItems)
        return;
    DWORD dwZero = 0;
    const DWORD dwResult = pParam->hPrinter
                               ? SetPrinterDataExW(pParam->hPrinter, u"PrinterDriverData\\Forms", u"AccessFlag",
                                                   REG_DWORD, reinterpret_cast<LPBYTE>(&dwZero), sizeof(dwZero))
                               : ERROR_PATH_NOT_FOUND;
    if (dwResult != ERROR_ACCESS_DENIED)
        return;
    if (POPTITEM pForm = FindDrvOptItem(pParam->pDrvOptItems, pParam->cDrvOptItems, DMPUB_FORMNAME))
        UiTextCopy(pOemDev->Media.szMediaName, kHostFormNameLen, ChoiceText(pForm, pForm->Sel));
    if (POPTITEM pCopies = FindDrvOptItem(pParam->pDrvOptItems, pParam->cDrvOptItems, DMPUB_COPIES_COLLATE))
        pOemDev->nCopies = static_cast<DWORD>(pCopies->Sel);
}

}  // namespace

void InitOemOptItems(POPTITEM pOptItems, DWORD cOptItems)
{
    if (!pOptItems)
        return;
    std::memset(pOptItems, 0, sizeof(OPTITEM) * cOptItems);
    for (DWORD i = 0; i < cOptItems; ++i) {
        pOptItems[i].cbSize = sizeof(OPTITEM);
        pOptItems[i].Level = 0;
        pOptItems[i].DMPubID = 0;
    }
}

POPTITEM FindDrvOptItem(POPTITEM pOptItems, DWORD cOptItems, BYTE dmPubId)
{
    if (!pOptItems)
        return nullptr;
    for (DWORD i = 0; i < cOptItems; ++i) {
        if (pOptItems[i].DMPubID == dmPubId)
            return &pOptItems[i];
    }
    return nullptr;
}

BOOL GetPrinterInfo(LPCWSTR pszPrinter, LPWSTR pszPrinterName, LPWSTR pszDriverName)
{
    if (!pszPrinterName || !pszDriverName)
        return FALSE;
    pszPrinterName[0] = 0;
    pszDriverName[0] = 0;
    if (UiTextEmpty(pszPrinter))
        return FALSE;
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(pszPrinter, &hPrinter, nullptr) || !hPrinter)
        return FALSE;
    BOOL bResult = FALSE;
    if (const ProcessHeapBlock<PRINTER_INFO_2W> info{GetPrinterInfo2(hPrinter)}) {
        UiTextCopy(pszPrinterName, MAX_PATH, info->pPrinterName);
        UiTextCopy(pszDriverName, MAX_PATH, info->pDriverName);
        bResult = TRUE;
    }
    ClosePrinter(hPrinter);
    return bResult;
}

LONG APIENTRY OemDocumentPropCallback(PCPSUICBPARAM pCallbackParam, POEMCUIPPARAM pOemCUIPParam)
{
    if (!pCallbackParam || !pOemCUIPParam)
        return CPSUICB_ACTION_NONE;
    OEMDEV* pOemDev = static_cast<OEMDEV*>(pOemCUIPParam->pOEMDM);
    if (!pOemDev)
        return CPSUICB_ACTION_NONE;
    if (pCallbackParam->Reason == CPSUICB_REASON_APPLYNOW)
        ApplyDocumentSettings(pOemCUIPParam, pOemDev);
    else if (pCallbackParam->Reason == CPSUICB_REASON_SETACTIVE)
        TakeHostSelections(pOemCUIPParam, pOemDev);
    return CPSUICB_ACTION_NONE;
}

LONG APIENTRY OemPrinterPropCallback(PCPSUICBPARAM pCallbackParam, POEMCUIPPARAM pOemCUIPParam)
{
    if (!pCallbackParam || !pOemCUIPParam || !pOemCUIPParam->pOEMOptItems)
        return CPSUICB_ACTION_NONE;
    switch (pCallbackParam->Reason) {
    case CPSUICB_REASON_APPLYNOW: {
        if (pOemCUIPParam->cOEMOptItems > 0) {
            DWORD dwValue = static_cast<DWORD>(pOemCUIPParam->pOEMOptItems[0].Sel);
            SetPrinterDataW(pOemCUIPParam->hPrinter, u"OEMUI_VALUE", REG_DWORD,
                            reinterpret_cast<LPBYTE>(&dwValue), sizeof(dwValue));
        }
        KeepPrinterItemValues(pOemCUIPParam);
        return CPSUICB_ACTION_NONE;
    }
    case CPSUICB_REASON_SETACTIVE: {
        const DWORD count = pOemCUIPParam->cOEMOptItems < kPrinterItemCount ? pOemCUIPParam->cOEMOptItems
                                                                             : kPrinterItemCount;
        for (DWORD i = 0; i < count; ++i)
            pOemCUIPParam->pOEMOptItems[i].Flags = g_PrinterItemValues[i] != 0 ? OPTIF_COLLAPSE : OPTIF_DISABLED;
        return CPSUICB_ACTION_OPTIF_CHANGED;
    }
    case CPSUICB_REASON_KILLACTIVE:
        KeepPrinterItemValues(pOemCUIPParam);
        return CPSUICB_ACTION_NONE;
    default:
        return CPSUICB_ACTION_NONE;
    }
}
