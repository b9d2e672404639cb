// The printer's command stream of one page.

#include "CommandStream.h"

#include <charconv>
#include <cstring>

#include "GraphicEncode.h"
#include "ModelTables.h"
#include "ProcessState.h"

// The PX test comes before the MV test, so a name that matches both counts as PX. A name that
// matches neither is HK.
PrinterClass GetPrinterClass(const WCHAR* pszDriverName)
{
    if (IsPxModel(pszDriverName)) return PRINTER_CLASS_PX;
    if (IsMvModel(pszDriverName)) return PRINTER_CLASS_MV;
    return PRINTER_CLASS_HK;
}

// ---------------------------------------------------------------------------
// Bounded formatting in the C locale.

namespace {

// Appends to a fixed buffer and cuts whatever does not fit. len never exceeds cb - 1, and the
// buffer is terminated after every Put.
struct BoundedText {
    char* p;
    size_t cb;   // capacity including the terminator
    size_t len;

    void Put(const char* s, size_t n)
    {
        if (cb == 0) return;
        // Room left before the terminator. For example, with cb 8 and len 5, only 2 more
        // characters fit.
        size_t room = cb - 1 - len;
        if (n > room) n = room;
        memcpy(p + len, s, n);
        len += n;
        p[len] = '\0';
    }
};

}  // namespace

// Understands only %d, %u, %s, %.1f and %%. Each of the first four takes the next argument as int,
// unsigned, const char* or double, so the arguments must match the format in order. Returns the
// characters written after any cutting, without the terminator.
int FormatCommandV(char* pszBuf, size_t cbBuf, const char* pszFormat, va_list args)
{
    if (pszBuf == nullptr || cbBuf == 0) return 0;
    BoundedText out{pszBuf, cbBuf, 0};
    pszBuf[0] = '\0';
    if (pszFormat == nullptr) return 0;

    for (const char* f = pszFormat; *f != '\0'; ++f) {
        if (*f != '%') {
            out.Put(f, 1);
            continue;
        }
        char num[64];
        ++f;
        if (*f == 'd') {
            int v = va_arg(args, int);
            // 64 characters hold any int or unsigned in decimal, so this conversion always fits.
            auto r = std::to_chars(num, num + sizeof num, v);
            out.Put(num, static_cast<size_t>(r.ptr - num));
        } else if (*f == 'u') {
            unsigned v = va_arg(args, unsigned);
            auto r = std::to_chars(num, num + sizeof num, v);
            out.Put(num, static_cast<size_t>(r.ptr - num));
        } else if (*f == 's') {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) s = "";
            out.Put(s, strlen(s));
        } else if (f[0] == '.' && f[1] == '1' && f[2] == 'f') {
            // Steps over ".1" here; the loop's own increment then steps over the "f".
            f += 2;
            double v = va_arg(args, double);
            // Correctly rounded like printf, but independent of the locale.
            auto r = std::to_chars(num, num + sizeof num, v, std::chars_format::fixed, 1);
            // A value whose fixed form needs more than 64 characters, such as 1e100, fails to
            // convert and is written as 0.0 instead.
            if (r.ec != std::errc()) {
                out.Put("0.0", 3);
            } else {
                out.Put(num, static_cast<size_t>(r.ptr - num));
            }
        } else if (*f == '%') {
            out.Put("%", 1);
        } else {
            // Unknown conversion: written as it stands.
            out.Put("%", 1);
            // A lone % at the very end of the format is written and the loop ends here, so it
            // never reads past the terminator.
            if (*f == '\0') break;
            out.Put(f, 1);
        }
    }
    return static_cast<int>(out.len);
}

int FormatCommand(char* pszBuf, size_t cbBuf, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int n = FormatCommandV(pszBuf, cbBuf, pszFormat, args);
    va_end(args);
    return n;
}

// ---------------------------------------------------------------------------
// Post-print action lines.

