// Class objects, the plug-in object's slots, device capabilities and the
// printer-properties callback.

#include "UiTestSupport.h"

#include <cstring>

using namespace uitest;

namespace {

TEST(ClassObject, OnlyTheUiClassIsServed)
{
    struct Case {
        const GUID* clsid;
        const GUID* iid;
        HRESULT expected;
    };
    // Only CLSID_OEMUI is served. Its class object answers for IClassFactory and IUnknown but not
    // for IPrintOemUI, which the class factory creates instead.
    const Case cases[] = {
        {&CLSID_OEMRENDER, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&GUID_NULL, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_OEMUI, &IID_IPrintOemUI, E_NOINTERFACE},
        {&CLSID_OEMUI, &IID_IClassFactory, S_OK},
        {&CLSID_OEMUI, &IID_IUnknown, S_OK},
    };
    for (const Case& c : cases) {
        // The out pointer starts non-null, so the check below proves a failed call clears it.
        void* pv = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(DllGetClassObject(*c.clsid, *c.iid, &pv), c.expected);
        EXPECT_EQ(pv != nullptr, c.expected == S_OK);
        // Each class object handed out is released, so that no reference is left to block
        // DllCanUnloadNow in the next test.
        if (pv)
            static_cast<IUnknown*>(pv)->Release();
    }
    // A null out pointer is rejected before any object is handed out.
    EXPECT_EQ(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassObject, LiveObjectsAndLocksKeepTheLibrary)
{
    // This holds only if every object from the earlier tests has been released.
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);

    void* pv = reinterpret_cast<void*>(0x1);
    // An outer unknown asks for aggregation, which is refused and leaves pv null.
    EXPECT_EQ(pFactory->CreateInstance(reinterpret_cast<IUnknown*>(pFactory), IID_IPrintOemUI, &pv),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(pFactory->CreateInstance(nullptr, IID_IClassFactory, &pv), E_NOINTERFACE);
    // The object created for the failed IClassFactory query is destroyed, so no live object keeps
    // the library.
    EXPECT_EQ(DllCanUnloadNow(), S_OK) << "a failed query destroys the new object";

    IPrintOemUI* pOemUI = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&pOemUI)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // Creation leaves one reference, so AddRef reports 2 and the two Releases bring it back to 0.
    EXPECT_EQ(pOemUI->AddRef(), 2u);
    EXPECT_EQ(pOemUI->Release(), 1u);
    EXPECT_EQ(pOemUI->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // A server lock alone keeps the library loaded until it is undone.
    EXPECT_EQ(pFactory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    pFactory->Release();
}

TEST(OemUISlots, GetInfoModesAndBuffers)
{
    OemUIRef ui;
    ASSERT_NE(ui.p, nullptr);
    struct Case {
        DWORD mode;
        DWORD cbBuffer;
        HRESULT hr;
        // 0xEEEE marks the needed size as untouched; the expected value is 0xEEEE where the call
        // must not write it.
        DWORD needed;   // expected needed size (when the pointer is given)
        DWORD error;    // expected last error on failure
        DWORD value;    // expected buffer on success
    };
    const Case cases[] = {
        {OEMGI_GETSIGNATURE, 4, S_OK, 4, 0, OEMDEV_SIGNATURE},
        {OEMGI_GETVERSION, 8, S_OK, 4, 0, OEMDEV_VERSION},
        {OEMGI_GETPUBLISHERINFO, 4, E_FAIL, 0, ERROR_NOT_SUPPORTED, 0},
        {OEMGI_GETSIGNATURE, 3, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER, 0},
        {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, 0xEEEE, ERROR_INVALID_PARAMETER, 0},
        {7, 4, E_FAIL, 0xEEEE, ERROR_INVALID_PARAMETER, 0},
    };
    for (const Case& c : cases) {
        DWORD buffer[2] = {0, 0};
        DWORD needed = 0xEEEE;
        SetLastError(0);
        EXPECT_EQ(ui->GetInfo(c.mode, buffer, c.cbBuffer, &needed), c.hr) << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        if (c.hr == S_OK) {
            EXPECT_EQ(buffer[0], c.value);
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.mode;
        }
    }
    SetLastError(0);
    // A null buffer with no needed pointer is an invalid parameter.
    EXPECT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, nullptr), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DWORD needed = 0;
    // With a needed pointer, the null buffer still fails but reports the 4 bytes required, which
    // works as a size query.
    EXPECT_EQ(ui->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, &needed), E_FAIL);
    EXPECT_EQ(needed, 4u);
}

TEST(OemUISlots, NotImplementedSlots)
{
    OemUIRef ui;
    // Each of these slots returns E_NOTIMPL at once, even with null arguments.
    EXPECT_EQ(ui->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(ui->UpgradePrinter(1, nullptr), E_NOTIMPL);
    EXPECT_EQ(ui->DriverEvent(1, 1, nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(ui->FontInstallerDlgProc(nullptr, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(ui->UpdateExternalFonts(nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST(OemUISlots, QueryColorProfileNeeds32Bytes)
{
    OemUIRef ui;
    BYTE buffer[64];
    std::memset(buffer, 0xCC, sizeof(buffer));
    // A 30-byte buffer is 2 bytes short of the 32 required.
    ULONG cb = 30;
    FLONG flags = 0;
    SetLastError(0);
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, QCP_DEVICEPROFILE, buffer, &cb, &flags),
              E_FAIL);
    EXPECT_EQ(cb, 32u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The buffer keeps its 0xCC fill, so a failed call writes nothing into it.
    EXPECT_EQ(buffer[0], 0xCC) << "nothing is written into a short buffer";

    cb = 40;
    // A null buffer fails whatever its claimed size, yet still reports the 32 bytes required.
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, QCP_DEVICEPROFILE, nullptr, &cb, &flags),
              E_FAIL);
    EXPECT_EQ(cb, 32u);

    cb = sizeof(buffer);
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, QCP_DEVICEPROFILE, buffer, &cb, &flags),
              S_OK);
    // A large enough buffer receives the profile name, reports 32 bytes and marks the profile as a
    // file on disk.
    EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(buffer)), u"OEMPROFILE.icm");
    EXPECT_EQ(cb, 32u);
    EXPECT_EQ(flags, static_cast<FLONG>(QCP_PROFILEDISK));

    // Only QCP_DEVICEPROFILE is served; query type 1 fails.
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 1, buffer, &cb, &flags), E_FAIL);
}

