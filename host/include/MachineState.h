// Whether the stand-in machine has been made: "kw-machine init" installs the
// driver files into the printer-driver folder's "3" subfolder, and every
// program that prints or adds printers needs them there.
#pragma once

#include <string>

#include <windows.h>

// True when the render plug-in and the UI plug-in lie in the driver folder.
inline bool DriverFilesInstalled()
{
    WCHAR szDir[MAX_PATH] = {};
    DWORD cbNeeded = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof(szDir), &cbNeeded))
        return false;
    for (const char16_t* pszFile : {u"KWMD37Av6.so", u"KWMD37Au6.so"}) {
        const std::u16string path = std::u16string(szDir) + u"\\3\\" + pszFile;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    }
    return true;
}
