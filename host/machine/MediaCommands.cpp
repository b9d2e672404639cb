// Commands that show the printers, the spooler forms and the media store, and
// add a medium to a printer's store for tests and the demo.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "MachineCommand.h"
#include "MediaStore.h"
#include "SpoolerForms.h"
#include "Utf8Text.h"

namespace {

// A whole decimal number in the signed 32-bit range.
bool ParseInt32(const char* text, int32_t* pValue)
{
    if (text == nullptr || *text == 0)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    *pValue = static_cast<int32_t>(value);
    return true;
}

// Printers: local printers, then connections; one line each:
// name, driver and, for a connection, its server.
int RunListPrinters(int argc, char** argv)
{
    (void)argv;
    if (argc != 1) {
        std::fprintf(stderr, "usage: kw-machine list-printers\n");
        return 2;
    }
    for (DWORD dwFlags : {static_cast<DWORD>(PRINTER_ENUM_LOCAL), static_cast<DWORD>(PRINTER_ENUM_CONNECTIONS)}) {
        DWORD cbNeeded = 0;
        DWORD cReturned = 0;
        EnumPrintersW(dwFlags, nullptr, 2, nullptr, 0, &cbNeeded, &cReturned);
        if (cbNeeded == 0)
            continue;
        std::string buffer(cbNeeded, '\0');
        auto* pInfo = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        if (!EnumPrintersW(dwFlags, nullptr, 2, reinterpret_cast<LPBYTE>(buffer.data()), cbNeeded, &cbNeeded,
                           &cReturned)) {
            std::fprintf(stderr, "kw-machine: cannot enumerate the printers (error %u)\n",
                         static_cast<unsigned>(GetLastError()));
            return 1;
        }
        for (DWORD i = 0; i < cReturned; ++i) {
            std::printf("%s\t%s", Utf16ToUtf8(pInfo[i].pPrinterName).c_str(),
                        Utf16ToUtf8(pInfo[i].pDriverName).c_str());
            if (dwFlags == PRINTER_ENUM_CONNECTIONS)
                std::printf("\tconnection %s", Utf16ToUtf8(pInfo[i].pServerName).c_str());
            std::printf("\n");
        }
    }
    return 0;
}

// Forms of one printer in list order: 1-based index, name, size and
// imageable area in micrometres.
int RunListForms(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kw-machine list-forms PRINTER\n");
        return 2;
    }
    const std::u16string printer = Utf8ToUtf16(argv[1], Utf8Malformed::StopAtCut);
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(printer.c_str(), &hPrinter, &defaults)) {
        std::fprintf(stderr, "kw-machine: no printer %s\n", argv[1]);
        return 1;
    }
    FORM_INFO_1W* pForms = nullptr;
    DWORD cForms = 0;
    EnumSpoolerForms(hPrinter, &pForms, &cForms);
    for (DWORD i = 0; i < cForms; ++i) {
        const FORM_INFO_1W& form = pForms[i];
        std::printf("%u\t%s\t%" PRId32 " x %" PRId32 "\t%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 "\n",
                    static_cast<unsigned>(i + 1), Utf16ToUtf8(form.pName).c_str(), form.Size.cx, form.Size.cy,
                    form.ImageableArea.left, form.ImageableArea.top, form.ImageableArea.right,
                    form.ImageableArea.bottom);
    }
    if (pForms != nullptr)
        HeapFree(GetProcessHeap(), 0, pForms);
    ClosePrinter(hPrinter);
    return 0;
}

