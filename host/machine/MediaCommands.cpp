// Commands that show the printers, the spooler forms and the media store, and
// add a medium to a printer's store for tests and the demo.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "ErrorText.h"
#include "MachineCommand.h"
#include "MachineState.h"
#include "MediaStore.h"
#include "SizedCall.h"
#include "ModelTables.h"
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
        DWORD cReturned = 0;
        LPBYTE pBuffer = nullptr;
        if (!CallWithSizedBuffer([dwFlags, &cReturned](LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
                return EnumPrintersW(dwFlags, nullptr, 2, pBuf, cbBuf, pcbNeeded, &cReturned);
            }, &pBuffer)) {
            std::fprintf(stderr, "kw-machine: cannot enumerate the printers (%s)\n",
                         DescribeError(GetLastError()).c_str());
            return 1;
        }
        if (pBuffer == nullptr)
            continue;
        auto* pInfo = reinterpret_cast<PRINTER_INFO_2W*>(pBuffer);
        for (DWORD i = 0; i < cReturned; ++i) {
            std::printf("%s\t%s", Utf16ToUtf8(pInfo[i].pPrinterName).c_str(),
                        Utf16ToUtf8(pInfo[i].pDriverName).c_str());
            if (dwFlags == PRINTER_ENUM_CONNECTIONS)
                std::printf("\tconnection %s", Utf16ToUtf8(pInfo[i].pServerName).c_str());
            std::printf("\n");
        }
        HeapFree(GetProcessHeap(), 0, pBuffer);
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
        ReportMissingPrinter("kw-machine", argv[1], GetLastError());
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
    // A store that cannot be read fails the listing: nothing is listed in
    // place of what it holds, so the lines are printed once all are read.
    bool bRead = true;
    std::string listing;
    char line[1024];
    for (DWORD p = 0; p < printers.dwCount && bRead; ++p) {
        const WCHAR* pszPrinter = printers.ppszNames[p];
        WCHAR szFormsKey[MAX_PATH];
        if (!BuildFormsKeyPath(pszPrinter, szFormsKey))
            continue;
        NameList media = {};
        bRead = ListPrinterMediaNames(pszPrinter, &media) != FALSE;
        for (DWORD m = 0; m < media.dwCount && bRead; ++m) {
            LabelMediaRecord r = {};
            const std::string prefix = Utf16ToUtf8(pszPrinter) + "\t" + Utf16ToUtf8(media.ppszNames[m]);
            const LONG lStatus =
                ReadMediaRecordStatus(szFormsKey, driver.c_str(), media.ppszNames[m], &r, MEDIA_UNIT_MM);
            if (lStatus == ERROR_FILE_NOT_FOUND || lStatus == ERROR_MORE_DATA) {
                listing += prefix + "\tunreadable\n";
                continue;
            }
            if (lStatus != ERROR_SUCCESS) {
                bRead = false;
                break;
            }
            std::snprintf(line, sizeof line,
                          "\ttype=%u method=%u width=%.1f length=%.1f right=%.1f left=%.1f top=%.1f "
                          "bottom=%.1f sensor=%u gap=%.1f gapoffset=%.1f mark=%.1f markoffset=%.1f%s\n",
                          r.byMediaType, r.byMediaMethod, r.fMediaWidth, r.fMediaLength,
                          r.fMarginRight, r.fMarginLeft, r.fMarginTop, r.fMarginBottom,
                          static_cast<unsigned>(r.dwMediaSensorSetting & 0xFF), r.fGapHeight, r.fGapOffset,
                          r.fMarkHeight, r.fMarkOffset, IsBuiltInMediaName(media.ppszNames[m]) ? " built-in" : "");
            listing += prefix + line;
        }
        FreeNameList(&media);
    }
    FreeNameList(&printers);
    if (!bRead) {
        std::fprintf(stderr, "kw-machine: the media store of the machine cannot be read (the reason is above); "
                             "the media are not listed\n");
        return 1;
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
}

// Tenths of a millimetre of a limit in millimetres.
int32_t Tenths(float fMillimetres) { return static_cast<int32_t>(std::lround(fMillimetres * 10.0)); }

// The checks of one value: its name, the range in tenths of a millimetre (or
// the codes allowed) and what it means.
bool CheckRange(const char* pszWhat, int32_t value, int32_t lo, int32_t hi, const char* pszWhy, std::string* pError)
{
    if (value >= lo && value <= hi) return true;
    char sz[400];
    std::snprintf(sz, sizeof sz, "%s %d is outside %d to %d tenths of a millimetre (%.1f to %.1f mm%s)", pszWhat,
                  static_cast<int>(value), static_cast<int>(lo), static_cast<int>(hi), lo / 10.0, hi / 10.0, pszWhy);
    *pError = sz;
    return false;
}

