/*
 * Implements the fixture's helpers: each test starts from a reset machine, adds printers, writes
 * media values under a printer's PrinterDriverData\Forms key and adds spooler forms, then loads a
 * built model library and calls its MyDeviceCapabilities export through ModelLibrary. Papers calls
 * the export twice, once for the count and once into a guarded buffer, and U16, U32, Text and
 * FindPaper read the 138-byte records it returns.
 */
#include "ModelInfoFixture.h"

#include <platform_test.h>

#include <cstring>

#include "TestPrinters.h"

// Joins the bin folder and base name with the host's .so suffix, e.g. "qwhk94tf6" becomes
// <bin>/qwhk94tf6.so.
std::string BuiltLibrary(const std::string& baseName) { return std::string(MODELINFO_BIN_DIR) + "/" + baseName + ".so"; }

std::string Block300Library() { return MODELINFO_BLOCK300_SO; }

StoredValues Medium(DWORD type, DWORD width, DWORD length, DWORD left, DWORD right, DWORD top, DWORD bottom)
{
    return {
        {u"numLabelMediaType", type}, {u"numLabelMediaMethod", 0}, {u"mmLabelWidth", width},
        {u"mmLabelLength", length},   {u"mmRightMargin", right},   {u"mmLeftMargin", left},
        {u"mmTopMargin", top},        {u"mmBottomMargin", bottom}, {u"numMediaSensorSetting", 0},
        {u"mmGapHeight", 30},         {u"mmGapOffset", 0},         {u"mmMarkHeight", 30},
        {u"mmMarkOffset", 0},
    };
}

ModelLibrary::ModelLibrary(const std::string& hostPath)
{
    WCHAR szPath[MAX_PATH] = {};
    // A path with no Windows form leaves the library unloaded with m_dwLoadError still 0.
    if (!PlatTest_FromHostPath(hostPath.c_str(), szPath, MAX_PATH)) {
        ADD_FAILURE() << "no Windows path for " << hostPath;
        return;
    }
    // Clearing the last error first makes m_dwLoadError reflect only this load, such as
    // ERROR_DLL_INIT_FAILED when the library refuses to initialise.
    SetLastError(0);
    m_hModule = LoadLibraryW(szPath);
    m_dwLoadError = m_hModule ? 0 : GetLastError();
    if (m_hModule) {
        // A loaded library without this export keeps m_pfn null, so every Query on it records a
        // failure.
        m_pfn = reinterpret_cast<MyDeviceCapabilitiesProc>(GetProcAddress(m_hModule, "MyDeviceCapabilities"));
        EXPECT_NE(m_pfn, nullptr);
    }
}

ModelLibrary::~ModelLibrary() { Unload(); }

void ModelLibrary::Unload()
{
    // Nulling both members makes a second call, such as the destructor after an explicit Unload,
    // do nothing.
    if (m_hModule) FreeLibrary(m_hModule);
    m_hModule = nullptr;
    m_pfn = nullptr;
}

DWORD ModelLibrary::Query(WORD wCapability, void* pOutput, const std::vector<BYTE>* pDevMode) const
{
    // Without the export this records a failure and returns 0xDEADBEEF instead of calling into the
    // library.
    if (!m_pfn) {
        ADD_FAILURE() << "library not loaded";
        return 0xDEADBEEF;
    }
    // The library gets the fixed name "device", no port, and the byte buffer read as its DEVMODEA,
    // or null when no DEVMODE is given.
    return m_pfn("device", nullptr, wCapability, static_cast<LPSTR>(pOutput),
                 pDevMode ? reinterpret_cast<const DEVMODEA*>(pDevMode->data()) : nullptr);
}

std::vector<BYTE> ModelLibrary::Papers(const std::vector<BYTE>& devMode, DWORD* pdwCount) const
{
    // The first call, with no output buffer, returns the count; the caller receives it even when
    // the buffer is refused below.
    DWORD dwCount = Query(0x101, nullptr, &devMode);
    *pdwCount = dwCount;
    // A count of 0xFFFFFFFF or above 1000 yields an empty buffer, so callers must check the count
    // before reading records.
    if (dwCount == 0xFFFFFFFF || dwCount > 1000) return {};
    // Two papers take 2 x 138 + 16 = 292 bytes; the 0xCD fill lets tests find bytes the library
    // left unwritten.
    std::vector<BYTE> buffer(dwCount * 138 + 16, 0xCD);
    EXPECT_EQ(Query(0x101, buffer.data(), &devMode), dwCount);
    return buffer;
}

