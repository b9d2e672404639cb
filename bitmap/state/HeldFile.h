// "Hold it in a file, print it one step later": a page or a crop label that
// is complete is written to a new "driver_" file in the process's temporary
// folder and read back when the next one is complete or the job ends.  Only
// the file this process made (for this job) is ever read or deleted: a path
// that arrives in a settings block is compared with the one remembered here.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

// A block of the local heap that frees itself.
struct LocalFreeDeleter {
    void operator()(void* p) const
    {
        if (p != nullptr) LocalFree(p);
    }
};
using LocalBlock = std::unique_ptr<BYTE, LocalFreeDeleter>;

// The bytes of a file read whole.
using FileBytes = std::unique_ptr<BYTE[]>;

// TRUE when all cb bytes were written.
BOOL WriteAll(HANDLE h, const void* p, DWORD cb);

// TRUE when both paths are the same text within MAX_PATH characters.
bool SamePath(const WCHAR* a, const WCHAR* b);

// Reads an open file whole; the file is closed.  Empty when it is empty or
// unreadable, with *plLength -2 when memory ran out and -3 on a short read
// (the length otherwise).
FileBytes ReadWholeFile(HANDLE hFile, LONG* plLength);

// One piece of what a held file holds, written in order.
struct HeldFilePart {
    const void* p;
    DWORD cb;
};

class HeldFile {
public:
    // Makes a new "driver_" file exclusively under a name never used before
    // and writes the parts into it; pszMadePath (MAX_PATH characters, may be
    // null) receives the name as soon as it is made, even when writing then
    // fails.  A file held before is deleted first.  FALSE, leaving no file
    // behind and nothing held, when any step fails.
    BOOL Hold(const HeldFilePart* pParts, size_t cParts, DWORD dwJob, WCHAR* pszMadePath);

    bool IsHeld() const { return bValid != FALSE; }
    // The file is held, was made for this job and has this path.
    bool IsHeldAs(const WCHAR* pszPath, DWORD dwJob) const;
    const WCHAR* Path() const { return szPath; }

    // Opens the held file for reading, or INVALID_HANDLE_VALUE.
    HANDLE Open() const;

    // Deletes the held file and forgets it.
    void Drop();
    // Forgets the held file without deleting it.
    void Forget();

private:
    BOOL bValid = FALSE;
    DWORD dwJob = 0;
    WCHAR szPath[MAX_PATH] = {};
};
