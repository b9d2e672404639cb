// The label software's capability queries: the model's code and flags, and
// the paper table scaled to the resolution of the DEVMODE it passes. The
// tables are only read here.
#include "ModelInfo.h"

#include <cstring>

namespace {

// Returned for any capability number the switch does not know, and for every capability except the
// model code and the flags when no DEVMODE is given.
const DWORD kUnsupported = 0xFFFFFFFF;

// Factors taken from the DEVMODE: e scales widths and horizontal margins, f scales lengths and
// vertical margins, and bEdge asks for the bottom and right margins in place of the top and left
// ones.
struct Scale {
    float e;  // horizontal factor
    float f;  // vertical factor
    bool bEdge;
};

// A source value in single precision times its factor, truncated toward
// zero, computed wide and kept within the 16 bits of the output field.
WORD Scaled16(long long value, float factor)
{
    // For example, 812 dots at factor 2.0 give 1624, and 40000 dots at 2.0 give 80000, which is
    // held at 0xFFFF; a negative difference from the edge margins becomes 0.
    long long scaled = static_cast<long long>(static_cast<float>(value) * factor);
    if (scaled < 0) return 0;
    if (scaled > 0xFFFF) return 0xFFFF;
    return static_cast<WORD>(scaled);
}

// Unlike Scaled16 this keeps the sign and is not clamped; it truncates toward zero.
LONG Scaled32(LONG value, float factor)
{
    return static_cast<LONG>(static_cast<float>(value) * factor);
}

// Copies at most 49 bytes and terminates within the 50 bytes.
void CopyText50(CHAR* pszDest, const CHAR* pszSource)
{
    // n is at most 49, so the terminator lands at index 49 or earlier and the 50-byte field is
    // never overrun.
    size_t n = strnlen(pszSource, PAPER_NAME_BYTES - 1);
    memcpy(pszDest, pszSource, n);
    pszDest[n] = 0;
}

Scale ScaleOf(const DEVMODEA* pDevMode)
{
    // Any resolution other than the exact multiples tested below leaves factor 1.0.
    Scale scale{1.0f, 1.0f, false};
    const size_t cbPublic = pDevMode->dmSize;
    // The fields are read only when the DEVMODE is long enough to hold them.
    if (cbPublic >= offsetof(DEVMODEA, dmPrintQuality) + sizeof(pDevMode->dmPrintQuality) &&
        pDevMode->dmPrintQuality == 2 * static_cast<int>(g_ModelBlock.wCurrentResolutionX))
        scale.e = 2.0f;
    // Only doubling is recognised horizontally, while vertically both doubling and halving are.
    // The halving test runs in double, so with a current resolution of 203 it needs 101.5, which
    // an integer dmYResolution never equals.
    if (cbPublic >= offsetof(DEVMODEA, dmYResolution) + sizeof(pDevMode->dmYResolution)) {
        const double y = pDevMode->dmYResolution;
        const double current = g_ModelBlock.wCurrentResolutionY;
        if (y == 2.0 * current)
            scale.f = 2.0f;
        else if (y == current / 2.0)
            scale.f = 0.5f;
    }
    // The flag lives in the driver's private part; a DEVMODE too short to
    // hold it has the flag clear.
    if (static_cast<size_t>(pDevMode->dmDriverExtra) >= EDGE_FLAG_OFFSET + sizeof(DWORD)) {
        DWORD dwFlags = 0;
        // The private part begins right after the dmSize public bytes; memcpy reads the DWORD
        // whatever its alignment.
        memcpy(&dwFlags, reinterpret_cast<const BYTE*>(pDevMode) + cbPublic + EDGE_FLAG_OFFSET, sizeof(dwFlags));
        scale.bEdge = (dwFlags & EDGE_FLAG_BIT) != 0;
    }
    return scale;
}

// The sum of all three table counts, with a negative count taken as zero; the paper and margin
// queries both return it.
DWORD PaperCount()
{
    DWORD dwCount = 0;
    for (const PaperTable& table : g_PaperTables) dwCount += table.nCount > 0 ? static_cast<DWORD>(table.nCount) : 0;
    return dwCount;
}

// With bEdge, a paper 1000 dots long with top margin 20 and printable length 950 reports a bottom
// margin of 1000 - 20 - 950 = 30 dots, then scaled by f.
void WritePaper(const PaperRecord& paper, bool bThirdTable, const Scale& s, PaperOutputRecord* pOut)
{
    pOut->wPaperNumber = paper.wPaperNumber;
    pOut->wLengthDots = Scaled16(paper.wLengthDots, s.f);
    pOut->wLengthTenths = paper.wLengthTenths;
    pOut->wTopOrBottomDots =
        s.bEdge ? Scaled16(static_cast<long long>(paper.wLengthDots) - paper.wTopMarginDots - paper.wPrintableLengthDots, s.f)
                : Scaled16(paper.wTopMarginDots, s.f);
    pOut->wPrintableLengthDots = Scaled16(paper.wPrintableLengthDots, s.f);
    pOut->wReserved = Scaled16(paper.wReserved, s.e);
    CopyText50(pOut->szName, paper.szName);
    CopyText50(pOut->szName2, paper.szName2);
    pOut->wWidthDots = Scaled16(paper.wWidthDots, s.e);
    pOut->wWidthTenths = paper.wWidthTenths;
    pOut->wLeftOrRightDots =
        s.bEdge ? Scaled16(static_cast<long long>(paper.wWidthDots) - paper.wLeftMarginDots - paper.wPrintableWidthDots, s.e)
                : Scaled16(paper.wLeftMarginDots, s.e);
    pOut->wPrintableWidthDots = Scaled16(paper.wPrintableWidthDots, s.e);
    pOut->wPrintableWidthTenths = paper.wPrintableWidthTenths;
    pOut->wPrintableLengthTenths = paper.wPrintableLengthTenths;
    pOut->dwPaperFlags = paper.dwPaperFlags;
    // Only papers of the last table carry their own output number and marker; the others repeat
    // the paper number and use marker 1.
    pOut->wOutputPaperNumber = bThirdTable ? paper.wOutputPaperNumber : paper.wPaperNumber;
    pOut->byOutputMarker = bThirdTable ? paper.byOutputMarker : 1;
}

// With bEdge the two pairs swap: entries 2 and 3 come first. Even entries scale by e and odd
// entries by f in both orders.
void WriteMargin(const PaperMarginRecord& margin, const Scale& s, MarginOutputRecord* pOut)
{
    pOut->dwFlags = margin.dwFlags;
    if (s.bEdge) {
        pOut->lValue[0] = Scaled32(margin.lMargin[2], s.e);
        pOut->lValue[1] = Scaled32(margin.lMargin[3], s.f);
        pOut->lValue[2] = Scaled32(margin.lMargin[0], s.e);
        pOut->lValue[3] = Scaled32(margin.lMargin[1], s.f);
    } else {
        pOut->lValue[0] = Scaled32(margin.lMargin[0], s.e);
        pOut->lValue[1] = Scaled32(margin.lMargin[1], s.f);
        pOut->lValue[2] = Scaled32(margin.lMargin[2], s.e);
        pOut->lValue[3] = Scaled32(margin.lMargin[3], s.f);
    }
}

void WriteExtra(const ExtraRecord& extra, const Scale& s, ExtraOutputRecord* pOut)
{
    pOut->byValue = extra.byValue;
    // Rounds half up instead of truncating: 101 at factor 0.5 gives 50.5 + 0.5 = 51.
    pOut->wValue = static_cast<WORD>(static_cast<long long>(static_cast<float>(extra.wValue) * s.f + 0.5f));
    CopyText50(pOut->szText1, extra.szText1);
    CopyText50(pOut->szText2, extra.szText2);
}

}  // namespace

