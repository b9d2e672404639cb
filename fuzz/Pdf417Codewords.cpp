// PDF417 correction over GF(929) and the codeword stream decoder: the first
// byte picks the error-correction level, every two bytes make a codeword,
// flagged unreadable when its first byte is 0xFF.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf417/Pdf417Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096) return 0;
    const int32_t e = 2 << (data[0] % 9);
    std::vector<int32_t> codewords;
    std::vector<uint8_t> erased;
    for (size_t i = 1; i + 1 < size; i += 2) {
        codewords.push_back(((data[i] << 8) | data[i + 1]) % 929);
        erased.push_back(data[i] == 0xFF ? 1 : 0);
    }
    const int32_t n = static_cast<int32_t>(codewords.size());
    if (n > e) CorrectPdf417Codewords(codewords.data(), n - e, e, erased.data());
    // The caller checks the length descriptor before the stream is decoded.
    const int32_t nData = n > e ? n - e : n;
    if (nData < 1 || codewords[0] < 1 || codewords[0] > nData) return 0;
    char szText[4096];
    DecodePdf417Stream(codewords.data(), codewords[0], szText, sizeof szText);
    return 0;
}
