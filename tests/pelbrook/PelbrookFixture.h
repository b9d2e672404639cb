// A fresh machine per test with helpers that add printers, look into the
// media store and the spooler forms, write settings export files and run
// the media manager program installed in the driver folder.
#pragma once

#include <gtest/gtest.h>
#include <platform_test.h>
#include <windows.h>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "LabelMedia.h"
#include "TestPrinters.h"

// The 13 stored values of a medium, in the store's order.
using StoredValues = std::array<DWORD, MEDIA_VALUE_COUNT>;

// A spooler form: size and imageable area in micrometres.
struct FormSeen {
    LONG cx, cy, left, top, right, bottom;
};

class PelbrookTest : public ::testing::Test {
protected:
    void SetUp() override;

public:

    static void AddPrinter(const std::u16string& name, const WCHAR* driver);
    // The medium's stored values under a printer; nothing when its key or a
    // value is missing.
    static std::optional<StoredValues> Stored(const std::u16string& printer, const std::u16string& medium);
    // The names of the media keys under a printer, in registry order.
    static std::vector<std::u16string> StoredNames(const std::u16string& printer);
    // Stores a medium's values as the store holds them.
    static void Store(const std::u16string& printer, const std::u16string& medium, const StoredValues& values);
    // The printer's spooler forms by name.
    static std::map<std::u16string, FormSeen> Forms(const std::u16string& printer);

    // A new UTF-16 settings export file with its "COMMON" driver name.
    static void NewExportFile(const WCHAR* path, const WCHAR* driver);
    static void SetKey(const WCHAR* path, const WCHAR* section, const WCHAR* key, const WCHAR* value);

    // The driver folder's "3" subfolder, where the program is installed.
    static std::u16string ProgramFolder();
    // Copies the built program into a folder under the name KWMD37Act (and
    // a satellite library beside it as KWMD37Act.so when one is given).
    static void InstallProgram(const std::u16string& folder, const char* satellite = nullptr);
    // Starts "<folder>\KWMD37Act.exe" elevated with the parameters as the UI
    // plug-in does and waits for its end; its exit code, or -1.
    static long RunProgram(const std::u16string& folder, const std::u16string& parameters);
};
