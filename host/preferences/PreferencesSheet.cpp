/*
 * Plays the print host for a driver's UI plug-in: it builds the DEVMODE (public part followed by
 * the private block whose size the plug-in reports), the host's three option items, collects the
 * plug-in's pages through ComPropSheet and AddPage, and opens them as a modeless sheet. The Helper
 * handed to the plug-in routes DrvUpdateUISetting back to UpdateFromItem, which writes the chosen
 * values into the public DEVMODE. Open must succeed before Apply, which runs the pages' apply,
 * then the plug-in callback, then saves the public DEVMODE for the user. The parameter blocks and
 * items hold pointers into members, so the sheet cannot be copied.
 */
#include "PreferencesSheet.h"

#include <platform_test.h>
#include <restable.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MediaStore.h"
#include "OemDev.h"
#include "SpoolerForms.h"
#include "UserDevMode.h"
#include "Utf8Text.h"

// The choices of one host item: texts and the records that point at them.
struct PreferencesSheet::Choices {
    // Seal must run after the texts are final: each OPTPARAM points into its string and the
    // OPTTYPE points into params, so changing texts afterwards leaves those pointers on old
    // storage.
    std::vector<std::u16string> texts;
    std::vector<OPTPARAM> params;
    OPTTYPE type = {};
    std::u16string name;

    void Seal()
    {
        params.assign(texts.size(), OPTPARAM{});
        for (size_t i = 0; i < texts.size(); ++i) {
            params[i].cbSize = sizeof(OPTPARAM);
            params[i].pData = texts[i].data();
        }
        type.cbSize = sizeof(OPTTYPE);
        // Count is a WORD, so the number of choices is taken modulo 65536.
        type.Count = static_cast<WORD>(texts.size());
        type.pOptParam = params.data();
    }
};

// The helper the plug-in gets through PublishDriverInterface.  The plug-in
// object may outlive the sheet, so the helper lives until its last
// reference is released; once the sheet is gone it changes nothing.
class PreferencesSheet::Helper : public IPrintOemDriverUI {
public:
    // The owner is a plain back-pointer; Detach clears it when the sheet is destroyed while the
    // plug-in still holds the helper.
    explicit Helper(PreferencesSheet* pOwner) : m_pOwner(pOwner) {}
    virtual ~Helper() = default;
    void Detach() { m_pOwner = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUI)) {
            *ppv = static_cast<IPrintOemDriverUI*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    // Deletes the helper when the count reaches zero; the count starts at 1 for the sheet's own
    // reference, which the sheet's destructor drops.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG cRef = InterlockedDecrement(&m_cRef);
        if (cRef == 0)
            delete this;
        return static_cast<ULONG>(cRef);
    }
    // Of the three driver-UI methods, only DrvUpdateUISetting does anything; this one and
    // DrvUpgradeRegistrySetting answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID, PVOID pOptItem, DWORD, DWORD) override
    {
        if (!pOptItem)
            return E_INVALIDARG;
        // Once the sheet is gone the update is still accepted with S_OK but changes nothing.
        if (m_pOwner)
            m_pOwner->UpdateFromItem(static_cast<const OPTITEM*>(pOptItem));
        return S_OK;
    }

private:
    PreferencesSheet* m_pOwner;
    LONG m_cRef = 1;
};

