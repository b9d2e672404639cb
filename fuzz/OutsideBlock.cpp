// A private block from outside (an application's or a document's settings):
// saved as the printer's preferences, merged and opened in the printing
// preferences as the printing host does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PreferencesSheet.h"
#include "UiMachine.h"
#include "UserDevMode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IPrintOemUI* pOemUI = FuzzUiPlugin();
    if (size > sizeof(OEMDEV)) return 0;
    std::vector<BYTE> devMode(sizeof(DEVMODEW) + sizeof(OEMDEV), 0);
    DEVMODEW* pPublic = reinterpret_cast<DEVMODEW*>(devMode.data());
    pPublic->dmSize = sizeof(DEVMODEW);
    pPublic->dmDriverExtra = sizeof(OEMDEV);
    pPublic->dmCopies = 1;
    pPublic->dmMediaType = DMMEDIA_STANDARD;
    std::memcpy(devMode.data() + sizeof(DEVMODEW), data, size);
    if (!SaveUserDevMode(kFuzzPrinter, pPublic)) FuzzSetUpFailed("the block cannot be saved as the preferences");
    PreferencesSheet sheet;
    std::string error;
    sheet.Open(pOemUI, kFuzzPrinter, &error);
    return 0;
}
