// Commands that make a machine: install the driver files, add printers.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>

#include "ErrorText.h"
#include "MachineCommand.h"
#include "MachineState.h"
#include "ModelTables.h"
#include "SizedCall.h"
#include "Utf8Text.h"
#include "UiEvents.h"

namespace {

// The folder of this program: the build's bin folder, where every driver
// library lands.
std::string ProgramFolder()
{
    char szPath[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
    if (n <= 0) return ".";
    std::string path(szPath, static_cast<size_t>(n));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Driver files to install: the plug-ins, the resource library and the media
// manager's satellite resource library (KWMD37A*.so), the model information
// libraries (qw*.so) and the media manager program (KWMD37Act, which
// ShellExecuteExW starts as "KWMD37Act.exe").
bool IsDriverFile(const std::string& name)
{
    auto endsWith = [&](const char* pszTail) {
        std::string tail = pszTail;
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (name == "KWMD37Act") return true;
    if (!endsWith(".so")) return false;
    return name.rfind("KWMD37A", 0) == 0 || name.rfind("qw", 0) == 0;
}

// Makes every folder of a "C:\..." path.
bool MakeWindowsFolders(const std::u16string& path)
{
    for (size_t pos = path.find(u'\\', 3); ; pos = path.find(u'\\', pos + 1)) {
        std::u16string part = pos == std::u16string::npos ? path : path.substr(0, pos);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        if (pos == std::u16string::npos) return true;
    }
}

int RunInit(int argc, char** argv)
{
    (void)argv;
    if (argc != 1) {
        std::fprintf(stderr, "usage: kw-machine init\n");
        return 2;
    }
    WCHAR szDriverDir[MAX_PATH] = {};
    DWORD cbNeeded = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDriverDir), sizeof(szDriverDir),
                                    &cbNeeded)) {
        std::fprintf(stderr, "kw-machine: no printer-driver folder (%s)\n", DescribeError(GetLastError()).c_str());
        return 1;
    }
    std::u16string target = std::u16string(szDriverDir) + u"\\3";
    if (!MakeWindowsFolders(target)) {
        std::fprintf(stderr, "kw-machine: cannot make the printer-driver folder (%s)\n",
                     DescribeError(GetLastError()).c_str());
        return 1;
    }

    std::string binFolder = ProgramFolder();
    std::vector<std::string> files;
    if (DIR* pDir = opendir(binFolder.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            if (IsDriverFile(pEntry->d_name)) files.push_back(pEntry->d_name);
        }
        closedir(pDir);
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "kw-machine: no driver files in %s\n", binFolder.c_str());
        return 1;
    }

    for (const std::string& file : files) {
        // Copy aside, then rename over the old file, so a process that has
        // the library loaded keeps its copy.
        std::u16string source = Utf8ToUtf16(binFolder + "/" + file, Utf8Malformed::StopAtCut);
        std::u16string dest = target + u"\\" + Utf8ToUtf16(file, Utf8Malformed::StopAtCut);
        std::u16string temp = dest + u".new";
        if (!CopyFileW(source.c_str(), temp.c_str(), FALSE) ||
            !MoveFileExW(temp.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            std::fprintf(stderr, "kw-machine: cannot install %s (%s)\n", file.c_str(),
                         DescribeError(GetLastError()).c_str());
            DeleteFileW(temp.c_str());
            return 1;
        }
        std::printf("installed %s\n", file.c_str());
    }
    return 0;
}

// The spooler's key of a local printer.  Besides the spooler's own values it
// holds "Initialized" once the UI plug-in has initialised the printer: the add
// and the initialisation are two steps, and a tool killed between them leaves
// a printer without its default media that the next add must finish.
std::u16string PrinterKey(const std::u16string& printerName)
{
    return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printerName;
}

bool PrinterInitialised(const std::u16string& printerName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterKey(printerName).c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return false;
    DWORD dwValue = 0;
    DWORD cbValue = sizeof(dwValue);
    DWORD dwType = 0;
    const bool bSet = RegQueryValueExW(hKey, u"Initialized", nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue),
                                       &cbValue) == ERROR_SUCCESS &&
                      dwType == REG_DWORD && dwValue != 0;
    RegCloseKey(hKey);
    return bSet;
}

bool MarkPrinterInitialised(const std::u16string& printerName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterKey(printerName).c_str(), 0, KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return false;
    const DWORD dwValue = 1;
    const bool bDone = RegSetValueExW(hKey, u"Initialized", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                                      sizeof(dwValue)) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bDone;
}

