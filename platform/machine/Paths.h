// Windows paths on the machine's drive tree. Internal to the platform.
#pragma once

#include <string>
#include <string_view>

namespace kw {

// Windows path -> Linux path: "C:\a\b" -> "<machine>/drive_c/a/b", matching
// existing components ignoring case; "Z:\a" and "/a" are Linux paths;
// relative paths stay relative with '/' separators.
std::string ToHostPath(std::u16string_view winPath);
// Linux path -> Windows path ("C:\..." under drive_c, otherwise "Z:\...").
std::u16string FromHostPath(const std::string& hostPath);

}  // namespace kw
