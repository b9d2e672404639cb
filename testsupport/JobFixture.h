// A machine of its own with one printer, and a print job driven in this
// process the way the host drives the render plug-in: start-page hook, bands
// through ImageProcessing, end of document.  The spool goes to a string.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaStore.h"
#include "OemPdev.h"
#include "OemUni2.h"
#include "PageCollect.h"
#include "PageFixtures.h"
#include "SpoolerForms.h"
#include "MachineSetUp.h"
#include "TestPrinters.h"
#include "platform_test.h"

inline constexpr const auto& kTestDriver = kHK80;
inline const WCHAR kTestPrinter[] = u"Label Printer";

// A fresh machine folder for this test.
struct TestMachine {
    std::string dir;
    ScratchFolder scratch;
    HANDLE hPrinter = nullptr;

    explicit TestMachine(const std::string& name)
    {
        EXPECT_TRUE(MakeMachineFolder(scratch, "kw-pageout-" + name + "-"));
        dir = scratch.Path();
        PlatTest_ResetMachine();
        AddFilePrinter(kTestPrinter, kTestDriver);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        EXPECT_TRUE(OpenPrinterW(kTestPrinter, &hPrinter, &defaults));
    }
    ~TestMachine()
    {
        if (hPrinter) ClosePrinter(hPrinter);
        g_process.Reset();
        scratch.Remove();
    }

    // A medium in the media store alone (lengths in tenths of a
    // millimetre), without a spooler form.
    void StoreMedium(const WCHAR* name, DWORD type, DWORD width, DWORD length, DWORD right = 0, DWORD left = 0)
    {
        WCHAR key[MAX_PATH];
        ASSERT_TRUE(BuildFormsKeyPath(kTestPrinter, key));
        WCHAR mediumKey[MAX_PATH];
        ASSERT_TRUE(BuildMediaKeyPath(key, name, mediumKey));
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, mediumKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        const DWORD values[MEDIA_VALUE_COUNT] = {type, 1, width, length, right, left, 0, 0, 0, 30, 0, 30, 0};
        for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
            RegSetValueExW(h, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), 4);
        RegCloseKey(h);
    }

    // A medium in the media store and its spooler form.
    void AddMedium(const WCHAR* name, DWORD type, DWORD width, DWORD length, DWORD right = 0, DWORD left = 0)
    {
        StoreMedium(name, type, width, length, right, left);
        WCHAR key[MAX_PATH];
        ASSERT_TRUE(BuildFormsKeyPath(kTestPrinter, key));
        LabelMediaRecord rec{};
        ASSERT_TRUE(ReadMediaRecord(key, kTestDriver, name, &rec));
        AddOrSetSpoolerForm(hPrinter, name, &rec);
    }

    void AddBuiltInForm(const WCHAR* name)
    {
        LabelMediaRecord rec{};
        GetBuiltInMediaDefaults(kTestDriver, name, &rec);
        AddOrSetSpoolerForm(hPrinter, name, &rec);
    }

    // Starts a spooler job so that the job calls find a printing document.
    DWORD StartDocument(const WCHAR* docName)
    {
        DOC_INFO_1W di{};
        di.pDocName = const_cast<WCHAR*>(docName);
        return StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&di));
    }

    std::string HostPath(const WCHAR* winPath)
    {
        char buf[4096];
        if (!PlatTest_ToHostPath(winPath, buf, sizeof buf)) return {};
        return buf;
    }
};

// The driver resource library in the machine's driver folder, loaded as the
// plug-ins load it, so that the user messages have their texts.
struct DriverResources {
    HMODULE hModule = nullptr;

    explicit DriverResources(const std::string& library)
    {
        WCHAR dir[MAX_PATH] = {};
        DWORD cb = 0;
        EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &cb));
        std::u16string folder = std::u16string(dir) + u"\\3";
        for (size_t pos = folder.find(u'\\', 3);; pos = folder.find(u'\\', pos + 1)) {
            CreateDirectoryW((pos == std::u16string::npos ? folder : folder.substr(0, pos)).c_str(), nullptr);
            if (pos == std::u16string::npos) break;
        }
        EXPECT_TRUE(CopyFileW(std::u16string(library.begin(), library.end()).c_str(),
                              (folder + u"\\KWMD37Ar.so").c_str(), FALSE));
        hModule = LoadLibraryW((folder + u"\\KWMD37Ar.dll").c_str());
        EXPECT_NE(hModule, nullptr);
        g_process.hResourceModule = hModule;
    }
    ~DriverResources()
    {
        g_process.hResourceModule = nullptr;
        if (hModule) FreeLibrary(hModule);
    }
    DriverResources(const DriverResources&) = delete;
    DriverResources& operator=(const DriverResources&) = delete;
};

// An 8-bit page, top row first, rows padded to 4 bytes.
struct GreyImage {
    LONG width = 0, height = 0, stride = 0;
    std::vector<BYTE> bits;

    GreyImage(LONG w, LONG h, const std::function<BYTE(LONG, LONG)>& level) : width(w), height(h)
    {
        stride = (w + 3) / 4 * 4;
        bits.assign(static_cast<size_t>(stride) * h, 0xFF);
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) bits[static_cast<size_t>(y) * stride + x] = level(x, y);
    }
    // A copy of rows of another image, each rowPitch bytes after the last:
    // a whole page copied row by row costs far less than a call per pixel,
    // which counts in unoptimised builds.
    GreyImage(LONG w, LONG h, const BYTE* rows, size_t rowPitch) : width(w), height(h)
    {
        stride = (w + 3) / 4 * 4;
        bits.assign(static_cast<size_t>(stride) * h, 0xFF);
        for (LONG y = 0; y < h; ++y)
            std::memcpy(&bits[static_cast<size_t>(y) * stride], rows + static_cast<size_t>(y) * rowPitch,
                        static_cast<size_t>(w));
    }
    BYTE At(LONG x, LONG y) const { return bits[static_cast<size_t>(y) * stride + x]; }
};