namespace {

const char kTearOn[] = "SET TEAR ON";
const char kTearOff[] = "SET TEAR OFF";
const char kRewindOn[] = "SET REWIND ON";
const char kRewindOff[] = "SET REWIND OFF";
const char kPeelOn[] = "SET PEEL ON";
const char kPeelOff[] = "SET PEEL OFF";
const char kPartialOff[] = "SET PARTIAL_CUTTER OFF";
const char kCutterOff[] = "SET CUTTER OFF";

// Each list sends the OFF lines of the other modes before any ON line. The cut lists have no ON
// line, because the cut value is sent separately by WriteCutterCommand.
const char* const kNone[] = {kTearOff, kRewindOff, kPeelOff, kPartialOff, kCutterOff};
const char* const kTear[] = {kRewindOff, kPeelOff, kPartialOff, kCutterOff, kTearOn};
const char* const kPeelPx[] = {kTearOff, kRewindOff, kCutterOff, kPartialOff, kPeelOn};
const char* const kCut[] = {kTearOff, kRewindOff, kPeelOff, kPartialOff};
const char* const kPartialCut[] = {kTearOff, kRewindOff, kPeelOff, kCutterOff};
const char* const kRewindHk[] = {kPeelOff, kPartialOff, kCutterOff, kTearOn, kRewindOn};

struct ActionLines {
    const char* const* ppszLines;
    UINT cLines;
};

// Pairs an array with its element count. It works only on real arrays, not on pointers.
#define LINES(a) {a, sizeof(a) / sizeof(a[0])}

// Indexed by action 0..5; action 0 sends nothing.
const ActionLines kPxLines[6] = {{nullptr, 0}, LINES(kNone), LINES(kTear), LINES(kPeelPx), LINES(kCut),
                                 LINES(kPartialCut)};
// MV printers know only actions 0 to 2, so larger actions give no lines.
const ActionLines kMvLines[3] = {{nullptr, 0}, LINES(kNone), LINES(kTear)};
// For HK, action 3 is the rewind list and 4 the peel list, while for PX 3 is peel and 4 is cut.
const ActionLines kHkLines[6] = {{nullptr, 0}, LINES(kNone),  LINES(kTear),
                                 LINES(kRewindHk), LINES(kPeelPx), LINES(kCut)};

}  // namespace

// Chooses the table for the class and returns the line count for the action, with *pppszLines set
// to the lines. An action beyond the table (6 or more, or 3 or more for MV) gives 0 and null.
UINT GetPostPrintLines(PrinterClass eClass, BYTE byPostPrintAction, const char* const** pppszLines)
{
    const ActionLines* table = kHkLines;
    UINT count = 6;
    if (eClass == PRINTER_CLASS_PX) {
        table = kPxLines;
    } else if (eClass == PRINTER_CLASS_MV) {
        table = kMvLines;
        count = 3;
    }
    if (byPostPrintAction >= count) {
        if (pppszLines) *pppszLines = nullptr;
        return 0;
    }
    if (pppszLines) *pppszLines = table[byPostPrintAction].ppszLines;
    return table[byPostPrintAction].cLines;
}

// ---------------------------------------------------------------------------
// Cut plan.

static void AddEntry(CutPlan* pPlan, INT nCut, INT nRunCopies)
{
    // Entries beyond CUT_PLAN_MAX are dropped without notice.
    if (pPlan->cEntries < CUT_PLAN_MAX) {
        pPlan->aEntries[pPlan->cEntries].nCut = nCut;
        pPlan->aEntries[pPlan->cEntries].nRunCopies = nRunCopies;
        ++pPlan->cEntries;
    }
}

