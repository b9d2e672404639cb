// Whole numbers given on the command line of a host program.
#pragma once

#include <cerrno>
#include <cstdlib>

// A whole number in base 10 (base 0: also 0x hex and 0 octal) with nothing
// after it, from lo to hi; false, leaving *pValue alone, otherwise.
inline bool ParseWholeNumber(const char* pszText, long lo, long hi, long* pValue, int base = 10)
{
    errno = 0;
    char* pEnd = nullptr;
    const long value = std::strtol(pszText, &pEnd, base);
    if (errno != 0 || pEnd == pszText || *pEnd != 0 || value < lo || value > hi) return false;
    *pValue = value;
    return true;
}
