// Printer-code recording: while a job prints, everything sent to the spool is
// also appended to a log of that job in the log folder,
// "<printer>_<process id>_<n>.temp", made exclusively by the job's first
// page so that jobs printing at the same time never share one; on the job's
// last page the log is copied to a ".prn" file named after the job's
// document and deleted.
#pragma once

#include <windows.h>

#include "OemDev.h"

// Characters of the document name that reach the record file name.
#define RECORD_DOCUMENT_NAME_MAX 130
// Names tried after the time-stamped one is taken: "_1" up to this suffix.
#define RECORD_NAME_COUNTER_MAX 9999
// Log names a process tries for a new log before it records nothing.
#define LOG_NAME_COUNTER_MAX 9999

// Replaces each of " * / : < > ? \ | in the first cch characters (up to the
// terminator) by '_'.
void SanitizeFileName(WCHAR* psz, size_t cch);

// "<dir>\<printer>_<process id>_<n>.temp", the printer name cleaned as a
// file name.  FALSE when the name does not fit in 260 characters.
BOOL BuildLogFilePath(WCHAR* pszOut, const WCHAR* pszDirectory, const WCHAR* pszPrinterName, DWORD dwProcessId,
                      UINT nLog);

// "<dir>\<doc>.prn" when bOverwrite, else
// "<dir>\<doc>_YYYYMMDDhhmmss.prn" (nCounter 0) or
// "<dir>\<doc>_YYYYMMDDhhmmss_<n>.prn".  FALSE when the name does not fit
// in 260 characters (it is never cut).
BOOL BuildRecordFilePath(WCHAR* pszOut, const WCHAR* pszDirectory, const WCHAR* pszDocument, BOOL bOverwrite,
                         const SYSTEMTIME* pTime, UINT nCounter);

// The printer's jobs (EnumJobsW level 2) and status.  The caller frees *ppJobs
// with HeapFree(GetProcessHeap()).
BOOL GetPrinterJobs(HANDLE hPrinter, JOB_INFO_2W** ppJobs, DWORD* pcJobs, DWORD* pdwStatus);

// Document name of the printer's job that is printing, cut to 130 characters
// and cleaned; pszName holds at least 131 characters.  FALSE (empty name) when
// no such job is found.
BOOL GetJobDocumentName(HANDLE hPrinter, WCHAR* pszName);

BOOL DirectoryExists(const WCHAR* pszPath);
BOOL CreateDirectoryChain(const WCHAR* pszPath);

// Recording state of one page.
struct PrinterCodeLog {
    BOOL bRecording;             // recording is on for this page
    HANDLE hFile;                // the open log, or INVALID_HANDLE_VALUE
    WCHAR szLogPath[MAX_PATH];
};

// Opens the log for a page: a new log of the job on its first page (or when
// the job has none yet), the job's log on later ones.  The page prints
// without a log when it cannot be opened.
void OpenPrinterCodeLog(PrinterCodeLog* pLog, const OEMDEV* pPage, HANDLE hPrinter, BOOL bFirstPage);

// Closes the page's log; on the job's last page copies it to the record file
// and deletes it.
void ClosePrinterCodeLog(PrinterCodeLog* pLog, const OEMDEV* pPage, HANDLE hPrinter, BOOL bLastPage);

// Copies the log to its record file by the naming rules (the document name
// of the printing job).  FALSE when no record file was written.
BOOL CopyLogToRecord(const WCHAR* pszLogPath, const WCHAR* pszDirectory, BOOL bOverwrite, HANDLE hPrinter);