namespace {

// hComPropSheet is the sheet itself, set as info0.hComPropSheet in Open; only page additions with
// a page are handled, every other function returns 0, and AddPage returns the new page count,
// which is never 0.
LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT uFunction, LPARAM lParam1, LPARAM)
{
    PreferencesSheet* pSheet = static_cast<PreferencesSheet*>(hComPropSheet);
    if (!pSheet || uFunction != CPSFUNC_ADD_PROPSHEETPAGEW || !lParam1)
        return 0;
    return pSheet->AddPage(reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
}

std::string ErrorText(DWORD dwError)
{
    char text[64];
    // For example 1801 gives "error 1801".
    std::snprintf(text, sizeof(text), "error %u", static_cast<unsigned>(dwError));
    return text;
}

// Truncates to cchOut - 1 characters and always writes the terminating zero, so cchOut must be at
// least 1; a 40-character name in a 32-character field keeps 31.
void CopyName(WCHAR* pszOut, size_t cchOut, const std::u16string& text)
{
    const size_t n = std::min(text.size(), cchOut - 1);
    std::memcpy(pszOut, text.data(), n * sizeof(WCHAR));
    pszOut[n] = 0;
}

// The caption of a page's template, looked up in the module it comes from.
std::u16string TemplateCaption(HINSTANCE hInstance, LPCWSTR pszTemplate)
{
    typedef const RESOURCE_DIALOG* (*TableProc)(UINT*);
    // Only numeric template ids can be looked up; a template given by name has no caption here.
    if (!IS_INTRESOURCE(pszTemplate))
        return std::u16string();
    // A null instance means the pages come from the program's own module; the module must export
    // ResourceDialogTable, which hands back the rows and their count.
    HMODULE hModule = hInstance ? hInstance : GetModuleHandleW(nullptr);
    FARPROC pfn = GetProcAddress(hModule, "ResourceDialogTable");
    if (!pfn)
        return std::u16string();
    TableProc pTable = reinterpret_cast<TableProc>(reinterpret_cast<void*>(pfn));
    UINT n = 0;
    const RESOURCE_DIALOG* pRows = pTable(&n);
    const UINT uId = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(pszTemplate));
    for (UINT i = 0; pRows && i < n; ++i)
        if (pRows[i].uId == uId && pRows[i].pszCaption)
            return pRows[i].pszCaption;
    // An empty result makes AddPage fall back to a numbered title.
    return std::u16string();
}

}  // namespace

PreferencesSheet::PreferencesSheet() : m_pHelper(new Helper(this)) {}

PreferencesSheet::~PreferencesSheet()
{
    // The window goes first, then the helper is detached before its reference is dropped, so a
    // plug-in still holding it cannot reach the freed sheet; the heap handed to the plug-in is
    // destroyed last.
    Close();
    m_pHelper->Detach();
    m_pHelper->Release();
    if (m_hPrinter)
        ClosePrinter(m_hPrinter);
    if (m_hHeap)
        HeapDestroy(m_hHeap);
}

DEVMODEW* PreferencesSheet::PublicDevMode()
{
    // Null until MakeDevMode has sized the buffer, so both accessors are null before Open gets
    // that far.
    return m_devMode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(m_devMode.data());
}

OEMDEV* PreferencesSheet::Block()
{
    // The private block sits straight after the DEVMODEW in the same buffer, as dmDriverExtra
    // announces.
    return m_devMode.empty() ? nullptr : reinterpret_cast<OEMDEV*>(m_devMode.data() + sizeof(DEVMODEW));
}

