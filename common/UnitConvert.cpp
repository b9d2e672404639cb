#include "UnitConvert.h"

#include <cmath>
#include <cstdint>

namespace {

// The product carries one digit more than the result keeps; that digit
// decides the rounding.  T is the precision of the value, of the product and
// of the division.
template <typename T>
T RoundHalfUpIn(T value, int decimals)
{
    if (!(value >= T(0)))
        return T(0);
    T scale = T(10);
    T divisor = T(1);
    switch (decimals) {
    case 3: scale = T(10000); divisor = T(1000); break;
    case 2: scale = T(1000); divisor = T(100); break;
    case 1: scale = T(100); divisor = T(10); break;
    default: break;
    }
    const T product = value * scale;
    // Sixty-four bits, so that adding the carry to the largest count cannot
    // wrap it round to a small number.
    uint64_t n = product >= T(4294967295.0) ? UINT32_MAX : static_cast<uint32_t>(product);
    if (n % 10 >= 5)
        n += 10;
    const T kept = static_cast<T>(static_cast<double>(n / 10));
    return divisor == T(1) ? kept : kept / divisor;
}

}  // namespace

float RoundHalfUp(float value, int decimals) { return RoundHalfUpIn<float>(value, decimals); }

double RoundHalfUpDouble(double value, int decimals) { return RoundHalfUpIn<double>(value, decimals); }

float MillimetresToInches(float mm)
{
    const bool negative = mm < 0.0f;
    const float magnitude = negative ? -mm : mm;
    const float scaled = magnitude * 10.0f;
    const float inches = RoundHalfUp(scaled / 254.0f, 2);
    return negative ? -inches : inches;
}

float InchesToMillimetres(float inches)
{
    const bool negative = inches < 0.0f;
    const float magnitude = negative ? -inches : inches;
    const float scaled = magnitude * 254.0f;
    const float mm = RoundHalfUp(scaled / 10.0f, 1);
    return negative ? -mm : mm;
}

bool KeepsStoredMillimetres(float inches, float storedMm)
{
    return std::lround(inches * 100.0f) == std::lround(MillimetresToInches(storedMm) * 100.0f);
}
