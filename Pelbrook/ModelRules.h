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

// The text with every "." turned into the user's decimal separator, and the
// way back.
CString ToLocaleDecimal(const CString& strText);
CString FromLocaleDecimal(const CString& strText);
