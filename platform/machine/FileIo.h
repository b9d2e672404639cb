// Whole-file reads and writes of machine state. Internal to the platform.
#pragma once

#include <string>

#include "windef.h"

namespace kw {

// Win32 error code of an errno value.
DWORD ErrnoToWin32(int e);

// Reads a whole file; false when it cannot be opened.
bool ReadFileBytes(const std::string& path, std::string& data);
// Writes aside and renames over the target, so readers never see a part.
bool AtomicWriteFile(const std::string& path, const std::string& data);
// Removes every file AtomicWriteFile of a process that ended left in a
// folder of the platform's own ("<name>.new.<pid>", the process killed
// between writing aside and the rename). A process that still runs keeps
// its files.
void RemoveLeftoversOfEndedProcesses(const std::string& folder);
// The copies a process that ended was writing aside ("<name>.new.<pid>")
// in the folder of a file being written: those of that file, and those of
// every other file there that exists. A copy with no file beside it may be
// anybody's and stays.
void RemoveAsideCopiesOfEndedProcesses(const std::string& folder, const std::string& written);
// True when a name ends in ".new.<pid>" or is "<pid>.<anything>" of a
// process that ended.
bool NameOfEndedProcess(const std::string& name);
// True when the digits are the id of a process (not this one) that ended.
bool ProcessEnded(const std::string& digits);
// Makes a folder and its parents.
bool MakeDirs(const std::string& path);
// Removes a file, or a folder with everything in it (links are removed,
// never followed); true when nothing is left.
bool RemoveTree(const std::string& path);

}  // namespace kw
