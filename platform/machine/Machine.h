// The machine folder: the state of one Windows machine kept in one folder.
// Internal to the platform.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "windef.h"

namespace kw {

// $KW_MACHINE, or $HOME/.kw-machine; made on first use with its drive tree.
std::string MachineFolder();
// Changes whenever the machine folder is switched or reset, so caches of
// machine state know to reload.
uint64_t MachineGeneration();
void SetMachineFolderOverride(const char* path);
void ResetMachineFolder();

// Text conversion.
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
std::u16string Acp(std::string_view s);         // system code page (1252) -> UTF-16
std::string ToAcp(std::u16string_view s);        // UTF-16 -> 1252, '?' where unmappable
std::u16string FromAnsiZ(const char* s);         // null -> empty
size_t Wcslen(const char16_t* s);
std::u16string_view View(const char16_t* s);     // null -> empty
// Names in the state files: UTF-8 with '%' and control characters written
// as %XX, so tabs and line breaks can separate fields and records.
std::string PercentEncode(std::u16string_view s);
std::u16string PercentDecode(std::string_view s);

// Case folding as the platform does it for names (registry, forms, files).
char16_t FoldUpper(char16_t c);
char16_t FoldLower(char16_t c);
std::u16string UpperCase(std::u16string_view s);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// Windows path -> Linux path: "C:\a\b" -> "<machine>/drive_c/a/b", matching
// existing components ignoring case; "Z:\a" and "/a" are Linux paths;
// relative paths stay relative with '/' separators.
std::string ToHostPath(std::u16string_view winPath);
// Linux path -> Windows path ("C:\..." under drive_c, otherwise "Z:\...").
std::u16string FromHostPath(const std::string& hostPath);

// Win32 error code of an errno value.
DWORD ErrnoToWin32(int e);

// Reads a whole file; false when it cannot be opened.
bool ReadFileBytes(const std::string& path, std::string& data);
// Writes aside and renames over the target, so readers never see a part.
bool AtomicWriteFile(const std::string& path, const std::string& data);
// Makes a folder and its parents.
bool MakeDirs(const std::string& path);

// Exclusive lock on one piece of machine state ("<machine>/<name>.lock"),
// across threads and processes.
class MachineLock {
public:
    explicit MachineLock(const char* name);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_threadLock;
    int m_fd = -1;
    bool m_outer = false;
    std::string m_name;
};

// Fault injection set by the PlatTest_ calls.
struct Faults {
    std::atomic<int> failAllocationIn{0};
    std::atomic<bool> denyRegistryWrites{false};
    std::atomic<bool> denySpoolerWrites{false};
    std::atomic<long> spoolWriteLimit{-1};
};
Faults& GetFaults();
// True when this allocation is the one to fail.
bool AllocationShouldFail();

}  // namespace kw
