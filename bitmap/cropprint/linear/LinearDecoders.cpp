#include "linear/LinearDecoders.h"

#include <cstdlib>
#include <cstring>

#include "engine/EngineAlloc.h"

namespace {

// ---------------------------------------------------------------------------
// Pattern tables.

// Code 39: bit (8 - i) set when element i is wide; index 39 is '*'.
const char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
constexpr int32_t kCode39Words[44] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x094,
    0x0A8, 0x0A2, 0x08A, 0x02A,
};
constexpr int kCode39Star = 39;

// Interleaved 2 of 5: digit patterns, narrow 1, wide 3.
const int32_t kItfDigits[10][5] = {
    {1, 1, 3, 3, 1}, {3, 1, 1, 1, 3}, {1, 3, 1, 1, 3}, {3, 3, 1, 1, 1}, {1, 1, 3, 1, 3},
    {3, 1, 3, 1, 1}, {1, 3, 3, 1, 1}, {1, 1, 1, 3, 3}, {3, 1, 1, 3, 1}, {1, 3, 1, 3, 1},
};
const int32_t kItfStart[4] = {1, 1, 1, 1};
const int32_t kItfEndReversed[3] = {1, 1, 3};

// Code 128: values 0..106 (103..105 Start A, B, C; 106 the first six elements of Stop).
const int32_t kCode128[107][6] = {
    {2, 1, 2, 2, 2, 2}, {2, 2, 2, 1, 2, 2}, {2, 2, 2, 2, 2, 1}, {1, 2, 1, 2, 2, 3},
    {1, 2, 1, 3, 2, 2}, {1, 3, 1, 2, 2, 2}, {1, 2, 2, 2, 1, 3}, {1, 2, 2, 3, 1, 2},
    {1, 3, 2, 2, 1, 2}, {2, 2, 1, 2, 1, 3}, {2, 2, 1, 3, 1, 2}, {2, 3, 1, 2, 1, 2},
    {1, 1, 2, 2, 3, 2}, {1, 2, 2, 1, 3, 2}, {1, 2, 2, 2, 3, 1}, {1, 1, 3, 2, 2, 2},
    {1, 2, 3, 1, 2, 2}, {1, 2, 3, 2, 2, 1}, {2, 2, 3, 2, 1, 1}, {2, 2, 1, 1, 3, 2},
    {2, 2, 1, 2, 3, 1}, {2, 1, 3, 2, 1, 2}, {2, 2, 3, 1, 1, 2}, {3, 1, 2, 1, 3, 1},
    {3, 1, 1, 2, 2, 2}, {3, 2, 1, 1, 2, 2}, {3, 2, 1, 2, 2, 1}, {3, 1, 2, 2, 1, 2},
    {3, 2, 2, 1, 1, 2}, {3, 2, 2, 2, 1, 1}, {2, 1, 2, 1, 2, 3}, {2, 1, 2, 3, 2, 1},
    {2, 3, 2, 1, 2, 1}, {1, 1, 1, 3, 2, 3}, {1, 3, 1, 1, 2, 3}, {1, 3, 1, 3, 2, 1},
    {1, 1, 2, 3, 1, 3}, {1, 3, 2, 1, 1, 3}, {1, 3, 2, 3, 1, 1}, {2, 1, 1, 3, 1, 3},
    {2, 3, 1, 1, 1, 3}, {2, 3, 1, 3, 1, 1}, {1, 1, 2, 1, 3, 3}, {1, 1, 2, 3, 3, 1},
    {1, 3, 2, 1, 3, 1}, {1, 1, 3, 1, 2, 3}, {1, 1, 3, 3, 2, 1}, {1, 3, 3, 1, 2, 1},
    {3, 1, 3, 1, 2, 1}, {2, 1, 1, 3, 3, 1}, {2, 3, 1, 1, 3, 1}, {2, 1, 3, 1, 1, 3},
    {2, 1, 3, 3, 1, 1}, {2, 1, 3, 1, 3, 1}, {3, 1, 1, 1, 2, 3}, {3, 1, 1, 3, 2, 1},
    {3, 3, 1, 1, 2, 1}, {3, 1, 2, 1, 1, 3}, {3, 1, 2, 3, 1, 1}, {3, 3, 2, 1, 1, 1},
    {3, 1, 4, 1, 1, 1}, {2, 2, 1, 4, 1, 1}, {4, 3, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 4},
    {1, 1, 1, 4, 2, 2}, {1, 2, 1, 1, 2, 4}, {1, 2, 1, 4, 2, 1}, {1, 4, 1, 1, 2, 2},
    {1, 4, 1, 2, 2, 1}, {1, 1, 2, 2, 1, 4}, {1, 1, 2, 4, 1, 2}, {1, 2, 2, 1, 1, 4},
    {1, 2, 2, 4, 1, 1}, {1, 4, 2, 1, 1, 2}, {1, 4, 2, 2, 1, 1}, {2, 4, 1, 2, 1, 1},
    {2, 2, 1, 1, 1, 4}, {4, 1, 3, 1, 1, 1}, {2, 4, 1, 1, 1, 2}, {1, 3, 4, 1, 1, 1},
    {1, 1, 1, 2, 4, 2}, {1, 2, 1, 1, 4, 2}, {1, 2, 1, 2, 4, 1}, {1, 1, 4, 2, 1, 2},
    {1, 2, 4, 1, 1, 2}, {1, 2, 4, 2, 1, 1}, {4, 1, 1, 2, 1, 2}, {4, 2, 1, 1, 1, 2},
    {4, 2, 1, 2, 1, 1}, {2, 1, 2, 1, 4, 1}, {2, 1, 4, 1, 2, 1}, {4, 1, 2, 1, 2, 1},
    {1, 1, 1, 1, 4, 3}, {1, 1, 1, 3, 4, 1}, {1, 3, 1, 1, 4, 1}, {1, 1, 4, 1, 1, 3},
    {1, 1, 4, 3, 1, 1}, {4, 1, 1, 1, 1, 3}, {4, 1, 1, 3, 1, 1}, {1, 1, 3, 1, 4, 1},
    {1, 1, 4, 1, 3, 1}, {3, 1, 1, 1, 4, 1}, {4, 1, 1, 1, 3, 1}, {2, 1, 1, 4, 1, 2},
    {2, 1, 1, 2, 1, 4}, {2, 1, 1, 2, 3, 2}, {2, 3, 3, 1, 1, 1},
};
constexpr int kCode128StartA = 103;
constexpr int kCode128Stop = 106;

