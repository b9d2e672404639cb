/*
 * Holds the per-model tables keyed by exact driver name, and the lookups over them. Every lookup
 * goes through NameIs, so a driver name must match a table string character for character, and a
 * null or unknown name finds no row. The class tests treat such a name as HK. FindModelLimitsRow
 * returns the row number that also indexes ModelLimitsTableInch, PrintSpeedTable and
 * PrintSpeedDefaultIndex, while ModelIdTable is searched only by name. The post-print,
 * cut-occurrence and graphic-format arrays map a setting index to a string id of the model
 * strings.
 */
#include "ModelTables.h"

#include <cstddef>

namespace {

// Whole-name, case-sensitive comparison.  A name is read within its 260
// characters only, so a name that is not terminated there matches nothing.
bool NameIs(const WCHAR* pszName, const char16_t* pszModel)
{
    // A null name matches nothing, so the row lookups return -1 or FALSE for it, while IsHkModel
    // and SupportsThermalTransfer return TRUE.
    if (pszName == nullptr) return false;
    for (size_t i = 0; i < MODEL_NAME_LEN; ++i) {
        if (pszName[i] != pszModel[i]) return false;
        // This point is reached only when both strings end at the same place, which makes the
        // match whole: a name with extra characters after "Quenwick HK-80 (203 dpi)" fails at the
        // model's terminator.
        if (pszName[i] == 0) return true;
    }
    // All 260 characters were equal but neither string ended, so the name counts as unterminated
    // and matches nothing.
    return false;
}

// N is deduced from the array, so a class list can grow without a separate count.
template <size_t N>
bool NameIsOneOf(const WCHAR* pszName, const char16_t* const (&models)[N])
{
    for (const char16_t* pszModel : models) {
        if (NameIs(pszName, pszModel)) return true;
    }
    return false;
}

void CopyName(WCHAR* pszOut, const WCHAR* pszIn)
{
    size_t i = 0;
    // Copies at most 259 characters and always writes the terminator, so a longer input is cut
    // short and the output must hold MODEL_NAME_LEN characters.
    for (; i + 1 < MODEL_NAME_LEN && pszIn[i] != 0; ++i) pszOut[i] = pszIn[i];
    pszOut[i] = 0;
}

}  // namespace

// These literals are the driver names exactly as matched. Every table and class list uses the same
// macro, so editing one string changes the match everywhere at once.
#define HK705D u"Quenwick HK-705D (203 dpi)"
#define HK710N u"Quenwick HK-710N (203 dpi)"
#define HK80 u"Quenwick HK-80 (203 dpi)"
#define HK81 u"Quenwick HK-81 (300 dpi)"
#define HK84 u"Quenwick HK-84 (203 dpi)"
#define HK85 u"Quenwick HK-85 (300 dpi)"
#define HK86 u"Quenwick HK-86 (600 dpi)"
#define MV510B u"Quenwick MV-510B (203 dpi)"
#define MV520W u"Quenwick MV-520W (203 dpi)"
#define MV610B u"Quenwick MV-610B (203 dpi)"
#define MV620W u"Quenwick MV-620W (203 dpi)"
#define PX120 u"Quenwick PX-120 (203 dpi)"
#define PX130 u"Quenwick PX-130 (300 dpi)"
#define PX220W u"Quenwick PX-220W (203 dpi)"
#define PX230W u"Quenwick PX-230W (300 dpi)"
#define PX220WR u"Quenwick PX-220WR (203 dpi)"
#define PX230WR u"Quenwick PX-230WR (300 dpi)"
#define HK94 u"Quenwick HK-94 (203 dpi)"
#define HK95 u"Quenwick HK-95 (300 dpi)"