BOOL BuildCutPlan(const OEMDEV* pPage, const CutPlanState* pState, CutPlan* pPlan)
{
    if (pPlan == nullptr) return FALSE;
    pPlan->cEntries = 0;
    if (pPage == nullptr || pState == nullptr) return FALSE;

    PrinterClass eClass = GetPrinterClass(pPage->szDriverName);
    // PX cuts on actions 4 and 5; the other classes cut only on action 5.
    BOOL bCut = (eClass == PRINTER_CLASS_PX)
                    ? (pPage->byPostPrintAction == 4 || pPage->byPostPrintAction == 5)
                    : (pPage->byPostPrintAction == 5);
    if (!bCut) return FALSE;

    const BOOL first = pState->bFirst;
    const BOOL last = pState->bLast;
    // A copy count or cut interval below 1 would make no print run (or divide
    // by zero); both are taken as 1.  The interval is kept within the signed
    // range of the cutter value.
    const INT c = pState->dmCopies < 1 ? 1 : pState->dmCopies;
    DWORD kd = pPage->dwCutInterval;
    if (kd < 1) kd = 1;
    if (kd > 0x7FFFFFFF) kd = 0x7FFFFFFF;
    const INT k = static_cast<INT>(kd);

    DWORD dummy = 0;
    // Without a shared counter, the interval count goes into a local and is lost when the call
    // returns.
    DWORD* pCount = pState->pnIntervalLabelCount ? pState->pnIntervalLabelCount : &dummy;

    // Occurrences 0 and 1 plan only on the job's first page. Later pages get no entry here and
    // fall back to the plan in GetPagePlan.
    switch (pPage->byOccurrence) {
    case 0:  // after every label
        // Cut value 1 cuts after every label, in one run of all c copies.
        if (first) AddEntry(pPlan, 1, c);
        break;
    case 1:  // after identical copies
        if (first) {
            // Collated copies (dmCollate 1) cut after each label. Otherwise the cut comes after
            // every c labels, which is each block of identical copies.
            if (pState->dmCollate == 1) {
                AddEntry(pPlan, 1, 1);
            } else {
                AddEntry(pPlan, c, c);
            }
        }
        break;
    case 2:  // after the print job
        if (last) {
            AddEntry(pPlan, c, c);
        } else if (first) {
            // Cut value 0 on a first page that is not also the last makes WriteCutterCommand send
            // the OFF line. The last page then sends the cut value c.
            AddEntry(pPlan, 0, c);
        }
        break;
    case 3:  // after a specified interval
        *pCount = (first ? 0 : *pCount) + static_cast<DWORD>(c);
        if (first && !last) {
            AddEntry(pPlan, k, c);
        } else if (first && last) {
            if (c <= k) {
                AddEntry(pPlan, c, c);
            } else {
                // Example: c 7 and k 3 on a one-page job give a run of 6 copies that cuts every 3,
                // then a run of 1 that cuts after 1.
                AddEntry(pPlan, k, (c / k) * k);
                if (c % k != 0) AddEntry(pPlan, c % k, c % k);
            }
        } else if (!first && last) {
            // Labels left after the last full interval. Example: k 3 over two pages of 2 copies
            // gives a count of 4 and rem 1. Since c 2 is more than 1, there is a run of 1 with no
            // cutter line, then a run of 1 with cut value 1.
            INT rem = static_cast<INT>(*pCount % kd);
            // When rem is 0 no entry is made, and GetPagePlan's fallback prints the page with no
            // cutter line.
            if (rem != 0) {
                if (c > rem) {
                    AddEntry(pPlan, -1, c - rem);
                    AddEntry(pPlan, rem, rem);
                } else {
                    AddEntry(pPlan, c, c);
                }
            }
        }
        break;
    default:
        break;
    }
    // FALSE when no entry was made. This covers every action that does not cut and every page the
    // occurrence gives no plan.
    return pPlan->cEntries > 0;
}

// The fallback is a single print run of all copies (at least 1) with no cutter line. With no
// state, 1 copy is used.
void GetPagePlan(const OEMDEV* pPage, const CutPlanState* pState, CutPlan* pPlan)
{
    if (!BuildCutPlan(pPage, pState, pPlan)) {
        pPlan->cEntries = 0;
        SHORT c = pState ? pState->dmCopies : 1;
        AddEntry(pPlan, -1, c < 1 ? 1 : c);
    }
}

// ---------------------------------------------------------------------------
// Texts of the setup lines.

