// Allocation functions of the crop-print engine (C allocation underneath).
// Every pixel buffer and result array of the engine goes through them, so a
// test can make a chosen allocation fail.
#pragma once

#include <cstddef>

void* EngineAlloc(size_t size);
// count * size bytes, zeroed; null when the product overflows.
void* EngineCalloc(size_t count, size_t size);
void* EngineRealloc(void* p, size_t size);
void EngineFree(void* p);

// Test hook: the Nth allocation from now on (1 = the next one) returns null,
// once; n <= 0 disarms. EngineAlloc, EngineCalloc and EngineRealloc all count.
void EngineAlloc_FailAfter(int n);
