/*
 * Turns a refused AddFilePrinter into a failed assertion showing the error code.
 */
#include "TestPrinters.h"

#include <gtest/gtest.h>

void AddTestPrinter(const std::u16string& name, const WCHAR* driver)
{
    ASSERT_TRUE(AddFilePrinter(name, driver)) << "AddPrinterW " << Narrow(name) << " failed, error " << GetLastError();
}
