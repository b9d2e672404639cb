// The plug-in's share of the document property sheet: the pages it adds per
// model class, the apply and set-active steps of its callback, and the
// plug-in's own resources when the resource library is missing.
#include "SheetFixture.h"

#include <platform_test.h>

#include <filesystem>

#include "UiMedia.h"
#include "UiPages.h"

namespace prefstest {
namespace {

using Texts = std::vector<std::u16string>;

// The common property-sheet function of a host that only records pages.
struct PageLog {
    // Every page descriptor the plug-in adds, copied by value in the order it was added.
    std::vector<PROPSHEETPAGEW> pages;
    // Stands in for the host's pfnComPropSheet. Only CPSFUNC_ADD_PROPSHEETPAGEW is recorded, and
    // each add returns 100 plus the new count: the first add gives 101 and the second 102,
    // non-zero results the tests can tell apart.
    static LONG_PTR CALLBACK Add(HANDLE hSheet, UINT uFunction, LPARAM lParam1, LPARAM)
    {
        // hSheet is the PageLog itself, because AddPages passes the log as hComPropSheet.
        PageLog* pLog = static_cast<PageLog*>(hSheet);
        // Any other function is ignored and answers 0.
        if (uFunction != CPSFUNC_ADD_PROPSHEETPAGEW)
            return 0;
        pLog->pages.push_back(*reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
        return static_cast<LONG_PTR>(100 + pLog->pages.size());
    }
};

class DocumentSheetTest : public SheetTest {
protected:
    // Builds a fresh private block naming the driver, a new heap, and the plug-in parameter
    // pointing at both. It then makes an INIT request whose lParamInit carries that parameter and
    // whose sheet function is PageLog::Add, and asks the plug-in for its document pages. pInfo
    // stays filled, so a test can call again with it. Each call makes a new heap and overwrites
    // heap_, so a caller that calls more than once must destroy the previous heap first.
    HRESULT AddPages(const WCHAR* driver, PageLog* pLog, PROPSHEETUI_INFO* pInfo)
    {
        block_ = {};
        wcscpy_s(block_.szDriverName, driver);
        heap_ = HeapCreate(0, 0, 0);
        param_ = {};
        param_.cbSize = sizeof(param_);
        param_.hOEMHeap = heap_;
        param_.pOEMDM = &block_;
        *pInfo = {};
        pInfo->cbSize = sizeof(*pInfo);
        pInfo->Version = PROPSHEETUI_INFO_VERSION;
        pInfo->Reason = PROPSHEETUI_REASON_INIT;
        pInfo->hComPropSheet = pLog;
        pInfo->pfnComPropSheet = PageLog::Add;
        pInfo->lParamInit = reinterpret_cast<LPARAM>(&param_);
        return oemui_->DocumentPropertySheets(pInfo, 0);
    }
    // Destroys the heap the last AddPages made, if any, before the fixture's own teardown.
    void TearDown() override
    {
        if (heap_)
            HeapDestroy(heap_);
        heap_ = nullptr;
        SheetTest::TearDown();
    }
    // These live in the fixture because the page context the plug-in returns points at param_, and
    // the test compares that address.
    OEMDEV block_ = {};
    OEMUIPSPARAM param_ = {};
    HANDLE heap_ = nullptr;
};

TEST_F(DocumentSheetTest, PagesPerModelClass)
{
    // Each driver is paired with the dialog template expected for its Basic page; the Options page
    // expects template 107 for every driver.
    const struct {
        const WCHAR* driver;
        UINT basic;
    } cases[] = {{kHK80, 142}, {kPX120, 142}, {kMV510B, 113}, {kMV620W, 113}, {u"Quenwick MV-510B (300 dpi)", 142}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.driver));
        PageLog log;
        PROPSHEETUI_INFO info;
        ASSERT_EQ(AddPages(c.driver, &log, &info), S_OK);
        // Exactly two pages per model: Basic first, then Options.
        ASSERT_EQ(log.pages.size(), 2u);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(log.pages[0].pszTemplate), c.basic);
        EXPECT_EQ(log.pages[0].pfnDlgProc, ProcPropPage_Basic);
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(log.pages[1].pszTemplate), 107u);
        EXPECT_EQ(log.pages[1].pfnDlgProc, ProcPropPage_Options);
        for (const PROPSHEETPAGEW& page : log.pages) {
            EXPECT_EQ(page.dwSize, sizeof(PROPSHEETPAGEW));
            EXPECT_EQ(page.hInstance, g_hResourceModule);
            // Both pages share one lParam, so a single context serves both pages.
            EXPECT_EQ(page.lParam, log.pages[0].lParam) << "one context for both pages";
        }
        // The shared context keeps the plug-in parameter from lParamInit and the sheet handle the
        // host gave.
        const PageContext* pContext = reinterpret_cast<const PageContext*>(log.pages[0].lParam);
        EXPECT_EQ(pContext->pOEMUIPSParam, &param_);
        EXPECT_EQ(pContext->hComPropSheet, &log);
        EXPECT_EQ(info.Result, 102u) << "the result of the second add";
        // Each pass made its own heap in AddPages. It is freed here, and heap_ is cleared so
        // TearDown does not free it twice.
        HeapDestroy(heap_);
        heap_ = nullptr;
    }
}

