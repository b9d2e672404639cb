// Data stream of a stacked symbol: text, byte and numeric compaction.
#include <algorithm>
#include <cstring>

#include "engine/EngineAlloc.h"
#include "pdf417/Pdf417Decoder.h"

namespace {

enum : int32_t {
    kModeText = 900,
    kModeByte = 901,
    kModeNumeric = 902,
    kByteShift = 913,
    kMacroMarker = 922,
    kMacroOptional = 923,
    kModeByte6 = 924,
    kMacroBegin = 928,
    kEciGeneral = 925,
    kEciUser = 926,
    kEciCharacterSet = 927,
};

enum : int32_t {
    kTextFailed = 501,
    kStreamIndex = 503,
    kTextSubValues = 505,
    kTextShiftBytes = 507,
};

const char kMixedSet[25] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '&', '\r', '\t',
                         ',', ':', '#', '-', '.', '$', '/', '+', '%', '*', '=', '^'};
const char kPunctSet[29] = {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~', '!', '\r', '\t', ',', ':',
                         '\n', '-', '.', '$', '/', '"', '|', '*', '(', ')', '?', '{', '}', '\''};

// Bounded text being built.
struct TextOut {
    char* p;
    size_t cap;   // bytes including the terminator
    size_t len;

    void Put(char ch)
    {
        if (len + 1 < cap)
            p[len++] = ch;
    }
};

bool EndsSegment(int32_t cw)
{
    return cw == kModeText || cw == kModeByte || cw == kModeNumeric || cw == kMacroMarker ||
           cw == kMacroOptional || cw == kModeByte6 || cw == kMacroBegin;
}

// Codewords an ECI designator at cw occupies (the designator and its
// values), 0 when cw is none. The designator only names how the bytes are
// to be interpreted: the decoder passes over it so that neither the symbol
// nor its text is lost to it.
int32_t EciLength(int32_t cw)
{
    if (cw == kEciGeneral || cw == kEciCharacterSet)
        return 2;
    return cw == kEciUser ? 3 : 0;
}

// The index after the ECI designator at index i, at most L.
int32_t PastEci(const int32_t* cw, int32_t i, int32_t L)
{
    return std::min(i + EciLength(cw[i]), L);
}

// Text compaction from index i up to the codeword before L. 901, 902 and
// 924 end the segment; the returned index lies on them. -2 when its buffers
// cannot be allocated.
int32_t TextCompaction(const int32_t* cw, int32_t i, int32_t L, TextOut* out)
{
    const int32_t span = L > i ? L - i : 0;
    // Two sub-values per codeword; a byte shift stores its byte beside.
    const EngineBuffer<int32_t> sub = AllocEngineBuffer<int32_t>(2 * static_cast<size_t>(span) + 1);
    if (!sub) {
        SetDecoderError(DECERR_NO_MEMORY, DECMOD_PDF417, kTextSubValues);
        return -2;
    }
    const EngineBuffer<int32_t> shifted = AllocEngineBuffer<int32_t>(2 * static_cast<size_t>(span) + 1);
    if (!shifted) {
        SetDecoderError(DECERR_NO_MEMORY, DECMOD_PDF417, kTextShiftBytes);
        return -2;
    }
    enum : int32_t { kLatchAlpha = -1, kShiftByte = -2 };
    int32_t n = 0;
    while (i < L) {
        const int32_t v = cw[i];
        if (EciLength(v) > 0) {
            i = PastEci(cw, i, L);
            continue;
        }
        if (v < 900) {
            sub[n] = v / 30;
            shifted[n++] = 0;
            sub[n] = v % 30;
            shifted[n++] = 0;
        } else if (v == kModeText) {
            sub[n] = kLatchAlpha;
            shifted[n++] = 0;
        } else if (v == kByteShift) {
            if (i + 1 < L) {
                ++i;
                sub[n] = kShiftByte;
                shifted[n++] = cw[i];
            }
        } else if (v == kModeByte || v == kModeNumeric || v == kModeByte6) {
            break;
        }
        ++i;
    }

    enum State { kAlpha, kLower, kMixed, kPunct, kAlphaShift, kPunctShift };
    State state = kAlpha, back = kAlpha;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t s = sub[k];
        if (s == kShiftByte) {
            // A shift still pending here was only the padding of the
            // codeword before the byte: it ends unused, and the text after
            // the byte goes on in the sub-mode the shift was made from.
            out->Put(static_cast<char>(shifted[k] & 0xFF));
            if (state == kAlphaShift || state == kPunctShift)
                state = back;
            continue;
        }
        if (s == kLatchAlpha) {
            state = kAlpha;
            continue;
        }
        switch (state) {
        case kAlpha:
            if (s < 26) out->Put(static_cast<char>('A' + s));
            else if (s == 26) out->Put(' ');
            else if (s == 27) state = kLower;
            else if (s == 28) state = kMixed;
            else { back = kAlpha; state = kPunctShift; }
            break;
        case kLower:
            if (s < 26) out->Put(static_cast<char>('a' + s));
            else if (s == 26) out->Put(' ');
            else if (s == 27) { back = kLower; state = kAlphaShift; }
            else if (s == 28) state = kMixed;
            else { back = kLower; state = kPunctShift; }
            break;
        case kMixed:
            if (s < 25) out->Put(kMixedSet[s]);
            else if (s == 25) state = kPunct;
            else if (s == 26) out->Put(' ');
            else if (s == 27) state = kLower;
            else if (s == 28) state = kAlpha;
            else { back = kMixed; state = kPunctShift; }
            break;
        case kPunct:
            if (s < 29) out->Put(kPunctSet[s]);
            else state = kAlpha;
            break;
        case kAlphaShift:
            if (s < 26) out->Put(static_cast<char>('A' + s));
            else if (s == 26) out->Put(' ');
            state = back;
            break;
        case kPunctShift:
            if (s < 29) {
                out->Put(kPunctSet[s]);
                state = back;
            } else {
                state = kAlpha;
            }
            break;
        }
    }
    return i;
}

