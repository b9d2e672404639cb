/*
 * Forwards the host's request unchanged to UiPlugin_ApplyDefaults and returns its result.
 */
#include "UiDefaults.h"

#include "UiPlugin.h"

bool ApplyUiPluginDefaults(HANDLE hPrinter, DEVMODEW* pPublicDM, OEMDEV* pPrivateDM, DWORD cbPrivate)
{
    return UiPlugin_ApplyDefaults(hPrinter, pPublicDM, pPrivateDM, cbPrivate);
}
