// The media manager's command line as the program receives it (UTF-16).
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    MediaManagerArgs args;
    ParseCommandLine(CString(text.c_str()), args);
    return 0;
}
