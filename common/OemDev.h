// The private settings block that both plug-ins keep behind the public
// DEVMODE.  It is a stored format: 7196 bytes, little-endian, no pointers,
// the same layout in 32-bit and 64-bit builds, so a block written by one
// build is read by the other.  Padding bytes carry no meaning and are copied
// unchanged.
#pragma once

#include <windef.h>

#include "LabelMedia.h"
#include "ModelTables.h"

#define OEMDEV_SIZE 7196
#define OEMDEV_SIGNATURE 0x4D534654u  // stored bytes "TFSM"
#define OEMDEV_VERSION 1

#define OEMDEV_TEXT_LEN 260

// Public dmMediaType values that stand for a post-print setting.
#define MEDIA_TYPE_CUT_EVERY_LABEL 257
#define MEDIA_TYPE_NO_POST_ACTION 258
#define MEDIA_TYPE_CUT_END_OF_JOB 260

#pragma pack(push, 4)
struct OEMDEV {
    // Header (the first twelve bytes are the host's OEM_DMEXTRAHEADER).
    DWORD dwSize;       // OEMDEV_SIZE
    DWORD dwSignature;  // OEMDEV_SIGNATURE
    DWORD dwVersion;    // OEMDEV_VERSION
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD nModelIndex;  // row of the model tables

    // Print settings.
    BYTE byUseCurrentPrinter;
    BYTE byPrintSpeed;       // 255 = none chosen
    BYTE byDarkness;         // 0..15
    BYTE byGraphicFormat;    // 0 LZSS, 1 run-length, 2 uncompressed
    BYTE byPostPrintAction;  // index into the model class's action list
    BYTE byOccurrence;       // cut occurrence 0..3
    BYTE abyPad30[2];
    DWORD dwCutInterval;
    INT nFeedOffset;         // tenths of a mm
    BYTE byAlgorizationMode; // 0 threshold, 1 ordered dither, 2 error diffusion
    BYTE abyPad41[3];
    INT nBrightness;
    INT nContrast;
    BYTE byUnit;             // 0 mm, 1 inch
    BYTE abyPad53[3];
    INT nPositionAdjustmentOffsetH;  // tenths of a mm
    INT nPositionAdjustmentOffsetV;  // tenths of a mm
    BYTE byMirrorImage;
    BYTE byNegative;
    BYTE by180Rotation;
    BYTE byRecordPrinterCode;
    BYTE byOverwriteFilesWithSameName;
    BYTE byTrimTapeAfterData;
    BYTE byCropPrint;
    BYTE byCropPrintMode;
    WCHAR szLabelPaperSize[OEMDEV_TEXT_LEN];
    DWORD nCopies;
    BYTE byCollated;
    BYTE abyPad597[3];
    DWORD dwScaleX;  // per mille
    DWORD dwScaleY;  // per mille

    // Folders and texts of the UI.
    WCHAR szDefaultDirectory[OEMDEV_TEXT_LEN];
    WCHAR szLogDirectory[OEMDEV_TEXT_LEN];
    WCHAR szExportDirectory[OEMDEV_TEXT_LEN];
    WCHAR szImportDirectory[OEMDEV_TEXT_LEN];
    WCHAR szPrintPresetName[OEMDEV_TEXT_LEN];
    WCHAR szDirectoryText[OEMDEV_TEXT_LEN];
    WCHAR szEditText[OEMDEV_TEXT_LEN];
    BYTE byHideBarcodeWarning;
    BYTE abyPad4249[3];
    WCHAR szDriverName[OEMDEV_TEXT_LEN];

    // Model limits (a copy of the model's ModelLimits row).
    DWORD dwDpi;
    FLOAT fPrintWidth;
    FLOAT fMinWidth;
    FLOAT fMaxWidth;
    FLOAT fMinLength;
    FLOAT fMaxLength;

    // Current medium.
    LabelMediaRecord Media;

    // Job state kept by the render plug-in.
    BYTE byCropStatus;
    BYTE abyPad5365[3];
    DWORD dwCropPageCount;
    CHAR szLastSizeCommand[OEMDEV_TEXT_LEN];  // 8-bit text
    WCHAR szHeldLabelFile[OEMDEV_TEXT_LEN];
    WCHAR szImageLastPagePath[OEMDEV_TEXT_LEN];
    WCHAR szPendingFormName[OEMDEV_TEXT_LEN];
    DWORD dwPendingCopies;
};
#pragma pack(pop)

typedef OEMDEV* POEMDEV;

