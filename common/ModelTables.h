// Model tables keyed by the driver name (the model display name) and the
// model-class tests.  Every name comparison is exact and case-sensitive; a
// name that matches no row has no table row and belongs to the HK class.
#pragma once

#include <windef.h>

#define MODEL_COUNT 19
#define MODEL_NAME_LEN 260
#define PRINT_SPEED_MAX 14

struct ModelLimits {
    DWORD dwDpi;
    FLOAT fPrintWidth;
    FLOAT fMinWidth;
    FLOAT fMaxWidth;
    FLOAT fMinLength;
    FLOAT fMaxLength;
};

struct ModelLimitsRow {
    WCHAR szModelName[MODEL_NAME_LEN];
    ModelLimits Limits;
};

struct ModelIdRow {
    WCHAR szModelName[MODEL_NAME_LEN];
    WCHAR szModelId[MODEL_NAME_LEN];
    WCHAR szLibrary32[MODEL_NAME_LEN];
    WCHAR szLibrary64[MODEL_NAME_LEN];
};

// Limits in millimetres; the row number is OEMDEV nModelIndex and also
// indexes PrintSpeedTable.
extern const ModelLimitsRow ModelLimitsTable[MODEL_COUNT];
// The same limits in inches (same rows, same dpi).
extern const ModelLimitsRow ModelLimitsTableInch[MODEL_COUNT];
// Model id and model information library names, in its own row order.
extern const ModelIdRow ModelIdTable[MODEL_COUNT];
// Print speeds in inches per second per ModelLimitsTable row; each list ends
// at the first 0.0 or after PRINT_SPEED_MAX entries.
extern const double PrintSpeedTable[MODEL_COUNT][PRINT_SPEED_MAX];
// Default speed index per row, used when byPrintSpeed is not a valid index.
extern const DWORD PrintSpeedDefaultIndex[MODEL_COUNT];

// Post-print action lists: entry i is the string id of action index i.
#define POST_PRINT_COUNT_PX 6
#define POST_PRINT_COUNT_HK 6
#define POST_PRINT_COUNT_MV 3
extern const UINT PostPrintActionIds_PX[POST_PRINT_COUNT_PX];
extern const UINT PostPrintActionIds_HK[POST_PRINT_COUNT_HK];
extern const UINT PostPrintActionIds_MV[POST_PRINT_COUNT_MV];
// Cut occurrences 0..3 and graphic formats 0..2 as string ids.
#define CUT_OCCURRENCE_COUNT 4
#define GRAPHIC_FORMAT_COUNT 3
extern const UINT CutOccurrenceIds[CUT_OCCURRENCE_COUNT];
extern const UINT GraphicFormatIds[GRAPHIC_FORMAT_COUNT];

// String ids of the units of the print-speed list.
#define IDS_SPEED_UNIT_MMS 87
#define IDS_SPEED_UNIT_IPS 88

// Post-print action indexes that other rules refer to.
#define POST_PRINT_NONE 1
#define POST_PRINT_TEAR 2
#define POST_PRINT_CUT_PX 4
#define POST_PRINT_CUT_HK 5

// Model-class tests.
BOOL IsMvModel(const WCHAR* pszDriverName);    // MV-510B, MV-520W, MV-610B, MV-620W
BOOL IsPxModel(const WCHAR* pszDriverName);    // PX-120, -130, -220W, -230W, -220WR, -230WR
BOOL IsHkModel(const WCHAR* pszDriverName);    // neither PX nor MV (unknown names too)
BOOL IsHk84Model(const WCHAR* pszDriverName);
BOOL IsHk85OrHk86Model(const WCHAR* pszDriverName);
BOOL IsHk94Model(const WCHAR* pszDriverName);
BOOL IsHk95Model(const WCHAR* pszDriverName);
BOOL IsMv510Or520Model(const WCHAR* pszDriverName);
// The 300 dpi models that offer crop print: HK-81, HK-85, PX-130, PX-230W,
// PX-230WR, HK-95.
BOOL IsCropPrintModel(const WCHAR* pszDriverName);
// Thermal transfer printing (with a ribbon): every driver name but those of
// HK-705D and the MV models, so also a name that is no model at all.
BOOL SupportsThermalTransfer(const WCHAR* pszDriverName);

// Exactly one of the eight list texts of the built-in media.
BOOL IsBuiltInMediaDisplayName(const WCHAR* pszName);
// The list text of a built-in medium ("2X4", "4X4", "4X6" or "6X8") for the
// unit (1 inch, any other value millimetres), such as "4X6 (4.00\" X 6.00\")";
// null for any other name.
const WCHAR* GetBuiltInMediaDisplayName(const WCHAR* pszMediaName, BYTE byUnit);

// Post-print action list of the driver's class; *pcEntries gets its length.
const UINT* GetPostPrintActionIds(const WCHAR* pszDriverName, UINT* pcEntries);

// Row of the first ModelLimitsTable entry whose name equals the driver name,
// or -1.
int FindModelLimitsRow(const WCHAR* pszDriverName);
// Copies the limits of that row; FALSE (nothing written) when there is none.
BOOL GetModelLimits(const WCHAR* pszDriverName, ModelLimits* pLimits);
// Clears the three 260-character outputs, then copies the id and library
// names of every ModelIdTable row whose name matches.  TRUE when one matched.
BOOL GetModelIdAndLibraries(const WCHAR* pszDriverName, WCHAR* pszModelId,
                            WCHAR* pszLibrary32, WCHAR* pszLibrary64);
// Number of speeds in a row's list (0 for a bad row).
UINT GetPrintSpeedCount(int nRow);

// The widest medium for HK-84, HK-85 and HK-86 is 118 mm with the Tear
// action and the table value otherwise; other models: the table value.
FLOAT GetMaxMediaWidth(const WCHAR* pszDriverName, BYTE byPostPrintAction, FLOAT fTableMaxWidth);
