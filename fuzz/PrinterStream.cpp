// The printer stand-in's reader of command streams, with its run-length and
// LZSS decoders.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PrinterSim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kwprinter::ReadCommandStream(data, size);
    std::vector<uint8_t> out;
    kwprinter::DecodeRunLength(data, size, 4096, out);
    kwprinter::DecodeLzss(data, size, 4096, out);
    return 0;
}
