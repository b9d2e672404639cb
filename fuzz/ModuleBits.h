// The module grid of a fuzz input, as the sampler hands it to a decoder: one
// bit per module, row after row, the first bit of a byte the most
// significant, 1 dark; modules past the end of the input are light.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> UnpackModules(const uint8_t* data, size_t size, size_t count)
{
    std::vector<uint8_t> modules(count, 0);
    for (size_t i = 0; i < count && i / 8 < size; ++i) modules[i] = (data[i / 8] >> (7 - i % 8)) & 1;
    return modules;
}
