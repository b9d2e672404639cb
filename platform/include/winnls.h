// Locale information and code-page conversion.
#pragma once

#include "windef.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007F
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_RETURN_NUMBER 0x20000000

#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_IDIGITS 0x00000011
#define LOCALE_ILZERO 0x00000012
#define LOCALE_SNAME 0x0000005C

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

extern "C" {
// LOCALE_IMEASURE: "0" metric, "1" US; LOCALE_SDECIMAL: the decimal
// separator. Values are the machine's (tests set them with PlatTest_SetLocale).
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
// The calling thread's locale (English, United States, until set); its ANSI
// code page is what CP_THREAD_ACP converts with: 936 for a Chinese locale,
// 932 for a Japanese one, 1252 for any other.
BOOL SetThreadLocale(LCID Locale);
LANGID GetUserDefaultUILanguage();
LANGID GetUserDefaultLangID();
// The system code page (CP_ACP) is 1252. Besides it and CP_UTF8 the
// conversions know code pages 932 (Japanese, Shift-JIS), 936 (Chinese,
// GBK) and 54936 (GB18030). MB_ERR_INVALID_CHARS makes an invalid input sequence fail with
// ERROR_NO_UNICODE_TRANSLATION; without it such a sequence becomes the code
// page's default character.
UINT GetACP();
UINT GetOEMCP();
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
}

#pragma GCC visibility pop
