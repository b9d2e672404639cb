// The model information library: a paper table built once at load from the
// printers and media of one model, and the capability queries of the label
// software. One source, built once per model block.
#pragma once

#include <windows.h>

#include <cstddef>

// Per-build constants. The current resolutions are set from the model's
// resolutions when the library is loaded.
struct ModelBlock {
    CHAR chModelCode[2];
    WORD wResolutionX;
    WORD wResolutionY;
    WORD wCurrentResolutionX;
    WORD wCurrentResolutionY;
    SHORT nExtraRecordCount;
    DWORD dwCapabilityFlags;
    DWORD dwCapabilityFlags2;
    WORD wValue10F;
    WORD wValue114;
};

// One record of the extra table (capability 0x10E).
struct ExtraRecord {
    BYTE byValue;
    WORD wValue;
    CHAR szText1[50];
    CHAR szText2[50];
};

// Defined by the model block source of each build.
extern ModelBlock g_ModelBlock;
extern const CHAR g_szModelDriverName[];
extern const ExtraRecord* const g_pExtraRecords;

#define FORM_NAME_LEN 32
#define PAPER_NAME_LEN 64
#define PAPER_NAME_BYTES 50

// A medium collected from the store (tenths of a millimetre, as stored).
struct StoredFormEntry {
    WCHAR szName[FORM_NAME_LEN];
    DWORD dwBottomMargin;
    DWORD dwLength;
    DWORD dwWidth;
    DWORD dwLeftMargin;
    DWORD dwRightMargin;
    DWORD dwTopMargin;
    DWORD dwMediaType;
    WORD wPaperNumber;
};

#define FORM_KIND_CONTINUOUS 74
#define FORM_KIND_LABEL 75

#pragma pack(push, 1)

struct FormRecord {
    WCHAR szName1[32];
    WCHAR szName2[32];
    WCHAR szName3[16];
    WCHAR szName4[16];
    WORD wKind;
    WORD wPaperNumber;
    SHORT nWidthTenths;
    SHORT nPrintableWidthTenths;
    SHORT nWidthDots;
    SHORT nPrintableWidthDots;
    SHORT nLengthTenths;
    SHORT nPrintableLengthTenths;
    SHORT nLengthDots;
    SHORT nPrintableLengthDots;
    SHORT nLeftMarginDots;
    SHORT nTopMarginDots;
    LONG rcMargin[4];
    BYTE abReserved[12];
    DWORD dwFlags;
    BYTE abReserved2[4];
};
static_assert(sizeof(FormRecord) == 252, "FormRecord is 252 bytes");
static_assert(offsetof(FormRecord, wKind) == 192 && offsetof(FormRecord, nWidthTenths) == 196 &&
                  offsetof(FormRecord, rcMargin) == 216 && offsetof(FormRecord, dwFlags) == 244,
              "FormRecord layout");

// Sizes are held unsigned: a paper's dots and tenths are never negative, and
// a doubled dot count of a long paper still fits.
struct PaperRecord {
    WORD wPaperNumber;
    WORD wWidthDots;
    WORD wLengthDots;
    WORD wWidthTenths;
    WORD wLengthTenths;
    WORD wLeftMarginDots;
    WORD wTopMarginDots;
    WORD wPrintableWidthDots;
    WORD wPrintableLengthDots;
    WORD wPrintableWidthTenths;
    WORD wPrintableLengthTenths;
    WORD wReserved;
    CHAR szName[PAPER_NAME_BYTES];
    CHAR szName2[PAPER_NAME_BYTES];
    WORD wMarker;
    DWORD dwPaperFlags;
    WORD wReserved2;
    WORD wReserved3;
    WORD wOutputPaperNumber;
    BYTE byOutputMarker;
};
static_assert(sizeof(PaperRecord) == 137, "PaperRecord is 137 bytes");
static_assert(offsetof(PaperRecord, wReserved) == 22 && offsetof(PaperRecord, szName) == 24 &&
                  offsetof(PaperRecord, szName2) == 74 && offsetof(PaperRecord, wMarker) == 124 &&
                  offsetof(PaperRecord, dwPaperFlags) == 126 && offsetof(PaperRecord, wOutputPaperNumber) == 134 &&
                  offsetof(PaperRecord, byOutputMarker) == 136,
              "PaperRecord layout");

