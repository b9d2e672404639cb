#include "PageRows.h"

INT ExpectedPageRows(SHORT dmOrientation, WORD wFormIndex, DWORD dwDpi, LONG lLeft, LONG lTop, LONG lRight,
                     LONG lBottom, LONG lWidth, LONG lLength)
{
    if (lLength == 0) return 0;
    const bool bPortrait = dmOrientation == 1;
    const int col = dwDpi == 203 ? 0 : (dwDpi == 300 ? 1 : 2);
    static const INT kLetter[2][3] = {{2114, 3125, 6250}, {1607, 2375, 4750}};
    static const INT kA4[2][3] = {{2233, 3300, 6600}, {1539, 2275, 4550}};
    if (wFormIndex == 1) return kLetter[bPortrait ? 0 : 1][col];
    if (wFormIndex == 9) return kA4[bPortrait ? 0 : 1][col];
    const double span = (dmOrientation == 2)
                            ? static_cast<double>(lWidth) - lRight - lLeft
                            : static_cast<double>(lLength) - lBottom - lTop;
    return static_cast<INT>(span / 1000.0 / 25.4 * dwDpi);
}
