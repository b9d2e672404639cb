// C run-time routines on UTF-16 text (char16_t), named as the Windows C
// run-time names them, and the secure narrow variants.
//
// The _s routines bound every copy by the destination size and always
// terminate; on a destination too small they empty it and return ERANGE
// (STRUNCATE when _TRUNCATE was asked and the text was cut). Wide printf
// follows the Windows rules: %s and %c take wide arguments (char16_t), %S
// and %hs take narrow ones, %ls is wide.
#pragma once

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

// The standard headers come first: their std:: using-declarations must see
// only the C library's wchar_t routines, not the char16_t overloads below.
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

#include "windef.h"

#ifndef STRUNCATE
#define STRUNCATE 80
#endif
#ifndef _TRUNCATE
#define _TRUNCATE ((size_t)-1)
#endif

size_t wcslen(const char16_t* s);
size_t wcsnlen(const char16_t* s, size_t maxCount);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
char16_t* wcscpy(char16_t* dst, const char16_t* src);
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* wcscat(char16_t* dst, const char16_t* src);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* find);
char16_t* wcsstr(char16_t* s, const char16_t* find);
char16_t* wmemcpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* wmemset(char16_t* dst, char16_t c, size_t n);

errno_t wcscpy_s(char16_t* dst, size_t dstSize, const char16_t* src);
errno_t wcsncpy_s(char16_t* dst, size_t dstSize, const char16_t* src, size_t count);
errno_t wcscat_s(char16_t* dst, size_t dstSize, const char16_t* src);
errno_t wcsncat_s(char16_t* dst, size_t dstSize, const char16_t* src, size_t count);
template <size_t N> errno_t wcscpy_s(char16_t (&dst)[N], const char16_t* src) { return wcscpy_s(dst, N, src); }
template <size_t N> errno_t wcsncpy_s(char16_t (&dst)[N], const char16_t* src, size_t count)
{
    return wcsncpy_s(dst, N, src, count);
}
template <size_t N> errno_t wcscat_s(char16_t (&dst)[N], const char16_t* src) { return wcscat_s(dst, N, src); }

// Upper and lower case of ASCII, Latin-1, Greek and Cyrillic letters.
char16_t towupper(char16_t c);
char16_t towlower(char16_t c);
errno_t _wcsupr_s(char16_t* s, size_t size);
errno_t _wcslwr_s(char16_t* s, size_t size);
char16_t* _wcsupr(char16_t* s);
char16_t* _wcslwr(char16_t* s);
template <size_t N> errno_t _wcsupr_s(char16_t (&s)[N]) { return _wcsupr_s(s, N); }
template <size_t N> errno_t _wcslwr_s(char16_t (&s)[N]) { return _wcslwr_s(s, N); }
int iswdigit(char16_t c);
int iswspace(char16_t c);
int iswalpha(char16_t c);

int _wtoi(const char16_t* s);
long _wtol(const char16_t* s);
long long _wtoi64(const char16_t* s);
double _wtof(const char16_t* s);
long wcstol(const char16_t* s, char16_t** end, int base);
unsigned long wcstoul(const char16_t* s, char16_t** end, int base);
double wcstod(const char16_t* s, char16_t** end);
errno_t _itow_s(int value, char16_t* buf, size_t size, int radix);
errno_t _ltow_s(long value, char16_t* buf, size_t size, int radix);
errno_t _ultow_s(unsigned long value, char16_t* buf, size_t size, int radix);
template <size_t N> errno_t _itow_s(int value, char16_t (&buf)[N], int radix) { return _itow_s(value, buf, N, radix); }

int vswprintf_s(char16_t* buf, size_t size, const char16_t* fmt, va_list ap);
int swprintf_s(char16_t* buf, size_t size, const char16_t* fmt, ...);
template <size_t N, typename... Args> int swprintf_s(char16_t (&buf)[N], const char16_t* fmt, Args... args)
{
    return swprintf_s(buf, N, fmt, args...);
}
// Writes at most count characters (or size - 1 with _TRUNCATE) and
// terminates; returns -1 when the text was cut.
int _vsnwprintf_s(char16_t* buf, size_t size, size_t count, const char16_t* fmt, va_list ap);
int _snwprintf_s(char16_t* buf, size_t size, size_t count, const char16_t* fmt, ...);
// Returns the full length the text needs; writes at most size characters
// (terminated when it fits).
int vswprintf(char16_t* buf, size_t size, const char16_t* fmt, va_list ap);
int swprintf(char16_t* buf, size_t size, const char16_t* fmt, ...);
int _scwprintf(const char16_t* fmt, ...);

// Files by Windows path. The mode is fopen's ("r", "w", "a", "+", "b", "t"),
// optionally followed by ", ccs=UTF-16LE", ", ccs=UNICODE" or ", ccs=UTF-8":
// a file opened for writing from its start then begins with that encoding's
// byte order mark. The stream is closed with fclose.
errno_t _wfopen_s(FILE** pFile, const char16_t* filename, const char16_t* mode);
FILE* _wfopen(const char16_t* filename, const char16_t* mode);

// Secure narrow variants.
errno_t strcpy_s(char* dst, size_t dstSize, const char* src);
errno_t strncpy_s(char* dst, size_t dstSize, const char* src, size_t count);
errno_t strcat_s(char* dst, size_t dstSize, const char* src);
template <size_t N> errno_t strcpy_s(char (&dst)[N], const char* src) { return strcpy_s(dst, N, src); }
template <size_t N> errno_t strcat_s(char (&dst)[N], const char* src) { return strcat_s(dst, N, src); }
int sprintf_s(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int _snprintf_s(char* buf, size_t size, size_t count, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);

#pragma GCC visibility pop
