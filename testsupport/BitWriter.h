// Hand-made codeword data for the bit-stream tests of the symbol decoders.
#pragma once

#include <cstdint>
#include <vector>

namespace fixtures {

// Bits written most significant first into whole bytes.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int32_t bits = 0;

    BitWriter& Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            ++bits;
        }
        return *this;
    }
    // Pads to whole codewords, as the corrected data always are.
    int32_t Codewords()
    {
        while (bits % 8)
            Put(0, 1);
        return bits;
    }
};

}  // namespace fixtures