struct PaperMarginRecord {
    DWORD dwFlags;
    LONG lMargin[4];
};
static_assert(sizeof(PaperMarginRecord) == 20, "PaperMarginRecord is 20 bytes");

// What capability 0x101 writes per paper; the last 7 bytes are left as the
// caller had them.
struct PaperOutputRecord {
    WORD wPaperNumber;
    WORD wLengthDots;
    WORD wLengthTenths;
    WORD wTopOrBottomDots;
    WORD wPrintableLengthDots;
    WORD wReserved;
    CHAR szName[PAPER_NAME_BYTES];
    CHAR szName2[PAPER_NAME_BYTES];
    WORD wWidthDots;
    WORD wWidthTenths;
    WORD wLeftOrRightDots;
    WORD wPrintableWidthDots;
    WORD wPrintableWidthTenths;
    WORD wPrintableLengthTenths;
    DWORD dwPaperFlags;
    WORD wOutputPaperNumber;
    BYTE byOutputMarker;
    BYTE abUnwritten[7];
};
static_assert(sizeof(PaperOutputRecord) == 138, "PaperOutputRecord is 138 bytes");
static_assert(offsetof(PaperOutputRecord, wTopOrBottomDots) == 6 && offsetof(PaperOutputRecord, wReserved) == 10 &&
                  offsetof(PaperOutputRecord, szName) == 12 && offsetof(PaperOutputRecord, szName2) == 62 &&
                  offsetof(PaperOutputRecord, wWidthDots) == 112 && offsetof(PaperOutputRecord, wLeftOrRightDots) == 116 &&
                  offsetof(PaperOutputRecord, wPrintableLengthTenths) == 122 &&
                  offsetof(PaperOutputRecord, dwPaperFlags) == 124 && offsetof(PaperOutputRecord, wOutputPaperNumber) == 128 &&
                  offsetof(PaperOutputRecord, byOutputMarker) == 130,
              "PaperOutputRecord layout");

struct MarginOutputRecord {
    DWORD dwFlags;
    LONG lValue[4];
};
static_assert(sizeof(MarginOutputRecord) == 20, "MarginOutputRecord is 20 bytes");

struct ExtraOutputRecord {
    BYTE byValue;
    WORD wValue;
    CHAR szText1[50];
    CHAR szText2[50];
};
static_assert(sizeof(ExtraOutputRecord) == 103 && offsetof(ExtraOutputRecord, szText1) == 3 &&
                  offsetof(ExtraOutputRecord, szText2) == 53,
              "ExtraOutputRecord layout");

#pragma pack(pop)

// One of the three paper tables.
struct PaperTable {
    SHORT nCount;
    PaperRecord* pPapers;
    PaperMarginRecord* pMargins;
};

#define PAPER_TABLE_COUNT 3
extern PaperTable g_PaperTables[PAPER_TABLE_COUNT];

// Capability numbers of the label software.
#define MDC_PAPERS 0x101
#define MDC_CAPABILITY_FLAGS 0x10D
#define MDC_EXTRA_RECORDS 0x10E
#define MDC_VALUE_10F 0x10F
#define MDC_VALUE_112 0x112
#define MDC_VALUE_113 0x113
#define MDC_VALUE_114 0x114
#define MDC_MODEL_CODE 0x116
#define MDC_MARGINS 0x117
#define MDC_CAPABILITY_FLAGS2 0x118

// Bit of the 32-bit value at dmSize + 22 of the DEVMODE: report the bottom
// and right margins instead of the top and left ones.
#define EDGE_FLAG_OFFSET 22
#define EDGE_FLAG_BIT 0x100000

bool BuildPaperTable();
void FreePaperTables();
// "SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>\PrinterDriverData"
// into pszPath (MAX_PATH bytes) when that key opens for reading.
bool GetPrinterDriverDataPath(LPCSTR pszPrinterName, LPSTR pszPath);
LSTATUS ReadFormValue(LPCSTR pszKeyPath, LPCSTR pszValueName, LPDWORD pdwType, LPBYTE pData, LPDWORD pcbData);

extern "C" BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID lpReserved);
extern "C" DWORD WINAPI MyDeviceCapabilities(LPCSTR pDevice, LPCSTR pPort, WORD wCapability, LPSTR pOutput,
                                             const DEVMODEA* pDevMode);
