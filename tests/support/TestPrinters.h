// Printers of the test machine.
#pragma once

#include <string>

#include <windows.h>

// Adds a local printer of that driver on port FILE:; a failed assertion of
// the running test when the spooler refuses it.
void AddTestPrinter(const std::u16string& name, const WCHAR* driver);
