// A machine folder of the test's own for the plug-ins, and installing built
// driver files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>
#include <platform_test.h>

#include "MachineSetUp.h"

// Owns one scratch folder, made when the object is built and removed with it by ScratchFolder's
// destructor; copying is deleted so that only one object ever removes that folder.
class PluginMachine {
public:
    PluginMachine()
    {
        // EXPECT records a failure to make the folder but lets construction and the test go on.
        EXPECT_TRUE(MakeMachineFolder(m_scratch, "kw-frame-test-"));
    }
    PluginMachine(const PluginMachine&) = delete;
    PluginMachine& operator=(const PluginMachine&) = delete;

    const std::string& Folder() const { return m_scratch.Path(); }

    // "C:\Windows\System32\spool\drivers\x64\3", made when missing.
    static std::u16string DriverFolder()
    {
        WCHAR szDir[MAX_PATH] = {};
        DWORD cbNeeded = 0;
        EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof(szDir),
                                               &cbNeeded));
        std::u16string dir = szDir;
        dir += u"\\3";
        // The search starts at index 3 to skip the drive root, so each ancestor is created in turn
        // before the full path: for "C:\a\b\3" it makes "C:\a", then "C:\a\b", then the whole path
        // once find returns npos. CreateDirectoryW failing on folders that already exist is
        // ignored.
        for (size_t pos = dir.find(u'\\', 3);; pos = dir.find(u'\\', pos + 1)) {
            CreateDirectoryW((pos == std::u16string::npos ? dir : dir.substr(0, pos)).c_str(), nullptr);
            if (pos == std::u16string::npos) break;
        }
        return dir;
    }

    // Copies a file of the build's bin folder into the driver folder.
    static void InstallDriverFile(const char* pszName)
    {
        std::string source = std::string(KW_BIN_DIR) + "/" + pszName;
        // Widening each byte to a char16_t keeps only ASCII paths correct.
        std::u16string src(source.begin(), source.end());
        std::string name = pszName;
        std::u16string dest = DriverFolder() + u"\\" + std::u16string(name.begin(), name.end());
        // FALSE lets the copy overwrite a file of that name already in the driver folder.
        ASSERT_TRUE(CopyFileW(src.c_str(), dest.c_str(), FALSE)) << source;
    }

    // Adds a local printer of a driver.
    static void AddPrinter(const char16_t* pszPrinter, const char16_t* pszDriver)
    {
        PRINTER_INFO_2W info = {};
        info.pPrinterName = const_cast<LPWSTR>(pszPrinter);
        info.pDriverName = const_cast<LPWSTR>(pszDriver);
        info.pPortName = const_cast<LPWSTR>(u"FILE:");
        info.pPrintProcessor = const_cast<LPWSTR>(u"WinPrint");
        info.pDatatype = const_cast<LPWSTR>(u"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE hPrinter = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        // ASSERT_NE returns from the function on a null handle, so ClosePrinter only sees a handle
        // AddPrinterW actually opened.
        ASSERT_NE(hPrinter, nullptr);
        ClosePrinter(hPrinter);
    }

private:
    ScratchFolder m_scratch;
};
