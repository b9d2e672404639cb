/*
 * Builds or alters test symbols codeword by codeword. AppendCorrection appends Reed-Solomon check
 * codewords over GF(929) using roots 3^1..3^k. PutCodeword paints into a zint matrix the 17-module
 * pattern that PatternOf finds in the shared tables.
 */
#include "Pdf417Support.h"

#include "pdf417/Pdf417Tables.h"

namespace pdf417test {

std::vector<int32_t> AppendCorrection(const std::vector<int32_t>& data, int level)
{
    // Level 0 gives 2 check codewords; level 2 gives 8.
    const int k = 2 << level;
    // g(x) = prod (x - 3^j), j = 1..k, highest coefficient first.
    std::vector<int64_t> g{1};
    int64_t root = 1;
    for (int j = 1; j <= k; ++j) {
        root = root * 3 % 929;
        std::vector<int64_t> next(g.size() + 1, 0);
        for (size_t i = 0; i < g.size(); ++i) {
            next[i] = (next[i] + g[i]) % 929;
            next[i + 1] = ((next[i + 1] - g[i] * root) % 929 + 929) % 929;
        }
        g = next;
    }
    std::vector<int64_t> rem(data.begin(), data.end());
    rem.resize(data.size() + static_cast<size_t>(k), 0);
    // Long division of data·x^k by g, which is monic, so each leading term cancels; only the last
    // k entries form the remainder.
    for (size_t i = 0; i < data.size(); ++i) {
        const int64_t f = rem[i];
        for (size_t j = 1; j < g.size(); ++j)
            rem[i + j] = ((rem[i + j] - f * g[j]) % 929 + 929) % 929;
    }
    std::vector<int32_t> out(data);
    for (size_t i = data.size(); i < rem.size(); ++i)
        out.push_back(static_cast<int32_t>((929 - rem[i]) % 929));
    return out;
}

uint32_t PatternOf(int cluster, int32_t value)
{
    for (int i = 0; i < PDF417_PATTERN_COUNT; ++i)
        if (g_Pdf417PatternValues[i] == cluster * 929 + value + 1)
            return g_Pdf417Patterns[i];
    return 0;
}

void PutCodeword(fixtures::ModuleMatrix& m, int r, int c, int32_t value)
{
    // The cluster follows the symbol row, cycling 0, 1, 2.
    const uint32_t p = PatternOf(r % 3, value);
    for (int y = 3 * r; y < 3 * r + 3; ++y)
        for (int k = 0; k < 17; ++k)
            m.Set(17 + 17 * c + k, y, ((p >> (16 - k)) & 1) != 0);
}

}  // namespace pdf417test
