// kw-labelsoft: the label software's stand-in. It finds the model
// information library of a driver the way the label software does (the
// "Info Dll" value of the driver's registration key, native or 32-bit view),
// loads it from the printer-driver folder and prints its answers to every
// capability query.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorText.h"
#include "ModelTables.h"

namespace {

// The driver name is appended to one of these two keys as a subkey; --32 picks the Wow6432Node
// one.
const WCHAR kDriverKey[] = u"SOFTWARE\\Quenwick Systems\\Quill-mark\\Driver\\3.0";
const WCHAR kDriverKeyWow[] = u"SOFTWARE\\Wow6432Node\\Quenwick Systems\\Quill-mark\\Driver\\3.0";

// Bit of the driver's private DEVMODE part (at dmSize + 22) that asks for the
// bottom and right margins.
const DWORD kEdgeFlag = 0x100000;
// Byte offset inside the private block, so the flag takes bytes 22 to 25 of its 32.
const size_t kEdgeFlagOffset = 22;
// Becomes dmDriverExtra: the private block of this size follows the DEVMODEA in one zeroed buffer.
const WORD kPrivateBytes = 32;

// The library's export; every call here passes nullptr as the second (port) argument, and a
// nullptr buffer to ask for a count.
typedef DWORD(WINAPI* MyDeviceCapabilitiesProc)(LPCSTR, LPCSTR, WORD, LPSTR, const DEVMODEA*);

#pragma pack(push, 1)
// Packed to exactly 138 bytes per record, the stride at which the library fills the array; the
// static_assert stops any change that would shift a field. The 50-byte names may fill their field
// with no terminator.
struct PaperOut {
    WORD wPaperNumber;
    WORD wLengthDots;
    WORD wLengthTenths;
    WORD wTopOrBottomDots;
    WORD wPrintableLengthDots;
    WORD wReserved;
    CHAR szName[50];
    CHAR szName2[50];
    WORD wWidthDots;
    WORD wWidthTenths;
    WORD wLeftOrRightDots;
    WORD wPrintableWidthDots;
    WORD wPrintableWidthTenths;
    WORD wPrintableLengthTenths;
    DWORD dwPaperFlags;
    WORD wOutputPaperNumber;
    BYTE byOutputMarker;
    BYTE abUnused[7];
};
static_assert(sizeof(PaperOut) == 138, "paper record is 138 bytes");
// Twenty bytes per record: the flags and four values, printed in this order.
struct MarginOut {
    DWORD dwFlags;
    LONG lValue[4];
};
static_assert(sizeof(MarginOut) == 20, "margin record is 20 bytes");
// Packed, so wValue sits unaligned at offset 1 and each record takes 103 bytes.
struct ExtraOut {
    BYTE byValue;
    WORD wValue;
    CHAR szText1[50];
    CHAR szText2[50];
};
static_assert(sizeof(ExtraOut) == 103, "extra record is 103 bytes");
#pragma pack(pop)

// n counts the terminator, which the resize drops; a failed conversion gives an empty text.
std::u16string FromUtf8(const char* psz)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, psz, -1, nullptr, 0);
    if (n <= 0) return u"";
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, psz, -1, out.data(), n);
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

// The length is passed, so no terminator is counted and the result needs no trimming.
std::string ToUtf8(const std::u16string& text)
{
    if (text.empty()) return "";
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// 8-bit text of the system code page, as the library writes it.
std::string AcpToUtf8(const CHAR* psz, size_t cbMax)
{
    // strnlen keeps the read inside the fixed field when the library leaves it without a
    // terminator.
    std::string acp(psz, strnlen(psz, cbMax));
    if (acp.empty()) return "";
    int n = MultiByteToWideChar(CP_ACP, 0, acp.c_str(), static_cast<int>(acp.size()), nullptr, 0);
    if (n <= 0) return "";
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, acp.c_str(), static_cast<int>(acp.size()), wide.data(), n);
    return ToUtf8(wide);
}

bool ReadString(HKEY hKey, const WCHAR* pszName, std::u16string* pValue)
{
    DWORD dwType = 0;
    DWORD cbData = 0;
    // The first query asks only for the type and size; any type but REG_SZ counts as absent.
    if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS || dwType != REG_SZ)
        return false;
    // One unit more than the stored size, zero-filled, so the text ends even when the stored value
    // has no terminator.
    std::vector<WCHAR> buffer(cbData / sizeof(WCHAR) + 1, 0);
    cbData = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
    if (RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<LPBYTE>(buffer.data()), &cbData) !=
        ERROR_SUCCESS)
        return false;
    // Forced again after the read, since the second query may have filled the whole buffer.
    buffer.back() = 0;
    *pValue = buffer.data();
    return true;
}