std::vector<BYTE> MakeDevMode(short printQuality, short yResolution, bool edge, WORD driverExtra)
{
    // The 64 bytes past DEVMODEA hold the private part, so the 4-byte edge flag at
    // sizeof(DEVMODEA) + 22 lands inside the buffer whatever dmDriverExtra says.
    std::vector<BYTE> buffer(sizeof(DEVMODEA) + 64, 0);
    auto* pDevMode = reinterpret_cast<DEVMODEA*>(buffer.data());
    pDevMode->dmSpecVersion = DM_SPECVERSION;
    pDevMode->dmSize = sizeof(DEVMODEA);
    pDevMode->dmDriverExtra = driverExtra;
    pDevMode->dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
    pDevMode->dmPrintQuality = printQuality;
    pDevMode->dmYResolution = yResolution;
    if (edge) {
        const DWORD dwFlag = 0x100000;
        memcpy(buffer.data() + sizeof(DEVMODEA) + 22, &dwFlag, sizeof(dwFlag));
    }
    return buffer;
}

uint16_t U16(const std::vector<BYTE>& buffer, size_t offset)
{
    // Bytes 0x34 then 0x12 give 0x1234; at() throws for an offset past the end.
    return static_cast<uint16_t>(buffer.at(offset) | (buffer.at(offset + 1) << 8));
}

uint32_t U32(const std::vector<BYTE>& buffer, size_t offset)
{
    return static_cast<uint32_t>(U16(buffer, offset)) | (static_cast<uint32_t>(U16(buffer, offset + 2)) << 16);
}

std::string Text(const std::vector<BYTE>& buffer, size_t offset, size_t cbMax)
{
    const char* p = reinterpret_cast<const char*>(buffer.data() + offset);
    // strnlen stops at cbMax, so a name with no terminator within 50 bytes is cut at 50.
    return std::string(p, strnlen(p, cbMax));
}

void ModelInfoTest::SetUp() { PlatTest_ResetMachine(); }

void ModelInfoTest::AddPrinter(const std::u16string& name, const WCHAR* driver) { AddTestPrinter(name, driver); }

void ModelInfoTest::StoreMedium(const std::u16string& printer, const std::u16string& name, const StoredValues& values)
{
    // Each medium is a subkey named after the form; names absent from the map are not written,
    // which is how tests model a missing value.
    const std::u16string path =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer + u"\\PrinterDriverData\\Forms\\" + name;
    HKEY hKey = nullptr;
    // ASSERT_EQ returns from this function on failure, so no value is written without the key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    for (const auto& [valueName, value] : values)
        EXPECT_EQ(RegSetValueExW(hKey, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof(DWORD)),
                  ERROR_SUCCESS);
    RegCloseKey(hKey);
}

void ModelInfoTest::AddForm(const std::u16string& printer, const std::u16string& name)
{
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(printer.c_str(), &hPrinter, nullptr));
    std::u16string formName = name;
    FORM_INFO_1W form = {};
    form.Flags = FORM_USER;
    form.pName = formName.data();
    // FORM_INFO_1 sizes are thousandths of a millimetre: every form added here is 101.6 x 152.4 mm
    // whatever its name.
    form.Size = {101600, 152400};
    form.ImageableArea = {0, 0, 101600, 152400};
    EXPECT_TRUE(AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form))) << "AddFormW error " << GetLastError();
    ClosePrinter(hPrinter);
}

WORD ModelInfoTest::PaperNumber(const std::u16string& printer, const std::u16string& name)
{
    int cNames = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr);
    int cNumbers = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
    // Both lists must be non-empty and of one length, else 0, which is also the answer for a name
    // not found.
    if (cNames <= 0 || cNames != cNumbers) return 0;
    // DC_PAPERNAMES writes 64-character slots, so name i starts at i x 64.
    std::vector<WCHAR> names(static_cast<size_t>(cNames) * 64, 0);
    std::vector<WORD> numbers(static_cast<size_t>(cNumbers), 0);
    DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr);
    DeviceCapabilitiesW(printer.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(numbers.data()), nullptr);
    for (int i = 0; i < cNames; ++i)
        if (std::u16string(&names[static_cast<size_t>(i) * 64]) == name) return numbers[static_cast<size_t>(i)];
    return 0;
}

long ModelInfoTest::FindPaper(const std::vector<BYTE>& papers, DWORD dwCount, const std::string& name)
{
    for (DWORD i = 0; i < dwCount; ++i)
        if (Text(papers, i * 138 + 12) == name) return static_cast<long>(i * 138);
    return -1;
}
