// The Han Xin data decoder fed corrected data codewords.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hanxin/HanXinDecoder.h"
#include "reader/BarcodeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    DecoderResult result;
    std::memset(&result, 0, sizeof result);
    DecodeHanXinData(data, static_cast<int32_t>(size * 8), &result);
    return 0;
}
