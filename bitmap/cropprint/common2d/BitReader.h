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

// The value of an ECI designator after its mode indicator: 8, 16 or 24 bits
// as its leading bits 0, 10 or 110 tell. -1 when the stream ends first.
inline int32_t ReadEciDesignator(BitReader& r)
{
    if (r.Remaining() < 8)
        return -1;
    const uint32_t first = r.Read(8);
    if ((first & 0x80) == 0)
        return static_cast<int32_t>(first);
    const int more = (first & 0x40) == 0 ? 8 : 16;
    if (r.Remaining() < more)
        return -1;
    const uint32_t rest = r.Read(more);
    return static_cast<int32_t>(more == 8 ? ((first & 0x3F) << 8) | rest : ((first & 0x1F) << 16) | rest);
}