static_assert(offsetof(OEMDEV, dwSize) == 0);
static_assert(offsetof(OEMDEV, dwSignature) == 4);
static_assert(offsetof(OEMDEV, dwVersion) == 8);
static_assert(offsetof(OEMDEV, dwReserved1) == 12);
static_assert(offsetof(OEMDEV, dwReserved2) == 16);
static_assert(offsetof(OEMDEV, nModelIndex) == 20);
static_assert(offsetof(OEMDEV, byUseCurrentPrinter) == 24);
static_assert(offsetof(OEMDEV, byPrintSpeed) == 25);
static_assert(offsetof(OEMDEV, byDarkness) == 26);
static_assert(offsetof(OEMDEV, byGraphicFormat) == 27);
static_assert(offsetof(OEMDEV, byPostPrintAction) == 28);
static_assert(offsetof(OEMDEV, byOccurrence) == 29);
static_assert(offsetof(OEMDEV, dwCutInterval) == 32);
static_assert(offsetof(OEMDEV, nFeedOffset) == 36);
static_assert(offsetof(OEMDEV, byAlgorizationMode) == 40);
static_assert(offsetof(OEMDEV, nBrightness) == 44);
static_assert(offsetof(OEMDEV, nContrast) == 48);
static_assert(offsetof(OEMDEV, byUnit) == 52);
static_assert(offsetof(OEMDEV, nPositionAdjustmentOffsetH) == 56);
static_assert(offsetof(OEMDEV, nPositionAdjustmentOffsetV) == 60);
static_assert(offsetof(OEMDEV, byMirrorImage) == 64);
static_assert(offsetof(OEMDEV, byNegative) == 65);
static_assert(offsetof(OEMDEV, by180Rotation) == 66);
static_assert(offsetof(OEMDEV, byRecordPrinterCode) == 67);
static_assert(offsetof(OEMDEV, byOverwriteFilesWithSameName) == 68);
static_assert(offsetof(OEMDEV, byTrimTapeAfterData) == 69);
static_assert(offsetof(OEMDEV, byCropPrint) == 70);
static_assert(offsetof(OEMDEV, byCropPrintMode) == 71);
static_assert(offsetof(OEMDEV, szLabelPaperSize) == 72);
static_assert(offsetof(OEMDEV, nCopies) == 592);
static_assert(offsetof(OEMDEV, byCollated) == 596);
static_assert(offsetof(OEMDEV, dwScaleX) == 600);
static_assert(offsetof(OEMDEV, dwScaleY) == 604);
static_assert(offsetof(OEMDEV, szDefaultDirectory) == 608);
static_assert(offsetof(OEMDEV, szLogDirectory) == 1128);
static_assert(offsetof(OEMDEV, szExportDirectory) == 1648);
static_assert(offsetof(OEMDEV, szImportDirectory) == 2168);
static_assert(offsetof(OEMDEV, szPrintPresetName) == 2688);
static_assert(offsetof(OEMDEV, szDirectoryText) == 3208);
static_assert(offsetof(OEMDEV, szEditText) == 3728);
static_assert(offsetof(OEMDEV, byHideBarcodeWarning) == 4248);
static_assert(offsetof(OEMDEV, szDriverName) == 4252);
static_assert(offsetof(OEMDEV, dwDpi) == 4772);
static_assert(offsetof(OEMDEV, fPrintWidth) == 4776);
static_assert(offsetof(OEMDEV, fMinWidth) == 4780);
static_assert(offsetof(OEMDEV, fMaxWidth) == 4784);
static_assert(offsetof(OEMDEV, fMinLength) == 4788);
static_assert(offsetof(OEMDEV, fMaxLength) == 4792);
static_assert(offsetof(OEMDEV, Media) == 4796);
static_assert(offsetof(OEMDEV, Media.szMediaName) == 4796);
static_assert(offsetof(OEMDEV, Media.byMediaType) == 5316);
static_assert(offsetof(OEMDEV, Media.byMediaMethod) == 5317);
static_assert(offsetof(OEMDEV, Media.fMediaWidth) == 5320);
static_assert(offsetof(OEMDEV, Media.fMediaLength) == 5324);
static_assert(offsetof(OEMDEV, Media.fMarginRight) == 5328);
static_assert(offsetof(OEMDEV, Media.fMarginLeft) == 5332);
static_assert(offsetof(OEMDEV, Media.fMarginTop) == 5336);
static_assert(offsetof(OEMDEV, Media.fMarginBottom) == 5340);
static_assert(offsetof(OEMDEV, Media.dwMediaSensorSetting) == 5344);
static_assert(offsetof(OEMDEV, Media.fGapHeight) == 5348);
static_assert(offsetof(OEMDEV, Media.fGapOffset) == 5352);
static_assert(offsetof(OEMDEV, Media.fMarkHeight) == 5356);
static_assert(offsetof(OEMDEV, Media.fMarkOffset) == 5360);
static_assert(offsetof(OEMDEV, byCropStatus) == 5364);
static_assert(offsetof(OEMDEV, dwCropPageCount) == 5368);
static_assert(offsetof(OEMDEV, szLastSizeCommand) == 5372);
static_assert(offsetof(OEMDEV, szHeldLabelFile) == 5632);
static_assert(offsetof(OEMDEV, szImageLastPagePath) == 6152);
static_assert(offsetof(OEMDEV, szPendingFormName) == 6672);
static_assert(offsetof(OEMDEV, dwPendingCopies) == 7192);
static_assert(sizeof(OEMDEV) == OEMDEV_SIZE, "OEMDEV is 7196 bytes");
static_assert(alignof(OEMDEV) == 4, "no 8-byte member may change the layout");

