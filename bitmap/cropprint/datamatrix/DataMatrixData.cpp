// Encodation modes of ECC200 data codewords: ASCII, C40, Text, ANSI X12,
// EDIFACT and Base 256, decoded into an 8-bit text as the bytes come.
#include "datamatrix/DataMatrixDecoder.h"

#include <initializer_list>

#include "common2d/TextCharsets.h"

namespace {

enum class Mode { Ascii, C40, Text, X12, Edifact, Base256, End };

// Codewords of ASCII mode.
enum : uint8_t {
    CW_PAD = 129,
    CW_DIGITS_FIRST = 130,
    CW_DIGITS_LAST = 229,
    CW_LATCH_C40 = 230,
    CW_LATCH_BASE256 = 231,
    CW_FNC1 = 232,
    CW_STRUCTURED_APPEND = 233,
    CW_READER_PROGRAMMING = 234,
    CW_UPPER_SHIFT = 235,
    CW_MACRO_05 = 236,
    CW_MACRO_06 = 237,
    CW_LATCH_X12 = 238,
    CW_LATCH_TEXT = 239,
    CW_LATCH_EDIFACT = 240,
    CW_ECI = 241,
    CW_UNLATCH = 254,
};

constexpr uint8_t kGroupSeparator = 29;   // what FNC1 stands for in the text
// The envelope of a macro symbol: "[)>", the record separator 0x1E, the
// format "05" or "06" and the group separator 0x1D before the data; the
// record separator and the end of transmission 0x04 after it.
constexpr char kMacro05Header[] = "[)>\x1E" "05\x1D";
constexpr char kMacro06Header[] = "[)>\x1E" "06\x1D";
constexpr char kMacroTrailer[] = "\x1E\x04";

// The text being written: room for `capacity` bytes before the terminator.
struct TextOut {
    char* text;
    int32_t length;
    int32_t capacity;
    bool bMacro;   // a macro header was written: the trailer follows the data
    uint8_t byteCharset = TEXT_CHARSET_LATIN1;   // set of the bytes from 0x80 now written
    DecodedTextForm form;
};

// Where one segment left off.
struct SegmentEnd {
    int32_t consumed;
    Mode next;
};

bool Put(TextOut* pOut, int nByte)
{
    if (pOut->length >= pOut->capacity)
        return false;
    pOut->text[pOut->length++] = static_cast<char>(nByte);
    AddSegmentCharset(&pOut->form.textCharset, pOut->byteCharset, &pOut->text[pOut->length - 1], 1);
    return true;
}

// An FNC1 at the first codeword marks GS1 data and one right after a
// single letter or a pair of digits an application indicator: neither
// gives a byte. Any other separates fields.
bool IsLeadingFnc1(const uint8_t* pCodewords, int32_t nIndex, TextOut* pOut)
{
    if (nIndex == 0) {
        pOut->form.fnc1Position = FNC1_FIRST;
        return true;
    }
    const uint8_t v = pCodewords[0];
    const bool bLetter = (v >= 'A' + 1 && v <= 'Z' + 1) || (v >= 'a' + 1 && v <= 'z' + 1);
    if (nIndex == 1 && (bLetter || (v >= CW_DIGITS_FIRST && v <= CW_DIGITS_LAST))) {
        pOut->form.fnc1Position = FNC1_SECOND;
        return true;
    }
    return false;
}

// The value of an ECI designator from its first codeword at i (one to three
// codewords by the first one's range); i moves past it. -1 when the
// codewords end first.
int32_t ReadEciValue(const uint8_t* pCodewords, int32_t nCount, int32_t* i)
{
    if (*i >= nCount)
        return -1;
    const int32_t c1 = pCodewords[(*i)++];
    if (c1 <= 127)
        return c1 - 1;
    if (*i >= nCount)
        return -1;
    const int32_t c2 = pCodewords[(*i)++];
    if (c1 <= 191)
        return (c1 - 128) * 254 + c2 - 1 + 127;
    if (*i >= nCount)
        return -1;
    const int32_t c3 = pCodewords[(*i)++];
    return (c1 - 192) * 64516 + (c2 - 1) * 254 + c3 - 1 + 16383;
}

bool PutString(TextOut* pOut, const char* psz)
{
    for (; *psz; ++psz)
        if (!Put(pOut, static_cast<uint8_t>(*psz)))
            return false;
    return true;
}

int Invalid(int32_t nPoint)
{
    SetDecoderError(DECERR_NOT_DECODABLE, DECMOD_DATAMATRIX, nPoint);
    return DM_NOT_DECODABLE;
}

int TooLong()
{
    return Invalid(DMERR_TEXT_TOO_LONG);
}

// ASCII: one codeword at a time until a latch, the pad or the end.
int DecodeAsciiSegment(const uint8_t* pCodewords, int32_t nCount, int32_t nStart, TextOut* pOut,
                       SegmentEnd* pEnd)
{
    bool bUpper = false;
    int32_t i = nStart;
    pEnd->next = Mode::End;
    while (i < nCount) {
        const uint8_t v = pCodewords[i++];
        bool bOk = true;
        if (v == 0) {
            continue;
        } else if (v <= 128) {
            // One character ends the segment; ASCII goes on.
            if (!Put(pOut, bUpper ? v + 127 : v - 1))
                return TooLong();
            pEnd->next = Mode::Ascii;
            break;
        } else if (v == CW_PAD) {
            break;
        } else if (v <= CW_DIGITS_LAST) {
            const int d = v - CW_DIGITS_FIRST;
            bOk = Put(pOut, '0' + d / 10) && Put(pOut, '0' + d % 10);
        } else if (v == CW_LATCH_C40 || v == CW_LATCH_BASE256 || v == CW_LATCH_X12 || v == CW_LATCH_TEXT ||
                   v == CW_LATCH_EDIFACT) {
            pEnd->next = v == CW_LATCH_C40       ? Mode::C40
                         : v == CW_LATCH_BASE256 ? Mode::Base256
                         : v == CW_LATCH_X12     ? Mode::X12
                         : v == CW_LATCH_TEXT    ? Mode::Text
                                                 : Mode::Edifact;
            break;
        } else if (v == CW_FNC1) {
            bOk = IsLeadingFnc1(pCodewords, i - 1, pOut) || Put(pOut, kGroupSeparator);
        } else if (v == CW_UPPER_SHIFT) {
            bUpper = true;
        } else if (v == CW_MACRO_05 || v == CW_MACRO_06) {
            bOk = PutString(pOut, v == CW_MACRO_05 ? kMacro05Header : kMacro06Header);
            pOut->bMacro = true;
        } else if (v == CW_ECI) {
            // The designator's value names how the bytes that follow are to
            // be read; it leaves nothing in the text.
            const int32_t eci = ReadEciValue(pCodewords, nCount, &i);
            if (eci >= 0)
                pOut->byteCharset = EciTextCharset(eci);
        } else if (v == CW_STRUCTURED_APPEND || v == CW_READER_PROGRAMMING || v == CW_UNLATCH) {
            // Nothing of their own: what follows is read as data.
        } else {
            return Invalid(DMERR_ASCII_INVALID);
        }
        if (!bOk)
            return TooLong();
    }
    pEnd->consumed = i - nStart;
    return DM_OK;
}

// C40, Text and X12 read pairs of codewords, V = 256 c1 + c2 - 1 giving
// the three values V / 1600, (V mod 1600) / 40 and V mod 40, until a first
// codeword 254 unlatches or fewer than two codewords remain. pfnValue takes
// each value in turn and returns DM_OK or a failure.
template <class ValueFn>
int DecodePairSegment(const uint8_t* pCodewords, int32_t nCount, int32_t nStart, int32_t nInvalidPoint,
                      SegmentEnd* pEnd, ValueFn pfnValue)
{
    int32_t i = nStart;
    while (nCount - i >= 2) {
        if (pCodewords[i] == CW_UNLATCH) {
            ++i;
            break;
        }
        const int32_t v = pCodewords[i] * 256 + pCodewords[i + 1] - 1;
        if (v < 0)   // a pair of zeros stands for no values
            return Invalid(nInvalidPoint);
        i += 2;
        for (int32_t c : {v / 1600, (v % 1600) / 40, v % 40}) {
            const int rc = pfnValue(c);
            if (rc != DM_OK)
                return rc;
        }
    }
    pEnd->consumed = i - nStart;
    pEnd->next = Mode::Ascii;
    return DM_OK;
}

// C40 and Text: the shift state and the upper shift carry from value to
// value and from pair to pair.
int DecodeC40TextSegment(const uint8_t* pCodewords, int32_t nCount, int32_t nStart, bool bText, TextOut* pOut,
                         SegmentEnd* pEnd)
{
    static const char kC40Basic[] = "*** 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static const char kTextBasic[] = "*** 0123456789abcdefghijklmnopqrstuvwxyz";
    static const uint8_t kPunctuation[27] = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                             47, 58, 59, 60, 61, 62, 63, 64, 91, 92, 93, 94, 95};
    const char* basic = bText ? kTextBasic : kC40Basic;
    int shift = 0;
    bool bUpper = false;
    auto emit = [&](int nByte) {
        if (bUpper) {
            nByte += 128;
            bUpper = false;
        }
        return Put(pOut, nByte) ? DM_OK : TooLong();
    };
    return DecodePairSegment(pCodewords, nCount, nStart, DMERR_C40_TEXT_INVALID, pEnd, [&](int32_t c) {
        const int nShift = shift;
        shift = 0;   // every value read under a shift ends it
        switch (nShift) {
        case 0:
            if (c <= 2) {
                shift = c + 1;
                return static_cast<int>(DM_OK);
            }
            return c <= 39 ? emit(static_cast<uint8_t>(basic[c])) : Invalid(DMERR_C40_TEXT_INVALID);
        case 1:
            return emit(c);
        case 2:
            if (c <= 26)
                return emit(kPunctuation[c]);
            if (c == 27)   // FNC1 keeps a pending upper shift
                return Put(pOut, kGroupSeparator) ? static_cast<int>(DM_OK) : TooLong();
            if (c == 30) {
                bUpper = true;
                return static_cast<int>(DM_OK);
            }
            return Invalid(DMERR_C40_TEXT_INVALID);
        default:
            if (!bText)
                return emit(c + 96);
            if (c > 31)
                return Invalid(DMERR_C40_TEXT_INVALID);
            return emit(c == 0 ? 96 : c <= 26 ? 'A' + c - 1 : 123 + c - 27);
        }
    });
}

