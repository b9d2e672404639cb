// The device context and the two hooked entry points: what a job that
// never collects a band does at its end, and what one that does.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PluginMachine.h"
#include "LabelMedia.h"
#include "OemUni2.h"
#include "TestPrinters.h"

namespace {

// Printer name used to add the printer and to build the registry path of its media store.
const char16_t kPrinter[] = u"Label Printer";
constexpr const auto& kDriver = kPX120;
const char16_t kMedium[] = u"Frame Test Label";

// Counters and last arguments set by the host entry points below, so tests can see what the plugin
// passed on; Device::SetUp clears them.
int g_nHostStartPages;
int g_nHostEndDocs;
SURFOBJ* g_pLastSurface;
FLONG g_flLastEndDoc;

// Host DrvStartPage handed to the plugin in its table: counts the call and keeps the surface.
BOOL APIENTRY HostStartPage(SURFOBJ* pso)
{
    ++g_nHostStartPages;
    g_pLastSurface = pso;
    return TRUE;
}

BOOL APIENTRY HostEndDoc(SURFOBJ* pso, FLONG fl)
{
    ++g_nHostEndDocs;
    g_pLastSurface = pso;
    g_flLastEndDoc = fl;
    return TRUE;
}

// CastFunction: converts through void (*)() so each step is between function pointer types. The
// result must be called only through its real type.
template <typename To, typename From>
To CastFunction(From pfn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(pfn));
}

// One medium in the printer's media store, 101.6 x 152.4 mm.
void StoreMedium()
{
    // Media key under the printer's driver data, with one subkey per medium, here kMedium.
    std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
    key += kPrinter;
    key += u"\\PrinterDriverData\\Forms\\";
    key += kMedium;
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                              nullptr),
              ERROR_SUCCESS);
    // One value per MediaValueNames entry, in that order; 1016 and 1524 sit at positions 2 and 3.
    const DWORD values[MEDIA_VALUE_COUNT] = {0, 0, 1016, 1524, 0, 0, 0, 0, 0, 30, 0, 30, 0};
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i) {
        ASSERT_EQ(RegSetValueExW(hKey, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                                 sizeof(DWORD)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(hKey);
}

// PrinterHasForm: the first call, with no buffer, only reports the bytes needed; the second fills
// the FORM_INFO_1W array. No forms or any failure gives false.
bool PrinterHasForm(HANDLE hPrinter, const char16_t* pszForm)
{
    DWORD cbNeeded = 0, cReturned = 0;
    EnumFormsW(hPrinter, 1, nullptr, 0, &cbNeeded, &cReturned);
    if (cbNeeded == 0) return false;
    std::vector<BYTE> buffer(cbNeeded);
    if (!EnumFormsW(hPrinter, 1, buffer.data(), cbNeeded, &cbNeeded, &cReturned)) return false;
    const FORM_INFO_1W* pForms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < cReturned; ++i) {
        if (pForms[i].pName && std::u16string(pForms[i].pName) == pszForm) return true;
    }
    return false;
}

// Fixture with a printer that has one stored medium, an open handle, and the plugin's render
// object made through its class factory. m_surface points to m_devobj through dhpdev, so hooks
// given the surface reach the printer handle and the plugin device.
class Device : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nHostStartPages = g_nHostEndDocs = 0;
        g_pLastSurface = nullptr;
        g_flLastEndDoc = 0;
        PluginMachine::AddPrinter(kPrinter, kDriver);
        StoreMedium();
        ASSERT_TRUE(OpenPrinterW(kPrinter, &m_hPrinter, nullptr));

        IClassFactory* pFactory = nullptr;
        ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
        ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&m_pOem)), S_OK);
        pFactory->Release();
        // Fills m_pluginDed with the plugin's hook table, which CallHook searches.
        ASSERT_EQ(m_pOem->EnableDriver(0x20000, sizeof(m_pluginDed), &m_pluginDed), S_OK);

        m_devobj.dwSize = sizeof(m_devobj);
        m_devobj.hPrinter = m_hPrinter;
        m_surface.dhpdev = reinterpret_cast<DHPDEV>(&m_devobj);
    }

    void TearDown() override
    {
        if (m_pOem) m_pOem->Release();
        if (m_hPrinter) ClosePrinter(m_hPrinter);
    }

    // EnablePDEV with the host's table of its own entry points.
    void Enable(ULONG cBitsPixel, HPALETTE hHostPalette)
    {
        // The host's table offers only these two entry points.
        m_hostFns[0] = {INDEX_DrvStartPage, CastFunction<PFN>(HostStartPage)};
        m_hostFns[1] = {INDEX_DrvEndDoc, CastFunction<PFN>(HostEndDoc)};
        DRVENABLEDATA hostDed = {0x20000, 2, m_hostFns};
        GDIINFO gdiInfo = {};
        gdiInfo.cBitsPixel = cBitsPixel;
        m_devInfo = {};
        m_devInfo.hpalDefault = hHostPalette;
        PDEVOEM pdevOEM = nullptr;
        ASSERT_EQ(m_pOem->EnablePDEV(&m_devobj, const_cast<PWSTR>(kPrinter), 0, nullptr, sizeof(gdiInfo), &gdiInfo,
                                     sizeof(m_devInfo), &m_devInfo, &hostDed, &pdevOEM),
                  S_OK);
        ASSERT_NE(pdevOEM, nullptr);
        // Kept in m_devobj, which GetOemPdev and, through m_surface, the hooks are given.
        m_devobj.pdevOEM = pdevOEM;
    }

    // Finds iFunc in the plugin's table and calls it with m_surface. The call is typed as
    // DrvStartPage for that index and as DrvEndDoc for any other, and fl is passed only to
    // DrvEndDoc. A missing index fails the test and returns FALSE.
    BOOL CallHook(ULONG iFunc, FLONG fl = 0)
    {
        for (ULONG i = 0; i < m_pluginDed.c; ++i) {
            if (m_pluginDed.pdrvfn[i].iFunc != iFunc) continue;
            if (iFunc == INDEX_DrvStartPage)
                return CastFunction<PFN_DrvStartPage>(m_pluginDed.pdrvfn[i].pfn)(&m_surface);
            return CastFunction<PFN_DrvEndDoc>(m_pluginDed.pdrvfn[i].pfn)(&m_surface, fl);
        }
        ADD_FAILURE() << "no hook " << iFunc;
        return FALSE;
    }

    PluginMachine m_machine;
    HANDLE m_hPrinter = nullptr;
    IPrintOemUni2* m_pOem = nullptr;
    DRVENABLEDATA m_pluginDed = {};
    DRVFN m_hostFns[2] = {};
    DEVINFO m_devInfo = {};
    DEVOBJ m_devobj = {};
    SURFOBJ m_surface = {};
};

