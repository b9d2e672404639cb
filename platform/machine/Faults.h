// Fault injection set by the PlatTest_ calls. Internal to the platform.
#pragma once

#include <atomic>

namespace kw {

struct Faults {
    std::atomic<int> failAllocationIn{0};
    std::atomic<bool> denyRegistryWrites{false};
    std::atomic<bool> denySpoolerWrites{false};
    std::atomic<bool> denyFormAdds{false};
    std::atomic<long> spoolWriteLimit{-1};
    std::atomic<int> killBeforeStateChange{0};
    std::atomic<int> killAtFileChangeIn{0};
};
Faults& GetFaults();
// True when this allocation is the one to fail.
bool AllocationShouldFail();
// Ends the process with SIGKILL when this write of machine state (a block of
// the registry's or the spooler's journal, or a compaction) is the one that
// PlatTest_KillBeforeStateChange named.
void KillWhenStateChangeIsDue();
// Called before each change of a file or folder of the drive: kills the
// process when this change is the one PlatTest_KillAtFileChange named.
void FileChangePoint();

}  // namespace kw
