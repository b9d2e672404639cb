#include "UiDefaults.h"

bool ApplyUiPluginDefaults(HANDLE hPrinter, DEVMODEW* pPublicDM, OEMDEV* pPrivateDM, DWORD cbPrivate)
{
    // The UI plug-in is not driven by the runner yet; the render plug-in's
    // own defaults (the block's header) stand.
    (void)hPrinter;
    (void)pPublicDM;
    (void)pPrivateDM;
    (void)cbPrivate;
    return true;
}
