// The Data Matrix codeword decoder fed corrected data codewords.
#include <cstddef>
#include <cstdint>

#include "datamatrix/DataMatrixDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    char szText[2048];
    int32_t nLength = 0;
    DecodeDataMatrixData(data, static_cast<int32_t>(size), szText, sizeof szText, &nLength);
    return 0;
}
