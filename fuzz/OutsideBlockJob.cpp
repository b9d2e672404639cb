// A whole print job on a private block from outside (an application's or a
// document's settings, perhaps saved for another printer): merged into the
// printer's defaults as the printing host merges it, first by the render
// plug-in, then by the UI plug-in (loaded from the driver folder as the host
// loads it), then printed as one small page on the 4X6 form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzJob.h"
#include "UiPlugin.h"

namespace {

// The UI plug-in from the driver folder; the set-up stops the process when
// it cannot be loaded.
UiPlugin& FuzzHostUiPlugin()
{
    static UiPlugin* pPlugin = [] {
        // The render plug-in's set-up installs the resource library, which
        // must not be written again once it is loaded.
        FuzzRenderPlugin();
        if (!InstallDriverFile(KW_UI_PLUGIN_SO, "KWMD37Au6.so")) FuzzSetUpFailed("the UI plug-in's file");
        UiPlugin* p = new UiPlugin();
        if (!p->Load()) FuzzSetUpFailed("the UI plug-in");
        return p;
    }();
    return *pPlugin;
}

OEMDMPARAM MergeParam(DEVMODEW* pPublicIn, DEVMODEW* pPublicOut, OEMDEV* pIn, OEMDEV* pOut)
{
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = FuzzPrinter();
    param.pPublicDMIn = pPublicIn;
    param.pPublicDMOut = pPublicOut;
    param.pOEMDMIn = pIn;
    param.pOEMDMOut = pOut;
    param.cbBufSize = sizeof(OEMDEV);
    return param;
}

// The printer's default block, as the UI plug-in writes it.
const OEMDEV& PrinterDefaults()
{
    static const OEMDEV defaults = [] {
        OEMDEV block;
        std::memset(&block, 0, sizeof block);
        DEVMODEW dm = FuzzPublicDevMode(u"4X6");
        OEMDMPARAM param = MergeParam(&dm, &dm, nullptr, &block);
        if (FAILED(FuzzHostUiPlugin().get()->DevMode(OEMDM_DEFAULT, &param)))
            FuzzSetUpFailed("the UI plug-in's defaults");
        return block;
    }();
    return defaults;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IPrintOemUni2* pOem = FuzzRenderPlugin();
    IPrintOemUI* pOemUI = FuzzHostUiPlugin().get();
    const OEMDEV& defaults = PrinterDefaults();
    if (size > sizeof(OEMDEV)) return 0;

    std::vector<BYTE> incoming(sizeof(OEMDEV), 0);
    std::memcpy(incoming.data(), data, size);
    OEMDEV* pIncoming = reinterpret_cast<OEMDEV*>(incoming.data());
    DEVMODEW jobPublic = FuzzPublicDevMode(u"4X6");
    DEVMODEW livePublic = jobPublic;
    OEMDEV live = defaults;

    OEMDMPARAM param = MergeParam(&jobPublic, &livePublic, pIncoming, &live);
    if (FAILED(pOem->DevMode(OEMDM_MERGE, &param))) return 0;
    param = MergeParam(&jobPublic, &livePublic, pIncoming, &live);
    if (FAILED(pOemUI->DevMode(OEMDM_MERGE, &param))) return 0;
    // Whatever the block says, the job prints with the printer's model.
    if (std::memcmp(live.szDriverName, defaults.szDriverName, sizeof live.szDriverName) != 0 ||
        live.nModelIndex != defaults.nModelIndex || live.dwDpi != defaults.dwDpi ||
        live.fPrintWidth != defaults.fPrintWidth || live.fMaxLength != defaults.fMaxLength) {
        std::fprintf(stderr, "the merged block's model is not the printer's\n");
        std::abort();
    }
    RunFuzzJob(&livePublic, &live, 64, 64);
    return 0;
}
