// Model limits, model tests and the decimal separator of the media manager.
#include "ModelRules.h"

#include "LocaleDecimal.h"

namespace {

// The widest medium of the tear rule in inches.
const FLOAT kTearMaxWidthInch = 4.65f;

}  // namespace

BOOL IsWideModel(LPCWSTR pszDriverName) { return IsHk94Model(pszDriverName) || IsHk95Model(pszDriverName); }

void GetModelLimits(BYTE byUnit, BYTE byModelIndex, LPWSTR pszModelName, DWORD* pdwDpi, FLOAT* pfPrintWidth,
                    FLOAT* pfMinWidth, FLOAT* pfMaxWidth, FLOAT* pfMinLength, FLOAT* pfMaxLength)
{
    if (byModelIndex >= MODEL_COUNT)
        return;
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
    GetModelLimits(byUnit, byModelIndex, pLimits->szModelName, &l.dwDpi, &l.fPrintWidth, &l.fMinWidth, &l.fMaxWidth,
                   &l.fMinLength, &l.fMaxLength);
}

void LoadEditorLimits(const MediaManagerArgs& args, EditorLimits* pLimits)
{
    if (!pLimits || args.byModelIndex >= MODEL_COUNT)
        return;
    const FLOAT fTableMaxWidth = ModelLimitsTable[args.byModelIndex].Limits.fMaxWidth;
    pLimits->fReferenceMaxWidth = GetMaxMediaWidth(args.strDriverName, args.byPostPrintAction, fTableMaxWidth);
    LoadModelLimits(args.byUnit, args.byModelIndex, pLimits);
    if (pLimits->fReferenceMaxWidth != fTableMaxWidth)
        pLimits->Limits.fMaxWidth =
            args.byUnit == MEDIA_MANAGER_UNIT_INCH ? kTearMaxWidthInch : pLimits->fReferenceMaxWidth;
}

CString ToLocaleDecimal(const CString& strText)
{
    CString strOut(strText);
    if (strOut.IsEmpty())
        return strOut;
    const int n = strOut.GetLength();
    LocaliseDecimalPoint(strOut.GetBuffer(), n);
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
