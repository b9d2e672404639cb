// Windows paths on the machine's drive tree. Internal to the platform.
#pragma once

#include <string>
#include <string_view>

namespace kw {

// The process's current folder, a full Windows path. Until the process sets
// one it is the folder the process was started in when that lies on the
// machine's C: drive, and C:\ otherwise, so that a relative path never
// reaches past the machine unless the process chose a host folder itself.
std::u16string CurrentDirectory();
void SetCurrentDirectoryPath(const std::u16string& fullPath);
// The full Windows path of a path: a path without a drive is taken from the
// current folder (a rooted one from its drive), a host path ("/a") becomes
// "Z:/a"; "." and ".." are resolved, ".." staying at the root of a drive.
std::u16string FullWindowsPath(std::u16string_view winPath);
// Windows path -> Linux path of its full path: "C:\a\b" ->
// "<machine>/drive_c/a/b", matching existing components ignoring case;
// "Z:\a" and "/a" are Linux paths. ".." never climbs above the root of a
// drive (the machine's drive_c, or "/" for Z:).
std::string ToHostPath(std::u16string_view winPath);
// False when a name in the path holds a character no file name may hold
// (< > : " | ? *, the drive's colon aside): such a path is refused with
// ERROR_INVALID_NAME.
bool ValidPathName(std::u16string_view winPath);
// ToHostPath of a path a caller gave; false, with ERROR_INVALID_NAME as the
// last error, when it is not a valid path name. (Defined with the file calls,
// which own the last error.)
bool ResolvePath(std::u16string_view winPath, std::string& hostPath);
// Linux path -> Windows path ("C:\..." under drive_c, otherwise "Z:\...").
std::u16string FromHostPath(const std::string& hostPath);

}  // namespace kw