bool PreferencesSheet::Open(IPrintOemUI* pOemUI, const std::u16string& printerName, std::string* pError)
{
    m_pOemUI = pOemUI;
    m_printerName = printerName;
    PRINTER_DEFAULTSW defaults = {};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    // On failure the handle is reset so the destructor does not close a handle that was never
    // opened.
    if (!OpenPrinterW(printerName.c_str(), &m_hPrinter, &defaults)) {
        *pError = "there is no printer \"" + Utf16ToUtf8(printerName.c_str(), printerName.size()) +
                  "\" on this machine; \"kw-machine list-printers\" lists them (" + ErrorText(GetLastError()) + ")";
        m_hPrinter = nullptr;
        return false;
    }
    // The driver name is optional: without printer information it stays empty and Open goes on;
    // the information block is freed on the process heap.
    if (PRINTER_INFO_2W* pInfo = GetPrinterInfo2(m_hPrinter)) {
        if (pInfo->pDriverName)
            m_driverName = pInfo->pDriverName;
        HeapFree(GetProcessHeap(), 0, pInfo);
    }
    // This growable private heap is handed to the plug-in as hOEMHeap in both parameter blocks.
    m_hHeap = HeapCreate(0, 0, 0);
    if (!m_hHeap) {
        *pError = "out of memory";
        return false;
    }
    // The helper is published before any DevMode call, so the plug-in has it during every later
    // step.
    if (FAILED(m_pOemUI->PublishDriverInterface(static_cast<IUnknown*>(m_pHelper)))) {
        *pError = "the UI plug-in refused the host's helper";
        return false;
    }
    if (!MakeDevMode(pError))
        return false;
    // The host items read the merged DEVMODE, so they are built only after MakeDevMode.
    MakeHostItems();

    // The host asks how many items the plug-in wants, then hands it an item
    // array, which installs the plug-in's callback.
    m_cuiParam.cbSize = sizeof(m_cuiParam);
    m_cuiParam.hPrinter = m_hPrinter;
    m_cuiParam.pPrinterName = m_printerName.data();
    m_cuiParam.hOEMHeap = m_hHeap;
    m_cuiParam.pPublicDM = PublicDevMode();
    m_cuiParam.pOEMDM = Block();
    m_cuiParam.pDrvOptItems = m_items.data();
    m_cuiParam.cDrvOptItems = static_cast<DWORD>(m_items.size());
    // This first call carries no item array and is where the plug-in reports how many items it
    // wants.
    if (FAILED(m_pOemUI->CommonUIProp(OEMCUIP_DOCPROP, &m_cuiParam))) {
        *pError = "the UI plug-in refused the document properties";
        return false;
    }
    m_cuiParam.pOEMOptItems = &m_pluginItem;
    if (FAILED(m_pOemUI->CommonUIProp(OEMCUIP_DOCPROP, &m_cuiParam))) {
        *pError = "the UI plug-in refused the document properties";
        return false;
    }

    m_psParam.cbSize = sizeof(m_psParam);
    m_psParam.hPrinter = m_hPrinter;
    m_psParam.pPrinterName = m_printerName.data();
    m_psParam.hOEMHeap = m_hHeap;
    m_psParam.pPublicDM = PublicDevMode();
    m_psParam.pOEMDM = Block();
    // The helper travels to the property-sheet code as the user data of the page parameters.
    m_psParam.pOEMUserData = m_pHelper;
    PROPSHEETUI_INFO info0 = {};
    info0.cbSize = sizeof(info0);
    info0.Version = PROPSHEETUI_INFO_VERSION;
    info0.Reason = PROPSHEETUI_REASON_INIT;
    info0.hComPropSheet = this;
    info0.pfnComPropSheet = ComPropSheet;
    info0.lParamInit = reinterpret_cast<LPARAM>(&m_psParam);
    // The plug-in adds its pages by calling ComPropSheet with this sheet as handle; a success that
    // added no pages is still a failure.
    if (FAILED(m_pOemUI->DocumentPropertySheets(&info0, 0)) || m_pages.empty()) {
        *pError = "the UI plug-in added no pages to the printing preferences";
        return false;
    }

    // For a printer named "L1" the caption is "L1 Printing Preferences".
    const std::u16string caption = m_printerName + u" Printing Preferences";
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof(header);
    // Modeless, so PropertySheetW returns the sheet's window instead of running a loop; it reports
    // failure as null or -1.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(m_pages.size());
    header.ppsp = m_pages.data();
    m_hSheet = reinterpret_cast<HWND>(PropertySheetW(&header));
    if (!m_hSheet || reinterpret_cast<INT_PTR>(m_hSheet) == -1) {
        m_hSheet = nullptr;
        *pError = "the pages of the printing preferences cannot be made (" + ErrorText(GetLastError()) +
                  "); is the driver resource library installed?";
        return false;
    }
    // The plug-in's callback sees the sheet once as activated, which is where it can hide or fill
    // the host's items before any command.
    Callback(CPSUICB_REASON_SETACTIVE);
    return true;
}

