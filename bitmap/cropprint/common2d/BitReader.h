// Reads the corrected data codewords of a symbol bit by bit, most
// significant bit first.
#pragma once

#include <cstdint>

struct BitReader {
    const uint8_t* data;
    int32_t bits;
    int32_t pos;

    int32_t Remaining() const { return bits - pos; }
    // The next n bits (n <= 32); the caller checks that they are there.
    uint32_t Read(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos)
            v = (v << 1) | ((data[pos >> 3] >> (7 - (pos & 7))) & 1u);
        return v;
    }
};
