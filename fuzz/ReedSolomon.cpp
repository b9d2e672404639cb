// Reed-Solomon correction over every field the symbologies use: the first
// bytes pick the field, the first root and the number of check symbols; the
// rest is the block, whole and split into data and check parts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common2d/ReedSolomon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 300) return 0;
    static const int kFields[] = {RS_POLY_GF16, RS_POLY_QR, RS_POLY_DATAMATRIX, RS_POLY_HANXIN};
    const int nPoly = kFields[data[0] % 4];
    const int nFirstRoot = data[1] % 2;
    std::vector<uint8_t> block(data + 3, data + size);
    const int nMax = nPoly == RS_POLY_GF16 ? 15 : 255;
    if (static_cast<int>(block.size()) > nMax) block.resize(static_cast<size_t>(nMax));
    if (nPoly == RS_POLY_GF16)
        for (uint8_t& symbol : block) symbol &= 0x0F;
    const int n = static_cast<int>(block.size());
    const int e = n > 1 ? 1 + data[2] % (n - 1) : 0;
    if (e == 0) return 0;
    std::vector<uint8_t> whole = block;
    RsDecode(whole.data(), n - e, e, nFirstRoot, nPoly);
    std::vector<uint8_t> dataPart(block.begin(), block.end() - e);
    std::vector<uint8_t> checkPart(block.end() - e, block.end());
    RsDecodeSplit(dataPart.data(), checkPart.data(), n - e, e, nFirstRoot, nPoly);
    return 0;
}