int FormatSizeCommand(char* pszBuf, size_t cbBuf, const LabelMediaRecord* pMedia, DWORD dwDpi, LONG lImageRows)
{
    double dLength = pMedia->fMediaLength;
    if (pMedia->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE && dwDpi != 0) {
        // Variable continuous media takes its length from the image in rows, converted to mm, plus
        // 1 mm. Example: 800 rows at 203 dpi give 800 × 25.4 / 203 + 1 ≈ 101.1 mm.
        dLength = static_cast<float>(static_cast<double>(lImageRows) * 25.4 / dwDpi + 1.0);
    }
    return FormatCommand(pszBuf, cbBuf, "SIZE %.1f mm, %.1f mm", static_cast<double>(pMedia->fMediaWidth), dLength);
}

int FormatSensorCommand(char* pszBuf, size_t cbBuf, const LabelMediaRecord* pMedia)
{
    if (cbBuf > 0) pszBuf[0] = '\0';
    // Only the low byte of the sensor setting counts. Any non-zero value stops the gap or mark
    // line for die-cut and mark media.
    const BYTE bySensor = static_cast<BYTE>(pMedia->dwMediaSensorSetting & 0xFF);
    switch (pMedia->byMediaType) {
    case LABEL_MEDIA_TYPE_DIE_CUT: {
        if (bySensor != 0) return 0;
        const double h = pMedia->fGapHeight;
        const double o = pMedia->fGapOffset;
        // A height or offset of zero is written as the integer 0 rather than 0.0.
        if (h != 0 && o != 0) return FormatCommand(pszBuf, cbBuf, "GAP %.1f mm, %.1f mm", h, o);
        if (h != 0) return FormatCommand(pszBuf, cbBuf, "GAP %.1f mm, %d mm", h, 0);
        if (o != 0) return FormatCommand(pszBuf, cbBuf, "GAP %d mm, %.1f mm", 0, o);
        return FormatCommand(pszBuf, cbBuf, "GAP %d mm, %d mm", 0, 0);
    }
    case LABEL_MEDIA_TYPE_MARKS:
        if (bySensor != 0) return 0;
        return FormatCommand(pszBuf, cbBuf, "BLINE %.1f mm, %.1f mm", static_cast<double>(pMedia->fMarkHeight),
                             static_cast<double>(pMedia->fMarkOffset));
    case LABEL_MEDIA_TYPE_CONTINUOUS_FIXED:
    case LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE:
        // Continuous media always gets GAP 0 mm, 0 mm.
        return FormatCommand(pszBuf, cbBuf, "GAP %d mm, %d mm", 0, 0);
    default:
        return 0;
    }
}

int FormatReverseCommand(char* pszBuf, size_t cbBuf, const LabelMediaRecord* pMedia, DWORD dwDpi, LONG lImageRows)
{
    // Millimetres become dots, truncated: 100 mm at 203 dpi gives 100 / 25.4 × 203 ≈ 799.
    int nWidth = static_cast<int>(static_cast<double>(pMedia->fMediaWidth) / 25.4 * dwDpi);
    int nLength = (pMedia->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE)
                      ? static_cast<int>(lImageRows)
                      : static_cast<int>(static_cast<double>(pMedia->fMediaLength) / 25.4 * dwDpi);
    return FormatCommand(pszBuf, cbBuf, "REVERSE %d,%d,%d,%d", 0, 0, nWidth, nLength);
}

// ---------------------------------------------------------------------------
// Writing.

static DWORD SpoolWrite(PDEVOBJ pdevobj, const void* pBytes, DWORD cb)
{
    if (pdevobj == nullptr) return 0;
    // The device's procedure table is tried first; the spool helper in g_process is used only
    // without one. Returns what the chosen path reports, or 0 when neither path is there.
    const HOST_DRVPROCS* pProcs = static_cast<const HOST_DRVPROCS*>(pdevobj->pDrvProcs);
    if (pProcs != nullptr && pProcs->DrvWriteSpoolBuf != nullptr)
        return pProcs->DrvWriteSpoolBuf(pdevobj, const_cast<void*>(pBytes), cb);
    IPrintOemDriverUni* pHelper = g_process.pSpoolHelper;
    if (pHelper == nullptr) return 0;
    DWORD dwResult = 0;
    pHelper->DrvWriteSpoolBuf(pdevobj, const_cast<void*>(pBytes), cb, &dwResult);
    return dwResult;
}

