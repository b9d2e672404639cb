// The printer's command stream of one page: the label and sensor setup, the
// job's first-page settings, the post-print action of the model class, and
// one print run per cut-plan entry (cutter, CLS, graphic, PRINT).
#pragma once

#include <windows.h>
#include <printoem.h>

#include <cstdarg>
#include <cstddef>

#include "OemDev.h"

// Every command line is built into a buffer of its own of this size (at most
// 254 characters and the terminator).
#define COMMAND_LINE_SIZE 255

enum PrinterClass {
    PRINTER_CLASS_PX,
    PRINTER_CLASS_MV,
    PRINTER_CLASS_HK,
};

// Class of a driver name (exact, case-sensitive comparison).
PrinterClass GetPrinterClass(const WCHAR* pszDriverName);

// The host's procedure table that a device object may carry (DEVOBJ
// pDrvProcs): its first entry writes bytes to the spool.  Without one the
// page-out writes through the host helper the plug-in was given.
struct HOST_DRVPROCS {
    DWORD (*DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize);
};

// Bounded print routine for command lines.  Understands %d (int), %u
// (unsigned), %s (8-bit text), %.1f (double, one decimal) and %%.  Numbers
// are always written in the C locale (a full stop as decimal separator),
// whatever the process or user locale.  Writes at most cbBuf - 1 characters,
// always terminates, and returns the length written.
int FormatCommand(char* pszBuf, size_t cbBuf, const char* pszFormat, ...);
int FormatCommandV(char* pszBuf, size_t cbBuf, const char* pszFormat, va_list args);

// Post-print action lines of a model class and action, in the order they are
// sent.  Returns the number of lines (0 for action 0 and for unlisted
// actions) and points *pppszLines at the texts.
UINT GetPostPrintLines(PrinterClass eClass, BYTE byPostPrintAction, const char* const** pppszLines);

// One print run of a page: the cutter value to set before it (-1: no cutter
// command, 0: cutter off, n > 0: cut after n labels) and the copies printed.
struct CutPlanEntry {
    INT nCut;
    INT nRunCopies;
};

#define CUT_PLAN_MAX 2
struct CutPlan {
    UINT cEntries;
    CutPlanEntry aEntries[CUT_PLAN_MAX];
};

// Inputs of the cut plan other than the settings block.
struct CutPlanState {
    BOOL bFirst;                   // the job's first page (first crop label)
    BOOL bLast;                    // the job's last page
    SHORT dmCopies;                // copies of the page (below 1 taken as 1)
    SHORT dmCollate;               // the job's collation (1 = collated)
    DWORD* pnIntervalLabelCount;   // labels counted towards the cut interval
};

// Builds the plan of a page from the model class, the post-print action, the
// occurrence and the cut interval of the per-page block.  TRUE when the plan
// has at least one entry.
BOOL BuildCutPlan(const OEMDEV* pPage, const CutPlanState* pState, CutPlan* pPlan);

// The plan actually used for a page: BuildCutPlan's, or a single entry
// {-1, copies} when it has none.
void GetPagePlan(const OEMDEV* pPage, const CutPlanState* pState, CutPlan* pPlan);

// The "SIZE" text of a page: media type 3 takes the printed length from the
// image rows.
int FormatSizeCommand(char* pszBuf, size_t cbBuf, const LabelMediaRecord* pMedia, DWORD dwDpi, LONG lImageRows);

// The sensor line of the medium; returns 0 (and an empty buffer) when the
// medium sends none.
int FormatSensorCommand(char* pszBuf, size_t cbBuf, const LabelMediaRecord* pMedia);

// The "REVERSE" text of a page.
int FormatReverseCommand(char* pszBuf, size_t cbBuf, const LabelMediaRecord* pMedia, DWORD dwDpi, LONG lImageRows);

// Sends the bytes and then CR LF through the host's DrvWriteSpoolBuf, and
// appends the same to the log file when one is open.  Returns the value of
// the last spool write.
DWORD WriteCommandLine(PDEVOBJ pdevobj, HANDLE hLog, const void* pBytes, DWORD cbBytes);

// Raw write: the bytes go to the spool and the log file without a line end.
DWORD WriteRawBytes(PDEVOBJ pdevobj, HANDLE hLog, const void* pBytes, DWORD cbBytes);

// "SET PARTIAL_CUTTER n|OFF" (partial) or "SET CUTTER n|OFF".
DWORD WriteCutterCommand(PDEVOBJ pdevobj, HANDLE hLog, BOOL bPartial, INT nValue);

// The finished 1-bit label image of a page, bytes already inverted (a 0 bit
// is a printed dot).
struct LabelGraphic {
    LONG lWidth;
    LONG lStride;
    LONG lRows;
    const BYTE* pBits;
};

// What the command stream needs of the page besides the settings block.
struct PageStreamState {
    BOOL bFirstPage;        // the job's first page: send the full setup
    BOOL bLastPage;
    SHORT dmCopies;         // per-page copies
    SHORT dmCollate;        // the job's collation
    CHAR* pszLastSizeCommand;  // the job's last SIZE text (260 bytes), kept in the live block
    DWORD* pnIntervalLabelCount;
};

// Sends the command lines and print runs of one page (everything from the
// SIZE line to the last PRINT).  Returns FALSE when the graphic could not be
// coded for lack of memory (the lines already sent stay sent).
BOOL WritePageCommands(PDEVOBJ pdevobj, HANDLE hLog, const OEMDEV* pPage, const PageStreamState* pState,
                       const LabelGraphic* pGraphic);

// The same stream with the SIZE line's medium and the cut plan's inputs given
// apart (a crop label takes its size from the crop medium): SIZE from
// *pSizeMedia; the sensor line, ribbon, REVERSE and every setting from pPage.
// bFirstLabel sends the full setup; pszLastSizeCommand (may be nullptr) keeps
// the job's last SIZE text.
BOOL WriteLabelCommands(PDEVOBJ pdevobj, HANDLE hLog, const OEMDEV* pPage, const LabelMediaRecord* pSizeMedia,
                        BOOL bFirstLabel, CHAR* pszLastSizeCommand, const CutPlanState* pPlanState,
                        const LabelGraphic* pGraphic);