// EAN/UPC: L patterns 0..9, then G patterns 10..19; each begins with a space.
const int32_t kEanLG[20][4] = {
    {3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},
    {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2},
    {1, 1, 2, 3}, {1, 2, 2, 2}, {2, 2, 1, 2}, {1, 1, 4, 1}, {2, 3, 1, 1},
    {1, 3, 2, 1}, {4, 1, 1, 1}, {2, 1, 3, 1}, {3, 1, 2, 1}, {2, 1, 1, 3},
};
const int32_t kGuardOuter[3] = {1, 1, 1};
const int32_t kGuardMiddle[5] = {1, 1, 1, 1, 1};
const int32_t kGuardUpcEEnd[6] = {1, 1, 1, 1, 1, 1};
// Bit (5 - k) set when digit k used a G pattern.
const int32_t kEan13FirstDigit[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
const int32_t kUpcEParity[20] = {
    0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25,   // number system 0
    0x07, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A,   // number system 1
};

// Codabar: bit (6 - i) set when element i is wide.
const char kCodabarChars[] = "0123456789-$:/.+ABCD";
constexpr int32_t kCodabarWords[20] = {
    0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,
    0x0C, 0x18, 0x45, 0x51, 0x54, 0x15, 0x1A, 0x29, 0x0B, 0x0E,
};

// Code 93: 9-bit module words; 'a'..'d' are the shifts ($), (%), (/), (+).
const char kCode93Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%abcd*";
constexpr int32_t kCode93Words[48] = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A,
    0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134,
    0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6,
    0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A, 0x12E, 0x1D4, 0x1D2, 0x1CA,
    0x16E, 0x176, 0x1AE, 0x126, 0x1DA, 0x1D6, 0x132, 0x15E,
};

// Index of each module word in a word table (-1 for none): every row of a
// strip through text classifies a character at every run, and a lookup
// costs less than a walk through the table.
template <int nBits, int nWords>
struct WordIndex {
    int8_t index[1 << nBits];
    constexpr explicit WordIndex(const int32_t (&words)[nWords]) : index()
    {
        for (int w = 0; w < (1 << nBits); ++w)
            index[w] = -1;
        for (int k = nWords - 1; k >= 0; --k)
            if (words[k] >= 0 && words[k] < (1 << nBits))
                index[words[k]] = static_cast<int8_t>(k);
    }
    int operator()(int32_t word) const { return word >= 0 && word < (1 << nBits) ? index[word] : -1; }
};
constexpr WordIndex<9, 44> kCode39Index(kCode39Words);
constexpr WordIndex<7, 20> kCodabarIndex(kCodabarWords);
constexpr WordIndex<9, 48> kCode93Index(kCode93Words);
constexpr int32_t kCode93StartStop = 350;

// ---------------------------------------------------------------------------
// Small helpers.

int32_t SumRuns(const int32_t* pRuns, int nFrom, int nTo)   // [nFrom, nTo)
{
    int32_t s = 0;
    for (int i = nFrom; i < nTo; ++i)
        s += pRuns[i];
    return s;
}

void ClearTexts(DecoderResult* pResult)
{
    pResult->formatName[0] = '\0';
    pResult->text[0] = '\0';
    pResult->secondText[0] = '\0';
}

void CopyText(char* pszDest, uint32_t cchDest, const char* pszSrc)
{
    size_t n = std::strlen(pszSrc);
    if (n >= cchDest)
        n = cchDest - 1;
    std::memcpy(pszDest, pszSrc, n);
    pszDest[n] = '\0';
}

// Bounded text being built by a decoder.
struct TextBuf {
    char sz[DECODER_TEXT_SIZE];
    uint32_t n = 0;
    TextBuf() { sz[0] = '\0'; }
    void Add(char c)
    {
        if (n + 1 < DECODER_TEXT_SIZE) {
            sz[n++] = c;
            sz[n] = '\0';
        }
    }
    void Drop(uint32_t k)
    {
        n = k > n ? 0 : n - k;
        sz[n] = '\0';
    }
};

void SetFound(DecoderResult* pResult, const char* pszName, const char* pszText,
              const char* pszSecond)
{
    CopyText(pResult->formatName, DECODER_FORMAT_SIZE, pszName);
    CopyText(pResult->text, DECODER_TEXT_SIZE, pszText);
    CopyText(pResult->secondText, DECODER_TEXT_SIZE, pszSecond);
}

// Where the symbol read lies in its row: from the start of run nFirst to the
// end of run nLast - 1, in pixels of the runs as the decoder saw them.
void SetSymbolSpan(DecoderResult* pResult, const int32_t* pRuns, int nFirst, int nLast)
{
    pResult->symbolFirst = SumRuns(pRuns, 0, nFirst);
    pResult->symbolEnd = pResult->symbolFirst + SumRuns(pRuns, nFirst, nLast);
}

// ---------------------------------------------------------------------------
// Code 39 and Codabar classification: a word of wide flags, or -1.

// Widest and narrowest bar and space of one character, and its width.
struct ElementRange {
    int32_t spMax = 0, spMin = 0x7fffffff, barMax = 0, barMin = 0x7fffffff, total = 0;
    ElementRange(const int32_t* r, int nElements)
    {
        for (int i = 0; i < nElements; ++i) {
            total += r[i];
            if (i & 1) {
                if (r[i] > spMax) spMax = r[i];
                if (r[i] < spMin) spMin = r[i];
            } else {
                if (r[i] > barMax) barMax = r[i];
                if (r[i] < barMin) barMin = r[i];
            }
        }
    }
};

// Mean width of the narrow elements of a character (bit nElements - 1 - e of
// word set when element e is wide).
double NarrowMean(const int32_t* r, int32_t word, int nElements)
{
    int32_t narrow = 0;
    int nNarrow = 0;
    for (int e = 0; e < nElements; ++e)
        if (!(word & (1 << (nElements - 1 - e)))) {
            narrow += r[e];
            ++nNarrow;
        }
    return nNarrow ? static_cast<double>(narrow) / nNarrow : 0.0;
}

// True when the wider of two widths is more than twice the narrower.
bool WidthsDiffer(int32_t a, int32_t b)
{
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return hi > 2 * lo;
}

// True when neither of two Codabar character widths exceeds the other by
// more than half.
bool CodabarWidthsAlike(int32_t a, int32_t b)
{
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return 2 * hi <= 3 * lo;
}