TEST(OemUISlots, CommonUIPropHidesAllButOrientationSourceAndPageOrder)
{
    OemUIRef ui;
    const BYTE ids[] = {DMPUB_ORIENTATION, DMPUB_COPIES_COLLATE, DMPUB_DEFSOURCE, DMPUB_FORMNAME,
                        DMPUB_PAGEORDER, 0, 20};
    // ids holds BYTEs, so its size in bytes is also its element count.
    const size_t count = sizeof(ids);
    OPTITEM items[count] = {};
    for (size_t i = 0; i < count; ++i) {
        items[i].DMPubID = ids[i];
        items[i].Flags = OPTIF_ECB_CHECKED | OPTIF_CHANGED;
    }
    OEMCUIPPARAM param = {};
    param.cbSize = sizeof(param);
    param.pDrvOptItems = items;
    param.cDrvOptItems = count;
    param.cOEMOptItems = 5;
    // No plug-in item array is given, so only the driver's own items are changed.
    ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, &param), S_OK);
    for (size_t i = 0; i < count; ++i) {
        const bool kept = ids[i] == DMPUB_ORIENTATION || ids[i] == DMPUB_DEFSOURCE || ids[i] == DMPUB_PAGEORDER;
        // Hidden items get exactly OPTIF_HIDE: their earlier flags are replaced, not added to. The
        // three kept items keep their flags as they were.
        EXPECT_EQ(items[i].Flags, kept ? DWORD(OPTIF_ECB_CHECKED | OPTIF_CHANGED) : DWORD(OPTIF_HIDE))
            << "DMPubID " << int(ids[i]);
    }
    // Without an item array, the plug-in item count is cleared and no callback is installed.
    EXPECT_EQ(param.cOEMOptItems, 0u) << "no plug-in items without an item array";
    EXPECT_EQ(param.OEMCUIPCallback, nullptr);
}

