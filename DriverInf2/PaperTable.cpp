// The paper table: built once while the library is loaded, from the media
// that the model's printers hold in the registry and that the spooler lists
// as papers of the model's printer. Freed when the library is unloaded.
#include "ModelInfo.h"

#include "HeapBlock.h"
#include "LabelMedia.h"

#include <atlcoll.h>
#include <atlstr.h>

#include <cstring>
#include <new>
#include <vector>

PaperTable g_PaperTables[PAPER_TABLE_COUNT];

namespace {

// The media values read for the table, in reading order.
enum FormValue { FV_LENGTH, FV_WIDTH, FV_LEFT, FV_RIGHT, FV_TOP, FV_BOTTOM, FV_TYPE, FV_COUNT };
const MediaValue kFormValues[FV_COUNT] = {
    MEDIA_VALUE_LENGTH,     MEDIA_VALUE_WIDTH,         MEDIA_VALUE_LEFT_MARGIN, MEDIA_VALUE_RIGHT_MARGIN,
    MEDIA_VALUE_TOP_MARGIN, MEDIA_VALUE_BOTTOM_MARGIN, MEDIA_VALUE_TYPE,
};

// A name of the media store (plain ASCII) as 8-bit text.
CStringA NarrowName(const WCHAR* pszName)
{
    CStringA text;
    for (const WCHAR* p = pszName; *p; ++p) text += static_cast<CHAR>(*p);
    return text;
}

WORD ClampWord(long long value)
{
    if (value < 0) return 0;
    if (value > 0xFFFF) return 0xFFFF;
    return static_cast<WORD>(value);
}

SHORT ClampShort(long long value)
{
    if (value < -32768) return -32768;
    if (value > 32767) return 32767;
    return static_cast<SHORT>(value);
}

// Dots of a length in tenths of a millimetre: whole millimetres times the
// resolution over 25.4, truncated. Computed wide so that no product wraps.
long long DotsOf(long long tenths, WORD wResolution)
{
    return static_cast<long long>(static_cast<double>(wResolution) * static_cast<double>(tenths / 10) / 25.4);
}

// Copies at most cchMax - 1 characters and terminates (cchMax characters of room).
void CopyName(WCHAR* pszDest, size_t cchMax, const WCHAR* pszSource)
{
    size_t i = 0;
    for (; i + 1 < cchMax && pszSource[i]; ++i) pszDest[i] = pszSource[i];
    pszDest[i] = 0;
}

bool NamesEqual(const WCHAR* a, const WCHAR* b, size_t cchMax)
{
    for (size_t i = 0; i < cchMax; ++i) {
        if (a[i] != b[i]) return false;
        if (!a[i]) return true;
    }
    return true;
}

// Converts 8-bit text of the system code page into a terminated UTF-16
// buffer of cchMax characters; empty when it does not convert or fit.
void ToWide(LPCSTR pszText, WCHAR* pszOut, int cchMax)
{
    pszOut[0] = 0;
    int n = MultiByteToWideChar(CP_ACP, 0, pszText, -1, pszOut, cchMax);
    if (n <= 0) pszOut[0] = 0;
    pszOut[cchMax - 1] = 0;
}

// The paper name in the system code page, NUL-terminated within 50 bytes.
void ToPaperName(const WCHAR* pszName, CHAR* pszOut)
{
    memset(pszOut, 0, PAPER_NAME_BYTES);
    CHAR szBuffer[FORM_NAME_LEN * 4 + 1] = {};
    if (WideCharToMultiByte(CP_ACP, 0, pszName, -1, szBuffer, sizeof(szBuffer) - 1, nullptr, nullptr) > 0)
        memcpy(pszOut, szBuffer, PAPER_NAME_BYTES - 1);
    pszOut[PAPER_NAME_BYTES - 1] = 0;
}

// The first table takes kinds 138 and 139, the second 8 and 11, the third
// every other kind.
int TableOfKind(WORD wKind)
{
    if (wKind == 138 || wKind == 139) return 0;
    if (wKind == 8 || wKind == 11) return 1;
    return 2;
}

void MakeFormRecord(const StoredFormEntry& entry, FormRecord* pRecord)
{
    memset(pRecord, 0, sizeof(*pRecord));
    CopyName(pRecord->szName1, 32, entry.szName);
    CopyName(pRecord->szName2, 32, entry.szName);
    CopyName(pRecord->szName3, 16, entry.szName);
    CopyName(pRecord->szName4, 16, entry.szName);
    pRecord->wKind = entry.dwMediaType == 3 ? FORM_KIND_CONTINUOUS : FORM_KIND_LABEL;
    pRecord->wPaperNumber = entry.wPaperNumber;

    const WORD wResX = g_ModelBlock.wCurrentResolutionX;
    const WORD wResY = g_ModelBlock.wCurrentResolutionY;
    const long long w = static_cast<LONG>(entry.dwWidth);
    const long long l = static_cast<LONG>(entry.dwLength);
    const long long left = static_cast<LONG>(entry.dwLeftMargin);
    const long long right = static_cast<LONG>(entry.dwRightMargin);
    const long long top = static_cast<LONG>(entry.dwTopMargin);
    const long long bottom = static_cast<LONG>(entry.dwBottomMargin);
    const long long pw = w - right - left;
    const long long pl = l - bottom - top;

    pRecord->nWidthTenths = ClampShort(w);
    pRecord->nPrintableWidthTenths = ClampShort(pw);
    pRecord->nWidthDots = ClampShort(DotsOf(w, wResX));
    pRecord->nPrintableWidthDots = ClampShort(DotsOf(pw, wResX));
    pRecord->nLengthTenths = ClampShort(l);
    pRecord->nPrintableLengthTenths = ClampShort(pl);
    pRecord->nLengthDots = ClampShort(DotsOf(l, wResY));
    pRecord->nPrintableLengthDots = ClampShort(DotsOf(pl, wResY));
    pRecord->nLeftMarginDots = ClampShort(DotsOf(left, wResX));
    pRecord->nTopMarginDots = ClampShort(DotsOf(top, wResY));
    pRecord->dwFlags = 0x80;
}

void FillPaperRecord(const FormRecord& form, PaperRecord* pPaper, PaperMarginRecord* pMargin)
{
    memset(pPaper, 0, sizeof(*pPaper));
    pPaper->wPaperNumber = form.wPaperNumber;
    pPaper->wWidthDots = ClampWord(form.nWidthDots);
    pPaper->wLengthDots = ClampWord(form.nLengthDots);
    pPaper->wWidthTenths = ClampWord(form.nWidthTenths);
    pPaper->wLengthTenths = ClampWord(form.nLengthTenths);
    pPaper->wLeftMarginDots = ClampWord(form.nLeftMarginDots);
    pPaper->wTopMarginDots = ClampWord(form.nTopMarginDots);
    pPaper->wPrintableWidthDots = ClampWord(form.nPrintableWidthDots);
    pPaper->wPrintableLengthDots = form.nPrintableLengthDots != 0
                                       ? ClampWord(form.nPrintableLengthDots)
                                       : ClampWord(static_cast<long long>(pPaper->wLengthDots) -
                                                   2LL * pPaper->wTopMarginDots);
    pPaper->wPrintableWidthTenths = ClampWord(form.nPrintableWidthTenths);
    const WORD wResY = g_ModelBlock.wCurrentResolutionY;
    pPaper->wPrintableLengthTenths =
        form.nPrintableLengthTenths != 0 ? ClampWord(form.nPrintableLengthTenths)
        : wResY != 0 ? ClampWord(static_cast<long long>(pPaper->wPrintableLengthDots) * 254 / wResY)
                     : 0;
    pPaper->wReserved = 0;
    ToPaperName(form.szName1, pPaper->szName);
    ToPaperName(form.szName2, pPaper->szName2);
    pPaper->wMarker = 0xFFFF;
    pPaper->dwPaperFlags = form.wKind == FORM_KIND_LABEL ? 16 : 0;
    pPaper->wOutputPaperNumber = form.wPaperNumber;
    pPaper->byOutputMarker = 1;

    memset(pMargin, 0, sizeof(*pMargin));
    if (form.rcMargin[0] || form.rcMargin[1] || form.rcMargin[2] || form.rcMargin[3]) {
        for (int i = 0; i < 4; ++i) pMargin->lMargin[i] = form.rcMargin[i];
    }
}

void BuildTables(const CAtlArray<FormRecord>& forms)
{
    FreePaperTables();
    size_t counts[PAPER_TABLE_COUNT] = {};
    for (size_t i = 0; i < forms.GetCount(); ++i) ++counts[TableOfKind(forms[i].wKind)];
    for (size_t& count : counts)
        if (count > 32767) count = 32767;  // the table counts are 16-bit

    HANDLE hHeap = GetProcessHeap();
    bool bFailed = false;
    for (int t = 0; t < PAPER_TABLE_COUNT && !bFailed; ++t) {
        if (counts[t] == 0) continue;
        g_PaperTables[t].pPapers =
            static_cast<PaperRecord*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, counts[t] * sizeof(PaperRecord)));
        g_PaperTables[t].pMargins = static_cast<PaperMarginRecord*>(
            HeapAlloc(hHeap, HEAP_ZERO_MEMORY, counts[t] * sizeof(PaperMarginRecord)));
        if (!g_PaperTables[t].pPapers || !g_PaperTables[t].pMargins) bFailed = true;
    }
    if (bFailed) {
        FreePaperTables();
        return;
    }
    for (size_t i = 0; i < forms.GetCount(); ++i) {
        PaperTable& table = g_PaperTables[TableOfKind(forms[i].wKind)];
        size_t t = static_cast<size_t>(&table - g_PaperTables);
        if (static_cast<size_t>(table.nCount) >= counts[t]) continue;
        FillPaperRecord(forms[i], &table.pPapers[table.nCount], &table.pMargins[table.nCount]);
        ++table.nCount;
    }
}