TEST_F(DocumentSheetTest, NoMemoryForTheContextAddsNoPage)
{
    PageLog log;
    PROPSHEETUI_INFO info;
    AddPages(kHK80, &log, &info);  // makes the heap
    // The pages from the successful call are dropped, so only pages from the failing call could
    // show.
    log.pages.clear();
    // From here allocation fails, so the plug-in cannot make the context the pages share.
    PlatTest_FailAllocation(1);
    // A non-zero Result shows that the failing call resets it to 0.
    info.Result = 9;
    EXPECT_EQ(oemui_->DocumentPropertySheets(&info, 0), E_OUTOFMEMORY);
    // Allocation is restored before the checks, so teardown allocates normally.
    PlatTest_FailAllocation(0);
    EXPECT_EQ(info.Result, 0u);
    EXPECT_TRUE(log.pages.empty());
}

// The host's option items the callback works on: the form and the copies.
struct HostItems {
    // The form names, which params point into. The object must not be copied or moved once built,
    // since items[0] points at its own type member.
    std::vector<std::u16string> forms;
    std::vector<OPTPARAM> params;
    OPTTYPE type = {};
    OPTITEM items[2] = {};
    // One OPTPARAM per name, in order, so item 0's Sel is an index into names. Item 1 is the
    // copies item, with a starting value of 1 and no option type.
    explicit HostItems(std::vector<std::u16string> names) : forms(std::move(names)), params(forms.size())
    {
        for (size_t i = 0; i < forms.size(); ++i)
            params[i].pData = forms[i].data();
        type.Count = static_cast<WORD>(forms.size());
        type.pOptParam = params.data();
        items[0].DMPubID = DMPUB_FORMNAME;
        items[0].pOptType = &type;
        items[1].DMPubID = DMPUB_COPIES_COLLATE;
        items[1].Sel = 1;
    }
};

// A driver helper that refuses everything except DrvUpdateUISetting. Reference counts are fixed at
// 1 because each Helper lives on the test's stack.
class Helper : public IPrintOemDriverUI {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
    // Records the DMPubID of each item handed back, in order, and checks that every update is made
    // in document-property mode.
    HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID, PVOID pItem, DWORD, DWORD mode) override
    {
        updates.push_back(static_cast<OPTITEM*>(pItem)->DMPubID);
        EXPECT_EQ(mode, static_cast<DWORD>(OEMCUIP_DOCPROP));
        return S_OK;
    }
    std::vector<BYTE> updates;
};

// The plug-in record of a sheet of the printer with the host's items.
OEMCUIPPARAM HostParam(HANDLE hPrinter, OEMDEV* pBlock, HostItems* pHost, Helper* pHelper)
{
    // The record holds the printer, the private block, both host items, and the helper as
    // pOEMUserData; the tests expect the callback's updates to reach that helper.
    OEMCUIPPARAM param = {};
    param.hPrinter = hPrinter;
    param.pOEMDM = pBlock;
    param.pDrvOptItems = pHost->items;
    param.cDrvOptItems = 2;
    param.pOEMUserData = pHelper;
    return param;
}

// Sends one reason to the plug-in's document callback with an otherwise empty callback parameter,
// and returns its action.
LONG Callback(WORD reason, OEMCUIPPARAM* pParam)
{
    CPSUICBPARAM cb = {};
    cb.cbSize = sizeof(cb);
    cb.Reason = reason;
    return OemDocumentPropCallback(&cb, pParam);
}

