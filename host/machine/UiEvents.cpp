// The spooler's share of installing a printer: it tells the driver's UI
// plug-in that the printer is being initialised.

#include <cstdio>
#include <string>

#include <windows.h>
#include <printoem.h>

#include "UiPlugin.h"
#include "ErrorText.h"
#include "UiEvents.h"

int InitialisePrinter(const char16_t* pszPrinterName)
{
    // The spooler initialises the new printer through the UI plug-in.
    UiPlugin plugin;
    bool bMissing = false;
    if (!plugin.Load(&bMissing)) {
        if (bMissing) {
            std::fprintf(stderr, "kw-machine: no UI plug-in installed; run \"kw-machine init\" first\n");
        } else {
            std::fprintf(stderr, "kw-machine: cannot load the UI plug-in (%s)\n", DescribeError(GetLastError()).c_str());
        }
        return 1;
    }
    IPrintOemUI* pOemUI = plugin.get();
    const HRESULT hr = pOemUI->PrinterEvent(const_cast<PWSTR>(pszPrinterName), PRINTER_EVENT_INITIALIZE, 0, 0);
    // E_NOTIMPL leaves the spooler's own handling in force; it is no failure.
    if (FAILED(hr) && hr != E_NOTIMPL) {
        std::fprintf(stderr, "kw-machine: printer event failed (0x%08x)\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("initialised the printer through the UI plug-in\n");
    return 0;
}