static void LogWrite(HANDLE hLog, const void* pBytes, DWORD cb)
{
    // The log is optional. A null or invalid handle, or an empty write, is skipped, and a failed
    // write is not reported.
    if (hLog == nullptr || hLog == INVALID_HANDLE_VALUE || cb == 0) return;
    DWORD dwWritten = 0;
    WriteFile(hLog, pBytes, cb, &dwWritten, nullptr);
}

DWORD WriteRawBytes(PDEVOBJ pdevobj, HANDLE hLog, const void* pBytes, DWORD cbBytes)
{
    DWORD r = SpoolWrite(pdevobj, pBytes, cbBytes);
    LogWrite(hLog, pBytes, cbBytes);
    return r;
}

// Sends the bytes, then CR LF, to the spool and then to the log. Only the result of the CR LF
// spool write is returned.
DWORD WriteCommandLine(PDEVOBJ pdevobj, HANDLE hLog, const void* pBytes, DWORD cbBytes)
{
    static const BYTE kCrLf[2] = {13, 10};
    SpoolWrite(pdevobj, pBytes, cbBytes);
    DWORD r = SpoolWrite(pdevobj, kCrLf, 2);
    LogWrite(hLog, pBytes, cbBytes);
    LogWrite(hLog, kCrLf, 2);
    return r;
}

static DWORD SendLine(PDEVOBJ pdevobj, HANDLE hLog, const char* psz)
{
    return WriteCommandLine(pdevobj, hLog, psz, static_cast<DWORD>(strlen(psz)));
}

DWORD WriteCutterCommand(PDEVOBJ pdevobj, HANDLE hLog, BOOL bPartial, INT nValue)
{
    char szLine[COMMAND_LINE_SIZE];
    if (bPartial) {
        // A cut value of 0 switches the chosen cutter off; any other value is sent as it stands.
        if (nValue != 0) {
            FormatCommand(szLine, sizeof szLine, "SET PARTIAL_CUTTER %d", nValue);
        } else {
            FormatCommand(szLine, sizeof szLine, "SET PARTIAL_CUTTER OFF");
        }
    } else {
        if (nValue != 0) {
            FormatCommand(szLine, sizeof szLine, "SET CUTTER %d", nValue);
        } else {
            FormatCommand(szLine, sizeof szLine, "SET CUTTER OFF");
        }
    }
    return SendLine(pdevobj, hLog, szLine);
}

static void CopyText8(CHAR* pszDst, size_t cchDst, const char* pszSrc)
{
    // Cuts the source to cchDst - 1 bytes and always terminates the result.
    if (cchDst == 0) return;
    size_t n = strlen(pszSrc);
    if (n > cchDst - 1) n = cchDst - 1;
    memcpy(pszDst, pszSrc, n);
    pszDst[n] = '\0';
}