int ClassifyCode39(const int32_t* r, int32_t* pnWidth)
{
    const ElementRange e(r, 9);
    const int32_t spMax = e.spMax, spMin = e.spMin, barMax = e.barMax, barMin = e.barMin;
    *pnWidth = e.total;
    int word = 0, wideSpaces = 0;
    for (int i = 1; i < 9; i += 2) {
        if (2 * r[i] > spMax + spMin) {
            word |= 1 << (8 - i);
            ++wideSpaces;
        }
    }
    for (int i = 0; i < 9; i += 2) {
        bool bWide;
        if (wideSpaces == 3)
            bWide = r[i] > static_cast<int32_t>(0.6 * spMax);
        else
            bWide = 2 * r[i] > barMax + barMin;
        if (bWide)
            word |= 1 << (8 - i);
    }
    return kCode39Index(word);
}

int ClassifyCodabar(const int32_t* r, int32_t* pnWidth)
{
    const ElementRange e(r, 7);
    const int32_t spMax = e.spMax, spMin = e.spMin, barMax = e.barMax, barMin = e.barMin;
    *pnWidth = e.total;
    // Four characters have no wide space at all; spaces that differ by less
    // than half a narrow width are all narrow rather than split by noise.
    const bool bSpacesAlike = 2 * spMax < 3 * spMin;
    int word = 0;
    for (int i = 0; i < 7; ++i) {
        bool bWide;
        if (i & 1)
            bWide = !bSpacesAlike && 2 * r[i] > spMax + spMin;
        else
            bWide = 2 * r[i] > barMax + barMin;
        if (bWide)
            word |= 1 << (6 - i);
    }
    return kCodabarIndex(word);
}

// Code 93: 9-bit module word of six runs, or -1.
int32_t Code93Word(const int32_t* r, int32_t* pnWidth)
{
    int32_t s = SumRuns(r, 0, 6);
    *pnWidth = s;
    if (s <= 0)
        return -1;
    int32_t word = 0, modules = 0;
    for (int i = 0; i < 6; ++i) {
        int64_t m256 = static_cast<int64_t>(r[i]) * 2304 / s;
        int32_t m = static_cast<int32_t>((m256 + 128) / 256);
        if (m == 0 || m > 4)
            return -1;
        for (int k = 0; k < m; ++k)
            word = (word << 1) | ((i & 1) ? 0 : 1);
        modules += m;
    }
    return modules == 9 ? word : -1;
}

int Code93Index(int32_t word)
{
    return kCode93Index(word);
}

int DigitCheckOk(const char* digits, int n)
{
    // weights 3 and 1 from the right, 3 on the digit left of the check digit
    int sum = 0;
    for (int i = n - 2, w = 3; i >= 0; --i, w = 4 - w)
        sum += (digits[i] - '0') * w;
    return (10 - sum % 10) % 10 == digits[n - 1] - '0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers.

int RunPatternVariance(const int32_t* pRuns, int n, const int32_t* pPattern, int nPatternTotal,
                       int nMaxSingle)
{
    int64_t total, s;
    if (!PatternDeviation(pRuns, n, pPattern, nPatternTotal, nMaxSingle, &total, &s))
        return 65536;
    return static_cast<int>(total / s);
}

int FindGuard(const LinearRuns* pRuns, const int32_t* pPattern, int n, int nFirst, int* pnAfter)
{
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += pPattern[i];
    for (int i = nFirst; i >= 0 && i + n <= pRuns->nCount; i += 2) {
        if (RunPatternVariance(pRuns->pRuns + i, n, pPattern, total, 180) < 256) {
            *pnAfter = i + n;
            return 1;
        }
    }
    return 0;
}

int BestPatternMatch(const int32_t* pRuns, const int32_t* pTable, int nPatterns, int n,
                     int nTotal, int nMaxSingle, int nThreshold)
{
    int best = -1, bestVar = nThreshold;
    for (int k = 0; k < nPatterns; ++k) {
        int v = RunPatternVariance(pRuns, n, pTable + k * n, nTotal, nMaxSingle);
        if (v < bestVar) {
            bestVar = v;
            best = k;
        }
    }
    return best;
}

void ReverseRuns(LinearRuns* pRuns)
{
    int32_t* r = pRuns->pRuns;
    int n = pRuns->nCount;
    if (n <= 0)
        return;
    const bool bFirstEmpty = r[0] == 0;
    const bool bEven = (n % 2) == 0;
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        int32_t t = r[i];
        r[i] = r[j];
        r[j] = t;
    }
    if (bFirstEmpty)
        --n;   // the empty dark run now at the end goes
    if (bEven && n + 1 <= pRuns->nCapacity) {
        std::memmove(r + 1, r, static_cast<size_t>(n) * sizeof(int32_t));
        r[0] = 0;
        ++n;
    }
    pRuns->nCount = n;
}

void LinearRowRuns(const uint8_t* pRow, int32_t nWidth, int32_t nBytesPerPixel, LinearRuns* pRuns)
{
    pRuns->nCount = 0;
    if (nWidth <= 0 || (nBytesPerPixel != 1 && nBytesPerPixel != 3) || pRuns->nCapacity < 2)
        return;
    auto dark = [&](int32_t x) {
        const uint8_t* p = pRow + static_cast<size_t>(x) * nBytesPerPixel;
        int v = nBytesPerPixel == 1 ? p[0] : (77 * p[0] + 150 * p[1] + 29 * p[2]) / 256;
        return v <= 128;
    };
    int32_t* r = pRuns->pRuns;
    int n = 0;
    bool cur = true;   // the first run counts as dark
    int32_t len = 0;
    for (int32_t x = 0; x < nWidth; ++x) {
        bool d = dark(x);
        if (d != cur) {
            if (n < pRuns->nCapacity)
                r[n++] = len;
            cur = d;
            len = 0;
        }
        ++len;
    }
    if (n < pRuns->nCapacity)
        r[n++] = len;
    pRuns->nCount = n;
}