// The row order defines nModelIndex and must stay in step with ModelLimitsTableInch,
// PrintSpeedTable and PrintSpeedDefaultIndex. Each row holds dpi, print width, minimum width,
// maximum width, minimum length and maximum length.
const ModelLimitsRow ModelLimitsTable[MODEL_COUNT] = {
    {HK705D, {203, 107.0f, 20.0f, 120.0f, 5.0f, 3000.0f}},
    {HK710N, {203, 107.0f, 20.0f, 120.0f, 5.0f, 3000.0f}},
    {HK80, {203, 107.0f, 20.0f, 120.0f, 5.0f, 3000.0f}},
    {HK81, {300, 105.7f, 20.0f, 120.0f, 5.0f, 2760.0f}},
    {HK84, {203, 104.0f, 20.0f, 114.0f, 3.0f, 3000.0f}},
    {HK85, {300, 104.0f, 20.0f, 114.0f, 3.0f, 2760.0f}},
    {HK86, {600, 104.0f, 20.0f, 114.0f, 3.0f, 1380.0f}},
    {MV510B, {203, 48.0f, 5.0f, 58.0f, 25.4f, 2794.0f}},
    {MV520W, {203, 48.0f, 5.0f, 58.0f, 25.4f, 2794.0f}},
    {MV610B, {203, 72.0f, 5.0f, 80.0f, 25.4f, 2794.0f}},
    {MV620W, {203, 72.0f, 5.0f, 80.0f, 25.4f, 2794.0f}},
    {PX120, {203, 108.0f, 20.0f, 112.0f, 5.0f, 3000.0f}},
    {PX130, {300, 105.7f, 20.0f, 112.0f, 5.0f, 2760.0f}},
    {PX220W, {203, 108.0f, 20.0f, 112.0f, 5.0f, 3000.0f}},
    {PX230W, {300, 105.7f, 20.0f, 112.0f, 5.0f, 2760.0f}},
    {PX220WR, {203, 108.0f, 20.0f, 112.0f, 5.0f, 3000.0f}},
    {PX230WR, {300, 105.7f, 20.0f, 112.0f, 5.0f, 2760.0f}},
    {HK94, {203, 168.0f, 50.8f, 172.7f, 10.0f, 3000.0f}},
    {HK95, {300, 168.0f, 50.8f, 172.7f, 10.0f, 2760.0f}},
};

// These are the same rows converted to inches and rounded to two places: for HK-705D, 107 mm /
// 25.4 = 4.21 and 3000 mm / 25.4 = 118.11.
const ModelLimitsRow ModelLimitsTableInch[MODEL_COUNT] = {
    {HK705D, {203, 4.21f, 0.79f, 4.72f, 0.2f, 118.11f}},
    {HK710N, {203, 4.21f, 0.79f, 4.72f, 0.2f, 118.11f}},
    {HK80, {203, 4.21f, 0.79f, 4.72f, 0.2f, 118.11f}},
    {HK81, {300, 4.16f, 0.79f, 4.72f, 0.2f, 108.66f}},
    {HK84, {203, 4.09f, 0.79f, 4.49f, 0.12f, 118.11f}},
    {HK85, {300, 4.09f, 0.79f, 4.49f, 0.12f, 108.66f}},
    {HK86, {600, 4.09f, 0.79f, 4.49f, 0.12f, 54.33f}},
    {MV510B, {203, 1.89f, 0.2f, 2.28f, 1.0f, 110.0f}},
    {MV520W, {203, 1.89f, 0.2f, 2.28f, 1.0f, 110.0f}},
    {MV610B, {203, 2.83f, 0.2f, 3.15f, 1.0f, 110.0f}},
    {MV620W, {203, 2.83f, 0.2f, 3.15f, 1.0f, 110.0f}},
    {PX120, {203, 4.25f, 0.79f, 4.41f, 0.2f, 118.11f}},
    {PX130, {300, 4.16f, 0.79f, 4.41f, 0.2f, 108.66f}},
    {PX220W, {203, 4.25f, 0.79f, 4.41f, 0.2f, 118.11f}},
    {PX230W, {300, 4.16f, 0.79f, 4.41f, 0.2f, 108.66f}},
    {PX220WR, {203, 4.25f, 0.79f, 4.41f, 0.2f, 118.11f}},
    {PX230WR, {300, 4.16f, 0.79f, 4.41f, 0.2f, 108.66f}},
    {HK94, {203, 6.61f, 2.0f, 6.8f, 0.39f, 118.11f}},
    {HK95, {300, 6.61f, 2.0f, 6.8f, 0.39f, 108.66f}},
};

