// Model limits, model tests and the decimal separator of the media manager.
#include "ModelRules.h"

#include <algorithm>

#include "LocaleDecimal.h"

namespace {

// The widest medium of the tear rule in inches.
const FLOAT kTearMaxWidthInch = 4.65f;
// The largest gap and mark height, and the largest gap and mark offset.
const double kMaxSensorHeightMm = 1016.0;
const double kMaxSensorHeightInch = 40.0;
const double kMaxOffsetMm = 2539.7;
const double kMaxOffsetInch = 99.99;

// Two decimals in inches and one in millimetres; every Limit...Value function rounds its result to
// this many places, and ShowValue in the editor formats with the same counts.
int Decimals(bool bInch) { return bInch ? 2 : 1; }
// The smallest difference kept between a margin and the size that holds it: a top or bottom
// margin, or a side margin, is capped at the length or width less this step.
double UnitStep(bool bInch) { return bInch ? 0.04 : 1.0; }

}  // namespace

BOOL IsWideModel(LPCWSTR pszDriverName) { return IsHk94Model(pszDriverName) || IsHk95Model(pszDriverName); }

void GetModelLimits(BYTE byUnit, BYTE byModelIndex, LPWSTR pszModelName, DWORD* pdwDpi, FLOAT* pfPrintWidth,
                    FLOAT* pfMinWidth, FLOAT* pfMaxWidth, FLOAT* pfMinLength, FLOAT* pfMaxLength)
{
    // An index out of range returns before any output is written, so each output keeps whatever
    // the caller had put there.
    if (byModelIndex >= MODEL_COUNT)
        return;
    // Only MEDIA_MANAGER_UNIT_INCH selects the inch table; any other unit code reads the
    // millimetre table.
    const ModelLimitsRow& row = (byUnit == MEDIA_MANAGER_UNIT_INCH ? ModelLimitsTableInch : ModelLimitsTable)[byModelIndex];
    if (pszModelName)
        wcscpy_s(pszModelName, MODEL_NAME_LEN, row.szModelName);
    if (pdwDpi) *pdwDpi = row.Limits.dwDpi;
    if (pfPrintWidth) *pfPrintWidth = row.Limits.fPrintWidth;
    if (pfMinWidth) *pfMinWidth = row.Limits.fMinWidth;
    if (pfMaxWidth) *pfMaxWidth = row.Limits.fMaxWidth;
    if (pfMinLength) *pfMinLength = row.Limits.fMinLength;
    if (pfMaxLength) *pfMaxLength = row.Limits.fMaxLength;
}

void LoadModelLimits(BYTE byUnit, BYTE byModelIndex, EditorLimits* pLimits)
{
    if (!pLimits)
        return;
    ModelLimits& l = pLimits->Limits;
    // The outputs point straight into the record's fields; fReferenceMaxWidth is neither read nor
    // written here.
    GetModelLimits(byUnit, byModelIndex, pLimits->szModelName, &l.dwDpi, &l.fPrintWidth, &l.fMinWidth, &l.fMaxWidth,
                   &l.fMinLength, &l.fMaxLength);
}

void LoadEditorLimits(const MediaManagerArgs& args, EditorLimits* pLimits)
{
    if (!pLimits || args.byModelIndex >= MODEL_COUNT)
        return;
    // Always the millimetre row, whatever the run's unit, so that fReferenceMaxWidth stays in
    // millimetres and the comparison below is between two millimetre values.
    const FLOAT fTableMaxWidth = ModelLimitsTable[args.byModelIndex].Limits.fMaxWidth;
    pLimits->fReferenceMaxWidth = GetMaxMediaWidth(args.strDriverName, args.byPostPrintAction, fTableMaxWidth);
    LoadModelLimits(args.byUnit, args.byModelIndex, pLimits);
    // Must follow LoadModelLimits, which overwrites fMaxWidth with the table's value. When the
    // reference differs from the table, millimetre runs take the reference and inch runs take the
    // fixed 4.65.
    if (pLimits->fReferenceMaxWidth != fTableMaxWidth)
        pLimits->Limits.fMaxWidth =
            args.byUnit == MEDIA_MANAGER_UNIT_INCH ? kTearMaxWidthInch : pLimits->fReferenceMaxWidth;
}

CString ToLocaleDecimal(const CString& strText)
{
    CString strOut(strText);
    // Empty text returns at once, so the conversion is never handed a zero-length buffer.
    if (strOut.IsEmpty())
        return strOut;
    const int n = strOut.GetLength();
    LocaliseDecimalPoint(strOut.GetBuffer(), n);
    // The length is fixed at n, the length before the conversion.
    strOut.ReleaseBuffer(n);
    return strOut;
}

