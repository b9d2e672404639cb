/*
 * Implements the fixture's helpers on top of the platform's registry, spooler, profile and shell
 * calls. Stored and Store read and write a medium's values as REG_DWORDs under the printer's forms
 * key, in the order of MediaValueNames. StoredNames reads the names through ListPrinterMediaNames,
 * and Forms reads the spooler forms through EnumFormsW. NewExportFile and SetKey build export
 * files with WritePrivateProfileStringW. InstallProgram copies the built program into a folder,
 * and RunProgram then starts it elevated. SetUp resets the machine before each test, so the
 * helpers see only what that test added.
 */
#include "PelbrookFixture.h"

#include <shellapi.h>

#include "MediaStore.h"
#include "SettingsFile.h"
#include "TestPrinters.h"

void PelbrookTest::SetUp()
{
    // Every test starts from a reset machine with no recorded dialogs or message boxes, so counts
    // such as PlatTest_MessageBoxCount begin at zero.
    PlatTest_ResetMachine();
    PlatTest_ClearDialogs();
    PlatTest_ClearMessageBoxes();
    PlatTest_SetLocale(u".", -1);
}

void PelbrookTest::AddPrinter(const std::u16string& name, const WCHAR* driver) { AddTestPrinter(name, driver); }

namespace {

// If building the path fails, the failure is recorded but the call goes on and returns what the
// zeroed buffer holds, which is empty when nothing was written.
std::u16string FormsKey(const std::u16string& printer)
{
    WCHAR path[MAX_PATH] = {};
    EXPECT_TRUE(BuildFormsKeyPath(printer.c_str(), path));
    return path;
}

}  // namespace

std::optional<StoredValues> PelbrookTest::Stored(const std::u16string& printer, const std::u16string& medium)
{
    // Each medium is a subkey named after it under the printer's forms key, so printer Q and
    // medium Old give the forms key of Q followed by \Old.
    const std::u16string path = FormsKey(printer) + u"\\" + medium;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return std::nullopt;
    StoredValues values = {};
    bool complete = true;
    // The loop stops at the first value that is missing, is not a REG_DWORD or is not four bytes
    // long, and the whole result is then nullopt. cb is reset on each pass because
    // RegQueryValueExW overwrites it with the size it found.
    for (int i = 0; i < MEDIA_VALUE_COUNT && complete; ++i) {
        DWORD type = 0, cb = sizeof(DWORD);
        complete = RegQueryValueExW(hKey, MediaValueNames[i], nullptr, &type, reinterpret_cast<LPBYTE>(&values[i]),
                                    &cb) == ERROR_SUCCESS &&
                   type == REG_DWORD && cb == sizeof(DWORD);
    }
    RegCloseKey(hKey);
    return complete ? std::optional<StoredValues>(values) : std::nullopt;
}

std::vector<std::u16string> PelbrookTest::StoredNames(const std::u16string& printer)
{
    // The names are copied into owned strings before FreeNameList releases the list.
    NameList names = {};
    ListPrinterMediaNames(printer.c_str(), &names);
    std::vector<std::u16string> out;
    for (DWORD i = 0; i < names.dwCount; ++i)
        out.push_back(names.ppszNames[i]);
    FreeNameList(&names);
    return out;
}

void PelbrookTest::Store(const std::u16string& printer, const std::u16string& medium, const StoredValues& values)
{
    const std::u16string path = FormsKey(printer) + u"\\" + medium;
    HKEY hKey = nullptr;
    // ASSERT_EQ inside a void helper only ends this helper on failure; the calling test goes on
    // with the failure recorded.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // Writes all MEDIA_VALUE_COUNT values in MediaValueNames order, the same order in which Stored
    // reads them back.
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
        RegSetValueExW(hKey, MediaValueNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                       sizeof(DWORD));
    RegCloseKey(hKey);
}

