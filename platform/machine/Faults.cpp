#include "machine/Faults.h"

#include <signal.h>

namespace kw {

Faults& GetFaults()
{
    static Faults faults;
    return faults;
}

bool AllocationShouldFail()
{
    auto& f = GetFaults().failAllocationIn;
    int cur = f.load();
    while (cur > 0) {
        if (f.compare_exchange_weak(cur, cur - 1)) return cur == 1;
    }
    return false;
}

namespace {

// Counts a point down; the process dies at the point the count named.
void KillWhenCountEnds(std::atomic<int>& f)
{
    int cur = f.load();
    while (cur > 0) {
        if (f.compare_exchange_weak(cur, cur - 1)) {
            if (cur == 1) raise(SIGKILL);
            return;
        }
    }
}

}  // namespace

void KillWhenStateChangeIsDue()
{
    KillWhenCountEnds(GetFaults().killBeforeStateChange);
}

void FileChangePoint()
{
    KillWhenCountEnds(GetFaults().killAtFileChangeIn);
}

}  // namespace kw