BOOL WriteLabelCommands(PDEVOBJ pdevobj, HANDLE hLog, const OEMDEV* pPage, const LabelMediaRecord* pSizeMedia,
                        BOOL bFirstLabel, CHAR* pszLastSizeCommand, const CutPlanState* pPlanState,
                        const LabelGraphic* pGraphic)
{
    // The page's own media gives the sensor and REVERSE lines, while pSizeMedia gives only the
    // SIZE line.
    const LabelMediaRecord* pMedia = &pPage->Media;
    const DWORD d = pPage->dwDpi;
    const PrinterClass eClass = GetPrinterClass(pPage->szDriverName);
    char szLine[COMMAND_LINE_SIZE];

    // The label size line of this page.
    char szSize[COMMAND_LINE_SIZE];
    FormatSizeCommand(szSize, sizeof szSize, pSizeMedia, d, pGraphic->lRows);

    // Job's last SIZE text (8-bit, 260 bytes in the live block).
    char szLastDummy[OEMDEV_TEXT_LEN] = {};
    // Without the caller's buffer, the size is compared with an empty text, so every later label
    // resends its size and sensor lines.
    CHAR* pszLast = pszLastSizeCommand ? pszLastSizeCommand : szLastDummy;

    if (bFirstLabel) {
        // The job's first label carries the full printer setup.
        SendLine(pdevobj, hLog, szSize);
        CopyText8(pszLast, OEMDEV_TEXT_LEN, szSize);
        if (FormatSensorCommand(szLine, sizeof szLine, pMedia) > 0) SendLine(pdevobj, hLog, szLine);
        // Speed and darkness are sent only when byUseCurrentPrinter is 0.
        if (pPage->byUseCurrentPrinter == 0) {
            FormatCommand(szLine, sizeof szLine, "SPEED %d", static_cast<int>(pPage->byPrintSpeed));
            SendLine(pdevobj, hLog, szLine);
            FormatCommand(szLine, sizeof szLine, "DENSITY %d", static_cast<int>(pPage->byDarkness));
            SendLine(pdevobj, hLog, szLine);
        }
        if (pMedia->byMediaMethod == LABEL_MEDIA_METHOD_DIRECT_THERMAL) {
            FormatCommand(szLine, sizeof szLine, "SET RIBBON %s", "OFF");
            SendLine(pdevobj, hLog, szLine);
        } else if (pMedia->byMediaMethod == LABEL_MEDIA_METHOD_THERMAL_TRANSFER) {
            FormatCommand(szLine, sizeof szLine, "SET RIBBON %s", "ON");
            SendLine(pdevobj, hLog, szLine);
        }
        FormatCommand(szLine, sizeof szLine, "DIRECTION %d,%d", 0, pPage->byMirrorImage == 1 ? 1 : 0);
        SendLine(pdevobj, hLog, szLine);
        FormatCommand(szLine, sizeof szLine, "REFERENCE %d,%d", 0, 0);
        SendLine(pdevobj, hLog, szLine);
        // nFeedOffset counts tenths of a millimetre: 25 becomes OFFSET 2.5 mm.
        FormatCommand(szLine, sizeof szLine, "OFFSET %.1f mm", static_cast<double>(pPage->nFeedOffset) / 10.0);
        SendLine(pdevobj, hLog, szLine);
        const char* const* ppszActions = nullptr;
        // The post-print lines of the action come last in the setup, in table order.
        UINT cActions = GetPostPrintLines(eClass, pPage->byPostPrintAction, &ppszActions);
        for (UINT i = 0; i < cActions; ++i) SendLine(pdevobj, hLog, ppszActions[i]);
    } else if (strncmp(szSize, pszLast, OEMDEV_TEXT_LEN) != 0) {
        // Later labels repeat only a changed size, with its sensor line.
        SendLine(pdevobj, hLog, szSize);
        // Remembered so the next label can tell whether its size changed.
        CopyText8(pszLast, OEMDEV_TEXT_LEN, szSize);
        if (FormatSensorCommand(szLine, sizeof szLine, pMedia) > 0) SendLine(pdevobj, hLog, szLine);
    }

    // The negative-printing area, sent after every graphic when asked for.
    char szReverse[COMMAND_LINE_SIZE];
    // Formatted once for the whole page, but sent only when byNegative is 1.
    FormatReverseCommand(szReverse, sizeof szReverse, pMedia, d, pGraphic->lRows);

    // Which print runs the page takes and where the cutter acts.
    CutPlan plan;
    GetPagePlan(pPage, pPlanState, &plan);

    // The graphic is the same for every print run; code it once.
    const size_t cbImage = static_cast<size_t>(pGraphic->lStride) * static_cast<size_t>(pGraphic->lRows);
    BYTE header[GRAPHIC_HEADER_SIZE];
    BYTE* pCoded = nullptr;
    DWORD cbCoded = 0;
    char szBitmap[COMMAND_LINE_SIZE];
    const BYTE byFormat = pPage->byGraphicFormat;
    if (byFormat == GRAPHIC_FORMAT_LZSS || byFormat == GRAPHIC_FORMAT_RLE) {
        MakeGraphicHeader(header, byFormat, static_cast<DWORD>(pGraphic->lStride), static_cast<DWORD>(pGraphic->lRows));
        if (cbImage > 0 && pGraphic->pBits != nullptr) {
            const DWORD cb = static_cast<DWORD>(cbImage);
            // pCoded stays null when there are no bits; then only the header is sent in each run.
            pCoded = (byFormat == GRAPHIC_FORMAT_LZSS) ? LzssEncode(pGraphic->pBits, cb, &cbCoded)
                                                       : RleEncode(pGraphic->pBits, cb, &cbCoded);
        }
    } else {
        // An uncoded graphic gets a BITMAP line with no line end, so the raw rows follow it
        // directly. The width field is the stride in bytes.
        FormatCommand(szBitmap, sizeof szBitmap, "BITMAP %d,%d,%d,%d,%d,", 0, 0, static_cast<int>(pGraphic->lStride),
                      static_cast<int>(pGraphic->lRows), 1);
    }

    // One print run per plan entry, each with its own copy of the graphic.
    static const BYTE kEscD[3] = {0x1B, 0x21, 0x44};
    static const BYTE kCrLf[2] = {13, 10};
    for (UINT i = 0; i < plan.cEntries; ++i) {
        const CutPlanEntry& e = plan.aEntries[i];
        // A cut value of -1 marks a run that sends no cutter line.
        if (e.nCut != -1) {
            // Only PX with action 5 uses the partial cutter; every other cut is full.
            BOOL bPartial = (eClass == PRINTER_CLASS_PX) && pPage->byPostPrintAction == 5;
            WriteCutterCommand(pdevobj, hLog, bPartial, e.nCut);
        }
        SendLine(pdevobj, hLog, "CLS");
        // Each run clears the image buffer and sends the fixed three-byte sequence as a line of
        // its own before the graphic.
        WriteCommandLine(pdevobj, hLog, kEscD, sizeof kEscD);
        if (byFormat == GRAPHIC_FORMAT_LZSS || byFormat == GRAPHIC_FORMAT_RLE) {
            WriteRawBytes(pdevobj, hLog, header, sizeof header);
            if (pCoded != nullptr && cbCoded > 0) WriteRawBytes(pdevobj, hLog, pCoded, cbCoded);
        } else {
            WriteRawBytes(pdevobj, hLog, szBitmap, static_cast<DWORD>(strlen(szBitmap)));
            if (cbImage > 0 && pGraphic->pBits != nullptr)
                WriteRawBytes(pdevobj, hLog, pGraphic->pBits, static_cast<DWORD>(cbImage));
        }
        // CR LF closes the graphic data of the run.
        WriteRawBytes(pdevobj, hLog, kCrLf, sizeof kCrLf);
        SendLine(pdevobj, hLog, "~!E");
        if (pPage->byNegative == 1) SendLine(pdevobj, hLog, szReverse);
        // The run's copy count goes into the second field.
        FormatCommand(szLine, sizeof szLine, "PRINT %d,%d", 1, e.nRunCopies);
        SendLine(pdevobj, hLog, szLine);
    }
    // Called once, after every run has sent the coded bytes, even when pCoded is null.
    FreeGraphicData(pCoded);
    // Returns TRUE whatever the individual writes report.
    return TRUE;
}

BOOL WritePageCommands(PDEVOBJ pdevobj, HANDLE hLog, const OEMDEV* pPage, const PageStreamState* pState,
                       const LabelGraphic* pGraphic)
{
    // Copies the page stream state into a plan state. The job's first page is also its first
    // label, so it carries the full setup.
    CutPlanState planState{};
    planState.bFirst = pState->bFirstPage;
    planState.bLast = pState->bLastPage;
    planState.dmCopies = pState->dmCopies;
    planState.dmCollate = pState->dmCollate;
    planState.pnIntervalLabelCount = pState->pnIntervalLabelCount;
    return WriteLabelCommands(pdevobj, hLog, pPage, &pPage->Media, pState->bFirstPage, pState->pszLastSizeCommand,
                              &planState, pGraphic);
}
