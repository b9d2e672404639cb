// install-printer: adds a local printer of a driver and tells the driver's UI
// plug-in about it, as the spooler does when a printer is installed.

#include <cstdio>
#include <string>

#include <windows.h>
#include <printoem.h>

#include "../runner/UiPlugin.h"
#include "MachineCommand.h"

namespace {

std::u16string Utf8ToWide(const char* psz)
{
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(psz);
    while (*p) {
        unsigned cp = *p++;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (extra)
            cp &= (0x3F >> extra);
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i)
            cp = (cp << 6) | (*p++ & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

int RunInstallPrinter(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kw-machine install-printer NAME DRIVERNAME\n");
        return 2;
    }
    std::u16string printerName = Utf8ToWide(argv[1]);
    std::u16string driverName = Utf8ToWide(argv[2]);
    std::u16string portName = u"FILE:";
    std::u16string processor = u"WinPrint";
    std::u16string dataType = u"RAW";

    PRINTER_INFO_2W info = {};
    info.pPrinterName = printerName.data();
    info.pDriverName = driverName.data();
    info.pPortName = portName.data();
    info.pPrintProcessor = processor.data();
    info.pDatatype = dataType.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE hPrinter = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (hPrinter == nullptr) {
        std::fprintf(stderr, "kw-machine: cannot add printer \"%s\" (error %u)\n", argv[1],
                     static_cast<unsigned>(GetLastError()));
        return 1;
    }
    ClosePrinter(hPrinter);
    std::printf("added printer \"%s\" (%s)\n", argv[1], argv[2]);

    // The spooler initialises the new printer through the UI plug-in.
    UiPlugin plugin;
    bool bMissing = false;
    if (!plugin.Load(&bMissing)) {
        if (bMissing) {
            std::fprintf(stderr, "kw-machine: no UI plug-in installed; run \"kw-machine init\" first\n");
        } else {
            std::fprintf(stderr, "kw-machine: cannot load the UI plug-in (error %u)\n",
                         static_cast<unsigned>(GetLastError()));
        }
        return 1;
    }
    IPrintOemUI* pOemUI = plugin.get();
    const HRESULT hr = pOemUI->PrinterEvent(printerName.data(), PRINTER_EVENT_INITIALIZE, 0, 0);
    // E_NOTIMPL leaves the spooler's own handling in force; it is no failure.
    if (FAILED(hr) && hr != E_NOTIMPL) {
        std::fprintf(stderr, "kw-machine: printer event failed (0x%08x)\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("initialised printer \"%s\"\n", argv[1]);
    return 0;
}

MachineCommand s_installPrinter("install-printer",
                                "NAME DRIVERNAME  add a local printer and initialise it through the UI plug-in",
                                RunInstallPrinter);

}  // namespace
