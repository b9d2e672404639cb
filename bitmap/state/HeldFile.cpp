// The held file of a page or a crop label, and the file helpers the page
// collection and crop print share.

#include "HeldFile.h"

#include <cstring>
#include <new>

BOOL WriteAll(HANDLE h, const void* p, DWORD cb)
{
    // A call that succeeds but writes fewer than cb bytes also counts as a failure, so a partial
    // write is always treated as an error.
    DWORD written = 0;
    return WriteFile(h, p, cb, &written, nullptr) && written == cb;
}

bool SamePath(const WCHAR* a, const WCHAR* b)
{
    // Compares up to the first terminator. Two texts that match through all MAX_PATH characters
    // without a terminator still count as different.
    for (size_t i = 0; i < MAX_PATH; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return false;
}

FileBytes ReadWholeFile(HANDLE hFile, LONG* plLength)
{
    if (plLength) *plLength = 0;
    if (hFile == nullptr || hFile == INVALID_HANDLE_VALUE) return nullptr;
    DWORD dwHigh = 0;
    const DWORD dwSize = GetFileSize(hFile, &dwHigh);
    // Empty files, sizes that need the high word and sizes above the LONG range are refused with
    // *plLength left at 0, so the cast to LONG further down cannot overflow.
    if (dwSize == INVALID_FILE_SIZE || dwHigh != 0 || dwSize == 0 || dwSize > 0x7FFFFFFF) {
        CloseHandle(hFile);
        return nullptr;
    }
    // Rewinds so the read starts at the first byte, wherever the file pointer was left.
    SetFilePointer(hFile, 0, nullptr, FILE_BEGIN);
    FileBytes p(new (std::nothrow) BYTE[dwSize]);
    if (p == nullptr) {
        CloseHandle(hFile);
        if (plLength) *plLength = -2;
        return nullptr;
    }
    DWORD dwRead = 0;
    const BOOL bRead = ReadFile(hFile, p.get(), dwSize, &dwRead, nullptr) && dwRead == dwSize;
    CloseHandle(hFile);
    if (!bRead) {
        if (plLength) *plLength = -3;
        return nullptr;
    }
    if (plLength) *plLength = static_cast<LONG>(dwSize);
    return p;
}

BOOL HeldFile::Hold(const HeldFilePart* pParts, size_t cParts, DWORD dwNewJob, WCHAR* pszMadePath)
{
    // The old file goes first, so a failure below leaves nothing held at all.
    Drop();
    WCHAR szTemp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, szTemp);
    if (n == 0 || n >= MAX_PATH) return FALSE;
    WCHAR szNew[MAX_PATH] = {};
    // The platform makes the file exclusively, under a name never used before.
    if (GetTempFileNameW(szTemp, u"driver_", 0, szNew) == 0) return FALSE;
    if (pszMadePath != nullptr) memcpy(pszMadePath, szNew, sizeof szNew);

    // OPEN_EXISTING, because GetTempFileNameW has already created the empty file. Readers may
    // share the file while it is being written.
    HANDLE h = CreateFileW(szNew, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileW(szNew);
        return FALSE;
    }
    BOOL bWritten = TRUE;
    for (size_t i = 0; i < cParts && bWritten; ++i) bWritten = WriteAll(h, pParts[i].p, pParts[i].cb);
    CloseHandle(h);
    if (!bWritten) {
        DeleteFileW(szNew);
        return FALSE;
    }
    // State is set only after every part is written and the handle is closed, so IsHeldAs never
    // matches a partly written file.
    bValid = TRUE;
    dwJob = dwNewJob;
    memcpy(szPath, szNew, sizeof szNew);
    return TRUE;
}

bool HeldFile::IsHeldAs(const WCHAR* pszPath, DWORD dwOfJob) const
{
    return bValid && dwJob == dwOfJob && pszPath != nullptr && SamePath(pszPath, szPath);
}

HANDLE HeldFile::Open() const
{
    if (!bValid) return INVALID_HANDLE_VALUE;
    return CreateFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void HeldFile::Drop()
{
    if (bValid && szPath[0] != 0) DeleteFileW(szPath);
    Forget();
}

void HeldFile::Forget()
{
    bValid = FALSE;
    dwJob = 0;
    memset(szPath, 0, sizeof szPath);
}
