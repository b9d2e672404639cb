// Test-only control of the machine folder and the fault injection.
#include <climits>
#include <cstring>

#include "machine/Machine.h"
#include "platform_test.h"

extern "C" {

void PlatTest_SetMachineFolder(const char* path) { kw::SetMachineFolderOverride(path); }
void PlatTest_ResetMachine() { kw::ResetMachineFolder(); }

const char* PlatTest_MachineFolder()
{
    // The thread-local string keeps the returned pointer valid until the same thread calls again.
    static thread_local std::string folder;
    folder = kw::MachineFolder();
    return folder.c_str();
}

BOOL PlatTest_ToHostPath(LPCWSTR winPath, char* hostPath, size_t cbHostPath)
{
    if (!winPath || !hostPath || cbHostPath == 0) return FALSE;
    std::string p = kw::ToHostPath(kw::View(winPath));
    // The size check counts the terminating zero, so a 10-byte path needs at least 11 bytes; on
    // FALSE the buffer is left untouched.
    if (p.size() + 1 > cbHostPath) return FALSE;
    memcpy(hostPath, p.c_str(), p.size() + 1);
    return TRUE;
}

BOOL PlatTest_FromHostPath(const char* hostPath, LPWSTR winPath, size_t cchWinPath)
{
    if (!hostPath || !winPath || cchWinPath == 0) return FALSE;
    std::u16string w = kw::FromHostPath(hostPath);
    // cchWinPath counts 16-bit units, including the terminator.
    if (w.size() + 1 > cchWinPath) return FALSE;
    memcpy(winPath, w.c_str(), (w.size() + 1) * sizeof(char16_t));
    return TRUE;
}

// A count of zero or below stores 0.
void PlatTest_FailAllocation(int nth) { kw::GetFaults().failAllocationIn = nth > 0 ? nth : 0; }
// Any nonzero BOOL turns the denial on.
void PlatTest_DenyRegistryWrites(BOOL deny) { kw::GetFaults().denyRegistryWrites = deny != FALSE; }
void PlatTest_DenySpoolerWrites(BOOL deny) { kw::GetFaults().denySpoolerWrites = deny != FALSE; }
void PlatTest_DenyFormAdds(BOOL deny) { kw::GetFaults().denyFormAdds = deny != FALSE; }
void PlatTest_KillAtFileChange(int nth) { kw::GetFaults().killAtFileChangeIn = nth > 0 ? nth : 0; }
void PlatTest_SetLockWaitLimit(DWORD milliseconds) { kw::SetLockWaitLimit(milliseconds); }
DWORD PlatTest_LockWaitLimit() { return kw::LockWaitLimit(); }
void PlatTest_KillBeforeStateChange(int nth) { kw::GetFaults().killBeforeStateChange = nth > 0 ? nth : 0; }
void PlatTest_SetSpoolWriteLimit(LONG maxBytes) { kw::GetFaults().spoolWriteLimit = maxBytes; }

DWORD PlatTest_ApplySpoolWriteLimit(DWORD cb)
{
    // A negative limit leaves cb unchanged; otherwise the smaller of the two is returned, so a
    // limit of 100 turns a cb of 4096 into 100 and leaves a cb of 50 as 50.
    long limit = kw::GetFaults().spoolWriteLimit.load();
    if (limit < 0 || (unsigned long)limit >= cb) return cb;
    return (DWORD)limit;
}

}  // extern "C"
