#include "machine/Faults.h"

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

}  // namespace kw
