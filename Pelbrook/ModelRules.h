// The media manager's model limits, model tests and number rules.  The
// limits are the rows of the model tables (millimetres or inches); the row
// index is the model index of the command line.  The rounding and the
// millimetre and inch conversions are the shared ones of UnitConvert.h.
#pragma once

#include <afxwin.h>

#include "CommandLine.h"
#include "ModelTables.h"
#include "UnitConvert.h"

// The limits the media editor works with: the model's row in the run's unit,
// with the widest medium of the tear rule, and that widest medium in
// millimetres whatever the unit.
struct EditorLimits {
    WCHAR szModelName[MODEL_NAME_LEN];
    ModelLimits Limits;
    FLOAT fReferenceMaxWidth;  // mm
};

// The driver name of HK-94 or HK-95 (the models that offer "6X8").
BOOL IsWideModel(LPCWSTR pszDriverName);

// Copies the row of the model index (0..18) from the table of the unit (0
// mm, 1 inch); the name goes into a buffer of 260 characters.
void GetModelLimits(BYTE byUnit, BYTE byModelIndex, LPWSTR pszModelName, DWORD* pdwDpi, FLOAT* pfPrintWidth,
                    FLOAT* pfMinWidth, FLOAT* pfMaxWidth, FLOAT* pfMinLength, FLOAT* pfMaxLength);
// The row as GetModelLimits gives it, in the record (the reference width is
// left alone).
void LoadModelLimits(BYTE byUnit, BYTE byModelIndex, EditorLimits* pLimits);
// The limits of a run: the row in the run's unit; for HK-84, HK-85 and HK-86
// with the action Tear the widest medium is 118 mm (4.65 in) instead of the
// table's 114 mm.
void LoadEditorLimits(const MediaManagerArgs& args, EditorLimits* pLimits);

// The rules the media editor applies to a field that is left, on values in
// the unit of the limits (bInch: inches with two decimals and a step of
// 0.04 in, otherwise millimetres with one decimal and a step of 1 mm).
FLOAT LimitWidthValue(double v, const ModelLimits& l, bool bInch);
FLOAT LimitLengthValue(double v, const ModelLimits& l, bool bInch);
// A top or bottom margin: at most the length less one step, at least 0.
FLOAT LimitTopOrBottomValue(double v, double dLength, bool bInch);
// The least side margin of a label wider than the print head: half the
// difference, rounded half up to 0.1 mm (0.01 in).
double MinimumSideMargin(double dWidth, FLOAT fPrintWidth, bool bInch);
// A side margin: at least the side's least margin, at most the width less
// one step.
double LimitSideMarginValue(double v, double dWidth, double dMinMargin, bool bInch);
// Gap and mark heights: 0 to 1016 mm (40 in).
FLOAT LimitSensorHeightValue(double v, bool bInch);
// The gap offset: -2539.7 to 2539.7 mm (-99.99 to 99.99 in).
FLOAT LimitGapOffsetValue(double v, bool bInch);
// The mark offset: 0 to 2539.7 mm (99.99 in).
FLOAT LimitMarkOffsetValue(double v, bool bInch);

// The text with every "." turned into the user's decimal separator, and the
// way back.
CString ToLocaleDecimal(const CString& strText);
CString FromLocaleDecimal(const CString& strText);