TEST_F(Device, EnablePdevTakesTheHostEntryPointsAndPalette)
{
    HPALETTE hHostPalette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    Enable(8, hHostPalette);
    COemPDEV* pOemPdev = GetOemPdev(&m_devobj);
    EXPECT_EQ(CastFunction<void (*)()>(pOemPdev->pfnHostDrvStartPage), CastFunction<void (*)()>(HostStartPage));
    EXPECT_EQ(CastFunction<void (*)()>(pOemPdev->pfnHostDrvEndDoc), CastFunction<void (*)()>(HostEndDoc));
    EXPECT_EQ(pOemPdev->hPalette, hHostPalette);
    EXPECT_EQ(m_devInfo.hpalDefault, hHostPalette);
    EXPECT_EQ(pOemPdev->cbBmpHeaders, 54u);
    EXPECT_EQ(pOemPdev->pPageBits, nullptr);
    EXPECT_EQ(g_process.bNewPdev, 1u);
    EXPECT_EQ(m_pOem->DisablePDEV(&m_devobj), S_OK);
    EngDeletePalette(hHostPalette);
}

TEST_F(Device, TrueColourDeviceGetsItsOwnPalette)
{
    // With 24 bits per pixel and no host palette, the plugin makes its own palette and reports it
    // in DEVINFO.
    Enable(24, nullptr);
    COemPDEV* pOemPdev = GetOemPdev(&m_devobj);
    EXPECT_NE(m_devInfo.hpalDefault, nullptr);
    EXPECT_EQ(pOemPdev->hPalette, m_devInfo.hpalDefault);
    EXPECT_EQ(m_pOem->DisablePDEV(&m_devobj), S_OK);
}

TEST_F(Device, JobWithoutBandsEndsInTheHostWithoutOutputOrForms)
{
    Enable(8, nullptr);
    COemPDEV* pOemPdev = GetOemPdev(&m_devobj);

    // Start page goes on to the host with the same surface and marks a new page.
    EXPECT_TRUE(CallHook(INDEX_DrvStartPage));
    EXPECT_EQ(g_nHostStartPages, 1);
    EXPECT_EQ(g_pLastSurface, &m_surface);
    EXPECT_TRUE(pOemPdev->bNewPage);

    // The flags are passed to the host's DrvEndDoc unchanged.
    EXPECT_TRUE(CallHook(INDEX_DrvEndDoc, 0x5));
    EXPECT_EQ(g_nHostEndDocs, 1);
    EXPECT_EQ(g_flLastEndDoc, 0x5u);
    // No page bits were collected, so the stored medium is not registered as a form.
    EXPECT_FALSE(PrinterHasForm(m_hPrinter, kMedium));
    EXPECT_EQ(m_pOem->DisablePDEV(&m_devobj), S_OK);
}

TEST_F(Device, JobThatCollectedABandRegistersTheStoredMedia)
{
    Enable(8, nullptr);
    COemPDEV* pOemPdev = GetOemPdev(&m_devobj);
    // 64 zeroed bytes in pPageBits make the job one that collected a band.
    pOemPdev->pPageBits = static_cast<PBYTE>(LocalAlloc(LMEM_ZEROINIT, 64));
    pOemPdev->cbPageBits = 64;

    EXPECT_TRUE(CallHook(INDEX_DrvEndDoc));
    EXPECT_EQ(g_nHostEndDocs, 1);
    // Ending this job registers kMedium as a printer form and frees the page bits, leaving the
    // pointer and size at zero.
    EXPECT_TRUE(PrinterHasForm(m_hPrinter, kMedium));
    EXPECT_EQ(pOemPdev->pPageBits, nullptr);
    EXPECT_EQ(pOemPdev->cbPageBits, 0u);
    EXPECT_EQ(m_pOem->DisablePDEV(&m_devobj), S_OK);
}

}  // namespace
