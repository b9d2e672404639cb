/*
 * Keeps label media in the registry: one key per medium under each local printer's Forms key,
 * holding 13 REG_DWORD values with lengths in tenths of a millimetre. The four built-in names
 * never touch the registry and come from a table. Reads find the first printer of the driver that
 * holds a name and turn the values into a LabelMediaRecord. Writes and deletes of the same medium
 * on every printer of the driver are queued in a MediaStoreBatch and sent by one Commit call. Name
 * lists grow on the process heap and must be freed with FreeNameList.
 */
#include "MediaStore.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "HeapBlock.h"
#include "ModelTables.h"
#include "SizedCall.h"
#include "UnitConvert.h"

namespace {

const WCHAR kPrinterDriverDataForms[] = u"\\PrinterDriverData\\Forms";

// The caller must pass a non-null string; there is no check.
size_t WideLength(LPCWSTR psz)
{
    size_t n = 0;
    while (psz[n] != 0)
        ++n;
    return n;
}

// Exact and case-sensitive. A shorter B mismatches at its terminator, so B is never read past its
// end.
bool WideEqual(LPCWSTR pszA, LPCWSTR pszB)
{
    size_t i = 0;
    for (; pszA[i] != 0; ++i) {
        if (pszA[i] != pszB[i])
            return false;
    }
    return pszB[i] == 0;
}

// Joins the parts into a MAX_PATH buffer; false (buffer untouched) when the
// result would not fit with its terminator.
bool JoinPath(LPWSTR pszOut, std::initializer_list<LPCWSTR> parts)
{
    size_t total = 0;
    for (LPCWSTR part : parts)
        total += WideLength(part);
    // A 259-character result fits with its terminator at index 259, while a 260-character result
    // is refused.
    if (total >= MAX_PATH)
        return false;
    size_t at = 0;
    for (LPCWSTR part : parts) {
        const size_t n = WideLength(part);
        std::memcpy(pszOut + at, part, n * sizeof(WCHAR));
        at += n;
    }
    pszOut[at] = 0;
    return true;
}

// Bounded copy into a MAX_PATH buffer: at most 259 characters, terminated.
void CopyName(LPWSTR pszOut, LPCWSTR pszIn)
{
    size_t n = 0;
    // Longer input is cut at 259 characters without any error.
    for (; n < MAX_PATH - 1 && pszIn[n] != 0; ++n)
        pszOut[n] = pszIn[n];
    pszOut[n] = 0;
}

void UpperCaseName(WCHAR (&buf)[MAX_PATH], LPCWSTR pszName)
{
    CopyName(buf, pszName);
    // Upper-casing both names is what makes MediaNamesEqual ignore case.
    _wcsupr_s(buf, MAX_PATH);
}

// Calls visit(name) for every subkey of the open key, by index from 0 until
// the registry has no more entries (or fails), with the name buffer size reset
// before each call.  visit returns false to stop the walk.  ERROR_SUCCESS when
// the walk ended at the last subkey or was stopped, else the registry's
// status.
template <typename Visit>
LONG ForEachSubkey(HKEY hKey, Visit visit)
{
    WCHAR szName[MAX_PATH];
    for (DWORD dwIndex = 0;; ++dwIndex) {
        // RegEnumKeyExW overwrites cchName with the length it copied. Without the reset, a long
        // name after a short one would meet a too-small buffer size.
        DWORD cchName = MAX_PATH;
        const LONG status = RegEnumKeyExW(hKey, dwIndex, szName, &cchName, nullptr,
                                          nullptr, nullptr, nullptr);
        // Running out of subkeys is the normal end. A subkey name too long for the buffer stops
        // the walk with the registry's error.
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return status;
        if (!visit(static_cast<LPCWSTR>(szName)))
            return ERROR_SUCCESS;
    }
}

// A registry status that says what was asked for is not there (as opposed to
// a store that could not be read).
bool IsMissing(LONG lStatus)
{
    return lStatus == ERROR_FILE_NOT_FOUND || lStatus == ERROR_PATH_NOT_FOUND || lStatus == ERROR_KEY_DELETED;
}

// One stored value of an open medium key into a cleared 4-byte buffer; the
// registry's status.
LONG QueryMediaValue(HKEY hKey, LPCWSTR pszValueName, DWORD* pdwValue)
{
    // Any value of up to four bytes is taken whatever its type, and a shorter one leaves the upper
    // bytes zero. A larger value returns ERROR_MORE_DATA and leaves *pdwValue untouched.
    DWORD dwData = 0;
    DWORD cbData = sizeof(dwData);
    DWORD dwType = 0;
    const LONG lStatus = RegQueryValueExW(hKey, pszValueName, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwData),
                                          &cbData);
    if (lStatus == ERROR_SUCCESS)
        *pdwValue = dwData;
    return lStatus;
}

// Stored tenths of a millimetre (signed 32 bits) to millimetres.
FLOAT TenthsToMillimetres(DWORD dwValue)
{
    // The signed cast keeps negative offsets. For example, stored 0xFFFFFFEC is -20, which gives
    // -2.0 mm.
    const FLOAT f = static_cast<FLOAT>(static_cast<int32_t>(dwValue));
    return static_cast<FLOAT>(f / 10.0);
}

// The upper three bytes of the sensor setting are kept as they were.
void SetLowByte(DWORD* pdw, DWORD dwValue)
{
    *pdw = (*pdw & 0xFFFFFF00u) | (dwValue & 0xFFu);
}