// Media stored under every local printer of the driver, as the driver reads
// them (built-in names with their fixed values), lengths in millimetres.
int RunListMedia(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kw-machine list-media DRIVER\n");
        return 2;
    }
    const std::u16string driver = Utf8ToUtf16(argv[1], Utf8Malformed::StopAtCut);
    NameList printers = {};
    if (!GetPrintersOfDriver(driver.c_str(), &printers)) {
        std::fprintf(stderr, "kw-machine: cannot enumerate the printers\n");
        FreeNameList(&printers);
        return 1;
    }
    for (DWORD p = 0; p < printers.dwCount; ++p) {
        const WCHAR* pszPrinter = printers.ppszNames[p];
        WCHAR szFormsKey[MAX_PATH];
        if (!BuildFormsKeyPath(pszPrinter, szFormsKey))
            continue;
        NameList media = {};
        ListPrinterMediaNames(pszPrinter, &media);
        for (DWORD m = 0; m < media.dwCount; ++m) {
            LabelMediaRecord r = {};
            const std::string prefix = Utf16ToUtf8(pszPrinter) + "\t" + Utf16ToUtf8(media.ppszNames[m]);
            if (!ReadMediaRecord(szFormsKey, driver.c_str(), media.ppszNames[m], &r)) {
                std::printf("%s\tunreadable\n", prefix.c_str());
                continue;
            }
            std::printf("%s\ttype=%u method=%u width=%.1f length=%.1f right=%.1f left=%.1f top=%.1f "
                        "bottom=%.1f sensor=%u gap=%.1f gapoffset=%.1f mark=%.1f markoffset=%.1f%s\n",
                        prefix.c_str(), r.byMediaType, r.byMediaMethod, r.fMediaWidth, r.fMediaLength,
                        r.fMarginRight, r.fMarginLeft, r.fMarginTop, r.fMarginBottom,
                        static_cast<unsigned>(r.dwMediaSensorSetting & 0xFF), r.fGapHeight, r.fGapOffset,
                        r.fMarkHeight, r.fMarkOffset, IsBuiltInMediaName(media.ppszNames[m]) ? " built-in" : "");
        }
        FreeNameList(&media);
    }
    FreeNameList(&printers);
    return 0;
}

// Writes the 13 values of a medium under one printer's Forms key, as given
// (lengths in tenths of a millimetre, the gap offset signed).
int RunAddMedia(int argc, char** argv)
{
    if (argc != 3 + MEDIA_VALUE_COUNT) {
        std::fprintf(stderr, "usage: kw-machine add-media PRINTER NAME type method width length right left top "
                             "bottom sensor gap gapoffset mark markoffset\n");
        return 2;
    }
    const std::u16string printer = Utf8ToUtf16(argv[1], Utf8Malformed::StopAtCut);
    const std::u16string name = Utf8ToUtf16(argv[2], Utf8Malformed::StopAtCut);
    if (name.size() > 255) {
        std::fprintf(stderr, "kw-machine: the medium name is longer than 255 characters\n");
        return 2;
    }
    DWORD adwValues[MEDIA_VALUE_COUNT];
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i) {
        int32_t value = 0;
        if (!ParseInt32(argv[3 + i], &value)) {
            std::fprintf(stderr, "kw-machine: %s is not a whole number: %s\n",
                         Utf16ToUtf8(MediaValueNames[i]).c_str(), argv[3 + i]);
            return 2;
        }
        adwValues[i] = static_cast<DWORD>(value);
    }
    WCHAR szFormsKey[MAX_PATH];
    WCHAR szMediaKey[MAX_PATH];
    if (!BuildFormsKeyPath(printer.c_str(), szFormsKey) ||
        !BuildMediaKeyPath(szFormsKey, name.c_str(), szMediaKey)) {
        std::fprintf(stderr, "kw-machine: no valid medium key for printer %s and name %s\n", argv[1], argv[2]);
        return 2;
    }
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    if (OpenPrinterW(printer.c_str(), &hPrinter, &defaults))
        ClosePrinter(hPrinter);
    else
        std::fprintf(stderr, "kw-machine: warning: no printer %s; the medium is stored anyway\n", argv[1]);

    HKEY hKey = nullptr;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, szMediaKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, &hKey, nullptr);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "kw-machine: cannot create the medium's key (error %ld)\n", static_cast<long>(status));
        return 1;
    }
    for (int i = 0; i < MEDIA_VALUE_COUNT && status == ERROR_SUCCESS; ++i)
        status = RegSetValueExW(hKey, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&adwValues[i]),
                                sizeof(DWORD));
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "kw-machine: cannot write the medium's values (error %ld)\n", static_cast<long>(status));
        return 1;
    }
    return 0;
}

MachineCommand s_listPrinters("list-printers", "list the local printers and connections with their drivers",
                              RunListPrinters);
MachineCommand s_listForms("list-forms", "PRINTER  list the printer's spooler forms (micrometres)", RunListForms);
MachineCommand s_listMedia("list-media", "DRIVER  list the media stored for the driver's printers (mm)",
                           RunListMedia);
MachineCommand s_addMedia("add-media",
                          "PRINTER NAME type method width length right left top bottom sensor gap gapoffset "
                          "mark markoffset  store a medium (tenths of a mm)",
                          RunAddMedia);

}  // namespace
