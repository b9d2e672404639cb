// Printers of the test machine, and the driver names of the models they are
// made of (each the name of one model's driver, as the models' table spells
// it).
#pragma once

#include <string>

#include <windows.h>

// A name as plain text for messages and command lines: characters outside
// ASCII become '?'.
inline std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

inline constexpr WCHAR kHK705D[] = u"Quenwick HK-705D (203 dpi)";
inline constexpr WCHAR kHK710N[] = u"Quenwick HK-710N (203 dpi)";
inline constexpr WCHAR kHK80[] = u"Quenwick HK-80 (203 dpi)";
inline constexpr WCHAR kHK81[] = u"Quenwick HK-81 (300 dpi)";
inline constexpr WCHAR kHK84[] = u"Quenwick HK-84 (203 dpi)";
inline constexpr WCHAR kHK85[] = u"Quenwick HK-85 (300 dpi)";
inline constexpr WCHAR kHK86[] = u"Quenwick HK-86 (600 dpi)";
inline constexpr WCHAR kHK94[] = u"Quenwick HK-94 (203 dpi)";
inline constexpr WCHAR kHK95[] = u"Quenwick HK-95 (300 dpi)";
inline constexpr WCHAR kMV510B[] = u"Quenwick MV-510B (203 dpi)";
inline constexpr WCHAR kMV520W[] = u"Quenwick MV-520W (203 dpi)";
inline constexpr WCHAR kMV610B[] = u"Quenwick MV-610B (203 dpi)";
inline constexpr WCHAR kMV620W[] = u"Quenwick MV-620W (203 dpi)";
inline constexpr WCHAR kPX120[] = u"Quenwick PX-120 (203 dpi)";
inline constexpr WCHAR kPX130[] = u"Quenwick PX-130 (300 dpi)";
inline constexpr WCHAR kPX220W[] = u"Quenwick PX-220W (203 dpi)";
inline constexpr WCHAR kPX220WR[] = u"Quenwick PX-220WR (203 dpi)";
inline constexpr WCHAR kPX230W[] = u"Quenwick PX-230W (300 dpi)";
inline constexpr WCHAR kPX230WR[] = u"Quenwick PX-230WR (300 dpi)";

// Not a model's driver: the HK-84 is built at 203 dpi only.
inline constexpr WCHAR kNoModelDriver[] = u"Quenwick HK-84 (300 dpi)";
// The HK-94's driver name in other letter case.
inline constexpr WCHAR kHK94OtherCase[] = u"Quenwick HK-94 (203 DPI)";

// A print server and a connection to the printer it shares: a printer of
// the machine that is not a local one.
inline constexpr WCHAR kPrintServer[] = u"\\\\labelsrv";
inline constexpr WCHAR kSharedPrinter[] = u"\\\\labelsrv\\Dock";

// A printer or driver name as one argument of a shell command line.
inline std::string ShellArg(const std::u16string& name) { return "'" + Narrow(name) + "'"; }

// Adds a local printer of that driver on port FILE:; false when the spooler
// refuses it.
inline bool AddFilePrinter(const std::u16string& name, const WCHAR* driver)
{
    std::u16string printerName = name;
    std::u16string driverName = driver;
    std::u16string port = u"FILE:";
    PRINTER_INFO_2W info = {};
    info.pPrinterName = printerName.data();
    info.pDriverName = driverName.data();
    info.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!h) return false;
    ClosePrinter(h);
    return true;
}

// The same as a failed assertion of the running test when the spooler
// refuses it.
void AddTestPrinter(const std::u16string& name, const WCHAR* driver);
