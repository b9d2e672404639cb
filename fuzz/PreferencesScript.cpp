// The parser of kw-preferences scripts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Script.h"

// Parses the whole input as script text and, only when parsing succeeds, hands the resulting
// commands to ScriptDrawsPictures.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ScriptCommand> commands;
    std::string error;
    if (ParseScript(std::string(reinterpret_cast<const char*>(data), size), &commands, &error))
        ScriptDrawsPictures(commands);
    return 0;
}
