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
    std::atomic<int> killAtFileChangeIn{0};
};
Faults& GetFaults();
// True when this allocation is the one to fail.
bool AllocationShouldFail();
// Called before each change of a file or folder of the drive: kills the
// process when this change is the one it is to die before.
void FileChangePoint();

}  // namespace kw
