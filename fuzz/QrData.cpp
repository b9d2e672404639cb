// The QR bit-stream parser fed raw data codewords: the first byte picks the
// version, the rest is the corrected data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qr/QrDecoder.h"
#include "reader/BarcodeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const int nVersion = 1 + data[0] % 40;
    DecoderResult result;
    std::memset(&result, 0, sizeof result);
    ParseQrBitStream(data + 1, static_cast<int32_t>((size - 1) * 8), nVersion, &result);
    return 0;
}