// All ten length fields are converted; the type, method and sensor setting stay as they are.
void ConvertLengthsToInches(LabelMediaRecord* pRecord)
{
    FLOAT* const lengths[] = {
        &pRecord->fMediaWidth, &pRecord->fMediaLength, &pRecord->fMarginRight,
        &pRecord->fMarginLeft, &pRecord->fMarginTop, &pRecord->fMarginBottom,
        &pRecord->fGapHeight, &pRecord->fGapOffset, &pRecord->fMarkHeight,
        &pRecord->fMarkOffset,
    };
    for (FLOAT* pf : lengths)
        *pf = MillimetresToInches(*pf);
}

// Saturating float -> 32-bit truncation toward zero (an out-of-range float
// would otherwise be undefined).
int32_t TruncToInt32(float f)
{
    // NaN is the only value not equal to itself, and it maps to 0.
    if (!(f == f))
        return 0;
    // 2147483647.0f rounds to 2^31 as a float, so the >= test catches every value the cast could
    // not hold.
    if (f >= 2147483647.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

}  // namespace

// Names of 260 characters or more are refused. The pointer array doubles from 16 (16, 32, 64,
// ...), and each name gets its own zeroed 260-character block. If that block cannot be allocated,
// the grown array is kept and the count is unchanged.
BOOL AppendName(NameList* pList, LPCWSTR pszName)
{
    if (pList == nullptr || pszName == nullptr || WideLength(pszName) >= MAX_PATH)
        return FALSE;
    HANDLE hHeap = GetProcessHeap();
    if (pList->dwCount == pList->dwCapacity) {
        const DWORD dwNewCapacity = pList->dwCapacity == 0 ? 16 : pList->dwCapacity * 2;
        auto** ppNew = static_cast<WCHAR**>(HeapAlloc(hHeap, 0, dwNewCapacity * sizeof(WCHAR*)));
        if (ppNew == nullptr)
            return FALSE;
        if (pList->dwCount != 0)
            std::memcpy(ppNew, pList->ppszNames, pList->dwCount * sizeof(WCHAR*));
        if (pList->ppszNames != nullptr)
            HeapFree(hHeap, 0, pList->ppszNames);
        pList->ppszNames = ppNew;
        pList->dwCapacity = dwNewCapacity;
    }
    auto* pszCopy = static_cast<WCHAR*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, MAX_PATH * sizeof(WCHAR)));
    if (pszCopy == nullptr)
        return FALSE;
    CopyName(pszCopy, pszName);
    pList->ppszNames[pList->dwCount++] = pszCopy;
    return TRUE;
}

// All three fields are reset, so the list can be filled again or freed twice.
void FreeNameList(NameList* pList)
{
    if (pList == nullptr)
        return;
    HANDLE hHeap = GetProcessHeap();
    for (DWORD i = 0; i < pList->dwCount; ++i)
        HeapFree(hHeap, 0, pList->ppszNames[i]);
    if (pList->ppszNames != nullptr)
        HeapFree(hHeap, 0, pList->ppszNames);
    pList->ppszNames = nullptr;
    pList->dwCount = 0;
    pList->dwCapacity = 0;
}

// These are exact, case-sensitive matches, so "4x6" is not a built-in name.
BOOL IsBuiltInMediaName(LPCWSTR pszName)
{
    if (pszName == nullptr)
        return FALSE;
    return WideEqual(pszName, u"2X4") || WideEqual(pszName, u"4X4") ||
           WideEqual(pszName, u"4X6") || WideEqual(pszName, u"6X8");
}

// Each entry's width and length are its name's inches in millimetres; 2X4, for example, is 50.8 by
// 101.6 mm. An unknown name leaves the record untouched unless the fallback is
// BUILTIN_FALLBACK_4X4. In that case the record becomes 4X4 and takes that name too.
void GetBuiltInMediaDefaults(LPCWSTR pszDriverName, LPCWSTR pszMediaName,
                             LabelMediaRecord* pRecord, BuiltInFallback fallback)
{
    if (pRecord == nullptr || pszMediaName == nullptr)
        return;
    struct BuiltIn {
        const WCHAR* pszName;
        FLOAT fWidth;
        FLOAT fLength;
    };
    static const BuiltIn kBuiltIns[] = {
        {u"2X4", 50.8f, 101.6f},
        {u"4X4", 101.6f, 101.6f},
        {u"4X6", 101.6f, 152.4f},
        {u"6X8", 152.4f, 203.2f},
    };
    const BuiltIn* pFound = nullptr;
    for (const BuiltIn& b : kBuiltIns) {
        if (WideEqual(pszMediaName, b.pszName))
            pFound = &b;
    }
    if (pFound == nullptr) {
        if (fallback != BUILTIN_FALLBACK_4X4)
            return;
        pFound = &kBuiltIns[1];
    }
    // Models for which IsMv510Or520Model holds get 1.4 mm side margins; all others get none.
    const FLOAT fSide = (pszDriverName != nullptr && IsMv510Or520Model(pszDriverName)) ? 1.4f : 0.0f;
    std::memset(pRecord->szMediaName, 0, sizeof(pRecord->szMediaName));
    CopyName(pRecord->szMediaName, pFound->pszName);
    pRecord->byMediaType = LABEL_MEDIA_TYPE_DIE_CUT;
    pRecord->byMediaMethod = LABEL_MEDIA_METHOD_CURRENT_PRINTER;
    pRecord->fMediaWidth = pFound->fWidth;
    pRecord->fMediaLength = pFound->fLength;
    pRecord->fMarginRight = fSide;
    pRecord->fMarginLeft = fSide;
    pRecord->fMarginTop = 0.0f;
    pRecord->fMarginBottom = 0.0f;
    // The sensor setting's low byte is cleared, and its upper bytes survive.
    SetLowByte(&pRecord->dwMediaSensorSetting, 0);
    pRecord->fGapHeight = 3.0f;
    pRecord->fGapOffset = 0.0f;
    pRecord->fMarkHeight = 3.0f;
    pRecord->fMarkOffset = 0.0f;
}