TEST_F(DocumentSheetTest, ApplyHandsTheFormAndCopiesToTheHost)
{
    // Each case gives the block's crop print, unit and pending form, plus the index in the host's
    // form list that apply should select. A value of 0 means the form item is left as it was: Sel
    // starts at 0, and "2X4" at index 0 is never the expected choice. In the first case no form is
    // pending, so the medium 4X6 at index 2 is taken.
    const struct {
        BYTE cropPrint;
        BYTE unit;
        const char16_t* pending;
        LONG form;
    } cases[] = {
        {0, 0, u"", 2},           // the current medium
        {0, 0, u"4X4", 1},        // the form the Basic page left
        {1, 0, u"4X4", 3},        // crop print prints on the sheet form of the unit
        {1, 1, u"", 4},
        {0, 0, u"Gone", 0},       // no such choice: the form item is left alone
    };
    AddLabelPrinter(kHK80);
    Printer printer(kPrinter);
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.pending) + (c.cropPrint ? " crop" : ""));
        // A fresh host list for each case, with forms at indexes 0 to 4: 2 is 4X6, 3 the
        // millimetre sheet and 4 the inch sheet.
        HostItems host({u"2X4", u"4X4", u"4X6", u"215.9 mm X 297 mm", u"8.5\" X 11.69\""});
        Helper helper;
        OEMDEV block = {};
        wcscpy_s(block.Media.szMediaName, u"4X6");
        wcscpy_s(block.szPendingFormName, c.pending);
        block.byCropPrint = c.cropPrint;
        block.byUnit = c.unit;
        // Pending copies differ from nCopies, so the check for Sel 5 shows that the pending value,
        // not 2, reaches the host.
        block.nCopies = 2;
        block.dwPendingCopies = 5;
        block.byCollated = 1;
        OEMCUIPPARAM param = HostParam(printer.get(), &block, &host, &helper);
        EXPECT_EQ(Callback(CPSUICB_REASON_APPLYNOW, &param), CPSUICB_ACTION_NONE);
        EXPECT_EQ(host.items[0].Sel, c.form);
        // OPTIF_CHANGED is set exactly when a form was selected.
        EXPECT_EQ((host.items[0].Flags & OPTIF_CHANGED) != 0, c.form != 0);
        EXPECT_EQ(host.items[1].Sel, 5);
        EXPECT_TRUE(host.items[1].Flags & OPTIF_ECB_CHECKED);
        // When there is a form update, it comes before the copies update.
        EXPECT_EQ(helper.updates, c.form ? (std::vector<BYTE>{DMPUB_FORMNAME, DMPUB_COPIES_COLLATE})
                                         : std::vector<BYTE>{DMPUB_COPIES_COLLATE});
        // After apply nothing stays pending: the form name is empty and pending copies are 0.
        EXPECT_EQ(block.szPendingFormName[0], 0);
        EXPECT_EQ(block.dwPendingCopies, 0u);
    }
}

TEST_F(DocumentSheetTest, ApplyPutsBackTheDocumentsFolderForABadLogFolder)
{
    // A folder that exists; it is the only one of the three texts expected to be kept.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
    // An empty text and a folder that does not exist both put the default Documents folder into
    // szLogDirectory; for the existing folder, the old value stays.
    for (const char16_t* text : {u"", u"C:\\Missing", u"C:\\Logs"}) {
        OEMDEV block = {};
        wcscpy_s(block.szDefaultDirectory, u"C:\\Users\\Tester\\Documents");
        wcscpy_s(block.szLogDirectory, u"C:\\Old");
        wcscpy_s(block.szDirectoryText, text);
        // Only the private block is given: no printer, no host items and no helper.
        OEMCUIPPARAM param = {};
        param.pOEMDM = &block;
        Callback(CPSUICB_REASON_APPLYNOW, &param);
        EXPECT_EQ(std::u16string(block.szLogDirectory),
                  text == std::u16string(u"C:\\Logs") ? u"C:\\Old" : u"C:\\Users\\Tester\\Documents")
            << Narrow(text);
    }
}

