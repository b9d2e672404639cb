// A machine for the fuzz targets of the UI plug-in and the media manager:
// made once per process in a folder of its own, with one printer "Label" of
// a model.
#pragma once

#include <stdlib.h>

#include <string>

#include <platform_test.h>
#include <windows.h>
#include <winspool.h>

inline const WCHAR kFuzzDriver[] = u"Quenwick HK-94 (203 dpi)";
inline const WCHAR kFuzzPrinter[] = u"Label";

// False when the machine could not be made.
inline bool FuzzMachine()
{
    static const bool bMade = [] {
        char templ[] = "/tmp/kw-fuzz-machine-XXXXXX";
        if (!mkdtemp(templ)) return false;
        setenv("KW_MACHINE", templ, 1);
        setenv("PROGRAMDATA", "C:\\ProgramData", 1);
        setenv("USERPROFILE", "C:\\Users\\Fuzz", 1);
        PlatTest_SetMachineFolder(templ);
        PlatTest_ResetMachine();
        for (const WCHAR* folder : {u"C:\\ProgramData", u"C:\\Users", u"C:\\Users\\Fuzz", u"C:\\Users\\Fuzz\\Documents"})
            CreateDirectoryW(folder, nullptr);
        PRINTER_INFO_2W info = {};
        std::u16string name(kFuzzPrinter), driver(kFuzzDriver), port(u"FILE:");
        info.pPrinterName = name.data();
        info.pDriverName = driver.data();
        info.pPortName = port.data();
        HANDLE hPrinter = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (!hPrinter) return false;
        ClosePrinter(hPrinter);
        return true;
    }();
    return bMade;
}
