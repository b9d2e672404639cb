// The QR decoder fed a sampled module grid: the first byte picks the
// version, the rest holds the modules.
#include <cstring>

#include "ModuleBits.h"
#include "qr/QrDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const int32_t n = 4 * (1 + data[0] % 40) + 17;
    std::vector<uint8_t> modules = UnpackModules(data + 1, size - 1, static_cast<size_t>(n) * n);
    DecoderResult result;
    std::memset(&result, 0, sizeof result);
    DecodeQrModules(modules.data(), n, &result);
    return 0;
}