bool Code93FullAscii(const char* pszIn, char* pszOut, uint32_t cchOut)
{
    uint32_t o = 0;
    for (const char* p = pszIn; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'd') {
            char next = p[1];
            if (next < 'A' || next > 'Z')
                return false;
            int k = next - 'A';
            int v = -1;
            switch (c) {
            case 'a':   // ($): SOH .. SUB
                v = k + 1;
                break;
            case 'b': { // (%)
                static const int kPercent[26] = {
                    27, 28, 29, 30, 31, ';', '<', '=', '>', '?', '[', '\\', ']', '^', '_',
                    '{', '|', '}', '~', 127, 0, '@', '`', 127, 127, 127,
                };
                v = kPercent[k];
                break;
            }
            case 'c':   // (/): ! .. / and :
                if (k <= 14)
                    v = '!' + k;
                else if (next == 'Z')
                    v = ':';
                break;
            case 'd':   // (+): a .. z
                v = 'a' + k;
                break;
            }
            if (v < 0)
                return false;
            c = static_cast<char>(v);
            ++p;
        }
        if (o + 1 < cchOut)
            pszOut[o++] = c;
    }
    if (cchOut > 0)
        pszOut[o] = '\0';
    return true;
}

// ---------------------------------------------------------------------------
// Code 39

