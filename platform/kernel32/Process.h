// Starting programs of the machine and process handles. Internal.
#pragma once

#include <sys/types.h>

#include <string>

#include "windef.h"

namespace kw {
// Starts the program at a Linux path on the same machine. Its command line
// (GetCommandLineW there) is commandLine; directory, when not empty, is its
// working folder. False with a Win32 error when it could not be started.
bool StartProgram(const std::string& hostPath, const std::u16string& commandLine, const std::string& directory,
                  pid_t& pid, DWORD& error);
// A handle that waits for the process and gives its exit code.
HANDLE NewProcessHandle(pid_t pid);
// Waits up to the time for a process this one started: its exit code, or
// STILL_ACTIVE when it still runs. Codes are remembered, so waiting again
// gives the same answer.
DWORD WaitForChild(pid_t pid, DWORD dwMilliseconds);
}  // namespace kw