// Frees every collected entry and empties the list.
void FreeEntries(CAtlArray<StoredFormEntry*>& entries)
{
    for (size_t i = 0; i < entries.GetCount(); ++i)
        if (entries[i]) HeapFree(GetProcessHeap(), 0, entries[i]);
    entries.RemoveAll();
}

// The papers of the query printer: names of 64 characters and their numbers,
// sized from the counts the spooler reports. False when either query fails.
bool QueryPapers(const WCHAR* pszPrinterW, LPCSTR pszPrinterA, std::vector<WCHAR>& names,
                 std::vector<WORD>& numbers, size_t* pcPapers)
{
    int cNames = DeviceCapabilitiesW(pszPrinterW, nullptr, DC_PAPERNAMES, nullptr, nullptr);
    int cNumbers = DeviceCapabilitiesA(pszPrinterA, nullptr, DC_PAPERS, nullptr, nullptr);
    if (cNames < 0 || cNumbers < 0) return false;
    names.assign(static_cast<size_t>(cNames) * PAPER_NAME_LEN + PAPER_NAME_LEN, 0);
    numbers.assign(static_cast<size_t>(cNumbers) + 1, 0);
    cNames = DeviceCapabilitiesW(pszPrinterW, nullptr, DC_PAPERNAMES, names.data(), nullptr);
    cNumbers = DeviceCapabilitiesA(pszPrinterA, nullptr, DC_PAPERS, reinterpret_cast<LPSTR>(numbers.data()), nullptr);
    if (cNames < 0 || cNumbers < 0) return false;
    // The lists were sized from the first answers; a second answer that grew
    // meanwhile was cut by the spooler's own size rules, so trust the smaller.
    size_t cPapers = static_cast<size_t>(cNames < cNumbers ? cNames : cNumbers);
    size_t cRoom = numbers.size() - 1;
    if (cPapers > cRoom) cPapers = cRoom;
    if (cPapers > names.size() / PAPER_NAME_LEN - 1) cPapers = names.size() / PAPER_NAME_LEN - 1;
    *pcPapers = cPapers;
    return true;
}

