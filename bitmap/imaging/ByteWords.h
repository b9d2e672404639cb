// Eight (or two) bytes of a raster or a byte string as one number, at any
// address: in memory order (little endian), or with the first byte as the
// most significant (big endian), which is the order of the pixels in a row
// of a 1-bit image and the order in which byte strings compare.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include <windef.h>

inline uint64_t Load64(const BYTE* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint16_t Load16(const BYTE* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t Load64Little(const BYTE* p)
{
    uint64_t v = Load64(p);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void Store64Little(BYTE* p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

inline uint64_t Load64Big(const BYTE* p)
{
    uint64_t v = Load64(p);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

inline void Store64Big(BYTE* p, uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}