// ---------------------------------------------------------------------------
// The model part of a block: the driver name, the model row, the resolution
// and the limits. A job prints with its printer's model whatever block it
// came with, so whenever a block from outside (an application's or a
// document's) is copied over a block, this part is put back from the
// printer.

struct OemDevModel {
    WCHAR szDriverName[OEMDEV_TEXT_LEN];
    DWORD nModelIndex;
    ModelLimits limits;
};

// The model row and the limits of the driver's row of the model table;
// FALSE, with the block unchanged, when the driver has no row.
BOOL WriteModelRow(const WCHAR* pszDriverName, OEMDEV* pOemDev);

// The model part of a block as it stands, taken before a copy over it.
void SaveOemDevModel(const OEMDEV* pOemDev, OemDevModel* pModel);

// The model part of a block over which another block was copied:
// - the driver name is the driver installed for the printer; without a
//   printer (no handle, or one that names no driver) the one the block held
//   before the copy; when that was empty too, nothing is known of the
//   printer and the block keeps what it has;
// - the model row, the resolution and the limits are the row of that driver
//   in the model table, the widest medium following the post-print action
//   the block holds (GetMaxMediaWidth); a driver of no model keeps what the
//   block held before the copy.
void KeepPrinterModel(HANDLE hPrinter, const OemDevModel& before, OEMDEV* pOemDev);

// ---------------------------------------------------------------------------
// The public dmMediaType <-> post-print setting mapping.  MV models are never
// mapped, in either direction; PX and HK differ in the index of "Cut".

// Index of the "Cut" post-print action in the class list of a driver.
BYTE GetCutActionIndex(const WCHAR* pszDriverName);

// dmMediaType -> settings.  257: action Cut, occurrence 0; 258: action 1
// (None), occurrence unchanged; 260: action Cut, occurrence 2; any other
// value, or an MV driver: nothing.  Returns TRUE when the settings were
// written.
BOOL ApplyMediaTypeToSettings(DWORD dmMediaType, const WCHAR* pszDriverName,
                              BYTE* pbyPostPrintAction, BYTE* pbyOccurrence);

// Settings -> dmMediaType.  MV driver: FALSE and nothing written.  Otherwise
// *pdmMediaType becomes 257 (Cut, occurrence 0), 260 (Cut, occurrence 2),
// 258 (action None) or 1 (standard) for every other combination; TRUE.
BOOL MediaTypeFromSettings(const WCHAR* pszDriverName, BYTE byPostPrintAction,
                           BYTE byOccurrence, DWORD* pdmMediaType);

// ---------------------------------------------------------------------------
// Field table of the block: every named field with its offset and type, so
// that tools can read and set a field by its name.

enum OemDevFieldType {
    OEMDEV_FIELD_U8,
    OEMDEV_FIELD_U32,
    OEMDEV_FIELD_I32,
    OEMDEV_FIELD_F32,
    OEMDEV_FIELD_WTEXT,  // UTF-16 text of `cch` characters
    OEMDEV_FIELD_ATEXT,  // 8-bit text of `cch` characters
};

struct OemDevField {
    const char* pszName;
    unsigned uOffset;
    OemDevFieldType eType;
    unsigned cch;  // characters for text fields, 0 otherwise
};

// The table, in block order; *pcFields receives the count.
const OemDevField* GetOemDevFields(unsigned* pcFields);
// Exact, case-sensitive lookup by name ("Media." prefix optional for the
// medium's fields); nullptr when there is no such field.
const OemDevField* FindOemDevField(const char* pszName);