std::map<std::u16string, FormSeen> PelbrookTest::Forms(const std::u16string& printer)
{
    std::map<std::u16string, FormSeen> out;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE h = nullptr;
    if (!OpenPrinterW(printer.c_str(), &h, &defaults))
        return out;
    // The first EnumFormsW call has no buffer and only reports the needed size in cb. A printer
    // with no forms leaves cb at 0 and the map empty.
    DWORD cb = 0, n = 0;
    EnumFormsW(h, 1, nullptr, 0, &cb, &n);
    std::vector<BYTE> buffer(cb);
    if (cb && EnumFormsW(h, 1, buffer.data(), cb, &cb, &n)) {
        auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
        // Forms are keyed by name, so a later form with the same name replaces an earlier one.
        for (DWORD i = 0; i < n; ++i)
            out[forms[i].pName] = FormSeen{forms[i].Size.cx, forms[i].Size.cy, forms[i].ImageableArea.left,
                                           forms[i].ImageableArea.top, forms[i].ImageableArea.right,
                                           forms[i].ImageableArea.bottom};
    }
    ClosePrinter(h);
    return out;
}

void PelbrookTest::NewExportFile(const WCHAR* path, const WCHAR* driver)
{
    FILE* f = nullptr;
    // Creating the file with the UTF-16LE encoding and closing it at once leaves an empty Unicode
    // file for the profile calls below to fill.
    ASSERT_EQ(_wfopen_s(&f, path, u"w, ccs=UTF-16LE"), 0);
    fclose(f);
    // The general keys and the current settings that every export holds;
    // the media count and sections are the caller's.
    SetKey(path, u"COMMON", u"DriverName", driver);
    for (const WCHAR* key : {u"GrahicFormat", u"Unit", u"RecordPrinterCode", u"OverwriteFilesWithSameName", u"Copies",
                             u"Collated", u"PresetNum"})
        SetKey(path, u"COMMON", key, u"0");
    SetKey(path, u"COMMON", u"LogDirectory", u"");
    // Each PRESET key gets a value of its kind: an empty string for string keys and 0 for all
    // others.
    for (const SettingsKey& key : g_PresetKeys)
        SetKey(path, u"PRESET", key.pszKey, key.form == SETTINGS_KEY_STRING ? u"" : u"0");
}

void PelbrookTest::SetKey(const WCHAR* path, const WCHAR* section, const WCHAR* key, const WCHAR* value)
{
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, path));
}

std::u16string PelbrookTest::ProgramFolder()
{
    WCHAR dir[MAX_PATH] = {};
    DWORD cb = 0;
    // The buffer size is passed in bytes, as the call expects. If the call fails, the failure is
    // recorded and the result is just \3.
    EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof(dir), &cb));
    return std::u16string(dir) + u"\\3";
}

namespace {

void MakeFolders(const std::u16string& path)
{
    // The search starts at index 3 to skip a drive root such as C:\. For C:\A\B it creates C:\A
    // and then, with pos at npos, the whole path. Failures for folders that already exist are
    // ignored.
    for (size_t pos = path.find(u'\\', 3);; pos = path.find(u'\\', pos + 1)) {
        CreateDirectoryW(path.substr(0, pos).c_str(), nullptr);
        if (pos == std::u16string::npos)
            return;
    }
}

void CopyIn(const char* source, const std::u16string& dest)
{
    WCHAR src[MAX_PATH] = {};
    ASSERT_TRUE(PlatTest_FromHostPath(source, src, MAX_PATH)) << source;
    ASSERT_TRUE(CopyFileW(src, dest.c_str(), FALSE)) << source;
}

}  // namespace

void PelbrookTest::InstallProgram(const std::u16string& folder, const char* satellite)
{
    MakeFolders(folder);
    // CopyIn maps a host path into the platform's file system and overwrites any earlier copy,
    // which lets the tests reinstall for each case.
    CopyIn(KW_MEDIA_MANAGER, folder + u"\\KWMD37Act");
    if (satellite)
        CopyIn(satellite, folder + u"\\KWMD37Act.so");
}

long PelbrookTest::RunProgram(const std::u16string& folder, const std::u16string& parameters)
{
    const std::u16string program = folder + u"\\KWMD37Act.exe";
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // SEE_MASK_NOCLOSEPROCESS makes ShellExecuteExW return the process handle needed to wait and
    // read the exit code; the runas verb asks for an elevated start.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = u"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWDEFAULT;
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return -1;
    DWORD code = 0;
    // A run longer than 60 seconds or an unreadable exit code gives -1, the same value as a failed
    // start.
    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0 || !GetExitCodeProcess(info.hProcess, &code))
        code = static_cast<DWORD>(-1);
    CloseHandle(info.hProcess);
    return static_cast<long>(code);
}