int DecodeX12Segment(const uint8_t* pCodewords, int32_t nCount, int32_t nStart, TextOut* pOut,
                     SegmentEnd* pEnd)
{
    static const char kX12[] = "\r*> 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return DecodePairSegment(pCodewords, nCount, nStart, DMERR_X12_INVALID, pEnd, [&](int32_t c) {
        if (c > 39)
            return Invalid(DMERR_X12_INVALID);
        return Put(pOut, static_cast<uint8_t>(kX12[c])) ? static_cast<int>(DM_OK) : TooLong();
    });
}

// EDIFACT: four 6-bit values in three codewords; the value 31 unlatches
// after the codewords its values occupy.
int DecodeEdifactSegment(const uint8_t* pCodewords, int32_t nCount, int32_t nStart, TextOut* pOut,
                         SegmentEnd* pEnd)
{
    static const int32_t kOccupied[4] = {1, 2, 3, 3};
    int32_t i = nStart;
    pEnd->next = Mode::Ascii;
    while (nCount - i >= 3) {
        const uint32_t bits = (static_cast<uint32_t>(pCodewords[i]) << 16) |
                              (static_cast<uint32_t>(pCodewords[i + 1]) << 8) | pCodewords[i + 2];
        for (int k = 0; k < 4; ++k) {
            const int v = static_cast<int>((bits >> (18 - 6 * k)) & 63u);
            if (v == 31) {
                pEnd->consumed = i + kOccupied[k] - nStart;
                return DM_OK;
            }
            if (!Put(pOut, (v & 32) ? v : v + 64))
                return TooLong();
        }
        i += 3;
    }
    pEnd->consumed = i - nStart;
    return DM_OK;
}