CString FromLocaleDecimal(const CString& strText)
{
    CString strOut(strText);
    if (strOut.IsEmpty())
        return strOut;
    const int n = strOut.GetLength();
    NormaliseDecimalPoint(strOut.GetBuffer(), static_cast<size_t>(n));
    strOut.ReleaseBuffer(n);
    return strOut;
}

FLOAT LimitWidthValue(double v, const ModelLimits& l, bool bInch)
{
    // The maximum is tested with >= and the minimum with <, so a value equal to either bound comes
    // out as that bound. With a maximum of 114 mm, 120.37 gives 114.0; 50.36 gives 50.4.
    const FLOAT f = v >= l.fMaxWidth ? l.fMaxWidth : v < l.fMinWidth ? l.fMinWidth : static_cast<FLOAT>(v);
    return RoundHalfUp(f, Decimals(bInch));
}

FLOAT LimitLengthValue(double v, const ModelLimits& l, bool bInch)
{
    const FLOAT f = v >= l.fMaxLength ? l.fMaxLength : v < l.fMinLength ? l.fMinLength : static_cast<FLOAT>(v);
    return RoundHalfUp(f, Decimals(bInch));
}

FLOAT LimitTopOrBottomValue(double v, double dLength, bool bInch)
{
    // The bound is the length less one step: 100 mm gives 99, 4.00 in gives 3.96. Values above it
    // become it, values at or below 0 become 0.
    const double u = dLength - UnitStep(bInch);
    const double r = v >= u ? u : v > 0.0 ? v : 0.0;
    return RoundHalfUp(static_cast<FLOAT>(r), Decimals(bInch));
}

double MinimumSideMargin(double dWidth, FLOAT fPrintWidth, bool bInch)
{
    // Works in hundredths of a millimetre or thousandths of an inch, one digit finer than the
    // result, so that the last digit can be rounded by hand.
    const double k = bInch ? 1000.0 : 100.0;
    const unsigned int w = static_cast<unsigned int>(RoundHalfUpDouble(dWidth * k, 0));
    // The print width is truncated, not rounded, when scaled.
    const unsigned int p = static_cast<unsigned int>(static_cast<FLOAT>(k) * fPrintWidth);
    // A label no wider than the print head needs no side margin.
    if (w <= p)
        return 0.0;
    unsigned int h = (w - p) / 2;
    // Half up on the dropped digit. Width 110.5 mm, print width 104: w = 11050, p = 10400, h =
    // 325; 325 % 10 = 5 gives 335, cut to 330, returned as 3.3 mm.
    if (h % 10 >= 5)
        h += 10;
    h = h / 10 * 10;
    return h / k;
}

double LimitSideMarginValue(double v, double dWidth, double dMinMargin, bool bInch)
{
    // The input is rounded first; std::max is applied after std::min, so when the least margin is
    // larger than the width less one step, the least margin wins. Width 20 mm, least margin 0: 25
    // gives 19.
    const double r = RoundHalfUpDouble(v, Decimals(bInch));
    const double u = dWidth - UnitStep(bInch);
    return RoundHalfUpDouble(std::max(dMinMargin, std::min(r, u)), Decimals(bInch));
}

FLOAT LimitSensorHeightValue(double v, bool bInch)
{
    const double dMax = bInch ? kMaxSensorHeightInch : kMaxSensorHeightMm;
    // Negative heights become 0, and heights above the maximum become the maximum.
    const double r = v >= dMax ? dMax : v <= 0.0 ? 0.0 : v;
    return RoundHalfUp(static_cast<FLOAT>(r), Decimals(bInch));
}

FLOAT LimitGapOffsetValue(double v, bool bInch)
{
    const double dMax = bInch ? kMaxOffsetInch : kMaxOffsetMm;
    const FLOAT f = static_cast<FLOAT>(std::clamp(v, -dMax, dMax));
    // The magnitude is rounded and the sign put back, so RoundHalfUp only sees values of 0 or
    // more, and -x always rounds to the negative of x's result.
    return f < 0.0f ? -RoundHalfUp(-f, Decimals(bInch)) : RoundHalfUp(f, Decimals(bInch));
}

FLOAT LimitMarkOffsetValue(double v, bool bInch)
{
    const double dMax = bInch ? kMaxOffsetInch : kMaxOffsetMm;
    // Unlike the gap offset, a negative mark offset becomes 0.
    const double r = v >= dMax ? dMax : v <= 0.0 ? 0.0 : v;
    return RoundHalfUp(static_cast<FLOAT>(r), Decimals(bInch));
}