// This table is ordered differently from ModelLimitsTable, so its row number is no model index; it
// is only ever searched by name.
const ModelIdRow ModelIdTable[MODEL_COUNT] = {
    {HK705D, u"qwhk705t", u"qwhk705tf.dll", u"qwhk705tf6.dll"},
    {HK710N, u"qwhk710t", u"qwhk710tf.dll", u"qwhk710tf6.dll"},
    {PX120, u"qwpx120t", u"qwpx120tf.dll", u"qwpx120tf6.dll"},
    {PX130, u"qwpx130t", u"qwpx130tf.dll", u"qwpx130tf6.dll"},
    {PX220W, u"qwpx220t", u"qwpx220tf.dll", u"qwpx220tf6.dll"},
    {PX230W, u"qwpx230t", u"qwpx230tf.dll", u"qwpx230tf6.dll"},
    {PX220WR, u"qwpx220tr", u"qwpx220trf.dll", u"qwpx220trf6.dll"},
    {PX230WR, u"qwpx230tr", u"qwpx230trf.dll", u"qwpx230trf6.dll"},
    {MV510B, u"qwmv510t", u"qwmv510tf.dll", u"qwmv510tf6.dll"},
    {MV520W, u"qwmv520t", u"qwmv520tf.dll", u"qwmv520tf6.dll"},
    {MV610B, u"qwmv610t", u"qwmv610tf.dll", u"qwmv610tf6.dll"},
    {MV620W, u"qwmv620t", u"qwmv620tf.dll", u"qwmv620tf6.dll"},
    {HK80, u"qwhk80t", u"qwhk80tf.dll", u"qwhk80tf6.dll"},
    {HK81, u"qwhk81t", u"qwhk81tf.dll", u"qwhk81tf6.dll"},
    {HK84, u"qwhk84t", u"qwhk84tf.dll", u"qwhk84tf6.dll"},
    {HK85, u"qwhk85t", u"qwhk85tf.dll", u"qwhk85tf6.dll"},
    {HK86, u"qwhk86t", u"qwhk86tf.dll", u"qwhk86tf6.dll"},
    {HK94, u"qwhk94t", u"qwhk94tf.dll", u"qwhk94tf6.dll"},
    {HK95, u"qwhk95t", u"qwhk95tf.dll", u"qwhk95tf6.dll"},
};

// Rows shorter than PRINT_SPEED_MAX are zero-filled by aggregate initialisation, and
// GetPrintSpeedCount stops at that first 0.0, so a row cannot list a speed of 0.
const double PrintSpeedTable[MODEL_COUNT][PRINT_SPEED_MAX] = {
    {1.0, 1.5, 2, 3, 4, 5, 6},                          // HK-705D
    {1.0, 1.5, 2, 3, 4, 5, 6},                          // HK-710N
    {1.0, 1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10},             // HK-80
    {1.0, 1.5, 2, 3, 4, 5, 6, 7},                       // HK-81
    {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},       // HK-84
    {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},               // HK-85
    {1.5, 2, 3, 4, 5, 6},                               // HK-86
    {1.0, 1.5, 2, 3, 4},                                // MV-510B
    {1.0, 1.5, 2, 3, 4},                                // MV-520W
    {1.0, 1.5, 2, 3, 4},                                // MV-610B
    {1.0, 1.5, 2, 3, 4},                                // MV-620W
    {1.5, 2, 3, 4, 5, 6},                               // PX-120
    {1.5, 2, 3, 4, 5},                                  // PX-130
    {1.5, 2, 3, 4, 5, 6, 7, 8},                         // PX-220W
    {1.5, 2, 3, 4, 5, 6},                               // PX-230W
    {1.5, 2, 3, 4, 5, 6, 7, 8},                         // PX-220WR
    {1.5, 2, 3, 4, 5, 6},                               // PX-230WR
    {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},               // HK-94
    {2, 3, 4, 5, 6, 7, 8, 9, 10},                       // HK-95
};

// Each value indexes the same row of PrintSpeedTable and must be below that row's count. HK-84
// index 6 picks 8 of its 13 speeds, and HK-86 index 2 picks 3.
const DWORD PrintSpeedDefaultIndex[MODEL_COUNT] = {
    5, 5, 5, 3, 6, 4, 2, 3, 3, 3, 3, 4, 2, 4, 2, 4, 2, 4, 2,
};