// Byte compaction (901 and 924) from index i.
int32_t ByteCompaction(const int32_t* cw, int32_t i, int32_t L, bool bSixes, TextOut* out)
{
    int32_t group[5];
    int32_t count = 0;
    auto flushSix = [&]() {
        uint64_t value = 0;
        for (int k = 0; k < 5; ++k)
            value = value * 900 + static_cast<uint64_t>(group[k]);
        for (int k = 5; k >= 0; --k)
            out->Put(static_cast<char>((value >> (8 * k)) & 0xFF));
        count = 0;
    };
    while (i < L && !EndsSegment(cw[i])) {
        const int32_t v = cw[i];
        if (EciLength(v) > 0) {
            i = PastEci(cw, i, L);
            continue;
        }
        if (bSixes) {
            if (v < 900) {
                group[count++] = v;
                if (count == 5)
                    flushSix();
            }
        } else {
            if (count == 5) {
                // Five codewords followed by another data codeword make six bytes.
                flushSix();
            }
            group[count++] = v;
        }
        ++i;
    }
    if (!bSixes)
        for (int32_t k = 0; k < count; ++k)
            out->Put(static_cast<char>(group[k] & 0xFF));
    return i;
}

// Appends the decimal digits of sum c_i 900^(g-1-i) without the leading 1.
void NumericGroup(const int32_t* group, int32_t g, TextOut* out)
{
    // Little-endian decimal digits; 15 codewords stay below 10^45.
    uint8_t value[48] = {};
    for (int32_t k = 0; k < g; ++k) {
        // value = value * 900 + group[k]
        int32_t carry = group[k];
        for (int d = 0; d < 48; ++d) {
            const int32_t t = value[d] * 900 + carry;
            value[d] = static_cast<uint8_t>(t % 10);
            carry = t / 10;
        }
    }
    int top = 47;
    while (top > 0 && value[top] == 0)
        --top;
    for (int d = top - 1; d >= 0; --d)
        out->Put(static_cast<char>('0' + value[d]));
}

int32_t NumericCompaction(const int32_t* cw, int32_t i, int32_t L, TextOut* out)
{
    int32_t group[15];
    int32_t g = 0;
    while (i < L) {
        const int32_t v = cw[i];
        if (v == kModeNumeric) {
            if (g > 0)
                NumericGroup(group, g, out);
            g = 0;
            ++i;
            continue;
        }
        if (EndsSegment(v))
            break;
        if (EciLength(v) > 0) {
            i = PastEci(cw, i, L);
            continue;
        }
        if (v < 900) {
            group[g++] = v;
            if (g == 15) {
                NumericGroup(group, g, out);
                g = 0;
            }
        }
        ++i;
    }
    if (g > 0)
        NumericGroup(group, g, out);
    return i;
}

}  // namespace

int DecodePdf417Stream(const int32_t* pCodewords, int32_t nDataCount, char* pszText, size_t cchText,
                       DecodedTextForm* pForm)
{
    // Bytes are ISO/IEC 8859-1 unless a character-set designator names
    // their set; each such designator's set counts for the whole text.
    DecodedTextForm form;
    uint8_t byteCharset = TEXT_CHARSET_LATIN1;
    bool bNamed = false;
    for (int32_t k = 1; k + 1 < pCodewords[0]; ++k) {
        if (pCodewords[k] == kEciCharacterSet) {
            const uint8_t named = EciTextCharset(pCodewords[k + 1]);
            byteCharset = bNamed && named != byteCharset ? static_cast<uint8_t>(TEXT_CHARSET_MIXED) : named;
            bNamed = true;
        }
    }
    TextOut out{pszText, cchText, 0};
    const int32_t L = pCodewords[0];
    int32_t i = 1;
    while (i + 1 <= L) {
        const int32_t mode = pCodewords[i];
        int32_t next;
        switch (mode) {
        case kModeText: next = TextCompaction(pCodewords, i + 1, L, &out); break;
        case kModeByte: next = ByteCompaction(pCodewords, i + 1, L, false, &out); break;
        case kModeNumeric: next = NumericCompaction(pCodewords, i + 1, L, &out); break;
        case kModeByte6: next = ByteCompaction(pCodewords, i + 1, L, true, &out); break;
        case kEciGeneral:
        case kEciCharacterSet:
        case kEciUser: next = PastEci(pCodewords, i, L); break;
        default: next = TextCompaction(pCodewords, i, L, &out); break;
        }
        if (next == -2) {
            pszText[0] = '\0';
            SetDecoderError(DECERR_NOT_DECODABLE, DECMOD_PDF417, kTextFailed);
            return PDF417_TEXT_BUFFERS;
        }
        if (next < 0 || next > nDataCount) {
            pszText[0] = '\0';
            SetDecoderError(DECERR_NOT_DECODABLE, DECMOD_PDF417, kStreamIndex);
            return PDF417_STREAM_INDEX;
        }
        // A segment that ended on a codeword it does not own (a macro block
        // or an unread value) moves past it, so the loop always advances.
        i = next > i ? next : i + 1;
    }
    out.p[out.len] = '\0';
    AddSegmentCharset(&form.textCharset, byteCharset, out.p, static_cast<int32_t>(out.len));
    if (pForm)
        *pForm = form;
    return 0;
}