// Collects the media of one printer's Forms key that are papers of the query
// printer and were not collected from an earlier printer.
void CollectPrinterMedia(LPCSTR pszPrinterName, const std::vector<WCHAR>& paperNames,
                         const std::vector<WORD>& paperNumbers, size_t cPapers,
                         CAtlArray<StoredFormEntry*>& entries)
{
    CHAR szDataPath[MAX_PATH];
    if (!GetPrinterDriverDataPath(pszPrinterName, szDataPath)) return;
    CStringA formsPath = CStringA(szDataPath) + "\\Forms";
    HKEY hForms = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, formsPath, 0, KEY_READ, &hForms) != ERROR_SUCCESS || !hForms) return;

    for (DWORD dwIndex = 0;; ++dwIndex) {
        CHAR szSubkey[MAX_PATH] = {};
        DWORD cchSubkey = MAX_PATH;
        LSTATUS status = RegEnumKeyExA(hForms, dwIndex, szSubkey, &cchSubkey, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) break;

        WCHAR szName[MAX_PATH];
        ToWide(szSubkey, szName, MAX_PATH);
        if (!szName[0]) continue;

        // The paper of that name: compared with the first 32 characters of
        // each 64-character slot.
        size_t nFound = cPapers;
        for (size_t i = 0; i < cPapers; ++i) {
            if (NamesEqual(szName, &paperNames[i * PAPER_NAME_LEN], FORM_NAME_LEN)) {
                nFound = i;
                break;
            }
        }
        if (nFound == cPapers) continue;

        // The entry holds at most 31 characters; the first printer that holds
        // a medium of that name wins.
        WCHAR szEntryName[FORM_NAME_LEN];
        CopyName(szEntryName, FORM_NAME_LEN, szName);
        bool bCollected = false;
        for (size_t i = 0; i < entries.GetCount() && !bCollected; ++i)
            bCollected = NamesEqual(entries[i]->szName, szEntryName, FORM_NAME_LEN);
        if (bCollected) continue;

        ProcessHeapBlock<StoredFormEntry> entry(
            static_cast<StoredFormEntry*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(StoredFormEntry))));
        StoredFormEntry* pEntry = entry.get();
        if (!pEntry) continue;
        CopyName(pEntry->szName, FORM_NAME_LEN, szEntryName);
        pEntry->wPaperNumber = paperNumbers[nFound];

        CStringA mediumPath = formsPath + "\\" + szSubkey;
        DWORD values[FV_COUNT] = {};
        for (int v = 0; v < FV_COUNT; ++v) {
            BYTE data[4] = {};
            DWORD dwType = 0;
            DWORD cbData = sizeof(data);
            const CStringA valueName = NarrowName(MediaValueNames[kFormValues[v]]);
            if (ReadFormValue(mediumPath, valueName, &dwType, data, &cbData) == ERROR_SUCCESS)
                memcpy(&values[v], data, sizeof(DWORD));
        }
        pEntry->dwLength = values[FV_LENGTH];
        pEntry->dwWidth = values[FV_WIDTH];
        pEntry->dwLeftMargin = values[FV_LEFT];
        pEntry->dwRightMargin = values[FV_RIGHT];
        pEntry->dwTopMargin = values[FV_TOP];
        pEntry->dwBottomMargin = values[FV_BOTTOM];
        pEntry->dwMediaType = values[FV_TYPE];
        try {
            entries.Add(pEntry);
            entry.release();
        } catch (const std::bad_alloc&) {
            // the entry that found no room in the list frees itself
        }
    }
    RegCloseKey(hForms);
}

