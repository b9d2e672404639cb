// Printer-code recording.

#include "PrnRecord.h"

#include <cstring>

#include "HeapBlock.h"
#include "Messages.h"
#include "ProcessState.h"
#include "SizedCall.h"

namespace {

// Bounded builder of a 260-character path; remembers when something did not
// fit, so that the caller refuses the name instead of using a cut one.
struct PathBuilder {
    // The output buffer, which must hold MAX_PATH characters; the builder never allocates, and
    // every Put leaves it terminated.
    WCHAR* p;
    size_t len = 0;
    bool overflow = false;

    // The buffer is emptied at once, so a builder whose first Put overflows still leaves a
    // terminated string.
    explicit PathBuilder(WCHAR* out) : p(out) { p[0] = 0; }

    void Put(const WCHAR* s, size_t n)
    {
        // Room is kept for the terminator. For example, with len 250 and n 20, overflow is set and
        // n becomes 9, so len ends at 259 and the terminator takes the last of the 260 slots.
        if (len + n > MAX_PATH - 1) {
            overflow = true;
            n = (MAX_PATH - 1) - len;
        }
        memcpy(p + len, s, n * sizeof(WCHAR));
        len += n;
        p[len] = 0;
    }
    void Put(const WCHAR* s)
    {
        // s must be non-null and terminated.
        size_t n = 0;
        while (s[n] != 0) ++n;
        Put(s, n);
    }
    void PutNumber(unsigned v, int minDigits)
    {
        WCHAR tmp[16];
        int n = 0;
        // Digits come out least significant first and are reversed below. The do-while makes 0
        // give "0", and PutNumber(7, 2) gives "07". A 32-bit value has at most 10 digits, so the
        // 16-character cap is never reached.
        do {
            tmp[n++] = static_cast<WCHAR>(u'0' + v % 10);
            v /= 10;
        } while (v != 0 && n < 16);
        while (n < minDigits && n < 16) tmp[n++] = u'0';
        WCHAR out[16];
        for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
        Put(out, static_cast<size_t>(n));
    }
};

// Returns cchMax when no terminator lies within cchMax characters; callers test n >= MAX_PATH to
// refuse such text.
size_t TextLength(const WCHAR* s, size_t cchMax)
{
    size_t n = 0;
    while (n < cchMax && s[n] != 0) ++n;
    return n;
}

// The process id of a log name "<printer>_<pid>_<n>.temp" of this printer
// (its name as BuildLogFilePath writes it); 0 for any other name.
DWORD LogOwner(const WCHAR* pszName, const WCHAR* pszPrinter)
{
    const size_t nPrinter = TextLength(pszPrinter, MAX_PATH);
    // The name must begin with the printer name, as cleaned by SanitizeFileName, followed by '_'.
    if (memcmp(pszName, pszPrinter, nPrinter * sizeof(WCHAR)) != 0 || pszName[nPrinter] != u'_') return 0;
    const WCHAR* p = pszName + nPrinter + 1;
    unsigned long long pid = 0;
    size_t digits = 0;
    // At most 10 digits are summed in 64 bits, so the sum cannot overflow; a value above 32 bits
    // is refused next. For printer "Lbl", the name "Lbl_1234_7.temp" yields 1234.
    for (; *p >= u'0' && *p <= u'9' && digits < 10; ++p, ++digits) pid = pid * 10 + static_cast<unsigned>(*p - u'0');
    if (digits == 0 || pid > 0xFFFFFFFFull || *p++ != u'_') return 0;
    for (digits = 0; *p >= u'0' && *p <= u'9'; ++p) ++digits;
    static const WCHAR kTemp[] = u".temp";
    // sizeof kTemp counts the terminator, so the name must end exactly at ".temp";
    // "Lbl_1_2.temp.bak" gives 0. A pid of 0 is indistinguishable from a foreign name and is
    // skipped.
    if (digits == 0 || memcmp(p, kTemp, sizeof kTemp) != 0) return 0;
    return static_cast<DWORD>(pid);
}

// Removes the logs of this printer in the folder that jobs killed on the
// way left: their process no longer runs, so nobody copies or deletes them.
// A log of a job that still prints stays.
void SweepLogsOfEndedJobs(const WCHAR* pszDirectory, const WCHAR* pszPrinter)
{
    WCHAR szPattern[MAX_PATH];
    PathBuilder b(szPattern);
    b.Put(pszDirectory);
    b.Put(u"\\");
    b.Put(pszPrinter);
    b.Put(u"_*.temp");
    // When the pattern does not fit, nothing is swept.
    if (b.overflow) return;
    WIN32_FIND_DATAW fd;
    const HANDLE hFind = FindFirstFileW(szPattern, &fd);
    if (hFind == INVALID_HANDLE_VALUE) return;
    const DWORD dwSelf = GetCurrentProcessId();
    do {
        const DWORD dwOwner = LogOwner(fd.cFileName, pszPrinter);
        // Foreign names, this process's own logs (its jobs may still use them) and directories are
        // passed over.
        if (dwOwner == 0 || dwOwner == dwSelf || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // A log whose owner id can still be opened as a process is kept; only a log whose owner
        // cannot be opened is deleted.
        if (const HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwOwner)) {
            CloseHandle(hProcess);
            continue;
        }
        WCHAR szLog[MAX_PATH];
        PathBuilder log(szLog);
        log.Put(pszDirectory);
        log.Put(u"\\");
        log.Put(fd.cFileName);
        if (!log.overflow) DeleteFileW(szLog);
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
}

}  // namespace

void SanitizeFileName(WCHAR* psz, size_t cch)
{
    if (psz == nullptr) return;
    // Path separators, the drive colon and wildcard characters all become '_'.
    static const WCHAR kBad[] = u"\"*/:<>?\\|";
    for (size_t i = 0; i < cch && psz[i] != 0; ++i) {
        for (const WCHAR* b = kBad; *b != 0; ++b) {
            if (psz[i] == *b) {
                psz[i] = u'_';
                break;
            }
        }
    }
}

BOOL BuildLogFilePath(WCHAR* pszOut, const WCHAR* pszDirectory, const WCHAR* pszPrinterName, DWORD dwProcessId,
                      UINT nLog)
{
    if (pszOut == nullptr || pszDirectory == nullptr || pszPrinterName == nullptr) return FALSE;
    WCHAR szPrinter[MAX_PATH];
    const size_t n = TextLength(pszPrinterName, MAX_PATH);
    // No terminator within 260 characters: the name is refused, not cut.
    if (n >= MAX_PATH) {
        pszOut[0] = 0;
        return FALSE;
    }
    memcpy(szPrinter, pszPrinterName, n * sizeof(WCHAR));
    szPrinter[n] = 0;
    // A printer name such as "\\server\queue" must not lead out of the folder.
    SanitizeFileName(szPrinter, MAX_PATH);

    // For example, directory "C:\Logs", printer "\\srv\q", process 4321 and log 0 give
    // "C:\Logs\__srv_q_4321_0.temp".
    PathBuilder b(pszOut);
    b.Put(pszDirectory);
    b.Put(u"\\");
    b.Put(szPrinter);
    b.Put(u"_");
    // Numbers are unpadded, which LogOwner accepts since it reads any count of digits.
    b.PutNumber(dwProcessId, 1);
    b.Put(u"_");
    b.PutNumber(nLog, 1);
    b.Put(u".temp");
    // A name that does not fit leaves an empty output instead of a cut one.
    if (b.overflow) {
        pszOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL BuildRecordFilePath(WCHAR* pszOut, const WCHAR* pszDirectory, const WCHAR* pszDocument, BOOL bOverwrite,
                         const SYSTEMTIME* pTime, UINT nCounter)
{
    if (pszOut == nullptr || pszDirectory == nullptr || pszDocument == nullptr) return FALSE;
    PathBuilder b(pszOut);
    b.Put(pszDirectory);
    b.Put(u"\\");
    // The document name is put as given; CopyLogToRecord passes the one GetJobDocumentName has
    // already cleaned.
    b.Put(pszDocument);
    if (!bOverwrite) {
        if (pTime == nullptr) {
            pszOut[0] = 0;
            return FALSE;
        }
        b.Put(u"_");
        // Fixed widths keep the stamp at 14 digits, so month 3 is written "03".
        b.PutNumber(pTime->wYear, 4);
        b.PutNumber(pTime->wMonth, 2);
        b.PutNumber(pTime->wDay, 2);
        b.PutNumber(pTime->wHour, 2);
        b.PutNumber(pTime->wMinute, 2);
        b.PutNumber(pTime->wSecond, 2);
        // Counter 0 adds no suffix and 1 adds "_1", the names CopyLogToRecord tries in turn.
        if (nCounter > 0) {
            b.Put(u"_");
            b.PutNumber(nCounter, 1);
        }
    }
    b.Put(u".prn");
    if (b.overflow) {
        pszOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}

BOOL GetPrinterJobs(HANDLE hPrinter, JOB_INFO_2W** ppJobs, DWORD* pcJobs, DWORD* pdwStatus)
{
    // The outputs are cleared first, so on FALSE the caller sees null and 0.
    if (ppJobs == nullptr || pcJobs == nullptr) return FALSE;
    *ppJobs = nullptr;
    *pcJobs = 0;
    if (pdwStatus) *pdwStatus = 0;

    DWORD cJobs = 0;
    {
        LPBYTE pInfo = nullptr;
        if (!CallWithSizedBuffer([hPrinter](LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
                // Level 2 is read only for the job count and the status, so no strings of it are
                // used.
                return GetPrinterA(hPrinter, 2, pBuf, cbBuf, pcbNeeded);
            }, &pInfo) || pInfo == nullptr)
            return FALSE;
        const ProcessHeapBlock<BYTE> info(pInfo);
        const PRINTER_INFO_2A* pi2 = reinterpret_cast<const PRINTER_INFO_2A*>(pInfo);
        cJobs = pi2->cJobs;
        if (pdwStatus) *pdwStatus = pi2->Status;
    }
    // Without jobs there is nothing to enumerate, and GetJobDocumentName returns FALSE.
    if (cJobs == 0) return FALSE;

    DWORD cReturned = 0;
    LPBYTE pJobs = nullptr;
    // cJobs bounds the request; the count actually returned is what the caller gets.
    if (!CallWithSizedBuffer([hPrinter, cJobs, &cReturned](LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
            return EnumJobsW(hPrinter, 0, cJobs, 2, pBuf, cbBuf, pcbNeeded, &cReturned);
        }, &pJobs) || pJobs == nullptr)
        return FALSE;
    *ppJobs = reinterpret_cast<JOB_INFO_2W*>(pJobs);
    *pcJobs = cReturned;
    return TRUE;
}

BOOL GetJobDocumentName(HANDLE hPrinter, WCHAR* pszName)
{
    if (pszName == nullptr) return FALSE;
    pszName[0] = 0;
    JOB_INFO_2W* pJobs = nullptr;
    DWORD cJobs = 0;
    DWORD dwStatus = 0;
    if (!GetPrinterJobs(hPrinter, &pJobs, &cJobs, &dwStatus)) return FALSE;
    const ProcessHeapBlock<JOB_INFO_2W> jobs(pJobs);
    BOOL bFound = FALSE;
    for (DWORD i = 0; i < cJobs; ++i) {
        // Only the first job with the printing bit, in enumeration order, is used.
        if ((pJobs[i].Status & JOB_STATUS_PRINTING) == 0) continue;
        bFound = TRUE;
        if (pJobs[i].pDocument != nullptr) {
            // Cut to 130 characters, so pszName needs 131 characters with the terminator.
            const size_t n = TextLength(pJobs[i].pDocument, RECORD_DOCUMENT_NAME_MAX);
            memcpy(pszName, pJobs[i].pDocument, n * sizeof(WCHAR));
            pszName[n] = 0;
            SanitizeFileName(pszName, RECORD_DOCUMENT_NAME_MAX);
        }
        // A printing job with no document name still gives TRUE, with an empty name.
        break;
    }
    return bFound;
}

BOOL DirectoryExists(const WCHAR* pszPath)
{
    if (pszPath == nullptr || pszPath[0] == 0) return FALSE;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pszPath, &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(h);
    // The attributes of the entry found for the path itself decide.
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL CreateDirectoryChain(const WCHAR* pszPath)
{
    if (pszPath == nullptr) return FALSE;
    const size_t n = TextLength(pszPath, MAX_PATH);
    if (n >= MAX_PATH) return FALSE;
    // The parent ends at the last backslash. For "C:\Logs\Prn" it is "C:\Logs", whose own parent
    // "C:" has no backslash and stops the recursion. A path without any backslash gives FALSE.
    size_t last = n;
    for (size_t i = 0; i < n; ++i)
        if (pszPath[i] == u'\\') last = i;
    if (last == n) return FALSE;
    if (DirectoryExists(pszPath)) return TRUE;
    WCHAR szParent[MAX_PATH];
    memcpy(szParent, pszPath, last * sizeof(WCHAR));
    szParent[last] = 0;
    // The parent's result is ignored; only the final existence check decides.
    if (last > 0) CreateDirectoryChain(szParent);
    CreateDirectoryW(pszPath, nullptr);
    return DirectoryExists(pszPath);
}

void OpenPrinterCodeLog(PrinterCodeLog* pLog, const OEMDEV* pPage, HANDLE hPrinter, BOOL bFirstPage)
{
    pLog->bRecording = FALSE;
    pLog->hFile = INVALID_HANDLE_VALUE;
    pLog->szLogPath[0] = 0;
    // The job's first page forgets any log path left by an earlier job of this process.
    if (bFirstPage) g_process.szJobLogPath[0] = 0;
    if (pPage->byRecordPrinterCode == 0) return;
    if (!DirectoryExists(pPage->szLogDirectory) || !CreateDirectoryChain(pPage->szLogDirectory)) return;

    // Later pages append to the job's log. bRecording is set even if the open fails, so the last
    // page still copies and deletes that path.
    if (g_process.szJobLogPath[0] != 0) {
        memcpy(pLog->szLogPath, g_process.szJobLogPath, sizeof g_process.szJobLogPath);
        pLog->bRecording = TRUE;
        pLog->hFile = CreateFileW(pLog->szLogPath, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (pLog->hFile != INVALID_HANDLE_VALUE) SetFilePointer(pLog->hFile, 0, nullptr, FILE_END);
        return;
    }

    // A new log, made exclusively under a name of this process that no other
    // job has: a job printing at the same time on the same printer has its own.
    WCHAR szPrinter[MAX_PATH] = {};
    if (!GetPrinterName(hPrinter, szPrinter)) return;
    WCHAR szLogPrinter[MAX_PATH];
    // The sweep matches the cleaned name, the form BuildLogFilePath writes, while BuildLogFilePath
    // itself gets the raw name and cleans it.
    memcpy(szLogPrinter, szPrinter, sizeof szLogPrinter);
    SanitizeFileName(szLogPrinter, MAX_PATH);
    SweepLogsOfEndedJobs(pPage->szLogDirectory, szLogPrinter);
    const DWORD dwProcessId = GetCurrentProcessId();
    for (UINT nTried = 0; nTried < LOG_NAME_COUNTER_MAX; ++nTried) {
        // The process-wide counter only grows, so each try uses a number not yet tried by this
        // process; CREATE_NEW fails on an existing file.
        const UINT nLog = g_process.nNextLog++;
        if (!BuildLogFilePath(pLog->szLogPath, pPage->szLogDirectory, szPrinter, dwProcessId, nLog)) return;
        pLog->hFile = CreateFileW(pLog->szLogPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (pLog->hFile != INVALID_HANDLE_VALUE) {
            pLog->bRecording = TRUE;
            // Kept so that the job's later pages find and append to this log.
            memcpy(g_process.szJobLogPath, pLog->szLogPath, sizeof g_process.szJobLogPath);
            return;
        }
        // Left by an earlier process of the same id: try the next number.
        const DWORD dwError = GetLastError();
        // Any other failure ends the search.
        if (dwError != ERROR_FILE_EXISTS && dwError != ERROR_ALREADY_EXISTS) break;
    }
    // No log: the path is emptied and bRecording stays FALSE.
    pLog->szLogPath[0] = 0;
}

BOOL CopyLogToRecord(const WCHAR* pszLogPath, const WCHAR* pszDirectory, BOOL bOverwrite, HANDLE hPrinter)
{
    WCHAR szDocument[RECORD_DOCUMENT_NAME_MAX + 1] = {};
    // Its result is not checked; on failure the name stays empty.
    GetJobDocumentName(hPrinter, szDocument);
    WCHAR szRecord[MAX_PATH];
    if (bOverwrite) {
        if (!BuildRecordFilePath(szRecord, pszDirectory, szDocument, TRUE, nullptr, 0)) return FALSE;
        // With overwrite, an existing record of the same name is replaced.
        return CopyFileW(pszLogPath, szRecord, FALSE);
    }
    SYSTEMTIME st;
    // One stamp is taken, so the candidates differ only in their counter.
    GetLocalTime(&st);
    // The counter is bounded, and a name that does not fit is refused, so
    // the search always ends.
    for (UINT n = 0; n <= RECORD_NAME_COUNTER_MAX; ++n) {
        if (!BuildRecordFilePath(szRecord, pszDirectory, szDocument, FALSE, &st, n)) return FALSE;
        // bFailIfExists is TRUE, so an existing record is never replaced.
        if (CopyFileW(pszLogPath, szRecord, TRUE)) return TRUE;
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return FALSE;
    }
    return FALSE;
}

void ClosePrinterCodeLog(PrinterCodeLog* pLog, const OEMDEV* pPage, HANDLE hPrinter, BOOL bLastPage)
{
    if (pLog->hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(pLog->hFile);
        pLog->hFile = INVALID_HANDLE_VALUE;
    }
    // Earlier pages only close; the job's log path stays in g_process for the next page.
    if (!bLastPage) return;
    // Cleared before the copy, so the next job starts a new log even if the copy fails.
    g_process.szJobLogPath[0] = 0;
    if (!pLog->bRecording) return;
    CopyLogToRecord(pLog->szLogPath, pPage->szLogDirectory, pPage->byOverwriteFilesWithSameName != 0, hPrinter);
    // The log is deleted whether or not the copy succeeded.
    DeleteFileW(pLog->szLogPath);
}