// For example, printer "P1" gives g_szPrintersKey followed by "\P1\PrinterDriverData\Forms". It is
// FALSE when that would not fit in MAX_PATH.
BOOL BuildFormsKeyPath(LPCWSTR pszPrinterName, LPWSTR pszPath)
{
    if (pszPrinterName == nullptr || pszPath == nullptr)
        return FALSE;
    return JoinPath(pszPath, {g_szPrintersKey, u"\\", pszPrinterName, kPrinterDriverDataForms});
}

// Empty names and names holding a backslash are refused, so that a medium name can never reach a
// key below or beside its own.
BOOL BuildMediaKeyPath(LPCWSTR pszFormsKeyPath, LPCWSTR pszMediaName, LPWSTR pszPath)
{
    if (pszFormsKeyPath == nullptr || pszMediaName == nullptr || pszPath == nullptr)
        return FALSE;
    if (pszFormsKeyPath[0] == 0 || pszMediaName[0] == 0)
        return FALSE;
    for (LPCWSTR p = pszMediaName; *p != 0; ++p) {
        if (*p == u'\\')
            return FALSE;
    }
    return JoinPath(pszPath, {pszFormsKeyPath, u"\\", pszMediaName});
}

// nullptr on failure. Otherwise the block is the caller's to free with HeapFree on the process
// heap, which ProcessHeapBlock does.
PRINTER_INFO_2W* GetPrinterInfo2(HANDLE hPrinter)
{
    if (hPrinter == nullptr)
        return nullptr;
    LPBYTE pInfo = nullptr;
    CallWithSizedBuffer([hPrinter](LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
        return GetPrinterW(hPrinter, 2, pBuf, cbBuf, pcbNeeded);
    }, &pInfo);
    return reinterpret_cast<PRINTER_INFO_2W*>(pInfo);
}

// The outputs are cleared first, so a failure leaves no stale pointer behind. A call that hands
// back no buffer reports zero printers.
BOOL EnumLocalPrinters(PRINTER_INFO_2W** ppInfo, DWORD* pcPrinters)
{
    *ppInfo = nullptr;
    *pcPrinters = 0;
    DWORD cReturned = 0;
    LPBYTE pInfo = nullptr;
    if (!CallWithSizedBuffer([&cReturned](LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
            return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, pBuf, cbBuf, pcbNeeded, &cReturned);
        }, &pInfo))
        return FALSE;
    *ppInfo = reinterpret_cast<PRINTER_INFO_2W*>(pInfo);
    *pcPrinters = pInfo != nullptr ? cReturned : 0;
    return TRUE;
}

// The names are appended to what the list already holds, without removing duplicates. Bad
// arguments or a missing Forms key count as a printer with no media (TRUE). Only a key that cannot
// be read, a failed walk or a failed append give FALSE.
BOOL ListPrinterMediaNames(LPCWSTR pszPrinterName, NameList* pList)
{
    WCHAR szFormsKey[MAX_PATH];
    if (pList == nullptr || !BuildFormsKeyPath(pszPrinterName, szFormsKey))
        return TRUE;
    HKEY hKey = nullptr;
    const LONG lOpen = RegOpenKeyExW(HKEY_LOCAL_MACHINE, szFormsKey, 0, KEY_READ, &hKey);
    if (lOpen != ERROR_SUCCESS)
        return IsMissing(lOpen) ? TRUE : FALSE;
    BOOL bOk = TRUE;
    if (ForEachSubkey(hKey, [&](LPCWSTR pszName) {
            if (!AppendName(pList, pszName))
                bOk = FALSE;
            // The walk stops at the first name that could not be appended.
            return bOk == TRUE;
        }) != ERROR_SUCCESS)
        bOk = FALSE;
    RegCloseKey(hKey);
    return bOk;
}

// The printer names are appended; a driver name must match exactly and case-sensitively. FALSE
// when the printers cannot be enumerated or an append fails, which stops the scan.
BOOL GetPrintersOfDriver(LPCWSTR pszDriverName, NameList* pPrinters)
{
    if (pszDriverName == nullptr || pPrinters == nullptr)
        return FALSE;
    PRINTER_INFO_2W* pInfo = nullptr;
    DWORD cPrinters = 0;
    if (!EnumLocalPrinters(&pInfo, &cPrinters))
        return FALSE;
    const ProcessHeapBlock<PRINTER_INFO_2W> info(pInfo);
    BOOL bOk = TRUE;
    for (DWORD i = 0; i < cPrinters; ++i) {
        const PRINTER_INFO_2W& printer = pInfo[i];
        if (printer.pDriverName == nullptr || printer.pPrinterName == nullptr)
            continue;
        if (!WideEqual(printer.pDriverName, pszDriverName))
            continue;
        if (WideLength(printer.pPrinterName) >= MAX_PATH)
            continue;  // a name that does not fit is skipped
        if (!AppendName(pPrinters, printer.pPrinterName)) {
            bOk = FALSE;
            break;
        }
    }
    return bOk;
}