// Base 256: a length field of one or two codewords, then the bytes; every
// codeword is unrandomised at its own position.
int DecodeBase256Segment(const uint8_t* pCodewords, int32_t nCount, int32_t nStart, TextOut* pOut,
                         SegmentEnd* pEnd)
{
    int32_t i = nStart;
    if (i >= nCount)
        return Invalid(DMERR_BASE256_SHORT);
    const int32_t d1 = Unrandomize255(pCodewords[i], i + 1);
    ++i;
    int32_t length;
    if (d1 == 0) {
        length = nCount - i;
    } else if (d1 >= 250) {
        if (i >= nCount)
            return Invalid(DMERR_BASE256_SHORT);
        const int32_t d2 = Unrandomize255(pCodewords[i], i + 1);
        ++i;
        length = (d1 - 249) * 250 + d2;
    } else {
        length = d1;
    }
    if (length > nCount - i)
        return Invalid(DMERR_BASE256_SHORT);
    for (int32_t k = 0; k < length; ++k, ++i)
        if (!Put(pOut, Unrandomize255(pCodewords[i], i + 1)))
            return TooLong();
    pEnd->consumed = i - nStart;
    pEnd->next = Mode::Ascii;
    return DM_OK;
}

}  // namespace

uint8_t Unrandomize255(uint8_t nValue, int32_t nPosition)
{
    int32_t v = nValue - ((149 * nPosition) % 255 + 1);
    if (v < 0)
        v += 256;
    return static_cast<uint8_t>(v);
}

