/*
 * Works out how many dot rows a page holds, from fixed tables for two form indexes or from the
 * span between margins scaled by the resolution, and converts a medium's millimetre margins to
 * micrometres; both results stop at the ends of their integer range.
 */
#include "PageRows.h"

#include <climits>
#include <limits>

INT ExpectedPageRows(SHORT dmOrientation, WORD wFormIndex, DWORD dwDpi, LONG lLeft, LONG lTop, LONG lRight,
                     LONG lBottom, LONG lWidth, LONG lLength)
{
    // Tested before the tables, so form indexes 1 and 9 also give 0 for a zero length.
    if (lLength == 0) return 0;
    const bool bPortrait = dmOrientation == 1;
    const int col = dwDpi == 203 ? 0 : (dwDpi == 300 ? 1 : 2);
    static const INT kLetter[2][3] = {{2114, 3125, 6250}, {1607, 2375, 4750}};
    static const INT kA4[2][3] = {{2233, 3300, 6600}, {1539, 2275, 4550}};
    if (wFormIndex == 1) return kLetter[bPortrait ? 0 : 1][col];
    if (wFormIndex == 9) return kA4[bPortrait ? 0 : 1][col];
    // Only orientation 2 takes the width; any other value, 1 included, takes the length.
    const double span = (dmOrientation == 2)
                            ? static_cast<double>(lWidth) - lRight - lLeft
                            : static_cast<double>(lLength) - lBottom - lTop;
    // Sizes and the resolution may come from outside: a count that is no
    // number gives 0 and one beyond the INT range stops at its end.
    const double rows = span / 1000.0 / 25.4 * dwDpi;
    if (!(rows == rows)) return 0;
    if (rows >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (rows <= static_cast<double>(INT_MIN)) return INT_MIN;
    // A 100000 µm span at 300 dpi gives 100000 / 1000 / 25.4 * 300 = 1181.1, truncated to 1181.
    return static_cast<INT>(rows);
}

LONG MarginMicrometres(FLOAT fMillimetres)
{
    // Computed in double, 16.3f (held as 16.2999992...) times 1000 truncates toward zero to 16299.
    const double value = static_cast<double>(fMillimetres) * 1000;
    if (!(value == value)) return 0;
    const LONG kMax = std::numeric_limits<LONG>::max();
    const LONG kMin = std::numeric_limits<LONG>::min();
    if (value >= static_cast<double>(kMax)) return kMax;
    if (value <= static_cast<double>(kMin)) return kMin;
    return static_cast<LONG>(value);
}

void MediaMargins(const LabelMediaRecord& media, RECTL* pMargins)
{
    pMargins->left = MarginMicrometres(media.fMarginLeft);
    pMargins->top = MarginMicrometres(media.fMarginTop);
    pMargins->right = MarginMicrometres(media.fMarginRight);
    pMargins->bottom = MarginMicrometres(media.fMarginBottom);
}
