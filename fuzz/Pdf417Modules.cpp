// The PDF417 decoder fed a sampled module matrix: the first byte picks the
// number of 17-module groups of a line (the two row indicators and the data
// columns), the next two the number of lines, the rest holds the modules.
// The codewords read are corrected and decoded as the decoder does.
#include "ModuleBits.h"
#include "pdf417/Pdf417Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 16384) return 0;
    const int32_t width = 17 * (3 + data[0] % 32);
    const int32_t lines = 1 + ((data[1] << 8) | data[2]) % 512;
    std::vector<uint8_t> modules = UnpackModules(data + 3, size - 3, static_cast<size_t>(width) * lines);
    int32_t codewords[PDF417_MAX_CODEWORDS];
    uint8_t erased[PDF417_MAX_CODEWORDS];
    int32_t n = 0, level = 0;
    if (ReadPdf417Modules(modules.data(), width, lines, codewords, &n, &level, erased) != 0) return 0;
    const int32_t e = 2 << level;
    if (n <= e || CorrectPdf417Codewords(codewords, n - e, e, erased) != 0) return 0;
    char szText[4096];
    DecodePdf417Stream(codewords, n - e, szText, sizeof szText);
    return 0;
}
