// Test helpers for stacked symbols: a Reed-Solomon encoder over GF(929) and
// the pattern of a codeword in a cluster, to build or alter symbols whose
// codewords the test chooses.
#pragma once

#include <cstdint>
#include <vector>

#include "MatrixFixtures.h"

namespace pdf417test {

// The k data codewords followed by their 2^(level + 1) correction codewords.
std::vector<int32_t> AppendCorrection(const std::vector<int32_t>& data, int level);

// The 17-module pattern of a codeword value in cluster 0, 1 or 2.
uint32_t PatternOf(int cluster, int32_t value);

// Writes codeword `value` into symbol row r, codeword column c (0 the left
// row indicator) of a matrix drawn by zint (rows three modules high).
void PutCodeword(fixtures::ModuleMatrix& m, int r, int c, int32_t value);

// Symbol rows of a zint matrix.
inline int SymbolRows(const fixtures::ModuleMatrix& m) { return m.height / 3; }
// Data columns of a full (not truncated) zint matrix.
inline int DataColumns(const fixtures::ModuleMatrix& m) { return (m.width - 69) / 17; }

}  // namespace pdf417test
