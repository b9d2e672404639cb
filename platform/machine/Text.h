// Text conversion and the case folding of names. Internal to the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);
std::u16string Acp(std::string_view s);         // system code page (1252) -> UTF-16
std::string ToAcp(std::u16string_view s);        // UTF-16 -> 1252, '?' where unmappable
std::u16string FromAnsiZ(const char* s);         // null -> empty
size_t Wcslen(const char16_t* s);
std::u16string_view View(const char16_t* s);     // null -> empty
// Names in the state files: UTF-8 with '%' and control characters written
// as %XX, so tabs and line breaks can separate fields and records, and a
// surrogate without its partner as %uXXXX, so every 16-bit name is kept.
std::string PercentEncode(std::u16string_view s);
// The name of an encoded field; false when the field is not one that
// PercentEncode writes (a bad escape, bytes that are not UTF-8).
bool PercentDecode(std::string_view s, std::u16string& out);
// The same for text that need not be well formed: a field that does not
// decode is read as UTF-8 as it stands.
std::u16string PercentDecode(std::string_view s);

// Case folding as the platform does it for names (registry, forms, files).
char16_t FoldUpper(char16_t c);
char16_t FoldLower(char16_t c);
std::u16string UpperCase(std::u16string_view s);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace kw