// The 13 values of a medium (type, method, width, length, right, left, top,
// bottom, sensor, gap, gap offset, mark, mark offset; lengths in tenths of a
// millimetre) checked against the printer's model: the limits of the model
// tables that the printing preferences use, and the bounds the media editor
// keeps its fields in.
bool CheckMediumValues(const WCHAR* pszDriverName, const int32_t v[MEDIA_VALUE_COUNT], std::string* pError)
{
    ModelLimits limits = {};
    if (!GetModelLimits(pszDriverName, &limits)) {
        *pError = "the printer's driver \"" + Utf16ToUtf8(pszDriverName) + "\" is no model's driver";
        return false;
    }
    const std::string model = " for " + Utf16ToUtf8(pszDriverName);
    enum { kType, kMethod, kWidth, kLength, kRight, kLeft, kTop, kBottom, kSensor, kGap, kGapOffset, kMark, kMarkOffset };
    if (v[kType] < 0 || v[kType] > 3) {
        *pError = "type " + std::to_string(v[kType]) +
                  " is no media type (0 die-cut label, 1 media with marks, 2 continuous fixed length, 3 continuous "
                  "variable length)";
        return false;
    }
    if (v[kMethod] < 0 || v[kMethod] > 2) {
        *pError = "method " + std::to_string(v[kMethod]) +
                  " is no print method (0 use the printer's setting, 1 direct thermal, 2 thermal transfer)";
        return false;
    }
    if (v[kMethod] == 2 && !SupportsThermalTransfer(pszDriverName)) {
        *pError = "method 2 (thermal transfer) is not offered" + model;
        return false;
    }
    if (v[kSensor] != 0 && v[kSensor] != 1) {
        *pError = "sensor " + std::to_string(v[kSensor]) +
                  " is no sensor setting (0 send the gap or mark values, 1 leave them to the printer)";
        return false;
    }
    // The widest medium a model takes: HK-84, HK-85 and HK-86 take 118 mm
    // when they tear the labels off.
    const float fMaxWidth = GetMaxMediaWidth(pszDriverName, POST_PRINT_TEAR, limits.fMaxWidth);
    const int32_t width = v[kWidth], length = v[kLength];
    if (!CheckRange("width", width, Tenths(limits.fMinWidth), Tenths(fMaxWidth), model.c_str(), pError) ||
        !CheckRange("length", length, Tenths(limits.fMinLength), Tenths(limits.fMaxLength), model.c_str(), pError))
        return false;
    // Margins leave at least 1 mm of the label.
    const char* const pszMargin = ", the margins leaving at least 1 mm of the label";
    if (!CheckRange("right margin", v[kRight], 0, width - 10, pszMargin, pError) ||
        !CheckRange("left margin", v[kLeft], 0, width - 10 - v[kRight], pszMargin, pError) ||
        !CheckRange("top margin", v[kTop], 0, length - 10, pszMargin, pError) ||
        !CheckRange("bottom margin", v[kBottom], 0, length - 10 - v[kTop], pszMargin, pError))
        return false;
    if (!CheckRange("gap", v[kGap], 0, 10160, "", pError) ||
        !CheckRange("gap offset", v[kGapOffset], -25397, 25397, "", pError) ||
        !CheckRange("mark", v[kMark], 0, 10160, "", pError) ||
        !CheckRange("mark offset", v[kMarkOffset], 0, 25397, "", pError))
        return false;
    return true;
}

// Writes the 13 values of a medium under one printer's Forms key (lengths in
// tenths of a millimetre, the gap offset signed), after checking every value
// against the printer's model.
int RunAddMedia(int argc, char** argv)
{
    if (argc != 3 + MEDIA_VALUE_COUNT) {
        std::fprintf(stderr, "usage: kw-machine add-media PRINTER NAME type method width length right left top "
                             "bottom sensor gap gapoffset mark markoffset\n"
                             "  lengths in tenths of a millimetre; type 0-3, method 0-2, sensor 0-1\n");
        return 2;
    }
    const std::u16string printer = Utf8ToUtf16(argv[1], Utf8Malformed::StopAtCut);
    const std::u16string name = Utf8ToUtf16(argv[2], Utf8Malformed::StopAtCut);
    if (name.size() > 255) {
        std::fprintf(stderr, "kw-machine: the medium name is longer than 255 characters\n");
        return 2;
    }
    int32_t values[MEDIA_VALUE_COUNT];
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i) {
        if (!ParseInt32(argv[3 + i], &values[i])) {
            std::fprintf(stderr, "kw-machine: %s is not a whole number: %s\n",
                         Utf16ToUtf8(MediaValueNames[i]).c_str(), argv[3 + i]);
            return 2;
        }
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
    if (!OpenPrinterW(printer.c_str(), &hPrinter, &defaults)) {
        ReportMissingPrinter("kw-machine", argv[1], GetLastError());
        return 1;
    }
    WCHAR szDriverName[MAX_PATH] = {};
    const BOOL bDriver = GetPrinterDriverName(hPrinter, szDriverName, nullptr);
    ClosePrinter(hPrinter);
    std::string error;
    if (!bDriver) {
        std::fprintf(stderr, "kw-machine: cannot read the driver of printer \"%s\"\n", argv[1]);
        return 1;
    }
    if (!CheckMediumValues(szDriverName, values, &error)) {
        std::fprintf(stderr, "kw-machine: medium \"%s\" not stored: %s\n", argv[2], error.c_str());
        return 2;
    }

    // The 13 values are written in one transaction: a killed run leaves the
    // medium whole or absent.
    DWORD adwValues[MEDIA_VALUE_COUNT];
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
        adwValues[i] = static_cast<DWORD>(values[i]);
    MediaStoreBatch batch;
    batch.Set(szMediaKey, adwValues);
    const LONG status = batch.Commit();
    if (status != ERROR_SUCCESS) {
        std::fprintf(stderr, "kw-machine: cannot write the medium's values (%s)\n",
                     DescribeError(static_cast<DWORD>(status)).c_str());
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