// The steps keep this order: size, zeroed buffer, public fields, the paper queries, the plug-in's
// defaults, then the merge of the saved preferences.
bool PreferencesSheet::MakeDevMode(std::string* pError)
{
    OEMDMPARAM param = {};
    param.cbSize = sizeof(param);
    param.hPrinter = m_hPrinter;
    // The block must hold at least an OEMDEV, since Block() is read as one.
    if (FAILED(m_pOemUI->DevMode(OEMDM_SIZE, &param)) || param.cbBufSize < sizeof(OEMDEV)) {
        *pError = "the UI plug-in reports no settings block";
        return false;
    }
    m_cbPrivate = param.cbBufSize;
    m_devMode.assign(sizeof(DEVMODEW) + m_cbPrivate, 0);
    DEVMODEW* pPublic = PublicDevMode();
    CopyName(pPublic->dmDeviceName, CCHDEVICENAME, m_printerName);
    pPublic->dmSpecVersion = DM_SPECVERSION;
    pPublic->dmSize = sizeof(DEVMODEW);
    // dmDriverExtra is a WORD, so the private size is stored modulo 65536.
    pPublic->dmDriverExtra = static_cast<WORD>(m_cbPrivate);
    pPublic->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLLATE | DM_MEDIATYPE;
    pPublic->dmOrientation = DMORIENT_PORTRAIT;
    pPublic->dmPaperSize = DMPAPER_USER;
    pPublic->dmCopies = 1;
    pPublic->dmMediaType = DMMEDIA_STANDARD;

    // An application asks for the papers first, which registers the media
    // as spooler forms.
    for (WORD wCapability : {static_cast<WORD>(DC_FIELDS), static_cast<WORD>(DC_PAPERNAMES)}) {
        DWORD dwResult = 0;
        // Both answers are ignored; the calls are made only for what they register.
        m_pOemUI->DeviceCapabilities(nullptr, m_hPrinter, m_printerName.data(), wCapability, nullptr, nullptr, nullptr,
                                     0, &dwResult);
    }

    param.pPublicDMIn = pPublic;
    param.pPublicDMOut = pPublic;
    param.pOEMDMOut = Block();
    // The size was used for the OEMDM_SIZE answer and is set back to the private size before the
    // plug-in writes into the block.
    param.cbBufSize = m_cbPrivate;
    if (FAILED(m_pOemUI->DevMode(OEMDM_DEFAULT, &param))) {
        *pError = "the UI plug-in cannot write the default settings";
        return false;
    }

    // The user's saved preferences, or the printer's defaults when none were
    // saved, are merged into the defaults, as the host does with every
    // DEVMODE it is given.
    std::vector<BYTE> saved;
    DWORD dwSavedError = ERROR_SUCCESS;
    // When preferences were saved, only their public part replaces the defaults' public part here;
    // the whole saved buffer, private block included, is then the merge input.
    if (LoadUserDevMode(m_printerName, m_cbPrivate, &saved, &dwSavedError)) {
        std::memcpy(pPublic, saved.data(), sizeof(DEVMODEW));
    } else if (dwSavedError != ERROR_SUCCESS) {
        // Nothing is shown with the defaults in place of what the user saved.
        *pError = "the printing preferences saved for the printer cannot be read (" + ErrorText(dwSavedError) +
                  ")";
        return false;
    } else {
        // Nothing saved and no error: the defaults just written are merged with themselves.
        saved = m_devMode;
    }
    // The merge reads from saved and writes into m_devMode through the out pointers set above.
    param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(saved.data());
    param.pOEMDMIn = saved.data() + sizeof(DEVMODEW);
    if (FAILED(m_pOemUI->DevMode(OEMDM_MERGE, &param))) {
        *pError = "the UI plug-in cannot merge the saved preferences";
        return false;
    }
    return true;
}

