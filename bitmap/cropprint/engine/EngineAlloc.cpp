/*
 * Wraps the C allocator with a one-shot failure countdown that EngineAlloc, EngineCalloc and
 * EngineRealloc all consume; a test arms it through EngineAlloc_FailAfter.
 */
#include "engine/EngineAlloc.h"

#include <atomic>
#include <cstdlib>

namespace {

// Allocations still to go before the armed failure; 0 when disarmed.
std::atomic<int> s_nFailCountdown{0};

bool ShouldFail()
{
    int n = s_nFailCountdown.load();
    while (n > 0) {
        // The counter drops only while it is positive; a lost race reloads n. With FailAfter(2),
        // the first call moves 2 to 1 and the second moves 1 to 0 and fails.
        if (s_nFailCountdown.compare_exchange_weak(n, n - 1))
            return n == 1;
    }
    return false;
}

}  // namespace

void* EngineAlloc(size_t size)
{
    if (ShouldFail())
        return nullptr;
    // A zero size asks for one byte, so the size alone never produces a null.
    return std::malloc(size == 0 ? 1 : size);
}

void* EngineCalloc(size_t count, size_t size)
{
    // This check runs before ShouldFail, so an overflowing request does not use up the countdown.
    if (size != 0 && count > static_cast<size_t>(-1) / size)
        return nullptr;
    if (ShouldFail())
        return nullptr;
    size_t total = count * size;
    return std::calloc(total == 0 ? 1 : total, 1);
}

void* EngineRealloc(void* p, size_t size)
{
    if (ShouldFail())
        return nullptr;
    return std::realloc(p, size == 0 ? 1 : size);
}

void EngineFree(void* p)
{
    std::free(p);
}

void EngineAlloc_FailAfter(int n)
{
    s_nFailCountdown.store(n > 0 ? n : 0);
}