bool BuildPaperTableUnguarded(CAtlArray<StoredFormEntry*>& entries)
{
    // Every printer the spooler knows of, connections included.
    DWORD cbNeeded = 0;
    DWORD cReturned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME, nullptr, 2, nullptr, 0,
                  &cbNeeded, &cReturned);
    if (cbNeeded == 0) return false;
    std::vector<BYTE> printers(cbNeeded);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME, nullptr, 2,
                       printers.data(), cbNeeded, &cbNeeded, &cReturned))
        return false;

    // The printers of the model: a local printer by its own name, a
    // connection by the driver name (the key of a local printer of that name
    // is read, if there is one). The last one is asked for its papers.
    const auto* pInfo = reinterpret_cast<const PRINTER_INFO_2A*>(printers.data());
    CAtlArray<CStringA> printerList;
    const PRINTER_INFO_2A* pQuery = nullptr;
    WCHAR szQueryPrinter[MAX_PATH] = {};
    for (DWORD i = 0; i < cReturned; ++i) {
        if (!pInfo[i].pDriverName || !pInfo[i].pPrinterName) continue;
        if (strcmp(pInfo[i].pDriverName, g_szModelDriverName) != 0) continue;
        ToWide(pInfo[i].pPrinterName, szQueryPrinter, MAX_PATH);
        pQuery = &pInfo[i];
        const bool bLocal = !pInfo[i].pServerName || !pInfo[i].pServerName[0];
        printerList.Add(CStringA(bLocal ? pInfo[i].pPrinterName : pInfo[i].pDriverName));
    }
    if (!pQuery) return false;

    std::vector<WCHAR> paperNames;
    std::vector<WORD> paperNumbers;
    size_t cPapers = 0;
    if (!QueryPapers(szQueryPrinter, pQuery->pPrinterName, paperNames, paperNumbers, &cPapers)) return false;

    for (size_t i = 0; i < printerList.GetCount(); ++i)
        CollectPrinterMedia(printerList[i], paperNames, paperNumbers, cPapers, entries);

    CAtlArray<FormRecord> forms;
    for (size_t i = 0; i < entries.GetCount(); ++i) {
        FormRecord form;
        MakeFormRecord(*entries[i], &form);
        forms.Add(form);
    }
    FreeEntries(entries);
    BuildTables(forms);
    return true;
}

}  // namespace