// In the PX list Cut (16) sits at index 4, and in the HK list at index 5, matching
// POST_PRINT_CUT_PX and POST_PRINT_CUT_HK. None (12) and Tear (13) are at 1 and 2 in all three
// lists, as POST_PRINT_NONE and POST_PRINT_TEAR assume.
const UINT PostPrintActionIds_PX[POST_PRINT_COUNT_PX] = {11, 12, 13, 15, 16, 17};
const UINT PostPrintActionIds_HK[POST_PRINT_COUNT_HK] = {11, 12, 13, 14, 15, 16};
const UINT PostPrintActionIds_MV[POST_PRINT_COUNT_MV] = {11, 12, 13};
// Occurrence 0 is After Every Label and 2 is After Print Job, the two values the dmMediaType
// mapping uses.
const UINT CutOccurrenceIds[CUT_OCCURRENCE_COUNT] = {18, 19, 20, 21};
// Format index 0 is id 23, 1 is 24 and 2 is 22, so the list order is not the id order.
const UINT GraphicFormatIds[GRAPHIC_FORMAT_COUNT] = {23, 24, 22};

static const char16_t* const kMvModels[] = {MV510B, MV520W, MV610B, MV620W};
static const char16_t* const kPxModels[] = {PX120, PX130, PX220W, PX230W, PX220WR, PX230WR};
static const char16_t* const kCropPrintModels[] = {HK81, HK85, PX130, PX230W, PX230WR, HK95};
// Each size holds its inch text first and its millimetre text second; GetBuiltInMediaDisplayName
// relies on this pairing when it picks entry 2*i or 2*i+1.
static const char16_t* const kBuiltInDisplayNames[] = {
    u"2X4 (2.00\" X 4.00\")", u"2X4 (50.8 mm X 101.6 mm)",
    u"4X4 (4.00\" X 4.00\")", u"4X4 (101.6 mm X 101.6 mm)",
    u"4X6 (4.00\" X 6.00\")", u"4X6 (101.6 mm X 152.4 mm)",
    u"6X8 (6.00\" X 8.00\")", u"6X8 (152.4 mm X 203.2 mm)",
};

BOOL IsMvModel(const WCHAR* pszDriverName) { return NameIsOneOf(pszDriverName, kMvModels); }
BOOL IsPxModel(const WCHAR* pszDriverName) { return NameIsOneOf(pszDriverName, kPxModels); }
BOOL IsHkModel(const WCHAR* pszDriverName)
{
    // Any name that is neither PX nor MV counts as HK, including a null, empty or unknown name.
    return !IsPxModel(pszDriverName) && !IsMvModel(pszDriverName);
}
BOOL IsHk84Model(const WCHAR* pszDriverName) { return NameIs(pszDriverName, HK84); }
BOOL IsHk85OrHk86Model(const WCHAR* pszDriverName)
{
    return NameIs(pszDriverName, HK85) || NameIs(pszDriverName, HK86);
}
BOOL IsHk94Model(const WCHAR* pszDriverName) { return NameIs(pszDriverName, HK94); }
BOOL IsHk95Model(const WCHAR* pszDriverName) { return NameIs(pszDriverName, HK95); }
BOOL IsMv510Or520Model(const WCHAR* pszDriverName)
{
    return NameIs(pszDriverName, MV510B) || NameIs(pszDriverName, MV520W);
}
BOOL IsCropPrintModel(const WCHAR* pszDriverName) { return NameIsOneOf(pszDriverName, kCropPrintModels); }
BOOL SupportsThermalTransfer(const WCHAR* pszDriverName)
{
    return !NameIs(pszDriverName, HK705D) && !IsMvModel(pszDriverName);
}

BOOL IsBuiltInMediaDisplayName(const WCHAR* pszName) { return NameIsOneOf(pszName, kBuiltInDisplayNames); }