TEST_F(DocumentSheetTest, SetActiveTakesTheHostsChoiceOnlyWithoutTheRightToChangeThePrinter)
{
    AddLabelPrinter(kHK80);
    Printer printer(kPrinter);
    // An 80-character form name, longer than the medium name the block keeps.
    const std::u16string longForm(80, u'f');
    HostItems host({u"2X4", longForm});
    // The host has form 1, the long name, and 7 copies selected.
    host.items[0].Sel = 1;
    host.items[1].Sel = 7;
    Helper helper;
    OEMDEV block = {};
    wcscpy_s(block.Media.szMediaName, u"4X6");
    block.nCopies = 2;
    OEMCUIPPARAM param = HostParam(printer.get(), &block, &host, &helper);
    // While the spooler accepts writes, the host's choice is ignored: the block keeps 4X6 and 2
    // copies, and AccessFlag under the printer's forms key reads 0.
    Callback(CPSUICB_REASON_SETACTIVE, &param);
    EXPECT_EQ(std::u16string(block.Media.szMediaName), u"4X6");
    EXPECT_EQ(block.nCopies, 2u);
    EXPECT_EQ(ReadDword(FormsKey(kPrinter), u"AccessFlag"), 0);

    // With writes denied, the host's form and copies are copied into the block, the name cut to
    // its first 63 characters, and nothing is handed back to the host through the helper.
    PlatTest_DenySpoolerWrites(TRUE);
    Callback(CPSUICB_REASON_SETACTIVE, &param);
    PlatTest_DenySpoolerWrites(FALSE);
    EXPECT_EQ(std::u16string(block.Media.szMediaName), longForm.substr(0, 63));
    EXPECT_EQ(block.nCopies, 7u);
    EXPECT_TRUE(helper.updates.empty());
}

TEST_F(DocumentSheetTest, WithoutTheResourceLibraryThePlugInsOwnResourcesServe)
{
    // The plug-in library itself, loaded from the driver folder without the
    // resource library beside it.
    char hostDir[4096];
    // PlatTest_ToHostPath gives the host folder behind the platform's driver folder, where files
    // can be placed with std::filesystem.
    ASSERT_TRUE(PlatTest_ToHostPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3", hostDir, sizeof(hostDir)));
    // Removes the resource library from the driver folder, then puts a copy of the built plug-in
    // there.
    std::filesystem::remove(std::filesystem::path(hostDir) / "KWMD37Ar.so");
    std::filesystem::copy_file(KW_OEMUI_SO, std::filesystem::path(hostDir) / "KWMD37Au6.so",
                               std::filesystem::copy_options::overwrite_existing);
    // The copy is loaded from the driver folder, where no resource library remains beside it.
    HMODULE hModule = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KWMD37Au6.dll");
    ASSERT_NE(hModule, nullptr);
    typedef HRESULT (*GetClassObject)(REFCLSID, REFIID, LPVOID*);
    auto pGet = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(hModule, "DllGetClassObject")));
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(pGet(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
    IPrintOemUI* pOemUI = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&pOemUI)), S_OK);
    // The factory is no longer needed once the instance exists.
    pFactory->Release();
    AddLabelPrinter(kHK80);
    {
        // The sheet is scoped so it closes before the plug-in object is released and the library
        // is freed.
        PreferencesSheet sheet;
        std::string error;
        ASSERT_TRUE(sheet.Open(pOemUI, kPrinter, &error)) << error;
        EXPECT_EQ(sheet.PageTitles(), (Texts{u"Basic", u"Other"}));
        // The current page is the first one, Basic. Its control texts, list items and button image
        // must come from the plug-in's own resources.
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet.Window(), PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_EQ(Text(GetDlgItem(page, IDC_MEDIA_SETTINGS)), u"&Settings\u2026");
        EXPECT_EQ(Items(GetDlgItem(page, IDC_POST_PRINT_LIST)).back(), u"Cut");
        EXPECT_EQ(Text(GetDlgItem(page, IDC_PRESET_LIST)), u"Current Settings");
        EXPECT_EQ(Info(GetDlgItem(page, IDC_SAVE_PRESET)).uImage, static_cast<UINT>(IDB_SAVE_NORMAL));
        EXPECT_EQ(Text(GetDlgItem(page, IDC_STOP_POSITION_UNIT)), u"mm");
    }
    // Released before FreeLibrary, because the object's code lives in the library.
    pOemUI->Release();
    FreeLibrary(hModule);
}

}  // namespace
}  // namespace prefstest