// Builds three items in a fixed order, orientation, paper size and copies; each item points into a
// Choices held in m_choices, whose unique_ptr keeps its address fixed as the vector grows.
void PreferencesSheet::MakeHostItems()
{
    const DEVMODEW* pPublic = PublicDevMode();
    m_choices.clear();
    m_items.clear();

    auto orientation = std::make_unique<Choices>();
    orientation->name = u"Orientation";
    orientation->texts = {u"Portrait", u"Landscape"};

    auto forms = std::make_unique<Choices>();
    forms->name = u"Paper Size";
    FORM_INFO_1W* pForms = nullptr;
    DWORD cForms = 0;
    // When the forms cannot be listed, the paper-size item has no choices and its selection stays
    // 0.
    if (EnumSpoolerForms(m_hPrinter, &pForms, &cForms)) {
        for (DWORD i = 0; i < cForms; ++i)
            forms->texts.push_back(pForms[i].pName ? pForms[i].pName : u"");
        HeapFree(GetProcessHeap(), 0, pForms);
    }

    auto copies = std::make_unique<Choices>();
    copies->name = u"Copies";

    // Both names are fixed fields of a DEVMODE that may come from outside:
    // each is read up to its first zero and never past its end.
    const auto fieldText = [](const WCHAR* psz, size_t cchField) {
        size_t n = 0;
        while (n < cchField && psz[n]) ++n;
        return std::u16string(psz, n);
    };
    // The DEVMODE's form name wins; without one, the media name in the private block names the
    // form.
    std::u16string formName = fieldText(pPublic->dmFormName, CCHFORMNAME);
    if (formName.empty())
        formName = fieldText(Block()->Media.szMediaName, LABEL_MEDIA_NAME_LEN);
    // When several forms match, the last one wins; with no match the first form is selected.
    LONG nForm = 0;
    for (size_t i = 0; i < forms->texts.size(); ++i)
        if (forms->texts[i] == formName)
            nForm = static_cast<LONG>(i);

    // For copies, Sel holds the count itself, raised to 1 when the DEVMODE says 0 or less.
    struct {
        Choices* pChoices;
        BYTE dmPubId;
        LONG sel;
    } rows[] = {
        {orientation.get(), DMPUB_ORIENTATION, pPublic->dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0},
        {forms.get(), DMPUB_FORMNAME, nForm},
        {copies.get(), DMPUB_COPIES_COLLATE, pPublic->dmCopies < 1 ? 1 : pPublic->dmCopies},
    };
    for (auto& row : rows) {
        row.pChoices->Seal();
        OPTITEM item = {};
        item.cbSize = sizeof(OPTITEM);
        item.pName = row.pChoices->name.data();
        item.Sel = row.sel;
        item.pOptType = &row.pChoices->type;
        item.DMPubID = row.dmPubId;
        if (row.dmPubId == DMPUB_COPIES_COLLATE && pPublic->dmCollate == DMCOLLATE_TRUE)
            item.Flags |= OPTIF_ECB_CHECKED;
        m_items.push_back(item);
    }
    m_choices.push_back(std::move(orientation));
    m_choices.push_back(std::move(forms));
    m_choices.push_back(std::move(copies));
}

// At most dwSize bytes are copied, so a smaller page structure is padded with zeros before dwSize
// is set to the full size.
LONG_PTR PreferencesSheet::AddPage(const PROPSHEETPAGEW* pPage)
{
    PROPSHEETPAGEW page = {};
    std::memcpy(&page, pPage, std::min<size_t>(pPage->dwSize, sizeof(page)));
    page.dwSize = sizeof(page);
    m_pages.push_back(page);
    std::u16string title = TemplateCaption(page.hInstance, page.pszTemplate);
    if (title.empty())
        title = u"Page " + Utf8ToUtf16(std::to_string(m_pages.size()), Utf8Malformed::Replace);
    m_pageTitles.push_back(title);
    // The 1-based page count is the value ComPropSheet returns to the plug-in.
    return static_cast<LONG_PTR>(m_pages.size());
}