TEST(OemUISlots, CommonUIPropInstallsTheCallbackOfEachSheet)
{
    OemUIRef ui;
    for (DWORD mode : {DWORD(OEMCUIP_DOCPROP), DWORD(OEMCUIP_PRNPROP)}) {
        OPTITEM items[2];
        // Items filled with 0x5A show which fields the call rewrites.
        std::memset(items, 0x5A, sizeof(items));
        OEMCUIPPARAM param = {};
        param.pOEMOptItems = items;
        param.cOEMOptItems = 2;
        ASSERT_EQ(ui->CommonUIProp(mode, &param), S_OK);
        // Each sheet gets its own callback: OemDocumentPropCallback for document properties,
        // OemPrinterPropCallback for printer properties.
        EXPECT_EQ(param.OEMCUIPCallback, mode == OEMCUIP_DOCPROP ? OemDocumentPropCallback : OemPrinterPropCallback);
        for (const OPTITEM& item : items) {
            // Each plug-in item gets its cbSize, and its flags and DMPubID are zeroed.
            EXPECT_EQ(item.cbSize, sizeof(OPTITEM));
            EXPECT_EQ(item.Flags, 0u);
            EXPECT_EQ(item.DMPubID, 0);
        }
    }
    OEMCUIPPARAM param = {};
    SetLastError(0);
    // Mode 3 is neither sheet and fails with ERROR_INVALID_PARAMETER; a null param block also
    // fails.
    EXPECT_EQ(ui->CommonUIProp(3, &param), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, nullptr), E_FAIL);
}

// A host object that offers the UI helper interface, counting references.
struct FakeHost : IPrintOemDriverUI {
    // The object lives on the stack, so it starts at 1 and Release only counts down, never
    // deleting.
    LONG refs = 1;
    // When false, the host refuses the helper interface, as a host without it would.
    bool offerHelper = true;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (offerHelper && IsEqualIID(riid, IID_IPrintOemDriverUI)) {
            *ppv = static_cast<IPrintOemDriverUI*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
    STDMETHODIMP DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return S_OK; }
};

TEST(OemUISlots, PublishDriverInterfaceKeepsOneHelperReference)
{
    FakeHost host;
    {
        OemUIRef ui;
        // Publishing queries the helper once, which takes one reference: 1 -> 2.
        EXPECT_EQ(ui->PublishDriverInterface(&host), S_OK);
        EXPECT_EQ(host.refs, 2);
        EXPECT_EQ(ui->PublishDriverInterface(&host), S_OK);
        EXPECT_EQ(host.refs, 2) << "a second publish keeps the first helper";
        OEMCUIPPARAM param = {};
        ui->CommonUIProp(OEMCUIP_DOCPROP, &param);
        // The published helper is handed to the sheet code as pOEMUserData.
        EXPECT_EQ(param.pOEMUserData, static_cast<IPrintOemDriverUI*>(&host));
    }
    // The host is declared outside the block, so it outlives the plug-in object whose destruction
    // releases the helper.
    EXPECT_EQ(host.refs, 1) << "the helper is released with the object";

    FakeHost refusing;
    refusing.offerHelper = false;
    OemUIRef ui;
    // A host that refuses the helper, and a null host, both make publishing fail.
    EXPECT_EQ(ui->PublishDriverInterface(&refusing), E_FAIL);
    EXPECT_EQ(ui->PublishDriverInterface(nullptr), E_FAIL);
}

TEST(OemUISlots, DevicePropertySheetsAddsNoPage)
{
    OemUIRef ui;
    PROPSHEETUI_INFO info = {};
    info.Version = PROPSHEETUI_INFO_VERSION;

    PROPSHEETUI_INFO_HEADER header = {};
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    ASSERT_EQ(ui->DevicePropertySheets(&info, reinterpret_cast<LPARAM>(&header)), S_OK);
    // The header request reports 1 in Result and supplies the page title.
    EXPECT_EQ(info.Result, 1u);
    ASSERT_NE(header.pTitle, nullptr);
    EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");

    SETRESULT_INFO result = {};
    result.Result = 77;
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    ASSERT_EQ(ui->DevicePropertySheets(&info, reinterpret_cast<LPARAM>(&result)), S_OK);
    // The set-result request copies the result it was given, 77, into info.Result.
    EXPECT_EQ(info.Result, 77u);

    for (WORD reason : {WORD(PROPSHEETUI_REASON_INIT), WORD(PROPSHEETUI_REASON_DESTROY), WORD(9)}) {
        info.Reason = reason;
        info.Result = 55;
        ASSERT_EQ(ui->DevicePropertySheets(&info, 0), S_OK);
        // Result starts at 55 so each write shows: destroy sets it to 1, while init and the
        // unknown reason 9 set it to 0.
        EXPECT_EQ(info.Result, reason == PROPSHEETUI_REASON_DESTROY ? 1u : 0u) << reason;
    }

    // Any other structure version is refused before the reason is looked at, by both sheet entry
    // points.
    info.Version = 0x200;
    SetLastError(0);
    EXPECT_EQ(ui->DevicePropertySheets(&info, 0), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ui->DocumentPropertySheets(&info, 0), E_FAIL);
    EXPECT_EQ(ui->DocumentPropertySheets(nullptr, 0), E_FAIL);
}

