#include "TestPrinters.h"

#include <gtest/gtest.h>

void AddTestPrinter(const std::u16string& name, const WCHAR* driver)
{
    std::string shown;
    for (char16_t c : name)
        shown.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    ASSERT_TRUE(AddFilePrinter(name, driver)) << "AddPrinterW " << shown << " failed, error " << GetLastError();
}
