// The plug-in object: every slot of IPrintOemUI but the settings block
// (DevMode.cpp) and the printer events (PrinterEvent.cpp).

#include "OemUI.h"

#include "ModelTables.h"
#include "UiMedia.h"
#include "UiPages.h"
#include "UiText.h"

namespace {

WCHAR g_szPropSheetTitle[] = u"OEM UI Page";
// QueryColorProfile copies this name into the caller's buffer: 14 characters plus the terminator
// make 30 bytes, which fits in the 32 that kColorProfileBytes asks for.
const WCHAR g_szColorProfile[] = u"OEMPROFILE.icm";
// Bytes a caller must offer for the colour profile name.
const ULONG kColorProfileBytes = 32;

// The answers shared by both property-sheet slots for the reasons after
// initialisation.
ULONG_PTR PropSheetResult(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam)
{
    // Only three reasons get an answer. Any other reason yields 0, including
    // PROPSHEETUI_REASON_INIT when DevicePropertySheets passes it on.
    switch (pPSUIInfo->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
        PPROPSHEETUI_INFO_HEADER pHeader = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
        // A null header still answers 1; the title is filled in only when a header is given.
        if (pHeader)
            pHeader->pTitle = g_szPropSheetTitle;
        return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
        PSETRESULT_INFO pInfo = reinterpret_cast<PSETRESULT_INFO>(lParam);
        // The result that the sheet reports is passed back unchanged as this call's result.
        // Without the info block the answer is 0.
        return pInfo ? static_cast<ULONG_PTR>(pInfo->Result) : 0;
    }
    default:
        return 0;
    }
}

// Both property-sheet slots: the structure's version checked, then the
// answer of PropSheetResult.
HRESULT AnswerPropSheet(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam)
{
    // A wrong version fails before Result is touched, so the caller's Result keeps whatever it
    // held.
    if (!pPSUIInfo || pPSUIInfo->Version != PROPSHEETUI_INFO_VERSION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    pPSUIInfo->Result = PropSheetResult(pPSUIInfo, lParam);
    return S_OK;
}

// Tenths of a millimetre as the extents report them: mm * 10 (single
// precision) + 0.5, truncated to 16 bits.
WORD ExtentTenths(FLOAT fMillimetres)
{
    // Example: 118 mm gives 1180.0, plus 0.5 is 1180.5, truncated to 1180. 25.44 mm gives 254.4 +
    // 0.5 = 254.9, which truncates to 254.
    const float tenths = fMillimetres * 10.0f;
    return static_cast<WORD>(static_cast<DWORD>(tenths + 0.5f));
}

}  // namespace

STDMETHODIMP IOemUI::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // IUnknown and IPrintOemUI share one pointer, so either query returns the same object and adds
    // one reference.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUI)) {
        *ppv = static_cast<IPrintOemUI*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) IOemUI::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) IOemUI::Release()
{
    // The decremented count is kept in a local because the object is deleted at 0, after which
    // m_cRef can no longer be read.
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0) {
        // The helper reference taken in PublishDriverInterface is given up with the object.
        if (m_pOEMHelp) {
            m_pOEMHelp->Release();
            m_pOEMHelp = nullptr;
        }
        delete this;
        // The live-object count is a global, so it can still be updated after delete.
        InterlockedDecrement(&g_cComponents);
    }
    return static_cast<ULONG>(cRef);
}