// The driver of an existing printer, or empty when it cannot be read.
std::u16string DriverOfPrinter(const std::u16string& printerName)
{
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName.c_str()), &hPrinter, &defaults)) return u"";
    LPBYTE pBuffer = nullptr;
    std::u16string driver;
    if (CallWithSizedBuffer([hPrinter](LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
            return GetPrinterW(hPrinter, 2, pBuf, cbBuf, pcbNeeded);
        }, &pBuffer) && pBuffer != nullptr) {
        const auto* pInfo = reinterpret_cast<const PRINTER_INFO_2W*>(pBuffer);
        if (pInfo->pDriverName != nullptr) driver = pInfo->pDriverName;
    }
    if (pBuffer != nullptr) HeapFree(GetProcessHeap(), 0, pBuffer);
    ClosePrinter(hPrinter);
    return driver;
}

// Initialises the printer through the UI plug-in and records that it is done.
int FinishPrinter(const std::u16string& printerName, const char* pszName)
{
    const int rc = InitialisePrinter(printerName.c_str());
    if (rc != 0) return rc;
    if (!MarkPrinterInitialised(printerName)) {
        std::fprintf(stderr, "kw-machine: printer \"%s\" is initialised but the mark of it cannot be stored (%s); "
                             "run the same \"kw-machine add-printer\" again\n",
                     pszName, DescribeError(GetLastError()).c_str());
        return 1;
    }
    return 0;
}

void AddPrinterUsage()
{
    std::fprintf(stderr, "usage: kw-machine add-printer NAME DRIVERNAME\n");
    PrintDriverNames(stderr);
}

int RunAddPrinter(int argc, char** argv)
{
    if (argc != 3) {
        AddPrinterUsage();
        return 2;
    }
    std::u16string printerName = Utf8ToUtf16(argv[1], Utf8Malformed::StopAtCut);
    std::u16string driverName = Utf8ToUtf16(argv[2], Utf8Malformed::StopAtCut);
    if (printerName.empty() || printerName.size() >= MAX_PATH || printerName.find(u'\\') != std::u16string::npos ||
        printerName.find(u',') != std::u16string::npos) {
        std::fprintf(stderr,
                     "kw-machine: \"%s\" cannot name a printer: give 1 to %d characters without a backslash or "
                     "a comma\n",
                     argv[1], MAX_PATH - 1);
        return 2;
    }
    // Only the driver of one of the models prints: every other name would
    // give a printer whose jobs print nothing.
    if (FindModelLimitsRow(driverName.c_str()) < 0) {
        std::fprintf(stderr, "kw-machine: \"%s\" is not the driver of any model (names are exact and "
                             "case-sensitive)\n", argv[2]);
        AddPrinterUsage();
        return 2;
    }
    if (!DriverFilesInstalled()) {
        std::fprintf(stderr, "kw-machine: the machine has no driver files; run \"kw-machine init\" first\n");
        return 1;
    }
    std::u16string portName = u"FILE:";
    std::u16string processor = u"WinPrint";
    std::u16string dataType = u"RAW";

    PRINTER_INFO_2W info = {};
    info.pPrinterName = printerName.data();
    info.pDriverName = driverName.data();
    info.pPortName = portName.data();
    info.pPrintProcessor = processor.data();
    info.pDatatype = dataType.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE hPrinter = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (hPrinter == nullptr) {
        const DWORD dwError = GetLastError();
        if (dwError == ERROR_PRINTER_ALREADY_EXISTS) {
            // A printer of that name whose initialisation never ran (the
            // tool was stopped after the add) is finished by the same add.
            const std::u16string existingDriver = DriverOfPrinter(printerName);
            if (existingDriver == driverName && !PrinterInitialised(printerName)) {
                std::printf("finishing printer \"%s\" (%s), added before but never initialised\n", argv[1], argv[2]);
                return FinishPrinter(printerName, argv[1]);
            }
            if (!existingDriver.empty() && existingDriver != driverName) {
                std::fprintf(stderr,
                             "kw-machine: cannot add printer \"%s\": the machine already has a printer of that name "
                             "with the driver \"%s\"; give the new printer another name\n",
                             argv[1], Utf16ToUtf8(existingDriver.c_str()).c_str());
                return 1;
            }
        }
        std::fprintf(stderr, "kw-machine: cannot add printer \"%s\" (%s)%s\n", argv[1], DescribeError(dwError).c_str(),
                     dwError == ERROR_PRINTER_ALREADY_EXISTS ? "; the machine already has a printer of that name"
                                                             : "");
        return 1;
    }
    ClosePrinter(hPrinter);
    std::printf("added printer \"%s\" (%s)\n", argv[1], argv[2]);
    // The spooler tells the printer's UI plug-in about the new printer.
    return FinishPrinter(printerName, argv[1]);
}

MachineCommand s_init("init", "make the machine and install the built driver files", RunInit);
MachineCommand s_addPrinter("add-printer", "NAME DRIVERNAME  add a local printer of a model's driver and initialise it",
                            RunAddPrinter);

}  // namespace
