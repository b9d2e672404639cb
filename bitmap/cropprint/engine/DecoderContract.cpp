/*
 * Turns decoder format names into symbology codes and back, prepares the DecoderResult a decoder
 * fills, and hands that result on. A wrapper gets a cleared result from NewDecoderResult. After a
 * failed decode, DecoderFailed moves g_nDecoderError (set by SetDecoderError) into the error
 * history; after a success, AppendDecoded copies the result into the list.
 */
#include "engine/DecoderContract.h"

#include <cstring>

#include "engine/EngineAlloc.h"

int32_t g_nDecoderError = 0;

void SetDecoderError(int32_t nCategory, int32_t nModule, int32_t nPoint)
{
    // Example: category DECERR_NO_MEMORY, module DECMOD_LINEAR and point 5 give -(10000000 +
    // 100000 + 2000 + 5) = -10102005.
    g_nDecoderError = -(nCategory + 100000 + nModule * 1000 + nPoint);
}

void InitDecoderResult(DecoderResult* pResult)
{
    std::memset(pResult, 0, sizeof(*pResult));
    // Orientation 2 is the value on entry; a decoder that reads the symbol sets it to 0 or 1.
    pResult->orientation = 2;
}

namespace {

struct NamedCode {
    const char* name;
    int32_t code;
};

// Names of symbologies that nothing here reads map to SYMBOLOGY_NOT_READ. DATAMATRIX maps to a
// code, but DATA_MATRIX does not.
const NamedCode kNames[] = {
    {"CODE_39", SYMBOLOGY_CODE39},   {"ITF", SYMBOLOGY_ITF},
    {"CODE_128", SYMBOLOGY_CODE128}, {"GS1_128", SYMBOLOGY_GS1_128},
    {"CODABAR", SYMBOLOGY_CODABAR},  {"UPC_A", SYMBOLOGY_UPC_A},
    {"UPC_E", SYMBOLOGY_UPC_E},      {"EAN_8", SYMBOLOGY_EAN8},
    {"EAN_13", SYMBOLOGY_EAN13},     {"QR_CODE", SYMBOLOGY_QR},
    {"DATAMATRIX", SYMBOLOGY_DATAMATRIX}, {"CODE_93", SYMBOLOGY_CODE93},
    {"AZTEC", SYMBOLOGY_NOT_READ},   {"DATA_MATRIX", SYMBOLOGY_NOT_READ},
    {"MAXICODE", SYMBOLOGY_NOT_READ}, {"PDF_417", SYMBOLOGY_NOT_READ},
    {"RSS_14", SYMBOLOGY_NOT_READ},  {"RSS_EXPANDED", SYMBOLOGY_NOT_READ},
    {"UPC_EAN_EXTENSION", SYMBOLOGY_NOT_READ},
};

void RecordReader(uint32_t category, uint32_t point)
{
    PushErrorHistory(category, ERRMOD_READER, point);
}

}  // namespace

int32_t SymbologyFromName(const char* pszName)
{
    if (!pszName)
        return SYMBOLOGY_UNKNOWN;
    // The first exact match wins, so a lower-case name gives SYMBOLOGY_UNKNOWN.
    for (const NamedCode& n : kNames)
        if (std::strcmp(n.name, pszName) == 0)
            return n.code;
    return SYMBOLOGY_UNKNOWN;
}

const char* SymbologyName(int32_t nCode)
{
    // NOT_READ entries are skipped because several names share that one code.
    for (const NamedCode& n : kNames)
        if (n.code == nCode && n.code != SYMBOLOGY_NOT_READ)
            return n.name;
    // Codes that locators set rather than decoders name: shown, never parsed.
    switch (nCode) {
    case SYMBOLOGY_PDF417: return "PDF417";
    case SYMBOLOGY_PDF417_ALT: return "PDF417_TRUNCATED";
    case SYMBOLOGY_HANXIN: return "HXCode";   // the name its decoder reports
    case SYMBOLOGY_MAXICODE: return "MAXICODE";
    default: return "";
    }
}

bool IsMatrixSymbology(int32_t symbology)
{
    switch (symbology) {
    case SYMBOLOGY_QR:
    case SYMBOLOGY_DATAMATRIX:
    case SYMBOLOGY_PDF417:
    case SYMBOLOGY_PDF417_ALT:
    case SYMBOLOGY_HANXIN:
    case SYMBOLOGY_MAXICODE:
        return true;
    default:
        return false;
    }
}

void CopyBounded(char* pszDest, size_t cchDest, const char* pszSrc, size_t cchSrc)
{
    // The copy is bounded by both the destination's room and the source's size, so an unterminated
    // source is read no further than cchSrc. Example: cchDest 8 and a source holding ABCDEFGHIJ
    // copy ABCDEFG.
    const size_t limit = cchDest - 1 < cchSrc ? cchDest - 1 : cchSrc;
    size_t n = strnlen(pszSrc, limit);
    std::memcpy(pszDest, pszSrc, n);
    pszDest[n] = '\0';
}

EngineBuffer<DecoderResult> NewDecoderResult(uint32_t nPoint)
{
    EngineBuffer<DecoderResult> dec = AllocEngineBuffer<DecoderResult>(1);
    if (!dec) {
        RecordReader(ERRCAT_NO_MEMORY, nPoint);
        return dec;
    }
    // The buffer comes back uninitialised, so it is cleared before any decoder sees it.
    InitDecoderResult(dec.get());
    return dec;
}

ScanStep DecoderFailed(uint32_t nPoint)
{
    // FailureCode negates its sum, so this entry stores g_nDecoderError itself. The wrapper's own
    // entry follows it.
    PushErrorHistory(static_cast<uint32_t>(-static_cast<int64_t>(g_nDecoderError)), 0, 0);
    RecordReader(ERRCAT_PASSED_UP, nPoint);
    return SCAN_FAILED;
}

void CopyTextForm(BarcodeResult* pDest, const DecoderResult* pDec)
{
    pDest->fnc1Position = pDec->fnc1Position;
    pDest->textCharset = pDec->textCharset;
}

void AppendDecoded(const DecoderResult* pDec, BarcodeResultList* pResults, double dAngle, int* pbDecoded)
{
    // Nothing is appended for an empty text or a full list, and *pbDecoded is then left as it was.
    if (pDec->text[0] != '\0' && pResults->count < static_cast<int32_t>(BARCODE_RESULT_CAPACITY)) {
        BarcodeResult* r = &pResults->items[pResults->count];
        std::memset(r, 0, sizeof(*r));
        CopyBounded(r->text, sizeof(r->text), pDec->text, sizeof(pDec->text));
        CopyBounded(r->secondText, sizeof(r->secondText), pDec->secondText, sizeof(pDec->secondText));
        r->symbology = SymbologyFromName(pDec->formatName);
        r->moduleWidth = pDec->moduleWidth;
        r->endOvershoot = pDec->endOvershoot;
        CopyTextForm(r, pDec);
        // Other symbologies keep the zero start and stop values from the memset.
        if (r->symbology == SYMBOLOGY_CODABAR) {
            r->codabarStart = static_cast<uint8_t>(pDec->codabarStart);
            r->codabarStop = static_cast<uint8_t>(pDec->codabarStop);
        }
        r->angle = dAngle;
        ++pResults->count;
        *pbDecoded = 1;
    }
}