void FreePaperTables()
{
    HANDLE hHeap = GetProcessHeap();
    for (PaperTable& table : g_PaperTables) {
        if (table.pPapers) HeapFree(hHeap, 0, table.pPapers);
        if (table.pMargins) HeapFree(hHeap, 0, table.pMargins);
        table.pPapers = nullptr;
        table.pMargins = nullptr;
        table.nCount = 0;
    }
}

bool GetPrinterDriverDataPath(LPCSTR pszPrinterName, LPSTR pszPath)
{
    if (!pszPrinterName || !pszPath) return false;
    CStringA path = NarrowName(g_szPrintersKey) + "\\" + pszPrinterName + "\\PrinterDriverData";
    if (path.GetLength() >= MAX_PATH) return false;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &hKey) != ERROR_SUCCESS || !hKey) return false;
    RegCloseKey(hKey);
    memcpy(pszPath, path.GetString(), static_cast<size_t>(path.GetLength()) + 1);
    return true;
}

LSTATUS ReadFormValue(LPCSTR pszKeyPath, LPCSTR pszValueName, LPDWORD pdwType, LPBYTE pData, LPDWORD pcbData)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszKeyPath, 0, KEY_READ, &hKey);
    if (status != ERROR_SUCCESS) return status;
    status = RegQueryValueExA(hKey, pszValueName, nullptr, pdwType, pData, pcbData);
    RegCloseKey(hKey);
    return status;
}

bool BuildPaperTable()
{
    CAtlArray<StoredFormEntry*> entries;
    bool bResult = false;
    try {
        bResult = BuildPaperTableUnguarded(entries);
    } catch (const std::bad_alloc&) {
        bResult = false;
    }
    FreeEntries(entries);
    return bResult;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID)
{
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        g_ModelBlock.wCurrentResolutionX = g_ModelBlock.wResolutionX;
        g_ModelBlock.wCurrentResolutionY = g_ModelBlock.wResolutionY;
        return BuildPaperTable() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        FreePaperTables();
        break;
    default:
        break;
    }
    return TRUE;
}
