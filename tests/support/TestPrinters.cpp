/*
 * Adds a spooler printer on port FILE: for a test and fails the running test's assertion when the
 * spooler returns no handle.
 */
#include "TestPrinters.h"

#include <gtest/gtest.h>

void AddTestPrinter(const std::u16string& name, const WCHAR* driver)
{
    std::u16string printerName = name;
    std::u16string driverName = driver;
    std::u16string port = u"FILE:";
    PRINTER_INFO_2W info = {};
    info.pPrinterName = printerName.data();
    info.pDriverName = driverName.data();
    info.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    std::string shown;
    for (char16_t c : name)
        shown.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    // On failure ASSERT_NE returns from this function, so ClosePrinter only runs with a real
    // handle.
    ASSERT_NE(h, nullptr) << "AddPrinterW " << shown << " failed, error " << GetLastError();
    ClosePrinter(h);
}
