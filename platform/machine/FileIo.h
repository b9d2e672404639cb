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
// Removes the files AtomicWriteFile of a process that ended left in a folder
// ("<name>.new.<pid>", the process killed between writing aside and the
// rename), for every name that starts with `prefix` (every name when it is
// empty). A process that still runs keeps its files.
void RemoveLeftoversOfEndedProcesses(const std::string& folder, const std::string& prefix = std::string());
// True when a name ends in ".new.<pid>" or is "<pid>.<anything>" of a
// process that ended.
bool NameOfEndedProcess(const std::string& name);
// Makes a folder and its parents.
bool MakeDirs(const std::string& path);
// Removes a file, or a folder with everything in it (links are removed,
// never followed); true when nothing is left.
bool RemoveTree(const std::string& path);

}  // namespace kw