const WCHAR* GetBuiltInMediaDisplayName(const WCHAR* pszMediaName, BYTE byUnit)
{
    static const char16_t* const kBuiltInNames[] = {u"2X4", u"4X4", u"4X6", u"6X8"};
    for (size_t i = 0; i < sizeof(kBuiltInNames) / sizeof(kBuiltInNames[0]); ++i) {
        // For example, "4X6" is i = 2, so unit 1 gives entry 4 (the inch text) and unit 0 gives
        // entry 5 (the millimetre text).
        if (NameIs(pszMediaName, kBuiltInNames[i])) return kBuiltInDisplayNames[2 * i + (byUnit == 1 ? 0 : 1)];
    }
    return nullptr;
}

const UINT* GetPostPrintActionIds(const WCHAR* pszDriverName, UINT* pcEntries)
{
    // HK is the default, so an unknown name gets the six-entry HK list. MV is tested before PX.
    const UINT* pIds = PostPrintActionIds_HK;
    UINT cEntries = POST_PRINT_COUNT_HK;
    if (IsMvModel(pszDriverName)) {
        pIds = PostPrintActionIds_MV;
        cEntries = POST_PRINT_COUNT_MV;
    } else if (IsPxModel(pszDriverName)) {
        pIds = PostPrintActionIds_PX;
        cEntries = POST_PRINT_COUNT_PX;
    }
    // pcEntries may be null when the caller only wants the array.
    if (pcEntries) *pcEntries = cEntries;
    return pIds;
}

int FindModelLimitsRow(const WCHAR* pszDriverName)
{
    for (int i = 0; i < MODEL_COUNT; ++i) {
        // The first match wins; the rows hold distinct names.
        if (NameIs(pszDriverName, ModelLimitsTable[i].szModelName)) return i;
    }
    return -1;
}

BOOL GetModelLimits(const WCHAR* pszDriverName, ModelLimits* pLimits)
{
    int nRow = FindModelLimitsRow(pszDriverName);
    // A null output and a missing row both return FALSE without writing anything.
    if (nRow < 0 || pLimits == nullptr) return FALSE;
    *pLimits = ModelLimitsTable[nRow].Limits;
    return TRUE;
}

BOOL GetModelIdAndLibraries(const WCHAR* pszDriverName, WCHAR* pszModelId,
                            WCHAR* pszLibrary32, WCHAR* pszLibrary64)
{
    // The outputs are cleared first, so a name with no row leaves empty strings. Any output may be
    // null.
    if (pszModelId) pszModelId[0] = 0;
    if (pszLibrary32) pszLibrary32[0] = 0;
    if (pszLibrary64) pszLibrary64[0] = 0;
    BOOL bFound = FALSE;
    // The loop does not stop at a match, so if two rows shared a name, the later row's strings
    // would remain.
    for (const ModelIdRow& row : ModelIdTable) {
        if (!NameIs(pszDriverName, row.szModelName)) continue;
        if (pszModelId) CopyName(pszModelId, row.szModelId);
        if (pszLibrary32) CopyName(pszLibrary32, row.szLibrary32);
        if (pszLibrary64) CopyName(pszLibrary64, row.szLibrary64);
        bFound = TRUE;
    }
    return bFound;
}

UINT GetPrintSpeedCount(int nRow)
{
    // An out-of-range row, including the -1 from FindModelLimitsRow, gives 0.
    if (nRow < 0 || nRow >= MODEL_COUNT) return 0;
    // Counts up to the first 0.0: HK-80 (row 2) gives 11 and HK-84 (row 4) gives 13 of the 14
    // slots.
    UINT n = 0;
    while (n < PRINT_SPEED_MAX && PrintSpeedTable[nRow][n] != 0.0) ++n;
    return n;
}

FLOAT GetMaxMediaWidth(const WCHAR* pszDriverName, BYTE byPostPrintAction, FLOAT fTableMaxWidth)
{
    // Only action index 2 (Tear) on HK-84, HK-85 or HK-86 overrides the table value. HK-84 with
    // Tear gets 118 instead of its table 114; with Cut, or on any other model, the passed value
    // comes back unchanged.
    if ((IsHk84Model(pszDriverName) || IsHk85OrHk86Model(pszDriverName)) &&
        byPostPrintAction == POST_PRINT_TEAR) {
        return 118.0f;
    }
    return fTableMaxWidth;
}
