// Setting up a machine for a test or fuzz program: a machine folder of its
// own, the folders of its one user, and the driver resource library in the
// printer-driver folder. Each returns false when the step could not be done,
// so that a test asserts it and a fuzz target stops.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <platform_test.h>
#include <windows.h>

#include "ScratchFolder.h"

// Makes a fresh machine folder and points this process, and the programs it
// starts, at it.
inline bool MakeMachineFolder(ScratchFolder& folder, const std::string& prefix)
{
    if (!folder.MakeUnique(prefix)) return false;
    setenv("KW_MACHINE", folder.Path().c_str(), 1);
    PlatTest_SetMachineFolder(folder.Path().c_str());
    return true;
}

// The environment and the folders of the machine's user: "C:\ProgramData" and
// "C:\Users\<user>\Documents".
inline void MakeUserFolders(const std::u16string& user)
{
    setenv("PROGRAMDATA", "C:\\ProgramData", 1);
    std::string profile = "C:\\Users\\";
    for (char16_t c : user) profile.push_back(static_cast<char>(c));
    setenv("USERPROFILE", profile.c_str(), 1);
    const std::u16string home = u"C:\\Users\\" + user;
    for (const std::u16string& folder : {std::u16string(u"C:\\ProgramData"), std::u16string(u"C:\\Users"), home,
                                         home + u"\\Documents"})
        CreateDirectoryW(folder.c_str(), nullptr);
}

// The machine's printer-driver folder on this host, made when missing; empty
// when it cannot be made.
inline std::filesystem::path HostDriverFolder()
{
    char hostDir[4096];
    if (!PlatTest_ToHostPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3", hostDir, sizeof hostDir))
        return {};
    std::error_code ec;
    std::filesystem::create_directories(hostDir, ec);
    return ec ? std::filesystem::path() : std::filesystem::path(hostDir);
}

// Copies a built driver file into the machine's printer-driver folder under
// that name, where the plug-ins and the host load the driver's libraries from.
inline bool InstallDriverFile(const char* builtFile, const char* name)
{
    const std::filesystem::path folder = HostDriverFolder();
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::copy_file(builtFile, folder / name, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

// The driver resource library, which the plug-ins' entry routines load.
inline bool InstallResourceLibrary(const char* builtLibrary)
{
    return InstallDriverFile(builtLibrary, "KWMD37Ar.so");
}