// A null driver name matches a printer of that name with any driver.
BOOL LocalPrinterExists(LPCWSTR pszPrinterName, LPCWSTR pszDriverName)
{
    if (pszPrinterName == nullptr)
        return FALSE;
    PRINTER_INFO_2W* pInfo = nullptr;
    DWORD cPrinters = 0;
    if (!EnumLocalPrinters(&pInfo, &cPrinters) || pInfo == nullptr)
        return FALSE;
    const ProcessHeapBlock<PRINTER_INFO_2W> info(pInfo);
    BOOL bFound = FALSE;
    for (DWORD i = 0; i < cPrinters && !bFound; ++i) {
        const PRINTER_INFO_2W& printer = pInfo[i];
        bFound = printer.pPrinterName != nullptr && WideEqual(printer.pPrinterName, pszPrinterName) &&
                 (pszDriverName == nullptr ||
                  (printer.pDriverName != nullptr && WideEqual(printer.pDriverName, pszDriverName)));
    }
    return bFound;
}

BOOL PrinterUsesDriver(LPCWSTR pszDriverName, LPCWSTR pszPrinterName)
{
    return pszDriverName != nullptr && LocalPrinterExists(pszPrinterName, pszDriverName);
}

// This walks the Printers key's subkeys and calls PrinterUsesDriver on each one, which enumerates
// the local printers anew every time. The first printer of the driver that holds the medium wins.
// pszPath receives that printer's Forms key, not the medium key. A name held nowhere gives
// ERROR_FILE_NOT_FOUND and leaves pszPath untouched.
LONG FindMediaFormsKeyStatus(LPCWSTR pszDriverName, LPCWSTR pszMediaName, LPWSTR pszPath)
{
    if (pszDriverName == nullptr || pszMediaName == nullptr || pszPath == nullptr)
        return ERROR_INVALID_PARAMETER;
    HKEY hPrinters = nullptr;
    const LONG lOpen = RegOpenKeyExW(HKEY_LOCAL_MACHINE, g_szPrintersKey, 0, KEY_READ, &hPrinters);
    if (lOpen != ERROR_SUCCESS)
        return lOpen;
    LONG lResult = ERROR_FILE_NOT_FOUND;
    const LONG lWalk = ForEachSubkey(hPrinters, [&](LPCWSTR pszPrinter) {
        // A name that cannot form a path is passed over in the same way.
        if (!PrinterUsesDriver(pszDriverName, pszPrinter))
            return true;
        WCHAR szFormsKey[MAX_PATH];
        WCHAR szMediaKey[MAX_PATH];
        if (!BuildFormsKeyPath(pszPrinter, szFormsKey) ||
            !BuildMediaKeyPath(szFormsKey, pszMediaName, szMediaKey))
            return true;
        HKEY hMedia = nullptr;
        const LONG lMedia = RegOpenKeyExW(HKEY_LOCAL_MACHINE, szMediaKey, 0, KEY_READ, &hMedia);
        // Any failure other than a missing key stops the walk, and its status is returned.
        if (lMedia != ERROR_SUCCESS) {
            if (IsMissing(lMedia))
                return true;
            lResult = lMedia;
            return false;
        }
        RegCloseKey(hMedia);
        CopyName(pszPath, szFormsKey);
        lResult = ERROR_SUCCESS;
        return false;
    });
    RegCloseKey(hPrinters);
    // A failure of the walk itself takes precedence over what the visits found.
    return lWalk != ERROR_SUCCESS ? lWalk : lResult;
}

BOOL FindMediaFormsKey(LPCWSTR pszDriverName, LPCWSTR pszMediaName, LPWSTR pszPath)
{
    return FindMediaFormsKeyStatus(pszDriverName, pszMediaName, pszPath) == ERROR_SUCCESS;
}