// A library named by the registry is loaded only from the printer-driver
// folder: the value must be a plain file name.
bool IsPlainFileName(const std::u16string& name)
{
    // Rejecting every separator and the colon leaves no room for a drive, a folder or a relative
    // path; "." and ".." are refused on their own.
    if (name.empty() || name == u"." || name == u"..") return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: kw-labelsoft [--32] [--dpi X Y] [--edge] DRIVERNAME\n"
                 "  --32        read the registration of the 32-bit view (Wow6432Node)\n"
                 "  --dpi X Y   dmPrintQuality and dmYResolution of the DEVMODE passed\n"
                 "              (default: the model's resolution)\n"
                 "  --edge      set the private flag that asks for bottom and right margins\n");
}

// Two calls: the first, with no buffer, returns the count; the second fills that many records.
// Cast to int, a count of 0xFFFFFFFF prints as -1.
void PrintPapers(MyDeviceCapabilitiesProc pfn, LPCSTR pszDevice, const DEVMODEA* pDevMode)
{
    DWORD dwCount = pfn(pszDevice, nullptr, 0x101, nullptr, pDevMode);
    std::printf("0x101 (257) papers: %d\n", static_cast<int>(dwCount));
    if (dwCount == 0xFFFFFFFF || dwCount == 0) return;
    std::vector<PaperOut> papers(dwCount);
    // The return of the filling call is not checked; the vector starts zeroed, so records the
    // library leaves unfilled print as zeros.
    pfn(pszDevice, nullptr, 0x101, reinterpret_cast<LPSTR>(papers.data()), pDevMode);
    for (const PaperOut& p : papers) {
        // Width comes before length, and the left/right margin before the top/bottom one, whatever
        // their order in the record.
        std::printf("  paper %u \"%s\": width %u dots %u tenths, length %u dots %u tenths, "
                    "printable %u x %u dots %u x %u tenths, margins %u %u dots, flags %u, output %u/%u\n",
                    p.wPaperNumber, AcpToUtf8(p.szName, sizeof(p.szName)).c_str(), p.wWidthDots, p.wWidthTenths,
                    p.wLengthDots, p.wLengthTenths, p.wPrintableWidthDots, p.wPrintableLengthDots,
                    p.wPrintableWidthTenths, p.wPrintableLengthTenths, p.wLeftOrRightDots, p.wTopOrBottomDots,
                    static_cast<unsigned>(p.dwPaperFlags), p.wOutputPaperNumber, p.byOutputMarker);
    }
}

void PrintMargins(MyDeviceCapabilitiesProc pfn, LPCSTR pszDevice, const DEVMODEA* pDevMode)
{
    DWORD dwCount = pfn(pszDevice, nullptr, 0x117, nullptr, pDevMode);
    std::printf("0x117 (279) margin records: %d\n", static_cast<int>(dwCount));
    if (dwCount == 0xFFFFFFFF || dwCount == 0) return;
    std::vector<MarginOut> margins(dwCount);
    pfn(pszDevice, nullptr, 0x117, reinterpret_cast<LPSTR>(margins.data()), pDevMode);
    for (size_t i = 0; i < margins.size(); ++i)
        std::printf("  margins %zu: flags %u, %d %d %d %d\n", i + 1, static_cast<unsigned>(margins[i].dwFlags),
                    static_cast<int>(margins[i].lValue[0]), static_cast<int>(margins[i].lValue[1]),
                    static_cast<int>(margins[i].lValue[2]), static_cast<int>(margins[i].lValue[3]));
}