class DeviceCapabilitiesTest : public MachineTest {};

TEST_F(DeviceCapabilitiesTest, ExtentsInTenthsOfAMillimetre)
{
    struct Case {
        const WCHAR* driver;
        WORD capability;
        WORD width;
        WORD length;
    };
    // The result packs the width in the low word and the length in the high word, in tenths of a
    // mm: the HK85 maximum is 118 mm by 2760 mm, its minimum 20 mm by 3 mm.
    const Case cases[] = {
        {kHK85, DC_MAXEXTENT, 1180, 27600},
        {kHK84, DC_MAXEXTENT, 1180, 30000},  // the 118 mm rule whatever the action
        {kPX120, DC_MAXEXTENT, 1120, 30000},
        {kHK94, DC_MAXEXTENT, 1727, 30000},
        {kMV510B, DC_MINEXTENT, 50, 254},
        {kHK85, DC_MINEXTENT, 200, 30},
    };
    // One plug-in object answers for all the printers, each of which is identified only by its
    // handle.
    OemUIRef ui;
    int n = 0;
    for (const Case& c : cases) {
        const std::u16string printer = u"P" + std::u16string(1, u'A' + n++);
        ASSERT_TRUE(AddPrinter(printer.c_str(), c.driver));
        Printer h(printer.c_str());
        // The marker shows whether the call writes a result.
        DWORD result = 0xDEADBEEF;
        EXPECT_EQ(ui->DeviceCapabilities(nullptr, h.get(), nullptr, c.capability, nullptr, nullptr, nullptr, 0,
                                         &result),
                  S_OK)
            << Narrow(c.driver);
        EXPECT_EQ(LOWORD(result), c.width) << Narrow(c.driver);
        EXPECT_EQ(HIWORD(result), c.length) << Narrow(c.driver);
    }
}

TEST_F(DeviceCapabilitiesTest, UnknownDriverAndNullResult)
{
    ASSERT_TRUE(AddPrinter(u"Other", u"Some Other Driver"));
    ASSERT_TRUE(AddPrinter(u"Known", kPX120));
    OemUIRef ui;
    Printer other(u"Other"), known(u"Known");
    DWORD result = 7;
    EXPECT_EQ(ui->DeviceCapabilities(nullptr, other.get(), nullptr, DC_MAXEXTENT, nullptr, nullptr, nullptr, 0,
                                     &result),
              E_NOTIMPL);
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(ui->DeviceCapabilities(nullptr, known.get(), nullptr, DC_MAXEXTENT, nullptr, nullptr, nullptr, 0,
                                     nullptr),
              E_POINTER);
}

