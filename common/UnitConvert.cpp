#include "UnitConvert.h"

#include <cstdint>

float RoundHalfUp(float value, int decimals)
{
    if (value < 0.0f)
        return 0.0f;
    // The product carries one digit more than the result keeps; that digit
    // decides the rounding.
    float scale = 10.0f;
    float divisor = 1.0f;
    switch (decimals) {
    case 3: scale = 10000.0f; divisor = 1000.0f; break;
    case 2: scale = 1000.0f; divisor = 100.0f; break;
    case 1: scale = 100.0f; divisor = 10.0f; break;
    default: break;
    }
    const float product = value * scale;
    uint32_t t = static_cast<uint32_t>(product);
    if (t % 10 >= 5)
        t += 10;
    const float kept = static_cast<float>(t / 10);
    return divisor == 1.0f ? kept : kept / divisor;
}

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
