// Constant tables of the stacked symbology: codeword patterns, the character
// sets of the text sub-modes and the powers of 900 in decimal.
#pragma once

#include <cstdint>

enum : int { PDF417_PATTERN_COUNT = 2787 };

// Every 17-module codeword pattern of the three clusters, ascending, first
// module in the most significant bit.
extern const uint32_t g_Pdf417Patterns[PDF417_PATTERN_COUNT];
// For each pattern: cluster x 929 + codeword value + 1.
extern const uint16_t g_Pdf417PatternValues[PDF417_PATTERN_COUNT];

// Codeword value (0..928) of a pattern, whatever its cluster; -1 when the
// pattern is not a codeword. Binary search.
int32_t Pdf417CodewordOfPattern(uint32_t nPattern);