TEST_F(DeviceCapabilitiesTest, FormRegistrationByCapability)
{
    ASSERT_TRUE(AddPrinter(u"Label", kHK95));
    ASSERT_TRUE(AddPrinter(u"Other", kHK95));
    // A medium stored under another printer of the driver.
    StoreMedium(u"Other", u"Shipping", {0, 0, 800, 1200, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    OemUIRef ui;
    Printer h(u"Label");
    const size_t before = ListForms(h.get()).size();

    DWORD result = 0;
    EXPECT_EQ(ui->DeviceCapabilities(nullptr, h.get(), nullptr, DC_PAPERS, nullptr, nullptr, nullptr, 0, &result),
              E_NOTIMPL);
    EXPECT_EQ(ListForms(h.get()).size(), before) << "DC_PAPERS registers nothing";

    EXPECT_EQ(ui->DeviceCapabilities(nullptr, h.get(), nullptr, DC_PAPERNAMES, nullptr, nullptr, nullptr, 0,
                                     &result),
              E_NOTIMPL);
    for (const char16_t* name : {u"2X4", u"4X4", u"4X6", u"6X8"})
        EXPECT_NE(FormPosition(h.get(), name), 0) << Narrow(name);
    // DC_PAPERNAMES registers the four built-in sizes but not the stored "Shipping" medium.
    EXPECT_EQ(FormPosition(h.get(), u"Shipping"), 0) << "DC_PAPERNAMES registers only the built-in media";

    EXPECT_EQ(ui->DeviceCapabilities(nullptr, h.get(), nullptr, DC_FIELDS, nullptr, nullptr, nullptr, 0, &result),
              E_NOTIMPL);
    const std::vector<FormInfo> forms = ListForms(h.get());
    const FormInfo* shipping = FindForm(forms, u"Shipping");
    ASSERT_NE(shipping, nullptr) << "DC_FIELDS registers the driver's stored media";
    // The stored 800 x 1200 tenths of a mm become 80000 x 120000 thousandths of a mm.
    EXPECT_EQ(shipping->size.cx, 80000);
    EXPECT_EQ(shipping->size.cy, 120000);
}

TEST(PrinterPropCallback, KeepsSelectionsBetweenActivations)
{
    // g_PrinterItemValues is shared state, so the three values are saved here and restored at the
    // end.
    const LONG saved[3] = {g_PrinterItemValues[0], g_PrinterItemValues[1], g_PrinterItemValues[2]};
    g_PrinterItemValues[0] = 5;
    g_PrinterItemValues[1] = 120;
    g_PrinterItemValues[2] = 0;

    OPTITEM items[3] = {};
    OEMCUIPPARAM param = {};
    param.pOEMOptItems = items;
    param.cOEMOptItems = 3;
    CPSUICBPARAM cb = {};

    cb.Reason = CPSUICB_REASON_SETACTIVE;
    // On activation, each item's flags follow its stored value: the nonzero 5 and 120 give
    // OPTIF_COLLAPSE, the 0 gives OPTIF_DISABLED.
    EXPECT_EQ(OemPrinterPropCallback(&cb, &param), CPSUICB_ACTION_OPTIF_CHANGED);
    EXPECT_EQ(items[0].Flags, DWORD(OPTIF_COLLAPSE));
    EXPECT_EQ(items[1].Flags, DWORD(OPTIF_COLLAPSE));
    EXPECT_EQ(items[2].Flags, DWORD(OPTIF_DISABLED));

    items[0].Sel = 0;
    items[1].Sel = 3;
    items[2].Sel = 9;
    cb.Reason = CPSUICB_REASON_KILLACTIVE;
    // Deactivation stores each item's Sel. On the next activation 0, 3 and 9 give DISABLED,
    // COLLAPSE, COLLAPSE.
    EXPECT_EQ(OemPrinterPropCallback(&cb, &param), CPSUICB_ACTION_NONE);
    cb.Reason = CPSUICB_REASON_SETACTIVE;
    OemPrinterPropCallback(&cb, &param);
    EXPECT_EQ(items[0].Flags, DWORD(OPTIF_DISABLED));
    EXPECT_EQ(items[1].Flags, DWORD(OPTIF_COLLAPSE));
    EXPECT_EQ(items[2].Flags, DWORD(OPTIF_COLLAPSE));

    // Fewer items than three: only those that exist change.
    OPTITEM one[1] = {};
    one[0].Sel = 4;
    param.pOEMOptItems = one;
    param.cOEMOptItems = 1;
    cb.Reason = CPSUICB_REASON_KILLACTIVE;
    OemPrinterPropCallback(&cb, &param);
    EXPECT_EQ(g_PrinterItemValues[0], 4);
    // With one item, only the first value changes to 4; the second keeps the 3 stored above.
    EXPECT_EQ(g_PrinterItemValues[1], 3);

    for (int i = 0; i < 3; ++i)
        g_PrinterItemValues[i] = saved[i];
}

class PrinterPropApplyTest : public MachineTest {};

TEST_F(PrinterPropApplyTest, ApplyStoresTheFirstSelectionAsPrinterData)
{
    ASSERT_TRUE(AddPrinter(u"Label", kPX120));
    Printer h(u"Label");
    OPTITEM items[3] = {};
    items[0].Sel = 42;
    OEMCUIPPARAM param = {};
    param.hPrinter = h.get();
    param.pOEMOptItems = items;
    param.cOEMOptItems = 3;
    CPSUICBPARAM cb = {};
    cb.Reason = CPSUICB_REASON_APPLYNOW;
    // Apply writes the first item's Sel, 42, as the REG_DWORD printer value "OEMUI_VALUE" and into
    // the first shared value as well.
    EXPECT_EQ(OemPrinterPropCallback(&cb, &param), CPSUICB_ACTION_NONE);
    DWORD type = 0, value = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(h.get(), u"OEMUI_VALUE", &type, reinterpret_cast<LPBYTE>(&value), sizeof(value),
                              &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(g_PrinterItemValues[0], 42);
}

}  // namespace