STDMETHODIMP IOemUI::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded)
{
    if (!pcbNeeded ||
        (dwMode != OEMGI_GETSIGNATURE && dwMode != OEMGI_GETVERSION && dwMode != OEMGI_GETPUBLISHERINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    *pcbNeeded = sizeof(DWORD);
    // The size was reported just above, so a caller with no buffer, or with fewer than 4 bytes,
    // still learns that 4 are needed.
    if (!pBuffer || cbSize < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    switch (dwMode) {
    case OEMGI_GETSIGNATURE:
        *static_cast<DWORD*>(pBuffer) = OEMDEV_SIGNATURE;
        return S_OK;
    case OEMGI_GETVERSION:
        *static_cast<DWORD*>(pBuffer) = OEMDEV_VERSION;
        return S_OK;
    // Publisher information is not offered: the needed size goes back to 0 along with the
    // not-supported error.
    default:  // OEMGI_GETPUBLISHERINFO
        *pcbNeeded = 0;
        SetLastError(ERROR_NOT_SUPPORTED);
        return E_FAIL;
    }
}

STDMETHODIMP IOemUI::PublishDriverInterface(IUnknown* pIUnknown)
{
    // Once a helper is held, later calls succeed without querying again and keep the first helper.
    if (m_pOEMHelp)
        return S_OK;
    if (!pIUnknown)
        return E_FAIL;
    void* pHelp = nullptr;
    // A failed query, or one that succeeds with a null pointer, leaves no helper held.
    if (FAILED(pIUnknown->QueryInterface(IID_IPrintOemDriverUI, &pHelp)) || !pHelp) {
        m_pOEMHelp = nullptr;
        return E_FAIL;
    }
    m_pOEMHelp = static_cast<IPrintOemDriverUI*>(pHelp);
    return S_OK;
}

STDMETHODIMP IOemUI::CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam)
{
    if (pOemCUIPParam) {
        // Of the host's own items only orientation, paper source and page
        // order stay visible.
        if (pOemCUIPParam->pDrvOptItems) {
            // Each host item other than the three loses all its earlier flags, because OPTIF_HIDE
            // replaces them.
            for (DWORD i = 0; i < pOemCUIPParam->cDrvOptItems; ++i) {
                OPTITEM& item = pOemCUIPParam->pDrvOptItems[i];
                if (item.DMPubID != DMPUB_ORIENTATION && item.DMPubID != DMPUB_DEFSOURCE &&
                    item.DMPubID != DMPUB_PAGEORDER)
                    item.Flags = OPTIF_HIDE;
            }
        }
        // The host's user-data slot gets the helper, which is null while PublishDriverInterface
        // has not succeeded. Both changes happen before the mode is checked, so a call rejected
        // below has still made them.
        pOemCUIPParam->pOEMUserData = m_pOEMHelp;
    }

    if ((dwMode != OEMCUIP_DOCPROP && dwMode != OEMCUIP_PRNPROP) || !pOemCUIPParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    // Without an item array there is nothing to set up, and the reported count becomes 0.
    if (!pOemCUIPParam->pOEMOptItems) {
        pOemCUIPParam->cOEMOptItems = 0;
        return S_OK;
    }
    if (dwMode == OEMCUIP_DOCPROP) {
        pOemCUIPParam->OEMCUIPCallback = OemDocumentPropCallback;
    } else {
        // Read as the printer-properties sheet opens; the value itself is not
        // used here.
        DWORD dwType = 0;
        DWORD dwValue = 0;
        DWORD cbNeeded = 0;
        GetPrinterDataW(pOemCUIPParam->hPrinter, u"OEMUI_VALUE", &dwType,
                        reinterpret_cast<LPBYTE>(&dwValue), sizeof(dwValue), &cbNeeded);
        pOemCUIPParam->OEMCUIPCallback = OemPrinterPropCallback;
    }
    // Both modes share the same item setup once their callback is chosen.
    InitOemOptItems(pOemCUIPParam->pOEMOptItems, pOemCUIPParam->cOEMOptItems);
    return S_OK;
}

STDMETHODIMP IOemUI::DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam)
{
    if (!pPSUIInfo || pPSUIInfo->Version != PROPSHEETUI_INFO_VERSION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    // Every reason except initialisation is answered the same way DevicePropertySheets answers it.
    if (pPSUIInfo->Reason != PROPSHEETUI_REASON_INIT)
        return AnswerPropSheet(pPSUIInfo, lParam);

    // The Basic and Other pages, sharing one context from the host's heap.
    POEMUIPSPARAM pParam = reinterpret_cast<POEMUIPSPARAM>(pPSUIInfo->lParamInit);
    if (!pParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    // The context comes zero-filled from the host-supplied heap and is not freed here. Both pages
    // receive the same pointer through lParam.
    PageContext* pContext = static_cast<PageContext*>(HeapAlloc(pParam->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(PageContext)));
    if (!pContext) {
        pPSUIInfo->Result = 0;
        return E_OUTOFMEMORY;
    }
    pContext->hComPropSheet = pPSUIInfo->hComPropSheet;
    pContext->pOEMUIPSParam = pParam;
    pContext->pfnComPropSheet = pPSUIInfo->pfnComPropSheet;

    const OEMDEV* pOemDev = static_cast<const OEMDEV*>(pParam->pOEMDM);
    // MV models get their own Basic page template. Without a settings block the standard template
    // is used.
    const bool bMv = pOemDev && IsMvModel(pOemDev->szDriverName);
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_DEFAULT;
    page.hInstance = g_hResourceModule;
    page.lParam = reinterpret_cast<LPARAM>(pContext);
    LONG_PTR result = 0;
    // One page structure is reused, and only the template and dialog procedure change between the
    // two additions. Without the host's callback no page is added and Result stays 0, yet the call
    // still succeeds.
    if (pContext->pfnComPropSheet) {
        page.pszTemplate = MAKEINTRESOURCEW(bMv ? IDD_PAGE_BASIC_MV : IDD_PAGE_BASIC);
        page.pfnDlgProc = ProcPropPage_Basic;
        pContext->pfnComPropSheet(pContext->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page),
                                  0);
        page.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE_OTHER);
        page.pfnDlgProc = ProcPropPage_Options;
        // Only the second addition's return value becomes Result; the first one's is dropped.
        result = pContext->pfnComPropSheet(pContext->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                           reinterpret_cast<LPARAM>(&page), 0);
    }
    pPSUIInfo->Result = static_cast<ULONG_PTR>(result);
    return S_OK;
}

STDMETHODIMP IOemUI::DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam)
{
    // Every reason, initialisation included, goes to the shared answers, so this sheet adds no
    // pages.
    return AnswerPropSheet(pPSUIInfo, lParam);
}

STDMETHODIMP IOemUI::DevQueryPrintEx(POEMUIOBJ, PDEVQUERYPRINT_INFO, PDEVMODEW, PVOID)
{
    return E_NOTIMPL;
}

STDMETHODIMP IOemUI::DeviceCapabilities(POEMUIOBJ, HANDLE hPrinter, PWSTR, WORD wCapability, PVOID,
                                        PDEVMODEW, PVOID, DWORD, DWORD* pdwResult)
{
    switch (wCapability) {
    case DC_FIELDS:
        // Register the forms, then let the host answer the query itself.
        RegisterBuiltInForms(hPrinter);
        RegisterDriverMediaForms(hPrinter);
        return E_NOTIMPL;
    case DC_PAPERNAMES:
        // Paper names need only the built-in forms, and the host again answers the query itself.
        RegisterBuiltInForms(hPrinter);
        return E_NOTIMPL;
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
        WCHAR szDriverName[MAX_PATH] = {};
        GetPrinterDriverName(hPrinter, szDriverName, nullptr);
        // An unknown driver, or a row outside the table, leaves the extent to the host.
        const int row = FindModelLimitsRow(szDriverName);
        if (row < 0 || row >= MODEL_COUNT)
            return E_NOTIMPL;
        const ModelLimits& limits = ModelLimitsTable[row].Limits;
        FLOAT fWidth = limits.fMinWidth;
        FLOAT fLength = limits.fMinLength;
        if (wCapability == DC_MAXEXTENT) {
            // HK-84, HK-85 and HK-86 take 118 mm media with the Tear action.
            fWidth = (IsHk84Model(szDriverName) || IsHk85OrHk86Model(szDriverName)) ? 118.0f : limits.fMaxWidth;
            fLength = limits.fMaxLength;
        }
        // The pointer is checked only after the limits are found, so an unknown model still
        // returns E_NOTIMPL even with a null pointer. The low word holds the width and the high
        // word the length, both in tenths of a mm: a 118 mm width and a 200 mm length give 1180
        // and 2000.
        if (!pdwResult)
            return E_POINTER;
        *pdwResult = static_cast<DWORD>(MAKELONG(ExtentTenths(fWidth), ExtentTenths(fLength)));
        return S_OK;
    }
    default:
        return E_NOTIMPL;
    }
}

