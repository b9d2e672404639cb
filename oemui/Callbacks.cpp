// Common property-sheet callbacks and the helpers for host option items.

#include <cstring>
#include <memory>
#include <new>

#include "OemUI.h"
#include "UiText.h"

LONG g_PrinterItemValues[3] = {5, 120, 0};

namespace {

const DWORD kPrinterItemCount = 3;

void KeepPrinterItemValues(POEMCUIPPARAM pParam)
{
    const DWORD count = pParam->cOEMOptItems < kPrinterItemCount ? pParam->cOEMOptItems : kPrinterItemCount;
    for (DWORD i = 0; i < count; ++i)
        g_PrinterItemValues[i] = pParam->pOEMOptItems[i].Sel;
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
    DWORD cbNeeded = 0;
    GetPrinterW(hPrinter, 2, nullptr, 0, &cbNeeded);
    if (cbNeeded != 0) {
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[cbNeeded]);
        if (buffer && GetPrinterW(hPrinter, 2, buffer.get(), cbNeeded, &cbNeeded)) {
            const PRINTER_INFO_2W* pInfo = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
            UiTextCopy(pszPrinterName, MAX_PATH, pInfo->pPrinterName);
            UiTextCopy(pszDriverName, MAX_PATH, pInfo->pDriverName);
            bResult = TRUE;
        }
    }
    ClosePrinter(hPrinter);
    return bResult;
}

LONG APIENTRY OemDocumentPropCallback(PCPSUICBPARAM, POEMCUIPPARAM)
{
    // The document pages that act on these reasons are not part of this build.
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