// One job of the render plug-in, driven in this process.
struct InProcessJob {
    SpoolCapture spool;
    COemUni2* pPlugin = nullptr;
    COemPDEV* pPdev = nullptr;
    DEVMODEW publicDm{};
    OEMDEV oem{};
    HPALETTE hPalette = nullptr;

    InProcessJob(HANDLE hPrinter, const WCHAR* formName, LONG paperWidth, LONG paperLength)
    {
        pPlugin = new COemUni2();
        pPdev = new COemPDEV();
        ULONG grey[256];
        for (ULONG i = 0; i < 256; ++i) grey[i] = i | (i << 8) | (i << 16);
        hPalette = EngCreatePalette(PAL_INDEXED, 256, grey, 0, 0, 0);
        pPdev->hPalette = hPalette;
        pPdev->cbBmpHeaders = 54;

        publicDm.dmSize = sizeof publicDm;
        publicDm.dmOrientation = 1;
        publicDm.dmCopies = 1;
        publicDm.dmPaperWidth = static_cast<short>(paperWidth);
        publicDm.dmPaperLength = static_cast<short>(paperLength);
        if (formName) SetText(publicDm.dmFormName, formName);

        oem.dwSize = OEMDEV_SIZE;
        oem.dwSignature = OEMDEV_SIGNATURE;
        oem.dwVersion = OEMDEV_VERSION;
        SetText(oem.szDriverName, kTestDriver);
        oem.dwDpi = 203;
        oem.fPrintWidth = 104.0f;
        oem.fMaxWidth = 104.0f;
        oem.fMinLength = 5.0f;
        oem.byUseCurrentPrinter = 1;
        oem.byGraphicFormat = 1;
        oem.by180Rotation = 1;
        oem.dwScaleX = 1000;
        oem.dwScaleY = 1000;
        oem.dwCutInterval = 1;

        spool.dev.pdevOEM = pPdev;
        spool.dev.hPrinter = hPrinter;
        spool.dev.pPublicDM = &publicDm;
        spool.dev.pOEMDM = &oem;
        g_process.bNewPdev = 1;  // as EnablePDEV leaves it
    }
    ~InProcessJob()
    {
        delete pPdev;
        pPlugin->Release();
        if (hPalette) EngDeletePalette(hPalette);
    }

    // One page, handed over in bands of bandRows rows (top band first).
    HRESULT Page(const GreyImage& page, LONG bandRows = 64)
    {
        pPdev->bNewPage = TRUE;  // the start-page hook
        HRESULT hr = S_OK;
        for (LONG y = 0; y < page.height && hr == S_OK; y += bandRows) {
            const LONG rows = std::min(bandRows, page.height - y);
            BITMAPINFOHEADER bih = GreyBandHeader(page.width, rows);
            IPPARAMS ip{};
            ip.cbSize = sizeof ip;
            PBYTE result = nullptr;
            hr = pPlugin->ImageProcessing(&spool.dev, const_cast<BYTE*>(&page.bits[static_cast<size_t>(y) * page.stride]),
                                          &bih, nullptr, 3, &ip, &result);
        }
        return hr;
    }

    // A band that adds no rows, as the host sends at the end of a page that
    // is shorter than its form: the page is complete.
    HRESULT EmptyBand(LONG width)
    {
        BITMAPINFOHEADER bih = GreyBandHeader(width, 0);
        IPPARAMS ip{};
        ip.cbSize = sizeof ip;
        PBYTE result = nullptr;
        BYTE none = 0xFF;
        return pPlugin->ImageProcessing(&spool.dev, &none, &bih, nullptr, 3, &ip, &result);
    }

    // The end-document hook's page work.
    void End()
    {
        if (pPdev->pPageBits != nullptr) {
            WriteImage(&spool.dev, TRUE);
            LocalFree(pPdev->pPageBits);
            pPdev->pPageBits = nullptr;
            pPdev->cbPageBits = 0;
        }
    }
};

// The text of the console message at that index; a failed check when there
// is none.
inline std::u16string ConsoleText(int index)
{
    WCHAR title[300] = {}, text[300] = {};
    EXPECT_TRUE(PlatTest_GetConsoleMessage(index, title, 300, text, 300));
    return text;
}

// Crop-print jobs on a machine of their own with the resource library, so
// that the user messages have texts; no console message and no process-wide
// state is left from an earlier test.
class CropJobTest : public testing::Test {
protected:
    explicit CropJobTest(const std::string& name) : m_machine(name) {}
    void SetUp() override
    {
        ASSERT_NE(m_resources.hModule, nullptr);
        PlatTest_ClearConsoleMessages();
        g_process.Reset();
    }
    void TearDown() override { g_process.Reset(); }

    // Crop print in that mode (0 for A, 1 for B) at that resolution onto the
    // crop medium, with the defaults of the built-in medium of the job.
    static void PrepareCrop(InProcessJob& job, BYTE byMode, int dpi, const WCHAR* cropMedium, const WCHAR* jobMedium)
    {
        job.oem.byCropPrint = 1;
        job.oem.byCropPrintMode = byMode;
        job.oem.dwDpi = static_cast<DWORD>(dpi);
        SetText(job.oem.szLabelPaperSize, cropMedium);
        GetBuiltInMediaDefaults(kTestDriver, jobMedium, &job.oem.Media);
    }

    TestMachine m_machine;
    DriverResources m_resources{KW_RESOURCE_LIBRARY};
};