// Built-in names are filled from the table, with no registry access and no unit conversion. A name
// that cannot form a key path comes back as ERROR_FILE_NOT_FOUND, so callers treat it as missing.
LONG ReadMediaRecordStatus(LPCWSTR pszFormsKeyPath, LPCWSTR pszDriverName, LPCWSTR pszMediaName,
                           LabelMediaRecord* pRecord, MediaUnit unit)
{
    if (pszMediaName == nullptr || pRecord == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (IsBuiltInMediaName(pszMediaName)) {
        GetBuiltInMediaDefaults(pszDriverName, pszMediaName, pRecord);
        return ERROR_SUCCESS;
    }
    WCHAR szMediaKey[MAX_PATH];
    if (!BuildMediaKeyPath(pszFormsKeyPath, pszMediaName, szMediaKey))
        return ERROR_FILE_NOT_FOUND;
    // The 13 values are read through one open of the medium's key: the
    // record is the same as with an open per value, at a third of the
    // registry calls.
    HKEY hKey = nullptr;
    LONG lStatus = RegOpenKeyExW(HKEY_LOCAL_MACHINE, szMediaKey, 0, KEY_READ, &hKey);
    if (lStatus != ERROR_SUCCESS)
        return lStatus;
    DWORD adwValues[MEDIA_VALUE_COUNT];
    // The read stops at the first value that fails. The record is then left untouched, so a caller
    // never sees a half-read medium.
    for (int i = 0; i < MEDIA_VALUE_COUNT && lStatus == ERROR_SUCCESS; ++i)
        lStatus = QueryMediaValue(hKey, MediaValueNames[i], &adwValues[i]);
    RegCloseKey(hKey);
    if (lStatus != ERROR_SUCCESS)
        return lStatus;
    // The work starts from the caller's record, so the reserved bytes and the sensor setting's
    // upper bytes carry over.
    LabelMediaRecord record = *pRecord;
    std::memset(record.szMediaName, 0, sizeof(record.szMediaName));
    CopyName(record.szMediaName, pszMediaName);
    record.byMediaType = static_cast<BYTE>(adwValues[0] & 0xFF);
    record.byMediaMethod = static_cast<BYTE>(adwValues[1] & 0xFF);
    // For example, stored 1016 becomes 101.6 mm.
    record.fMediaWidth = TenthsToMillimetres(adwValues[2]);
    record.fMediaLength = TenthsToMillimetres(adwValues[3]);
    record.fMarginRight = TenthsToMillimetres(adwValues[4]);
    record.fMarginLeft = TenthsToMillimetres(adwValues[5]);
    record.fMarginTop = TenthsToMillimetres(adwValues[6]);
    record.fMarginBottom = TenthsToMillimetres(adwValues[7]);
    SetLowByte(&record.dwMediaSensorSetting, adwValues[8]);
    record.fGapHeight = TenthsToMillimetres(adwValues[9]);
    record.fGapOffset = TenthsToMillimetres(adwValues[10]);
    record.fMarkHeight = TenthsToMillimetres(adwValues[11]);
    record.fMarkOffset = TenthsToMillimetres(adwValues[12]);
    // The conversion runs last, on the millimetre values.
    if (unit == MEDIA_UNIT_INCH)
        ConvertLengthsToInches(&record);
    *pRecord = record;
    return ERROR_SUCCESS;
}

BOOL ReadMediaRecord(LPCWSTR pszFormsKeyPath, LPCWSTR pszDriverName, LPCWSTR pszMediaName,
                     LabelMediaRecord* pRecord, MediaUnit unit)
{
    return ReadMediaRecordStatus(pszFormsKeyPath, pszDriverName, pszMediaName, pRecord, unit) == ERROR_SUCCESS;
}

// Each buffer given must hold MAX_PATH characters. Both are emptied first, so on failure neither
// holds an earlier name.
BOOL GetPrinterDriverName(HANDLE hPrinter, LPWSTR pszDriverName, LPWSTR pszServerName)
{
    if (pszDriverName == nullptr && pszServerName == nullptr)
        return FALSE;
    if (pszDriverName != nullptr)
        pszDriverName[0] = 0;
    if (pszServerName != nullptr)
        pszServerName[0] = 0;
    PRINTER_INFO_2W* pInfo = GetPrinterInfo2(hPrinter);
    if (pInfo == nullptr)
        return FALSE;
    const ProcessHeapBlock<PRINTER_INFO_2W> info(pInfo);
    if (pszDriverName != nullptr && pInfo->pDriverName != nullptr)
        CopyName(pszDriverName, pInfo->pDriverName);
    if (pszServerName != nullptr && pInfo->pServerName != nullptr)
        CopyName(pszServerName, pInfo->pServerName);
    return TRUE;
}

// nPaperWidth is in tenths of a millimetre, the unit the media widths are scaled to. For example,
// with nPaperWidth 1000, media of 101.6 mm and 100.0 mm give distances 16 and 0, so the 100.0 mm
// medium wins. On a tie the first medium found stays. The result is FALSE when no continuous
// variable-length medium was found. It is also FALSE when any medium failed to read, even though
// *pRecord may already hold the best one found.
BOOL FindNearestContinuousMedia(HANDLE hPrinter, SHORT nPaperWidth, LabelMediaRecord* pRecord)
{
    if (hPrinter == nullptr || pRecord == nullptr)
        return FALSE;
    WCHAR szDriverName[MAX_PATH] = {};
    WCHAR szPrinterName[MAX_PATH] = {};
    {
        const ProcessHeapBlock<PRINTER_INFO_2W> info(GetPrinterInfo2(hPrinter));
        if (!info)
            return FALSE;
        if (info->pDriverName != nullptr)
            CopyName(szDriverName, info->pDriverName);
        if (info->pPrinterName != nullptr)
            CopyName(szPrinterName, info->pPrinterName);
    }

    NameList names = {};
    // Only this printer's media names are listed. Each one is then read from whichever printer of
    // the driver holds it first.
    ListPrinterMediaNames(szPrinterName, &names);

    WCHAR szFormsKey[MAX_PATH] = {};
    // Distances of 65535 or more are never chosen.
    DWORD dwBest = 65535;
    BOOL bReadAll = TRUE;
    LabelMediaRecord candidate = *pRecord;
    for (DWORD i = 0; i < names.dwCount; ++i) {
        LPCWSTR pszName = names.ppszNames[i];
        FindMediaFormsKey(szDriverName, pszName, szFormsKey);
        if (!ReadMediaRecord(szFormsKey, szDriverName, pszName, &candidate)) {
            bReadAll = FALSE;
            continue;
        }
        if (candidate.byMediaType != LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE)
            continue;
        // The width is truncated to whole tenths; 101.65 mm, for example, gives 1016.
        const SHORT nWidth = static_cast<SHORT>(TruncToInt32(candidate.fMediaWidth * 10.0f));
        const int32_t nDiff = static_cast<int32_t>(nWidth) - static_cast<int32_t>(nPaperWidth);
        const DWORD dwDistance = static_cast<DWORD>(nDiff < 0 ? -nDiff : nDiff);
        if (dwDistance < dwBest) {
            dwBest = dwDistance;
            *pRecord = candidate;
        }
    }
    FreeNameList(&names);
    if (dwBest == 65535)
        return FALSE;
    return bReadAll;
}

// Like a string compare, this returns 0 for equal and 1 otherwise; a null name is never equal.
// Case is ignored, and only the first 259 characters are compared.
int MediaNamesEqual(LPCWSTR pszA, LPCWSTR pszB)
{
    if (pszA == nullptr || pszB == nullptr)
        return 1;
    WCHAR szA[MAX_PATH];
    WCHAR szB[MAX_PATH];
    UpperCaseName(szA, pszA);
    UpperCaseName(szB, pszB);
    return WideEqual(szA, szB) ? 0 : 1;
}

// This gathers every printer's names, then appends only those not already in pList, whatever case
// they are in; the first spelling is kept. A failed listing on one printer stops the gathering,
// but what was gathered is still appended and FALSE is returned.
BOOL ListDriverMediaNames(LPCWSTR pszDriverName, NameList* pList)
{
    if (pList == nullptr)
        return FALSE;
    NameList printers = {};
    if (!GetPrintersOfDriver(pszDriverName, &printers)) {
        FreeNameList(&printers);
        return FALSE;
    }
    NameList collected = {};
    BOOL bOk = TRUE;
    for (DWORD p = 0; p < printers.dwCount && bOk; ++p)
        bOk = ListPrinterMediaNames(printers.ppszNames[p], &collected);
    for (DWORD i = 0; i < collected.dwCount; ++i) {
        bool bSeen = false;
        for (DWORD j = 0; j < pList->dwCount && !bSeen; ++j)
            bSeen = MediaNamesEqual(pList->ppszNames[j], collected.ppszNames[i]) == 0;
        if (!bSeen)
            AppendName(pList, collected.ppszNames[i]);
    }
    FreeNameList(&collected);
    FreeNameList(&printers);
    return bOk;
}

// Built-in names always exist. *pbUnreadable is set only for a failure that is neither a missing
// key nor an oversized value, which are simply taken as absence.
BOOL MediaExists(LPCWSTR pszDriverName, LPCWSTR pszMediaName, BOOL* pbUnreadable)
{
    if (pbUnreadable != nullptr)
        *pbUnreadable = FALSE;
    if (IsBuiltInMediaName(pszMediaName))
        return TRUE;
    WCHAR szFormsKey[MAX_PATH] = {};
    LabelMediaRecord record = {};
    LONG lStatus = FindMediaFormsKeyStatus(pszDriverName, pszMediaName, szFormsKey);
    if (lStatus == ERROR_SUCCESS && szFormsKey[0] != 0)
        lStatus = ReadMediaRecordStatus(szFormsKey, pszDriverName, pszMediaName, &record, MEDIA_UNIT_MM);
    if (pbUnreadable != nullptr && lStatus != ERROR_SUCCESS && !IsMissing(lStatus) && lStatus != ERROR_MORE_DATA)
        *pbUnreadable = TRUE;
    return lStatus == ERROR_SUCCESS && szFormsKey[0] != 0;
}

// Records are appended to *pMedia. The return is FALSE when any medium was skipped.
BOOL LoadDriverMedia(LPCWSTR pszDriverName, MediaUnit unit, std::vector<LabelMediaRecord>* pMedia,
                     BOOL* pbUnreadable)
{
    if (pbUnreadable != nullptr)
        *pbUnreadable = FALSE;
    if (pMedia == nullptr)
        return FALSE;
    NameList names = {};
    if (!ListDriverMediaNames(pszDriverName, &names)) {
        // Printers that cannot be listed, or a store that cannot be read:
        // nothing is handed back in place of what it holds.
        FreeNameList(&names);
        if (pbUnreadable != nullptr)
            *pbUnreadable = TRUE;
        return FALSE;
    }
    BOOL bAll = TRUE;
    LabelMediaRecord work = {};
    for (DWORD i = 0; i < names.dwCount; ++i) {
        WCHAR szFormsKey[MAX_PATH] = {};
        LONG lStatus = FindMediaFormsKeyStatus(pszDriverName, names.ppszNames[i], szFormsKey);
        // A medium with no Forms key is still read: a built-in name succeeds with the empty path,
        // and any other name fails as missing.
        if (lStatus == ERROR_SUCCESS || IsMissing(lStatus))
            lStatus = ReadMediaRecordStatus(szFormsKey, pszDriverName, names.ppszNames[i], &work, unit);
        if (lStatus == ERROR_SUCCESS) {
            pMedia->push_back(work);
            continue;
        }
        bAll = FALSE;
        // A missing or oversized value only drops that medium. Any other status clears the whole
        // vector, including records it held before the call.
        if (!IsMissing(lStatus) && lStatus != ERROR_MORE_DATA) {
            // A medium left half-written is left out; a store that stopped
            // answering fails the whole load.
            pMedia->clear();
            if (pbUnreadable != nullptr)
                *pbUnreadable = TRUE;
            break;
        }
    }
    FreeNameList(&names);
    return bAll;
}

// For example, 101.6 mm becomes 1016.
DWORD MillimetresToTenths(FLOAT fMillimetres)
{
    return static_cast<DWORD>(RoundHalfUp(fMillimetres * 10.0f, 0));
}

// For example, -2.0 mm becomes 20 negated, 0xFFFFFFEC, which TenthsToMillimetres reads back as
// -2.0.
DWORD SignedMillimetresToTenths(FLOAT fMillimetres)
{
    if (fMillimetres < 0.0f)
        return static_cast<DWORD>(-static_cast<int64_t>(MillimetresToTenths(-fMillimetres)));
    return MillimetresToTenths(fMillimetres);
}

// The top and bottom margins are stored only for continuous variable-length media and are 0 for
// every other type. Of all the lengths, only the gap offset is stored signed.
void MakeMediaValues(const LabelMediaRecord* pRecord, DWORD adwValues[MEDIA_VALUE_COUNT])
{
    const bool bVariable = pRecord->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE;
    adwValues[0] = pRecord->byMediaType;
    adwValues[1] = pRecord->byMediaMethod;
    adwValues[2] = MillimetresToTenths(pRecord->fMediaWidth);
    adwValues[3] = MillimetresToTenths(pRecord->fMediaLength);
    adwValues[4] = MillimetresToTenths(pRecord->fMarginRight);
    adwValues[5] = MillimetresToTenths(pRecord->fMarginLeft);
    adwValues[6] = bVariable ? MillimetresToTenths(pRecord->fMarginTop) : 0;
    adwValues[7] = bVariable ? MillimetresToTenths(pRecord->fMarginBottom) : 0;
    adwValues[8] = pRecord->dwMediaSensorSetting & 0xFF;
    adwValues[9] = MillimetresToTenths(pRecord->fGapHeight);
    adwValues[10] = SignedMillimetresToTenths(pRecord->fGapOffset);
    adwValues[11] = MillimetresToTenths(pRecord->fMarkHeight);
    adwValues[12] = MillimetresToTenths(pRecord->fMarkOffset);
}

void MediaStoreBatch::Delete(LPCWSTR pszMediaKeyPath)
{
    m_changes.push_back(Change{pszMediaKeyPath, true, {}});
}

void MediaStoreBatch::Set(LPCWSTR pszMediaKeyPath, const DWORD adwValues[MEDIA_VALUE_COUNT])
{
    Change change{pszMediaKeyPath, false, {}};
    std::memcpy(change.adwValues, adwValues, sizeof(change.adwValues));
    m_changes.push_back(change);
}

void MediaStoreBatch::Append(const MediaStoreBatch& other)
{
    m_changes.insert(m_changes.end(), other.m_changes.begin(), other.m_changes.end());
}

// The entries vector is sized once, before any pointer into it is taken. If it grew later, the
// pointers held in writes would dangle. Each value entry points into its change's own array, so
// the batch must stay unchanged until the call returns. Deletes carry no values. The changes are
// passed in the order they were added, and an empty batch succeeds without a registry call.
LONG MediaStoreBatch::Commit() const
{
    std::vector<VALENTW> entries(m_changes.size() * MEDIA_VALUE_COUNT);
    std::vector<REG_KEY_WRITE_W> writes;
    for (size_t c = 0; c < m_changes.size(); ++c) {
        const Change& change = m_changes[c];
        VALENTW* pValues = &entries[c * MEDIA_VALUE_COUNT];
        for (int i = 0; i < MEDIA_VALUE_COUNT; ++i) {
            pValues[i].ve_valuename = const_cast<LPWSTR>(MediaValueNames[i]);
            pValues[i].ve_valuelen = sizeof(DWORD);
            pValues[i].ve_valueptr = reinterpret_cast<DWORD_PTR>(&change.adwValues[i]);
            pValues[i].ve_type = REG_DWORD;
        }
        writes.push_back(REG_KEY_WRITE_W{change.strPath.c_str(),
                                         static_cast<DWORD>(change.bDelete ? REG_KEY_WRITE_DELETE_TREE : REG_KEY_WRITE_SET_VALUES),
                                         change.bDelete ? nullptr : pValues,
                                         change.bDelete ? 0u : static_cast<DWORD>(MEDIA_VALUE_COUNT)});
    }
    if (writes.empty())
        return ERROR_SUCCESS;
    return RegWriteKeysTransactedW(HKEY_LOCAL_MACHINE, writes.data(), static_cast<DWORD>(writes.size()));
}

namespace {

// Calls visit(media key path) for the medium under every local printer of
// the driver; FALSE when the printers cannot be enumerated or a path cannot
// be built.
template <typename Visit>
BOOL ForEachPrinterMediaKey(LPCWSTR pszDriverName, LPCWSTR pszMediaName, Visit visit)
{
    // Zero printers gives TRUE with no visits. The first path that cannot be built stops the walk,
    // after the earlier printers have already been visited.
    NameList printers = {};
    BOOL bOk = GetPrintersOfDriver(pszDriverName, &printers);
    for (DWORD p = 0; bOk && p < printers.dwCount; ++p) {
        WCHAR szFormsKey[MAX_PATH];
        WCHAR szMediaKey[MAX_PATH];
        bOk = BuildFormsKeyPath(printers.ppszNames[p], szFormsKey) &&
              BuildMediaKeyPath(szFormsKey, pszMediaName, szMediaKey);
        if (bOk)
            visit(static_cast<LPCWSTR>(szMediaKey));
    }
    FreeNameList(&printers);
    return bOk;
}

}  // namespace

// A name is accepted when it is non-empty, holds no backslash and has at most MEDIA_NAME_MAX_CHARS
// characters. A name of exactly that length has its terminator at index MEDIA_NAME_MAX_CHARS and
// passes.
BOOL IsPrintableMediaName(LPCWSTR pszMediaName)
{
    if (pszMediaName == nullptr || pszMediaName[0] == 0)
        return FALSE;
    for (size_t i = 0; i <= MEDIA_NAME_MAX_CHARS; ++i) {
        if (pszMediaName[i] == 0)
            return TRUE;
        if (pszMediaName[i] == u'\\')
            return FALSE;
    }
    return FALSE;
}

// This is a dry run of the same path building the writes use, with no registry access.
BOOL CanStoreMediaName(LPCWSTR pszDriverName, LPCWSTR pszMediaName)
{
    if (!IsPrintableMediaName(pszMediaName))
        return FALSE;
    return ForEachPrinterMediaKey(pszDriverName, pszMediaName, [](LPCWSTR) {});
}

// The values are built once, then collected in a local batch. That batch is appended only when
// every printer's path could be built, so pBatch is never left half-filled.
BOOL AddMediaOnAllPrinters(MediaStoreBatch* pBatch, const LabelMediaRecord* pRecord, LPCWSTR pszDriverName)
{
    if (pBatch == nullptr || pRecord == nullptr)
        return FALSE;
    WCHAR szName[MAX_PATH];
    CopyName(szName, pRecord->szMediaName);
    if (!IsPrintableMediaName(szName))
        return FALSE;
    DWORD adwValues[MEDIA_VALUE_COUNT];
    MakeMediaValues(pRecord, adwValues);
    MediaStoreBatch added;
    if (!ForEachPrinterMediaKey(pszDriverName, szName, [&](LPCWSTR pszKey) { added.Set(pszKey, adwValues); }))
        return FALSE;
    pBatch->Append(added);
    return TRUE;
}

// Only delete-tree entries are queued; nothing changes until Commit.
BOOL AddDeleteAllDriverMedia(MediaStoreBatch* pBatch, LPCWSTR pszDriverName)
{
    if (pBatch == nullptr)
        return FALSE;
    NameList names = {};
    BOOL bOk = ListDriverMediaNames(pszDriverName, &names);
    for (DWORD i = 0; bOk && i < names.dwCount; ++i)
        ForEachPrinterMediaKey(pszDriverName, names.ppszNames[i], [&](LPCWSTR pszKey) { pBatch->Delete(pszKey); });
    FreeNameList(&names);
    return bOk;
}

// A bad name or path, and the Commit status, are dropped without any report.
void WriteMediaToRegistry(LPCWSTR pszFormsKeyPath, const LabelMediaRecord* pRecord)
{
    if (pRecord == nullptr)
        return;
    WCHAR szName[MAX_PATH];
    CopyName(szName, pRecord->szMediaName);
    WCHAR szMediaKey[MAX_PATH];
    if (!IsPrintableMediaName(szName) || !BuildMediaKeyPath(pszFormsKeyPath, szName, szMediaKey))
        return;
    DWORD adwValues[MEDIA_VALUE_COUNT];
    MakeMediaValues(pRecord, adwValues);
    MediaStoreBatch batch;
    batch.Set(szMediaKey, adwValues);
    batch.Commit();
}

// Any failure to gather the keys comes back as ERROR_INVALID_PARAMETER.
LONG WriteMediaOnAllPrinters(const LabelMediaRecord* pRecord, LPCWSTR pszDriverName)
{
    MediaStoreBatch batch;
    if (!AddMediaOnAllPrinters(&batch, pRecord, pszDriverName))
        return ERROR_INVALID_PARAMETER;
    return batch.Commit();
}

// FALSE when the driver has no printers or a path fails; in that case nothing is appended.
BOOL AddDeleteMediaOnAllPrinters(MediaStoreBatch* pBatch, LPCWSTR pszDriverName, LPCWSTR pszMediaName)
{
    if (pBatch == nullptr || pszMediaName == nullptr)
        return FALSE;
    MediaStoreBatch deleted;
    bool bAny = false;
    if (!ForEachPrinterMediaKey(pszDriverName, pszMediaName, [&](LPCWSTR pszKey) {
            deleted.Delete(pszKey);
            bAny = true;
        }) ||
        !bAny)
        return FALSE;
    pBatch->Append(deleted);
    return TRUE;
}

// This deletes at once, without a batch. TRUE when the key went from at least one printer;
// printers whose path cannot be built are skipped.
BOOL DeleteMediaOnAllPrinters(LPCWSTR pszDriverName, LPCWSTR pszMediaName)
{
    NameList printers = {};
    if (!GetPrintersOfDriver(pszDriverName, &printers) || printers.dwCount == 0) {
        FreeNameList(&printers);
        return FALSE;
    }
    BOOL bDeleted = FALSE;
    for (DWORD p = 0; p < printers.dwCount; ++p) {
        WCHAR szFormsKey[MAX_PATH];
        WCHAR szMediaKey[MAX_PATH];
        if (!BuildFormsKeyPath(printers.ppszNames[p], szFormsKey) ||
            !BuildMediaKeyPath(szFormsKey, pszMediaName, szMediaKey))
            continue;
        if (SHDeleteKeyW(HKEY_LOCAL_MACHINE, szMediaKey) == ERROR_SUCCESS)
            bDeleted = TRUE;
    }
    FreeNameList(&printers);
    return bDeleted;
}

// A failed listing is not reported; the names that were listed are still deleted. FALSE when some
// name could not be deleted from any printer.
BOOL DeleteAllDriverMedia(LPCWSTR pszDriverName)
{
    NameList names = {};
    ListDriverMediaNames(pszDriverName, &names);
    BOOL bAll = TRUE;
    for (DWORD i = 0; i < names.dwCount; ++i) {
        if (!DeleteMediaOnAllPrinters(pszDriverName, names.ppszNames[i]))
            bAll = FALSE;
    }
    FreeNameList(&names);
    return bAll;
}