int DecodeCode39(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound)
{
    *pbFound = 0;
    ClearTexts(pResult);
    const int32_t* r = pRuns->pRuns;
    const int n = pRuns->nCount;
    const int first = (n > 0 && r[0] == 0) ? 2 : 0;
    int start = -1;
    int32_t startWidth = 0;
    for (int i = first; i + 9 <= n; i += 2) {
        int32_t w;
        if (ClassifyCode39(r + i, &w) != kCode39Star)
            continue;
        if (i == first || 2 * r[i - 1] > w) {
            start = i;
            startWidth = w;
            break;
        }
    }
    if (start < 0)
        return 0;
    if (start + 8 + 2 > n - 9)
        return 0;
    TextBuf text;
    for (int pos = start + 10; pos + 9 <= n; pos += 10) {
        int32_t w;
        int k = ClassifyCode39(r + pos, &w);
        if (k < 0)
            return 0;
        if (k != kCode39Star) {
            text.Add(kCode39Chars[k]);
            continue;
        }
        if (WidthsDiffer(w, startWidth))
            return 0;
        const int after = pos + 9;
        const bool bRowEnds = n - after <= 2;
        const bool bRestNarrow = 2 * SumRuns(r, after, n) < w;
        const bool bWideGap = after < n && 2 * r[after] > w;
        if (!(bRowEnds || bRestNarrow || bWideGap))
            continue;
        if (text.n == 0)
            return 0;
        // narrow elements of the start character
        int32_t dummy;
        int word = kCode39Words[ClassifyCode39(r + start, &dummy)];
        SetFound(pResult, "CODE_39", text.sz, text.sz);
        SetSymbolSpan(pResult, r, start, after);
        pResult->moduleWidth = NarrowMean(r + start, word, 9);
        *pbFound = 1;
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Interleaved 2 of 5

int DecodeItf(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound)
{
    *pbFound = 0;
    ClearTexts(pResult);
    const int32_t* r = pRuns->pRuns;
    const int n = pRuns->nCount;
    int afterStart;
    if (!FindGuard(pRuns, kItfStart, 4, 0, &afterStart))
        return 0;
    const int g = afterStart - 4;
    if (g == 0)
        return 0;
    const int32_t a = SumRuns(r, g, g + 4) / 4;
    const int32_t q = 5 * a;
    if (SumRuns(r, 0, g) > q && r[g - 1] <= q)
        return 0;

    // End guard, searched in a reversed copy of the runs.
    LinearRuns rev;
    rev.nCapacity = n + 1;
    const EngineBuffer<int32_t> revRuns = AllocEngineBuffer<int32_t>(static_cast<size_t>(rev.nCapacity));
    rev.pRuns = revRuns.get();
    if (!rev.pRuns) {
        SetDecoderError(DECERR_NO_MEMORY, DECMOD_LINEAR, 13);
        return 1;
    }
    std::memcpy(rev.pRuns, r, sizeof(int32_t) * static_cast<size_t>(n));
    rev.nCount = n;
    ReverseRuns(&rev);
    int afterEndRev;
    const int bEnd = FindGuard(&rev, kItfEndReversed, 3, 0, &afterEndRev);
    if (!bEnd)
        return 0;
    // Map the reversed window [afterEndRev - 3, afterEndRev) back to forward
    // indexes: the reversed list had a leading run added or dropped so that
    // its first run stays dark.
    const int front = (n % 2 == 0) ? 1 : 0;               // empty dark run put in front
    const int revFirst = afterEndRev - 3 - front;          // in the plain reversal
    const int endFirst = n - 1 - (revFirst + 2);           // forward index of the guard's first run
    const int endLast = endFirst + 2;                      // its final bar
    if (endFirst < afterStart)
        return 0;
    const int32_t b = SumRuns(r, endFirst, endLast + 1) / 5;
    if (a <= 0 || b <= 0 || WidthsDiffer(a, b))
        return 0;
    const int32_t restAfter = SumRuns(r, endLast + 1, n);
    if (!((endLast + 1 < n && r[endLast + 1] > q) || restAfter <= q))
        return 0;

    const int dataCount = endFirst - afterStart;
    if (dataCount <= 0 || dataCount % 10 != 0)
        return 0;
    TextBuf text;
    for (int p = afterStart; p < endFirst; p += 10) {
        int32_t bars[5], spaces[5];
        for (int k = 0; k < 5; ++k) {
            bars[k] = r[p + 2 * k];
            spaces[k] = r[p + 2 * k + 1];
        }
        int d1 = BestPatternMatch(bars, &kItfDigits[0][0], 10, 5, 9, 199, 107);
        int d2 = BestPatternMatch(spaces, &kItfDigits[0][0], 10, 5, 9, 199, 107);
        if (d1 < 0 || d2 < 0)
            return 0;
        text.Add(static_cast<char>('0' + d1));
        text.Add(static_cast<char>('0' + d2));
    }
    SetFound(pResult, "ITF", text.sz, text.sz);
    SetSymbolSpan(pResult, r, g, endLast + 1);
    pResult->moduleWidth = SumRuns(r, g, g + 4) / 4.0;
    *pbFound = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Code 128 and GS1-128

int DecodeCode128(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound)
{
    *pbFound = 0;
    ClearTexts(pResult);
    const int32_t* r = pRuns->pRuns;
    const int n = pRuns->nCount;
    int start = -1, startValue = -1;
    for (int i = 0; i < n - 6; i += 2) {
        int k = BestPatternMatch(r + i, &kCode128[kCode128StartA][0], 3, 6, 11, 179, 64);
        if (k < 0)
            continue;
        if (i == 0 || i == 2 || r[i - 1] >= 5 * SumRuns(r, i, i + 6) / 11) {
            start = i;
            startValue = kCode128StartA + k;
            break;
        }
    }
    if (start < 0)
        return 0;
    enum { SET_A, SET_B, SET_C };
    int set = startValue - kCode128StartA;
    int64_t checksum = startValue;
    int weight = 0;
    int lastValue = -1, lastWeight = 0;
    uint32_t lastAppend = 0;
    bool bGs1 = false;
    bool bShiftPending = false, bShifted = false;
    TextBuf text;
    int pos = start + 6;
    bool bStopped = false;
    for (; pos + 5 < n - 1; pos += 6) {
        int v = BestPatternMatch(r + pos, &kCode128[0][0], 107, 6, 11, 179, 64);
        if (v < 0 || (v >= kCode128StartA && v < kCode128Stop))
            return 0;
        if (v == kCode128Stop) {
            bStopped = true;
            break;
        }
        ++weight;
        checksum += static_cast<int64_t>(weight) * v;
        lastValue = v;
        lastWeight = weight;
        const uint32_t before = text.n;
        bShifted = bShiftPending;
        bShiftPending = false;
        if (v == 102) {
            // A leading FNC1 marks GS1 data; any later one separates fields.
            if (text.n == 0 && !bGs1)
                bGs1 = true;
            else
                text.Add('\x1D');
        } else if (set == SET_C) {
            if (v < 100) {
                text.Add(static_cast<char>('0' + v / 10));
                text.Add(static_cast<char>('0' + v % 10));
            } else if (v == 100) {
                set = SET_B;
            } else if (v == 101) {
                set = SET_A;
            }
        } else if (set == SET_A) {
            if (v < 64)
                text.Add(static_cast<char>(v + 32));
            else if (v == 98) {
                set = SET_B;
                bShiftPending = true;
            } else if (v == 99)
                set = SET_C;
            else if (v == 100)
                set = SET_B;
        } else {   // SET_B
            if (v < 96)
                text.Add(static_cast<char>(v + 32));
            else if (v == 98) {
                set = SET_A;
                bShiftPending = true;
            } else if (v == 99)
                set = SET_C;
            else if (v == 101)
                set = SET_A;
        }
        lastAppend = text.n - before;
        if (bShifted)
            set = (set == SET_A) ? SET_B : SET_A;
    }
    if (!bStopped || lastValue < 0)
        return 0;
    // The check character comes off the text: exactly what it appended.
    TextBuf second = text;
    text.Drop(lastAppend);
    // A check value that reads as FNC1 separates nothing.
    if (lastValue == 102)
        second.Drop(lastAppend);
    const int64_t rest = checksum - static_cast<int64_t>(lastValue) * lastWeight;
    if (rest % 103 != lastValue)
        return 0;
    // Trailing quiet zone after the stop's final bar.
    const int finalBar = pos + 6;
    const int32_t startWidth = SumRuns(r, start, start + 6);
    const int32_t q = 5 * startWidth / 11;
    const int32_t restRow = SumRuns(r, finalBar + 1, n);
    if (q < restRow && finalBar + 1 < n && r[finalBar + 1] < q)
        return 0;
    SetFound(pResult, bGs1 ? "GS1_128" : "CODE_128", text.sz, second.sz);
    SetSymbolSpan(pResult, r, start, finalBar + 1);
    if (bGs1)
        pResult->fnc1Position = FNC1_FIRST;
    pResult->endOvershoot = (finalBar + 2 < n) ? restRow - q : 0;
    double m = 0.0;
    for (int e = 0; e < 6; ++e)
        m += static_cast<double>(r[start + e]) / kCode128[startValue][e];
    pResult->moduleWidth = m / 6.0;
    *pbFound = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// EAN-13, UPC-A, EAN-8, UPC-E

namespace {

enum EanKind { EAN_13, EAN_8, UPC_E };

// A digit's runs whose second best pattern is within this distance of its
// best match fit two digits about as well: at two pixels to the module the
// rounding of every run's edges makes such a digit a guess.
constexpr int kEanDigitMargin = 16;

// Reads the digits of one layout after the start guard; true with the digit
// text and the index after the end guard. *pbUnsure is set when a digit's
// runs fit a second pattern almost as well as the one taken.
bool ReadEanLayout(const int32_t* r, int n, int p, EanKind kind, char* digits, int* pnDigits,
                   int* pnAfterEnd, bool* pbUnsure)
{
    *pbUnsure = false;
    auto room = [&](int need) { return p + need <= n; };
    int nd = 0;
    // Every digit is seven modules wide; the pattern match scales each one
    // to its own width, so the widths are compared across the symbol.
    int32_t narrowest = 0x7fffffff, widest = 0;
    const int kEdgeMissesAllowed = 1;
    int edgeMisses = 0;
    auto matchDigit = [&](bool bLG, int* pIndex) {
        if (!room(4))
            return false;
        int k = -1, best = 122, second = 122;
        for (int c = 0; c < (bLG ? 20 : 10); ++c) {
            const int v = RunPatternVariance(r + p, 4, kEanLG[c], 7, 179);
            if (v < best) {
                second = best;
                best = v;
                k = c;
            } else if (v < second) {
                second = v;
            }
        }
        if (k < 0)
            return false;
        if (second - best < kEanDigitMargin)
            *pbUnsure = true;
        const int32_t w = SumRuns(r, p, p + 4);
        // The distances from each edge to the next edge of the same kind
        // (two runs apart) do not move when bars spread or shrink in print
        // or in a blurred scan. Measured in modules (seven to the digit),
        // they lie within 3/4 of a module of the pattern's; where pixels
        // are coarse one digit may miss that, but a row of more digits that
        // read as one pattern by their widths and as another by their edges
        // is no row of this symbol.
        for (int e = 0; e < 2; ++e) {
            const int32_t off = 28 * (r[p + e] + r[p + e + 1]) - 4 * w * (kEanLG[k][e] + kEanLG[k][e + 1]);
            if (off > 3 * w || off < -3 * w) {
                if (++edgeMisses > kEdgeMissesAllowed)
                    return false;
                break;
            }
        }
        narrowest = w < narrowest ? w : narrowest;
        widest = w > widest ? w : widest;
        *pIndex = k;
        p += 4;
        return true;
    };
    // Six digits of L or G patterns: bit (5 - d) of the parity set for a G.
    auto readSixLG = [&](char* six, int* pParity) {
        *pParity = 0;
        for (int d = 0; d < 6; ++d) {
            int k;
            if (!matchDigit(true, &k))
                return false;
            six[d] = static_cast<char>('0' + k % 10);
            if (k >= 10)
                *pParity |= 1 << (5 - d);
        }
        return true;
    };
    // Digits of L patterns only, appended to the text.
    auto readL = [&](int count) {
        for (int d = 0; d < count; ++d) {
            int k;
            if (!matchDigit(false, &k))
                return false;
            digits[nd++] = static_cast<char>('0' + k);
        }
        return true;
    };
    if (kind == EAN_13) {
        char left[6];
        int parity;
        if (!readSixLG(left, &parity))
            return false;
        int first = -1;
        for (int f = 0; f < 10; ++f)
            if (kEan13FirstDigit[f] == parity)
                first = f;
        if (first < 0)
            return false;   // twelve digits are no EAN-13 symbol
        digits[nd++] = static_cast<char>('0' + first);
        for (int d = 0; d < 6; ++d)
            digits[nd++] = left[d];
        LinearRuns view{const_cast<int32_t*>(r), n, n};
        int after;
        if (!FindGuard(&view, kGuardMiddle, 5, p, &after))
            return false;
        p = after;
        if (!readL(6))
            return false;
    } else if (kind == EAN_8) {
        if (!readL(4))
            return false;
        if (!room(5) || RunPatternVariance(r + p, 5, kGuardMiddle, 5, 180) >= 256)
            return false;
        p += 5;
        if (!readL(4))
            return false;
    } else {
        char six[6];
        int parity;
        if (!readSixLG(six, &parity))
            return false;
        int idx = -1;
        for (int f = 0; f < 20; ++f)
            if (kUpcEParity[f] == parity) {
                idx = f;
                break;
            }
        if (idx < 0)
            return false;   // without its parity word there is no check digit
        digits[nd++] = static_cast<char>('0' + idx / 10);
        for (int d = 0; d < 6; ++d)
            digits[nd++] = six[d];
        digits[nd++] = static_cast<char>('0' + idx % 10);
    }
    // End guard right after the last digit.
    const int32_t* guard = kind == UPC_E ? kGuardUpcEEnd : kGuardOuter;
    const int gn = kind == UPC_E ? 6 : 3;
    if (!room(gn) || RunPatternVariance(r + p, gn, guard, gn, 180) >= 256 || 2 * widest > 3 * narrowest)
        return false;
    *pnDigits = nd;
    *pnAfterEnd = p + gn;
    return true;
}

bool UpcECheckOk(const char* d8)
{
    // d8: number system, six digits, check digit
    const char* m = d8 + 1;
    char a[12];
    a[0] = d8[0];
    switch (m[5]) {
    case '0': case '1': case '2':
        a[1] = m[0]; a[2] = m[1]; a[3] = m[5]; a[4] = '0'; a[5] = '0';
        a[6] = '0'; a[7] = '0'; a[8] = m[2]; a[9] = m[3]; a[10] = m[4];
        break;
    case '3':
        a[1] = m[0]; a[2] = m[1]; a[3] = m[2]; a[4] = '0'; a[5] = '0';
        a[6] = '0'; a[7] = '0'; a[8] = '0'; a[9] = m[3]; a[10] = m[4];
        break;
    case '4':
        a[1] = m[0]; a[2] = m[1]; a[3] = m[2]; a[4] = m[3]; a[5] = '0';
        a[6] = '0'; a[7] = '0'; a[8] = '0'; a[9] = '0'; a[10] = m[4];
        break;
    default:
        a[1] = m[0]; a[2] = m[1]; a[3] = m[2]; a[4] = m[3]; a[5] = m[4];
        a[6] = '0'; a[7] = '0'; a[8] = '0'; a[9] = '0'; a[10] = m[5];
        break;
    }
    a[11] = d8[7];
    return DigitCheckOk(a, 12);
}

// DecodeEanUpc; *pbUnsure is set with a read that holds a digit fitting two
// patterns about as well, which only another row reading alike makes sure.
int DecodeEanUpcRow(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound, bool* pbUnsure)
{
    *pbFound = 0;
    *pbUnsure = false;
    ClearTexts(pResult);
    const int32_t* r = pRuns->pRuns;
    const int n = pRuns->nCount;
    int after;
    if (!FindGuard(pRuns, kGuardOuter, 3, 0, &after))
        return 0;
    const int g = after - 3;
    const int32_t guardWidth = SumRuns(r, g, after);
    const int32_t q = 5 * guardWidth / 3;
    if (g > 0 && SumRuns(r, 0, g) > q && r[g - 1] <= q)
        return 0;
    char digits[16];
    int nd = 0, afterEnd = 0;
    EanKind kind = EAN_13;
    bool bRead = false;
    for (EanKind k : {EAN_13, EAN_8, UPC_E}) {
        if (ReadEanLayout(r, n, after, k, digits, &nd, &afterEnd, pbUnsure)) {
            kind = k;
            bRead = true;
            break;
        }
    }
    if (!bRead)
        return 0;
    digits[nd] = '\0';
    const int32_t rest = SumRuns(r, afterEnd, n);
    if (rest > q && afterEnd < n && r[afterEnd] <= q)
        return 0;
    // Six digits of an EAN-13's left half with its first digit's parity
    // read as a UPC-E symbol, the middle guard and the next bar as its end
    // guard: a UPC-E symbol ends in a quiet zone of seven modules at least.
    if (kind == UPC_E && afterEnd + 1 < n && 3 * r[afterEnd] < 7 * guardWidth)
        return 0;
    if (kind == UPC_E ? !UpcECheckOk(digits) : !DigitCheckOk(digits, nd))
        return 0;
    if (kind == UPC_E)
        SetFound(pResult, "UPC_E", digits, digits);
    else if (kind == EAN_8)
        SetFound(pResult, "EAN_8", digits, digits);
    else if (digits[0] == '0')
        SetFound(pResult, "UPC_A", digits + 1, digits + 1);
    else
        SetFound(pResult, "EAN_13", digits, digits);
    SetSymbolSpan(pResult, r, g, afterEnd);
    pResult->moduleWidth = guardWidth / 3.0;
    *pbFound = 1;
    return 0;
}

}  // namespace

int DecodeEanUpc(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound)
{
    bool bUnsure = false;
    return DecodeEanUpcRow(pRuns, pResult, pbFound, &bUnsure);
}

// ---------------------------------------------------------------------------
// Codabar

int DecodeCodabar(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound)
{
    *pbFound = 0;
    ClearTexts(pResult);
    const int32_t* r = pRuns->pRuns;
    const int n = pRuns->nCount;
    int start = -1, startIndex = -1;
    int32_t startWidth = 0;
    for (int i = 2; i < n - 7; i += 2) {
        int32_t w;
        int k = ClassifyCodabar(r + i, &w);
        if (k >= 16 && 2 * r[i - 1] > w) {
            start = i;
            startIndex = k;
            startWidth = w;
            break;
        }
    }
    if (start < 0)
        return 0;
    // Codabar carries no check character, so chance patterns in noise or in
    // the modules of other symbols are held to the printed layout: every
    // character is about as wide as the start character (the widest has one
    // wide element more than the narrowest), and the gap between two
    // characters is narrower than half a character.
    if (2 * r[start + 7] > startWidth)
        return 0;
    TextBuf chars;
    chars.Add(kCodabarChars[startIndex]);
    for (int pos = start + 8; pos < n - 7; pos += 8) {
        int32_t w;
        int k = ClassifyCodabar(r + pos, &w);
        if (k < 0 || !CodabarWidthsAlike(w, startWidth))
            return 0;
        chars.Add(kCodabarChars[k]);
        if (k < 16) {
            if (2 * r[pos + 7] > w)
                return 0;
            continue;
        }
        if (chars.n < 3)
            return 0;
        const bool bRestShort = 2 * SumRuns(r, pos + 8, n) < w;
        const bool bWideGap = 2 * r[pos + 7] > w;
        if (!(bRestShort || bWideGap))
            continue;
        TextBuf text;
        for (uint32_t c = 1; c + 1 < chars.n; ++c)
            text.Add(chars.sz[c]);
        SetFound(pResult, "CODABAR", text.sz, text.sz);
        SetSymbolSpan(pResult, r, start, pos + 7);
        pResult->codabarStart = chars.sz[0];
        pResult->codabarStop = chars.sz[chars.n - 1];
        pResult->moduleWidth = NarrowMean(r + start, kCodabarWords[startIndex], 7);
        *pbFound = 1;
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Code 93

int DecodeCode93(const LinearRuns* pRuns, DecoderResult* pResult, int* pbFound)
{
    *pbFound = 0;
    ClearTexts(pResult);
    const int32_t* r = pRuns->pRuns;
    const int n = pRuns->nCount;
    int start = -1;
    int32_t startWidth = 0;
    for (int i = 2; i < n - 6; i += 2) {
        int32_t w;
        if (Code93Word(r + i, &w) == kCode93StartStop && 2 * r[i - 1] > w) {
            start = i;
            startWidth = w;
            break;
        }
    }
    if (start < 0)
        return 0;
    int values[DECODER_TEXT_SIZE];
    int nv = 0;
    int stopPos = -1;
    int32_t stopWidth = 0;
    for (int pos = start + 6; pos + 6 <= n; pos += 6) {
        int32_t w;
        int32_t word = Code93Word(r + pos, &w);
        if (word < 0)
            continue;   // an unreadable character is passed over
        if (word == kCode93StartStop) {
            stopPos = pos;
            stopWidth = w;
            break;
        }
        int k = Code93Index(word);
        if (k < 0)
            return 0;
        if (nv < static_cast<int>(DECODER_TEXT_SIZE) - 1)
            values[nv++] = k;
    }
    if (stopPos < 0 || nv < 3)
        return 0;
    const int k = stopPos + 7;   // run after the termination bar
    const int32_t overshoot = (k < n - 1) ? SumRuns(r, k, n) - r[k] + 2 : 0;
    // Check characters C and K.
    int sumC = 0;
    for (int j = 0; j <= nv - 3; ++j)
        sumC += values[j] * (((nv - 3 - j) % 20) + 1);
    if (sumC % 47 != values[nv - 2])
        return 0;
    int sumK = 0;
    for (int j = 0; j <= nv - 2; ++j)
        sumK += values[j] * (((nv - 2 - j) % 15) + 1);
    if (sumK % 47 != values[nv - 1])
        return 0;
    // Trailing quiet zone.
    if (k < n && 2 * r[k] < stopWidth)
        return 0;
    TextBuf raw;
    for (int j = 0; j < nv - 2; ++j)
        raw.Add(kCode93Chars[values[j]]);
    TextBuf text;
    // Full ASCII applies to the data characters; the check characters follow
    // unchanged. A malformed sequence means no symbol on this row.
    if (!Code93FullAscii(raw.sz, text.sz, DECODER_TEXT_SIZE))
        return 0;
    text.n = static_cast<uint32_t>(std::strlen(text.sz));
    if (text.n == 0)
        return 0;
    TextBuf second = text;
    second.Add(kCode93Chars[values[nv - 2]]);
    second.Add(kCode93Chars[values[nv - 1]]);
    SetFound(pResult, "CODE_93", text.sz, second.sz);
    SetSymbolSpan(pResult, r, start, k);
    pResult->endOvershoot = overshoot;
    pResult->moduleWidth = startWidth / 9.0;
    *pbFound = 1;
    return 0;
}

// ---------------------------------------------------------------------------

namespace {

// The shortest symbols of the symbologies without a check character (one
// digit pair of Interleaved 2 of 5, one character of Codabar) are few runs
// that also turn up by chance in the modules of 2D symbols. Such a read is
// taken only when another scan row of the strip, as read or reversed, gives
// the same text with the same decoder: every row across a printed symbol
// reads alike.
using LinearDecoderFn = int (*)(const LinearRuns*, DecoderResult*, int*);

int ConfirmShortRead(const DecoderImage* pStrip, const int32_t* pRows, int nRow, LinearDecoderFn pfnDecode,
                     const char* pszText, int* pbConfirmed)
{
    *pbConfirmed = 0;
    LinearRuns runs;
    runs.nCapacity = pStrip->width + 2;
    runs.nCount = 0;
    const EngineBuffer<int32_t> runBuffer = AllocEngineBuffer<int32_t>(static_cast<size_t>(runs.nCapacity));
    runs.pRuns = runBuffer.get();
    const EngineBuffer<DecoderResult> check = runs.pRuns ? AllocEngineBuffer<DecoderResult>(1) : nullptr;
    DecoderResult* pCheck = check.get();
    if (!pCheck) {
        SetDecoderError(DECERR_NO_MEMORY, DECMOD_LINEAR, 13);
        return 1;
    }
    const size_t pitch = static_cast<size_t>(pStrip->width) * static_cast<size_t>(pStrip->bytesPerPixel);
    int rc = 0;
    for (int r = 0; r < LINEAR_STRIP_ROW_COUNT && !*pbConfirmed && rc == 0; ++r) {
        const int row = pRows[r];
        if (row == pRows[nRow] || row < 0 || row >= pStrip->height)
            continue;
        LinearRowRuns(pStrip->pixels + static_cast<size_t>(row) * pitch, pStrip->width, pStrip->bytesPerPixel,
                      &runs);
        if (runs.nCount == 0)
            continue;
        for (int pass = 0; pass < 2 && !*pbConfirmed && rc == 0; ++pass) {
            if (pass == 1)
                ReverseRuns(&runs);
            int bFound = 0;
            rc = pfnDecode(&runs, pCheck, &bFound);
            if (rc == 0 && bFound && std::strcmp(pCheck->text, pszText) == 0)
                *pbConfirmed = 1;
        }
    }
    return rc;
}

}  // namespace

void LinearStripRows(int32_t nHeight, int32_t aRows[LINEAR_STRIP_ROW_COUNT])
{
    const int32_t s = nHeight / 5;
    const int32_t half = nHeight / 2;
    aRows[0] = half;
    aRows[1] = half + s;
    aRows[2] = half - s;
    aRows[3] = half + 2 * s;
    aRows[4] = half - 2 * s;
}

int DecodeLinearSymbol(const DecoderImage* pStrip, DecoderResult* pResult,
                       const LinearOptions* pOptions)
{
    pResult->formatName[0] = '\0';
    pResult->text[0] = '\0';
    if (!pStrip || !pStrip->pixels || pStrip->width <= 0 || pStrip->height <= 0)
        return 0;
    LinearRuns runs;
    runs.nCapacity = pStrip->width + 2;
    runs.nCount = 0;
    const EngineBuffer<int32_t> runBuffer = AllocEngineBuffer<int32_t>(static_cast<size_t>(runs.nCapacity));
    runs.pRuns = runBuffer.get();
    if (!runs.pRuns) {
        SetDecoderError(DECERR_NO_MEMORY, DECMOD_LINEAR, 1);
        return 1;
    }
    auto enabled = [&](int e) {
        return !pOptions || !pOptions->dwLimitToEnabled || pOptions->abEnable[e] == 1;
    };
    const bool bEan = enabled(LINEAR_ENABLE_UPC_A) || enabled(LINEAR_ENABLE_UPC_E) ||
                      enabled(LINEAR_ENABLE_EAN8) || enabled(LINEAR_ENABLE_EAN13);
    const int h = pStrip->height;
    int32_t rows[LINEAR_STRIP_ROW_COUNT];
    LinearStripRows(h, rows);
    const size_t pitch = static_cast<size_t>(pStrip->width) * static_cast<size_t>(pStrip->bytesPerPixel);
    int nRow = 0;
    // Drops a read of `nLength` characters by the decoder of `pszName` unless
    // another row confirms it.
    auto confirmShort = [&](LinearDecoderFn pfnDecode, const char* pszName, size_t nLength, int* pbFound) -> int {
        if (std::strcmp(pResult->formatName, pszName) != 0 || std::strlen(pResult->text) != nLength)
            return 0;
        int bConfirmed = 0;
        const int rc = ConfirmShortRead(pStrip, rows, nRow, pfnDecode, pResult->text, &bConfirmed);
        if (rc == 0 && !bConfirmed) {
            ClearTexts(pResult);
            *pbFound = 0;
        }
        return rc;
    };
    auto tryAll = [&](int* pbFound) -> int {
        int rc = 0;
        *pbFound = 0;
        if (enabled(LINEAR_ENABLE_CODE39) && (rc = DecodeCode39(&runs, pResult, pbFound)) != 0)
            return rc;
        if (!*pbFound && enabled(LINEAR_ENABLE_ITF) && (rc = DecodeItf(&runs, pResult, pbFound)) != 0)
            return rc;
        if (*pbFound && (rc = confirmShort(DecodeItf, "ITF", 2, pbFound)) != 0)
            return rc;
        if (!*pbFound && (enabled(LINEAR_ENABLE_CODE128) || enabled(LINEAR_ENABLE_GS1_128)) &&
            (rc = DecodeCode128(&runs, pResult, pbFound)) != 0)
            return rc;
        bool bEanUnsure = false;
        if (!*pbFound && bEan && (rc = DecodeEanUpcRow(&runs, pResult, pbFound, &bEanUnsure)) != 0)
            return rc;
        // An EAN/UPC row with a digit that fits two patterns about as well
        // may pass the parity pattern and the check digit with wrong digits:
        // another row must read the same number.
        if (*pbFound && bEanUnsure &&
            (rc = confirmShort(DecodeEanUpc, pResult->formatName, std::strlen(pResult->text), pbFound)) != 0)
            return rc;
        if (!*pbFound && enabled(LINEAR_ENABLE_CODABAR) &&
            (rc = DecodeCodabar(&runs, pResult, pbFound)) != 0)
            return rc;
        if (*pbFound && (rc = confirmShort(DecodeCodabar, "CODABAR", 1, pbFound)) != 0)
            return rc;
        if (!*pbFound && enabled(LINEAR_ENABLE_CODE93) &&
            (rc = DecodeCode93(&runs, pResult, pbFound)) != 0)
            return rc;
        return 0;
    };
    int rc = 0;
    for (nRow = 0; nRow < LINEAR_STRIP_ROW_COUNT; ++nRow) {
        const int row = rows[nRow];
        if (row < 0 || row >= h)
            continue;
        LinearRowRuns(pStrip->pixels + static_cast<size_t>(row) * pitch, pStrip->width,
                      pStrip->bytesPerPixel, &runs);
        if (runs.nCount == 0)
            continue;
        int bFound = 0;
        if ((rc = tryAll(&bFound)) != 0)
            break;
        if (bFound) {
            pResult->orientation = 0;
            pResult->symbolRow = row;
            break;
        }
        ReverseRuns(&runs);
        if ((rc = tryAll(&bFound)) != 0)
            break;
        if (bFound) {
            pResult->orientation = 1;
            pResult->symbolRow = row;
            // The span was measured on the reversed row.
            const int32_t first = pResult->symbolFirst;
            pResult->symbolFirst = pStrip->width - pResult->symbolEnd;
            pResult->symbolEnd = pStrip->width - first;
            break;
        }
    }
    return rc;
}
