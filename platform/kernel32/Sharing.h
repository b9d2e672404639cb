// Share modes of open files, kept for every process of the machine.
// Internal to the platform.
//
// A file handle that asks for read, write or delete access marks the file
// with the kinds of access it holds and the kinds it does not share. The
// marks are shared byte-range locks of the handle's own open file
// description, far beyond any data: advisory, so they never touch what the
// file holds, and dropped by the kernel when the handle's descriptor is
// closed or its process ends, so a handle of a process that is gone no
// longer counts. Opening, deleting and renaming test the marks of the other
// handles under a short exclusive flock of the file, so two openers never
// both pass the test.
#pragma once

#include <string>

#include "windef.h"

namespace kw {

enum ShareKind : unsigned {
    kShareRead = 1,
    kShareWrite = 2,
    kShareDelete = 4,
};

// The kinds of access (kShare* bits) that count against share modes for a
// CreateFileW access mask and flags; attribute-only access counts for none.
unsigned ShareAccessOf(DWORD desiredAccess, DWORD flagsAndAttributes);
// The kinds of access a FILE_SHARE_* mask lets other handles have.
unsigned ShareModeOf(DWORD shareMode);

// Tests a new handle's access and share mode against every other handle
// of the file and, when they agree, marks the file for it. The marks can
// only be kept on a descriptor open for reading; one open for writing only
// is tested but leaves no marks. Returns ERROR_SUCCESS,
// ERROR_SHARING_VIOLATION, or ERROR_FILE_NOT_FOUND when the file was
// deleted after fd was opened.
DWORD ClaimShareAccess(int fd, unsigned access, unsigned share);

// While it lives, no handle can be opened on the files at one or two paths
// (a rename's source and the file it replaces); Refused() tells whether a
// handle that does not share deletion is open on either. A path that cannot
// be opened (missing, a link) is not held and refuses nothing.
class DeleteGate {
public:
    explicit DeleteGate(const std::string& path, const std::string& other = std::string());
    ~DeleteGate();
    DeleteGate(const DeleteGate&) = delete;
    DeleteGate& operator=(const DeleteGate&) = delete;

    bool Refused() const { return m_refused; }

private:
    int m_fd[2] = {-1, -1};
    bool m_refused = false;
};

}  // namespace kw