int DecodeDataMatrixData(const uint8_t* pCodewords, int32_t nCount, char* pszText, int32_t cchText,
                         int32_t* pnLength, DecodedTextForm* pForm)
{
    *pnLength = 0;
    if (cchText <= 0)
        return TooLong();
    TextOut out{pszText, 0, cchText - 1, false, TEXT_CHARSET_LATIN1, DecodedTextForm{}};
    Mode mode = Mode::Ascii;
    int32_t i = 0;
    int rc = DM_OK;
    while (rc == DM_OK && i < nCount && mode != Mode::End) {
        SegmentEnd end{0, Mode::Ascii};
        switch (mode) {
        case Mode::Ascii: rc = DecodeAsciiSegment(pCodewords, nCount, i, &out, &end); break;
        case Mode::C40: rc = DecodeC40TextSegment(pCodewords, nCount, i, false, &out, &end); break;
        case Mode::Text: rc = DecodeC40TextSegment(pCodewords, nCount, i, true, &out, &end); break;
        case Mode::X12: rc = DecodeX12Segment(pCodewords, nCount, i, &out, &end); break;
        case Mode::Edifact: rc = DecodeEdifactSegment(pCodewords, nCount, i, &out, &end); break;
        case Mode::Base256: rc = DecodeBase256Segment(pCodewords, nCount, i, &out, &end); break;
        case Mode::End: break;
        }
        i += end.consumed;
        mode = end.next;
    }
    if (rc == DM_OK && out.bMacro && !PutString(&out, kMacroTrailer))
        rc = TooLong();
    pszText[out.length] = '\0';
    if (rc != DM_OK)
        return rc;
    *pnLength = out.length;
    if (pForm)
        *pForm = out.form;
    return DM_OK;
}