// Only the three host item kinds change the DEVMODE; any other DMPub id is ignored.
void PreferencesSheet::UpdateFromItem(const OPTITEM* pItem)
{
    DEVMODEW* pPublic = PublicDevMode();
    if (!pPublic)
        return;
    switch (pItem->DMPubID) {
    case DMPUB_ORIENTATION:
        // Sel 1 is landscape and any other value portrait.
        pPublic->dmOrientation = pItem->Sel == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        break;
    case DMPUB_FORMNAME:
        // Out-of-range selections change nothing; a chosen form also marks the form name as set
        // and the paper size as user-defined.
        if (pItem->pOptType && pItem->Sel >= 0 && pItem->Sel < pItem->pOptType->Count) {
            CopyName(pPublic->dmFormName, CCHFORMNAME, pItem->pOptType->pOptParam[pItem->Sel].pData);
            pPublic->dmFields |= DM_FORMNAME;
            pPublic->dmPaperSize = DMPAPER_USER;
        }
        break;
    case DMPUB_COPIES_COLLATE:
        // The count is held between 1 and 32767: Sel 0 gives 1 copy, 40000 gives 32767.
        pPublic->dmCopies = static_cast<short>(std::clamp<LONG>(pItem->Sel, 1, 32767));
        pPublic->dmCollate = (pItem->Flags & OPTIF_ECB_CHECKED) ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
        break;
    default:
        break;
    }
}

void PreferencesSheet::Callback(WORD wReason)
{
    // Nothing is called until the plug-in has installed its callback during the second
    // CommonUIProp call.
    if (!m_cuiParam.OEMCUIPCallback)
        return;
    CPSUICBPARAM param = {};
    param.cbSize = sizeof(param);
    param.Reason = wReason;
    param.hDlg = m_hSheet;
    param.pOptItem = m_items.data();
    param.cOptItem = static_cast<WORD>(m_items.size());
    m_cuiParam.OEMCUIPCallback(&param, &m_cuiParam);
}

// The steps keep this order: every page applies, the plug-in's callback sees APPLYNOW, then the
// public DEVMODE is saved for the user.
bool PreferencesSheet::Apply(std::string* pError)
{
    if (!m_hSheet) {
        *pError = "the printing preferences are not open";
        return false;
    }
    if (!PlatTest_ApplySheet(m_hSheet)) {
        *pError = "a page of the printing preferences refused to apply its settings";
        return false;
    }
    Callback(CPSUICB_REASON_APPLYNOW);
    DWORD dwError = 0;
    if (!SaveUserDevMode(m_printerName, PublicDevMode(), &dwError)) {
        *pError = "the printing preferences cannot be saved in the user's registry (" + ErrorText(dwError) + ")";
        return false;
    }
    return true;
}

void PreferencesSheet::Close()
{
    // After the first call m_hSheet is null, so the destructor's call does nothing after an
    // earlier Close.
    if (m_hSheet && IsWindow(m_hSheet))
        DestroyWindow(m_hSheet);
    m_hSheet = nullptr;
}

// For copies the choice is the number, as "3" or "3, collated"; other items show their selected
// text, or nothing when the selection is out of range.
std::vector<PreferencesSheet::HostItem> PreferencesSheet::HostItems() const
{
    std::vector<HostItem> items;
    for (const OPTITEM& item : m_items) {
        HostItem row;
        row.name = item.pName ? item.pName : u"";
        if (item.DMPubID == DMPUB_COPIES_COLLATE) {
            row.choice = Utf8ToUtf16(std::to_string(item.Sel), Utf8Malformed::Replace);
            if (item.Flags & OPTIF_ECB_CHECKED)
                row.choice += u", collated";
        } else if (item.pOptType && item.Sel >= 0 && item.Sel < item.pOptType->Count) {
            row.choice = item.pOptType->pOptParam[item.Sel].pData;
        }
        row.visible = !(item.Flags & OPTIF_HIDE);
        items.push_back(row);
    }
    return items;
}
