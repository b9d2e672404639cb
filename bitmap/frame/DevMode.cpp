// The private settings block as the render plug-in handles it: it answers
// the size, writes the header and copies the block, keeping the printer's
// own model; the defaults and the merge rules belong to the UI plug-in.
#include <algorithm>
#include <cstring>

#include "OemUni2.h"

namespace {

void WriteHeader(OEMDEV* pOemDM)
{
    pOemDM->dwSize = OEMDEV_SIZE;
    pOemDM->dwSignature = OEMDEV_SIGNATURE;
    pOemDM->dwVersion = OEMDEV_VERSION;
}

}  // namespace

BOOL CopyOemDevMode(const OEMDEV* pOemDMIn, OEMDEV* pOemDMOut, HANDLE hPrinter)
{
    if (pOemDMIn == nullptr || pOemDMOut == nullptr) return FALSE;

    if (pOemDMIn->dwSignature != pOemDMOut->dwSignature) {
        pOemDMOut->dwReserved1 = 0;
        WriteHeader(pOemDMOut);
        return TRUE;
    }

    // Both sizes come from the blocks themselves; never copy more than a
    // block of this version holds.
    pOemDMOut->dwReserved1 = 0;
    size_t cbCopy = std::min<size_t>({static_cast<size_t>(OEMDEV_SIZE), pOemDMIn->dwSize, pOemDMOut->dwSize});
    OemDevModel before;
    SaveOemDevModel(pOemDMOut, &before);
    if (pOemDMIn != pOemDMOut) std::memmove(pOemDMOut, pOemDMIn, cbCopy);
    pOemDMOut->dwSize = OEMDEV_SIZE;
    pOemDMOut->dwVersion = OEMDEV_VERSION;
    // The incoming block may be a document's, saved for another printer:
    // the job's model, resolution and limits are still this printer's.
    KeepPrinterModel(hPrinter, before, pOemDMOut);
    return TRUE;
}

HRESULT STDMETHODCALLTYPE COemUni2::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam)
{
    if (pOemDMParam == nullptr || dwMode < OEMDM_SIZE || dwMode > OEMDM_MERGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }

    OEMDEV* pOemDMIn = static_cast<OEMDEV*>(pOemDMParam->pOEMDMIn);
    OEMDEV* pOemDMOut = static_cast<OEMDEV*>(pOemDMParam->pOEMDMOut);

    switch (dwMode) {
    case OEMDM_SIZE:
        pOemDMParam->cbBufSize = OEMDEV_SIZE;
        break;

    case OEMDM_DEFAULT:
        // Only the header; the settings' defaults are the UI plug-in's.
        if (pOemDMOut == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
        }
        WriteHeader(pOemDMOut);
        pOemDMOut->dwReserved1 = 0;
        break;

    case OEMDM_CONVERT:
        CopyOemDevMode(pOemDMIn, pOemDMOut, pOemDMParam->hPrinter);
        break;

    case OEMDM_MERGE:
        CopyOemDevMode(pOemDMIn, pOemDMOut, pOemDMParam->hPrinter);
        if (pOemDMParam->pPublicDMIn != nullptr) dwSavedMediaType = pOemDMParam->pPublicDMIn->dmMediaType;
        if (pOemDMOut != nullptr) {
            WriteHeader(pOemDMOut);
            pOemDMOut->dwReserved1 = 0;
        }
        break;
    }
    return S_OK;
}
