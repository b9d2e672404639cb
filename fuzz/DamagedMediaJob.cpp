// A print job on a label medium whose record in the media store is damaged
// or foreign: the 13 values of the record come from the input, read by the
// page-out as the job's form or by crop print as its crop medium, with or
// without a spooler form of the medium.
//
// Input: one byte of switches (bit 0: the medium has a spooler form; bit 1:
// crop print; bit 2: crop mode B), then the 13 values of the record in the
// store's order, each 4 bytes little-endian (missing bytes are 0).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzJob.h"

namespace {

const WCHAR kFuzzMedium[] = u"Fuzz medium";

// Writes the record into the printer's media store; false when the store
// cannot be written.
bool StoreRecord(const DWORD (&values)[MEDIA_VALUE_COUNT])
{
    WCHAR szFormsKey[MAX_PATH] = {}, szMediumKey[MAX_PATH] = {};
    if (!BuildFormsKeyPath(kFuzzPrinter, szFormsKey) || !BuildMediaKeyPath(szFormsKey, kFuzzMedium, szMediumKey))
        return false;
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, szMediumKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool bStored = true;
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
        bStored &= RegSetValueExW(hKey, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                                  sizeof(DWORD)) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bStored;
}

// The settings of a job on the fuzz printer: its model and the switches of
// the input.
OEMDEV JobSettings(bool bCrop, bool bModeB)
{
    OEMDEV block;
    std::memset(&block, 0, sizeof block);
    block.dwSize = OEMDEV_SIZE;
    block.dwSignature = OEMDEV_SIGNATURE;
    block.dwVersion = OEMDEV_VERSION;
    const OemDevModel none{};
    KeepPrinterModel(FuzzPrinter(), none, &block);
    block.byUseCurrentPrinter = 1;
    block.byGraphicFormat = 1;
    block.dwCutInterval = 1;
    block.dwScaleX = block.dwScaleY = 1000;
    block.byCropPrint = bCrop ? 1 : 0;
    block.byCropPrintMode = bModeB ? 1 : 0;
    std::memcpy(block.szLabelPaperSize, kFuzzMedium, sizeof kFuzzMedium);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRenderPlugin();
    if (size == 0 || size > 1 + 4 * MEDIA_VALUE_COUNT) return 0;
    const BYTE bySwitches = data[0];
    DWORD values[MEDIA_VALUE_COUNT] = {};
    std::memcpy(values, data + 1, size - 1);
    if (!StoreRecord(values)) FuzzSetUpFailed("the media store");

    // Every job registers the stored media as forms at its end: a medium
    // without a form has it taken away first.
    HANDLE hPrinter = FuzzPrinter();
    DeleteFormW(hPrinter, kFuzzMedium);
    if (bySwitches & 1) {
        WCHAR szFormsKey[MAX_PATH] = {};
        LabelMediaRecord record{};
        if (BuildFormsKeyPath(kFuzzPrinter, szFormsKey) &&
            ReadMediaRecord(szFormsKey, kFuzzDriver, kFuzzMedium, &record))
            AddOrSetSpoolerForm(hPrinter, kFuzzMedium, &record);
    }

    const bool bCrop = (bySwitches & 2) != 0;
    OEMDEV settings = JobSettings(bCrop, (bySwitches & 4) != 0);
    DEVMODEW dm = FuzzPublicDevMode(bCrop ? u"4X6" : kFuzzMedium);
    RunFuzzJob(&dm, &settings, 64, 64);
    return 0;
}
