// Whether the stand-in machine has been made: "kw-machine init" installs the
// driver files into the printer-driver folder's "3" subfolder, and every
// program that prints or adds printers needs them there.
#pragma once

#include <cstdio>
#include <string>

#include <windows.h>

#include "ErrorText.h"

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

// Tells the user that a printer did not open (dwError: the error of the
// open): on a machine that was never made, that the machine must be made
// first; otherwise which printer is missing and where to look.
inline void ReportMissingPrinter(const char* pszProgram, const char* pszPrinter, DWORD dwError)
{
    if (!DriverFilesInstalled())
        std::fprintf(stderr,
                     "%s: no printer \"%s\": the machine was never made; run \"kw-machine init\" first, then "
                     "\"kw-machine add-printer\"\n",
                     pszProgram, pszPrinter);
    else
        std::fprintf(stderr, "%s: no printer \"%s\" (%s); \"kw-machine list-printers\" lists them\n", pszProgram,
                     pszPrinter, DescribeError(dwError).c_str());
}