STDMETHODIMP IOemUI::UpgradePrinter(DWORD, PBYTE)
{
    return E_NOTIMPL;
}

STDMETHODIMP IOemUI::DriverEvent(DWORD, DWORD, LPBYTE, LPARAM)
{
    return E_NOTIMPL;
}

STDMETHODIMP IOemUI::QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG ulQueryMode,
                                       VOID* pvProfileData, ULONG* pcbProfileData, FLONG* pflProfileData)
{
    // Only device profiles are answered. Other modes fail without setting an error code.
    if (ulQueryMode != QCP_DEVICEPROFILE)
        return E_FAIL;
    if (!pcbProfileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    // With no buffer, or with fewer than 32 bytes, the needed size is reported and the call fails.
    if (!pvProfileData || *pcbProfileData < kColorProfileBytes) {
        *pcbProfileData = kColorProfileBytes;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    // The character capacity is the byte count halved. If UiTextCopy reports failure, the call
    // returns an HRESULT built from the Win32 error rather than E_FAIL.
    if (!UiTextCopy(static_cast<WCHAR*>(pvProfileData), *pcbProfileData / sizeof(WCHAR), g_szColorProfile)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    *pcbProfileData = kColorProfileBytes;
    // The reported size is always the fixed 32 bytes, not the caller's larger buffer and not the
    // name's own 30. The flag is optional, and when it is asked for, the profile is marked as a
    // file on disk.
    if (pflProfileData)
        *pflProfileData = QCP_PROFILEDISK;
    return S_OK;
}

STDMETHODIMP IOemUI::FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM)
{
    return E_NOTIMPL;
}

STDMETHODIMP IOemUI::UpdateExternalFonts(HANDLE, HANDLE, PWSTR)
{
    return E_NOTIMPL;
}
