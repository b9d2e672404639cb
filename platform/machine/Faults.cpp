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

void FileChangePoint()
{
    auto& f = GetFaults().killAtFileChangeIn;
    int cur = f.load();
    while (cur > 0) {
        if (f.compare_exchange_weak(cur, cur - 1)) {
            if (cur == 1) raise(SIGKILL);
            return;
        }
    }
}

}  // namespace kw
