// The media manager's import of the media of a settings file of any content.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "FuzzMachine.h"
#include "ImportMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzMachine();
    WriteFuzzFile(kFuzzSettingsFile, data, size);
    ImportMediaSettings(kFuzzSettingsFile, kFuzzDriver, kFuzzPrinter);
    return 0;
}
