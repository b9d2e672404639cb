// The user's decimal separator: numbers are shown with it and read after it
// has been turned back into a point.  Shared by the UI plug-in's pages and
// the media manager's dialogs.
#pragma once

#include <windows.h>

// The first character of LOCALE_SDECIMAL of the user default locale; "."
// when the locale gives none.
WCHAR GetLocaleDecimalPoint();
// Every "." among the first nLength characters (up to the terminator)
// becomes the separator.
void LocaliseDecimalPoint(LPWSTR pszText, int nLength);
// Every separator among the first cchMax characters (up to the terminator)
// becomes ".".
void NormaliseDecimalPoint(LPWSTR pszText, size_t cchMax = MAX_PATH);
