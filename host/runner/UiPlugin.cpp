/*
 * Host-side calls into the UI plug-in's DevMode and DeviceCapabilities methods, each entry point
 * loading its own UiPlugin for a single call. UiPlugin_ApplyDefaults and UiPlugin_Merge both go
 * through CallDevMode, which uses LoadForBlock to load the plug-in and ask its block size with
 * OEMDM_SIZE before making the real call. A plug-in reported missing counts as success and leaves
 * the blocks as they are. A failed load, a block larger than the host's cbPrivate or a failed call
 * returns false, and the first two are reported on stderr. UiPlugin_QueryPapers loads without the
 * size check.
 */
#include "UiPlugin.h"

#include <cstdio>

namespace {

// Three outcomes let callers tell an absent plug-in, which is no error, from one that fails.
enum class Loaded { Yes, Missing, Failed };

// Loads the plug-in and checks that its block fits the host's.
Loaded LoadForBlock(UiPlugin* pPlugin, HANDLE hPrinter, DWORD cbPrivate)
{
    bool bMissing = false;
    if (!pPlugin->Load(&bMissing)) {
        if (bMissing)
            return Loaded::Missing;
        std::fprintf(stderr, "kw-runjob: cannot load the UI plug-in (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
        return Loaded::Failed;
    }
    // The size query sets only the printer and module, and the plug-in answers in cbBufSize; a
    // host block of 512 bytes refuses a plug-in that asks for 600.
    OEMDMPARAM param = {};
    param.cbSize = sizeof(param);
    param.hPrinter = hPrinter;
    param.hModule = pPlugin->module();
    if (FAILED(pPlugin->get()->DevMode(OEMDM_SIZE, &param)) || param.cbBufSize > cbPrivate) {
        std::fprintf(stderr, "kw-runjob: the UI plug-in's block does not fit (%u bytes)\n",
                     static_cast<unsigned>(param.cbBufSize));
        return Loaded::Failed;
    }
    return Loaded::Yes;
}

// Loads the plug-in and makes one DevMode call on the given blocks.  A
// missing plug-in is no failure: the blocks stay as they are.
bool CallDevMode(HANDLE hPrinter, DWORD fMode, DEVMODEW* pPublicIn, DEVMODEW* pPublicOut, OEMDEV* pPrivateIn,
                 OEMDEV* pPrivateOut, DWORD cbPrivate)
{
    UiPlugin plugin;
    const Loaded loaded = LoadForBlock(&plugin, hPrinter, cbPrivate);
    if (loaded != Loaded::Yes)
        return loaded == Loaded::Missing;
    OEMDMPARAM param = {};
    param.cbSize = sizeof(param);
    param.hPrinter = hPrinter;
    param.hModule = plugin.module();
    param.pPublicDMIn = pPublicIn;
    param.pPublicDMOut = pPublicOut;
    param.pOEMDMIn = pPrivateIn;
    param.pOEMDMOut = pPrivateOut;
    param.cbBufSize = cbPrivate;
    return SUCCEEDED(plugin.get()->DevMode(fMode, &param));
}

}  // namespace

bool UiPlugin_ApplyDefaults(HANDLE hPrinter, DEVMODEW* pPublicDM, OEMDEV* pPrivateDM, DWORD cbPrivate)
{
    // Defaults pass no private input and write the private block directly; the public DEVMODE is
    // both the input and the output.
    return CallDevMode(hPrinter, OEMDM_DEFAULT, pPublicDM, pPublicDM, nullptr, pPrivateDM, cbPrivate);
}

bool UiPlugin_Merge(HANDLE hPrinter, DEVMODEW* pPublicIn, DEVMODEW* pPublicOut, OEMDEV* pPrivateIn,
                    OEMDEV* pPrivateOut, DWORD cbPrivate)
{
    return CallDevMode(hPrinter, OEMDM_MERGE, pPublicIn, pPublicOut, pPrivateIn, pPrivateOut, cbPrivate);
}

bool UiPlugin_QueryPapers(HANDLE hPrinter, PWSTR pszPrinterName)
{
    UiPlugin plugin;
    bool bMissing = false;
    if (!plugin.Load(&bMissing))
        return bMissing;
    // Asks for DC_FIELDS, then DC_PAPERNAMES, with no output buffer; the answers in dwResult are
    // not kept, and the loop stops at the first real failure.
    for (WORD wCapability : {static_cast<WORD>(DC_FIELDS), static_cast<WORD>(DC_PAPERNAMES)}) {
        DWORD dwResult = 0;
        const HRESULT hr = plugin.get()->DeviceCapabilities(nullptr, hPrinter, pszPrinterName, wCapability, nullptr,
                                                            nullptr, nullptr, 0, &dwResult);
        // E_NOTIMPL hands the answer back to the host; it is no failure.
        if (FAILED(hr) && hr != E_NOTIMPL)
            return false;
    }
    return true;
}
