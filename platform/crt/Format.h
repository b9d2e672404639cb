// The wide printf engine (Windows rules: %s and %c wide, %S and %hs narrow).
#pragma once

#include <cstdarg>
#include <string>

namespace kw {
// Appends the formatted text; returns false on a malformed format.
bool FormatWide(std::u16string& out, const char16_t* fmt, va_list ap);
}