// The device and port names are ignored; answers depend only on the model block, the tables and
// the DEVMODE.
extern "C" DWORD WINAPI MyDeviceCapabilities(LPCSTR, LPCSTR, WORD wCapability, LPSTR pOutput,
                                             const DEVMODEA* pDevMode)
{
    // chModelCode[1] is the high byte and chModelCode[0] the low byte. This is answered before the
    // DEVMODE is checked, so it needs none.
    if (wCapability == MDC_MODEL_CODE)
        return static_cast<DWORD>(static_cast<BYTE>(g_ModelBlock.chModelCode[1])) * 256 +
               static_cast<BYTE>(g_ModelBlock.chModelCode[0]);
    if (!pDevMode) return wCapability == MDC_CAPABILITY_FLAGS ? g_ModelBlock.dwCapabilityFlags : kUnsupported;

    const Scale scale = ScaleOf(pDevMode);
    switch (wCapability) {
    case MDC_CAPABILITY_FLAGS:
        return g_ModelBlock.dwCapabilityFlags;
    case MDC_PAPERS:
        // Without a buffer only the count is returned, so the caller can size one at 138 bytes per
        // paper. Papers are written table by table in table order.
        if (pOutput) {
            auto* pOut = reinterpret_cast<PaperOutputRecord*>(pOutput);
            for (int t = 0; t < PAPER_TABLE_COUNT; ++t)
                for (SHORT i = 0; i < g_PaperTables[t].nCount; ++i)
                    WritePaper(g_PaperTables[t].pPapers[i], t == PAPER_TABLE_COUNT - 1, scale, pOut++);
        }
        return PaperCount();
    case MDC_MARGINS:
        // Margins come out in the same table order as the papers, so record i of each list
        // describes the same paper.
        if (pOutput) {
            auto* pOut = reinterpret_cast<MarginOutputRecord*>(pOutput);
            for (const PaperTable& table : g_PaperTables)
                for (SHORT i = 0; i < table.nCount; ++i) WriteMargin(table.pMargins[i], scale, pOut++);
        }
        return PaperCount();
    case MDC_EXTRA_RECORDS: {
        const SHORT nCount = g_ModelBlock.nExtraRecordCount;
        // The count is still returned when nothing can be written.
        if (pOutput && g_pExtraRecords) {
            auto* pOut = reinterpret_cast<ExtraOutputRecord*>(pOutput);
            for (SHORT i = 0; i < nCount; ++i) WriteExtra(g_pExtraRecords[i], scale, pOut++);
        }
        // The SHORT count is sign-extended, so a count of -1 comes back as 0xFFFFFFFF, the same
        // value as kUnsupported.
        return static_cast<DWORD>(static_cast<LONG>(nCount));
    }
    case MDC_VALUE_10F:
        return g_ModelBlock.wValue10F;
    case MDC_VALUE_112:
    case MDC_VALUE_113:
        return 0;
    case MDC_VALUE_114:
        return g_ModelBlock.wValue114;
    case MDC_CAPABILITY_FLAGS2:
        return g_ModelBlock.dwCapabilityFlags2;
    default:
        return kUnsupported;
    }
}
