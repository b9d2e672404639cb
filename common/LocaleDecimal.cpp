/*
 * Swaps decimal points in place between "." and the user default locale's separator. The separator
 * is read afresh on every call, and each loop stops at the terminator or at the count it is given.
 */
#include "LocaleDecimal.h"

WCHAR GetLocaleDecimalPoint()
{
    WCHAR szSeparator[MAX_PATH] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, szSeparator, MAX_PATH) < 1 || szSeparator[0] == 0)
        return u'.';
    return szSeparator[0];
}

void LocaliseDecimalPoint(LPWSTR pszText, int nLength)
{
    if (!pszText)
        return;
    // A locale whose separator is "." leaves the text unchanged. With "," the text "12.5" becomes
    // "12,5".
    const WCHAR separator = GetLocaleDecimalPoint();
    for (int i = 0; i < nLength && pszText[i]; ++i)
        if (pszText[i] == u'.')
            pszText[i] = separator;
}

void NormaliseDecimalPoint(LPWSTR pszText, size_t cchMax)
{
    if (!pszText)
        return;
    const WCHAR separator = GetLocaleDecimalPoint();
    for (size_t i = 0; i < cchMax && pszText[i]; ++i)
        if (pszText[i] == separator)
            pszText[i] = u'.';
}