void PrintExtra(MyDeviceCapabilitiesProc pfn, LPCSTR pszDevice, const DEVMODEA* pDevMode)
{
    DWORD dwCount = pfn(pszDevice, nullptr, 0x10E, nullptr, pDevMode);
    std::printf("0x10E (270) extra records: %d\n", static_cast<int>(dwCount));
    // A count above 0x7FFF is only printed; no records are fetched for it.
    if (dwCount == 0xFFFFFFFF || dwCount == 0 || dwCount > 0x7FFF) return;
    std::vector<ExtraOut> extra(dwCount);
    pfn(pszDevice, nullptr, 0x10E, reinterpret_cast<LPSTR>(extra.data()), pDevMode);
    for (const ExtraOut& e : extra)
        std::printf("  extra %u %u \"%s\" \"%s\"\n", e.byValue, e.wValue,
                    AcpToUtf8(e.szText1, sizeof(e.szText1)).c_str(), AcpToUtf8(e.szText2, sizeof(e.szText2)).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    bool bWow = false;
    bool bEdge = false;
    int nPrintQuality = 0;
    int nYResolution = 0;
    const char* pszDriver = nullptr;
    // Options may come before or after the driver name; an unknown option or a second name prints
    // the usage and ends with exit code 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--32") == 0) {
            bWow = true;
        } else if (std::strcmp(argv[i], "--edge") == 0) {
            bEdge = true;
        } else if (std::strcmp(argv[i], "--dpi") == 0 && i + 2 < argc) {
            nPrintQuality = std::atoi(argv[++i]);
            nYResolution = std::atoi(argv[++i]);
        } else if (argv[i][0] == '-' || pszDriver) {
            Usage();
            return 2;
        } else {
            pszDriver = argv[i];
        }
    }
    if (!pszDriver) {
        Usage();
        return 2;
    }

    const std::u16string driver = FromUtf8(pszDriver);
    // For example, driver "ABC" with --32 opens the 32-bit key with "\ABC" appended.
    const std::u16string keyPath = std::u16string(bWow ? kDriverKeyWow : kDriverKey) + u"\\" + driver;
    std::printf("driver \"%s\"\n", pszDriver);
    std::printf("registration HKEY_LOCAL_MACHINE\\%s\n", ToUtf8(keyPath).c_str());

    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        std::fprintf(stderr, "kw-labelsoft: the driver \"%s\" is not registered for the label software\n", pszDriver);
        return 1;
    }
    std::u16string infoDll;
    std::u16string modelId;
    // Only "Info Dll" is required; ModelID is merely printed, and stays empty when absent.
    const bool bHaveDll = ReadString(hKey, u"Info Dll", &infoDll);
    ReadString(hKey, u"ModelID", &modelId);
    RegCloseKey(hKey);
    if (!bHaveDll || infoDll.empty()) {
        std::fprintf(stderr, "kw-labelsoft: the registration of \"%s\" names no \"Info Dll\"\n", pszDriver);
        return 1;
    }
    std::printf("Info Dll \"%s\", ModelID \"%s\"\n", ToUtf8(infoDll).c_str(), ToUtf8(modelId).c_str());
    // Checked before any path is built, so the library is looked up nowhere but the printer-driver
    // folder.
    if (!IsPlainFileName(infoDll)) {
        std::fprintf(stderr, "kw-labelsoft: \"Info Dll\" must be a file name of the printer-driver folder, not \"%s\"\n",
                     ToUtf8(infoDll).c_str());
        return 1;
    }

    WCHAR szDriverDir[MAX_PATH] = {};
    DWORD cbNeeded = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDriverDir), sizeof(szDriverDir),
                                    &cbNeeded)) {
        std::fprintf(stderr, "kw-labelsoft: no printer-driver folder (%s)\n", DescribeError(GetLastError()).c_str());
        return 1;
    }
    const std::u16string libraryPath = std::u16string(szDriverDir) + u"\\3\\" + infoDll;
    std::printf("library %s\n", ToUtf8(libraryPath).c_str());
    HMODULE hLibrary = LoadLibraryW(libraryPath.c_str());
    // The three not-found codes are reported as a missing file, and an initialization failure as
    // the library's refusal; any other code prints its description.
    if (!hLibrary) {
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_MOD_NOT_FOUND || dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
            std::fprintf(stderr, "kw-labelsoft: the library \"%s\" named by the registry is not there (%s)\n",
                         ToUtf8(infoDll).c_str(), ToUtf8(libraryPath).c_str());
        else if (dwError == ERROR_DLL_INIT_FAILED)
            std::fprintf(stderr,
                         "kw-labelsoft: the library \"%s\" refused to load: it found no printer of its model "
                         "(%s)\n",
                         ToUtf8(infoDll).c_str(), DescribeError(dwError).c_str());
        else
            std::fprintf(stderr, "kw-labelsoft: cannot load the library \"%s\" (%s)\n", ToUtf8(infoDll).c_str(),
                         DescribeError(dwError).c_str());
        return 1;
    }
    auto pfn = reinterpret_cast<MyDeviceCapabilitiesProc>(GetProcAddress(hLibrary, "MyDeviceCapabilities"));
    if (!pfn) {
        std::fprintf(stderr, "kw-labelsoft: the library \"%s\" has no MyDeviceCapabilities\n", ToUtf8(infoDll).c_str());
        FreeLibrary(hLibrary);
        return 1;
    }

    // The device name the label software passes: the driver name, cut to
    // the 8-bit DEVMODE's 31 characters.
    std::string device(pszDriver);
    ModelLimits limits = {};
    // The model's resolution when GetModelLimits knows the driver, 203 otherwise.
    const int nDpi = GetModelLimits(driver.c_str(), &limits) ? static_cast<int>(limits.dwDpi) : 203;
    // All fields left unset here, the private block included, stay zero.
    std::vector<BYTE> devModeBuffer(sizeof(DEVMODEA) + kPrivateBytes, 0);
    auto* pDevMode = reinterpret_cast<DEVMODEA*>(devModeBuffer.data());
    // At most 31 bytes are copied, so the zeroed last byte of dmDeviceName always ends the name.
    std::memcpy(pDevMode->dmDeviceName, device.c_str(), std::min<size_t>(device.size(), CCHDEVICENAME - 1));
    pDevMode->dmSpecVersion = DM_SPECVERSION;
    pDevMode->dmSize = sizeof(DEVMODEA);
    pDevMode->dmDriverExtra = kPrivateBytes;
    pDevMode->dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
    // --dpi 300 600 passes 300 and 600; a value left at 0 (no --dpi, or --dpi 0 0) takes the
    // model's resolution for both.
    pDevMode->dmPrintQuality = static_cast<SHORT>(nPrintQuality ? nPrintQuality : nDpi);
    pDevMode->dmYResolution = static_cast<SHORT>(nYResolution ? nYResolution : nDpi);
    // memcpy writes the flag at sizeof(DEVMODEA) + 22, an unaligned place inside the private
    // block.
    if (bEdge) std::memcpy(devModeBuffer.data() + sizeof(DEVMODEA) + kEdgeFlagOffset, &kEdgeFlag, sizeof(kEdgeFlag));
    std::printf("DEVMODE dmPrintQuality %d, dmYResolution %d, edge flag %s\n", pDevMode->dmPrintQuality,
                pDevMode->dmYResolution, bEdge ? "set" : "clear");

    const LPCSTR pszDevice = device.c_str();
    // The model code and the capability flags are asked for without a DEVMODE; every later query
    // passes the one built above.
    const DWORD dwCode = pfn(pszDevice, nullptr, 0x116, nullptr, nullptr);
    // The two low bytes read as characters, low byte first: 0x4241 prints "AB". A zero low byte
    // leaves the string empty.
    const char szCode[3] = {static_cast<char>(dwCode & 0xFF), static_cast<char>((dwCode >> 8) & 0xFF), 0};
    std::printf("0x116 (278) model code: 0x%04X \"%s\"\n", static_cast<unsigned>(dwCode), szCode);
    std::printf("0x10D (269) capability flags: 0x%08X\n",
                static_cast<unsigned>(pfn(pszDevice, nullptr, 0x10D, nullptr, nullptr)));
    PrintPapers(pfn, pszDevice, pDevMode);
    PrintMargins(pfn, pszDevice, pDevMode);
    PrintExtra(pfn, pszDevice, pDevMode);
    // Each of these single values is printed as a signed number, so 0xFFFFFFFF shows as -1.
    std::printf("0x10F (271) value: %d\n", static_cast<int>(pfn(pszDevice, nullptr, 0x10F, nullptr, pDevMode)));
    std::printf("0x112 (274) value: %d\n", static_cast<int>(pfn(pszDevice, nullptr, 0x112, nullptr, pDevMode)));
    std::printf("0x113 (275) value: %d\n", static_cast<int>(pfn(pszDevice, nullptr, 0x113, nullptr, pDevMode)));
    std::printf("0x114 (276) value: %d\n", static_cast<int>(pfn(pszDevice, nullptr, 0x114, nullptr, pDevMode)));
    std::printf("0x118 (280) second capability flags: 0x%08X\n",
                static_cast<unsigned>(pfn(pszDevice, nullptr, 0x118, nullptr, pDevMode)));
    // The library is freed only after the last query, since pfn points into it.
    FreeLibrary(hLibrary);
    return 0;
}
