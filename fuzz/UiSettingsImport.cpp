// The UI plug-in's settings import (general and preset sections) on a file
// of any content.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzFile.h"
#include "Presets.h"
#include "UiMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzUiPlugin();
    WriteFuzzFile(kFuzzSettingsFile, data, size);
    OEMDEV block;
    std::memset(&block, 0, sizeof block);
    std::memcpy(block.szDriverName, kFuzzDriver, sizeof kFuzzDriver);
    HANDLE hHeap = HeapCreate(0, 0, 0);
    ImportSettings(kFuzzSettingsFile, hHeap, &block);
    HeapDestroy(hHeap);
    return 0;
}
