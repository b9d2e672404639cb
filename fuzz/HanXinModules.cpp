// The Han Xin decoder fed a sampled module grid: the first byte picks the
// version, the rest holds the modules.
#include <cstring>

#include "ModuleBits.h"
#include "hanxin/HanXinDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192) return 0;
    const int32_t n = HanXinSize(1 + data[0] % HANXIN_MAX_VERSION);
    std::vector<uint8_t> modules = UnpackModules(data + 1, size - 1, static_cast<size_t>(n) * n);
    ModuleMatrix matrix{modules.data(), n, n, n};
    DecoderResult result;
    std::memset(&result, 0, sizeof result);
    DecodeHanXinModules(&matrix, &result);
    return 0;
}
