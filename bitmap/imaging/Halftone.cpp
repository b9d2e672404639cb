#include "Halftone.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "ByteWords.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Tone tables of the dither and of error diffusion: both map a level to
// itself. The row loops below use the level directly, which these checks
// keep honest.
constexpr BYTE MakeToneEntry(int i) { return static_cast<BYTE>(i); }

struct ToneTable {
    BYTE a[256];
    constexpr ToneTable() : a() { for (int i = 0; i < 256; ++i) a[i] = MakeToneEntry(i); }
};
constexpr ToneTable s_DitherTone;
constexpr ToneTable s_ErrorTone;

constexpr bool IsIdentity(const ToneTable& t)
{
    for (int i = 0; i < 256; ++i)
        if (t.a[i] != i) return false;
    return true;
}
static_assert(IsIdentity(s_DitherTone) && IsIdentity(s_ErrorTone),
              "the row loops assume identity tone tables");

const BYTE s_DitherMatrix[8][8] = {
    {4, 36, 132, 164, 16, 48, 144, 176},
    {68, 100, 196, 228, 80, 112, 208, 240},
    {160, 192, 20, 52, 148, 180, 32, 64},
    {224, 255, 84, 116, 212, 244, 96, 128},
    {12, 44, 140, 172, 8, 40, 136, 168},
    {76, 108, 204, 236, 72, 104, 200, 232},
    {152, 184, 28, 60, 156, 188, 24, 56},
    {216, 248, 92, 124, 220, 252, 88, 120},
};

#include "ErrorDiffusionTables.inc"

struct BitReverseTable {
    BYTE a[256];
    constexpr BitReverseTable() : a()
    {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int k = 0; k < 8; ++k)
                if (b & (1 << k)) r |= 0x80 >> k;
            a[b] = static_cast<BYTE>(r);
        }
    }
};
constexpr BitReverseTable s_BitReverse;

// The seven shift tables (448 KB) are built once, on first use.
struct ShiftTables {
    BYTE a[7][65536];
    ShiftTables()
    {
        for (int s = 1; s <= 7; ++s)
            for (unsigned x = 0; x < 65536; ++x) {
                unsigned f = x & 0xFF, g = x >> 8;
                a[s - 1][x] = s_BitReverse.a[((f * 256 + g) >> s) & 0xFF];
            }
    }
};

const ShiftTables& Shifts()
{
    static const ShiftTables tables;
    return tables;
}

inline void ZeroOutput(BYTE* pOutput, WORD wWidth, WORD wHeight)
{
    std::memset(pOutput, 0, static_cast<size_t>(HalftoneOutputStride(wWidth)) * wHeight);
}

// One row of the threshold: black when level < t.
void ThresholdRow(const BYTE* src, BYTE* dst, DWORD width, BYTE t)
{
    if (t == 0) return;
    DWORD x = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(static_cast<char>(t - 1));
    for (; x + 16 <= width; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        // level < t  <=>  min(level, t - 1) == level
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)));
        dst[x >> 3] = s_BitReverse.a[m & 0xFF];
        dst[(x >> 3) + 1] = s_BitReverse.a[m >> 8];
    }
#endif
    for (; x < width; ++x)
        if (src[x] < t) dst[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// One row of the ordered dither: black when level < m[column mod 8].
void DitherRow(const BYTE* src, BYTE* dst, DWORD width, const BYTE* m)
{
    DWORD x = 0;
#if defined(__SSE2__)
    BYTE pattern[16];
    std::memcpy(pattern, m, 8);
    std::memcpy(pattern + 8, m, 8);
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
    for (; x + 16 <= width; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        // level >= m  <=>  max(level, m) == level; black is the opposite
        unsigned white = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, mv), v)));
        unsigned black = ~white & 0xFFFF;
        dst[x >> 3] = s_BitReverse.a[black & 0xFF];
        dst[(x >> 3) + 1] = s_BitReverse.a[black >> 8];
    }
#endif
    for (; x < width; ++x)
        if (src[x] < m[x & 7]) dst[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
}

bool EnsureErrorBuffers(ErrorDiffusionState* pState, DWORD cNeeded)
{
    if (pState->pBuffers && pState->cEntries >= cNeeded) return true;
    SHORT* p = new (std::nothrow) SHORT[static_cast<size_t>(cNeeded) * 3]();
    if (!p) return false;
    if (pState->pBuffers)   // keep what an earlier, narrower call left
        for (int b = 0; b < 3; ++b)
            std::memcpy(p + static_cast<size_t>(b) * cNeeded,
                        pState->pBuffers.get() + static_cast<size_t>(b) * pState->cEntries,
                        pState->cEntries * sizeof(SHORT));
    pState->pBuffers.reset(p);
    pState->cEntries = cNeeded;
    return true;
}

#if defined(__SSE2__)
// Whether the 16 pixels from column x (a multiple of 8) are all levels 0
// and 255 and every error they would take from the rows above is 0.  With
// no error from the two pixels before either, such pixels come out as their
// levels say (0 black, 255 white) and keep 0 errors: v is the level itself.
inline bool ZeroErrorBlock(const BYTE* src, DWORD x, const SHORT* P2, const SHORT* P1, unsigned* pBlack)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i black = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    const __m128i pure = _mm_or_si128(black, _mm_cmpeq_epi8(v, _mm_set1_epi8(-1)));
    if (_mm_movemask_epi8(pure) != 0xFFFF) return false;
    // Columns x .. x + 15 read P2 entries x + 3 .. x + 18 and P1 entries
    // x + 2 .. x + 19.
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P2 + x + 3));
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(P2 + x + 11)));
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(P1 + x + 2)));
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(P1 + x + 10)));
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(P1 + x + 12)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) return false;
    *pBlack = static_cast<unsigned>(_mm_movemask_epi8(black));
    return true;
}
#endif

// One row of error diffusion. The errors stay within -163 .. 164 (a black
// pixel keeps v <= 164, a white one v - 255 > -163, levels 0 and 255 pass
// the weighted mean on), so the eight-weight sum never leaves 16 bits and
// int arithmetic gives the 16-bit results.  Stretches of pure black and
// white under rows without error (most of a label) are taken 16 pixels at a
// time.
void ErrorDiffusionRow(const BYTE* src, BYTE* dst, DWORD width, DWORD y, SHORT* P2, SHORT* P1, SHORT* C)
{
    const signed char* mrow = s_ErrorThresholdMatrix[y & 31];
    const DWORD noiseBase = y * width;   // both below 65536: exact in 32 bits
    int c2 = C[1], c1 = C[2];            // errors of columns x - 2 and x - 1
    DWORD x = 0;
    while (x < width) {
#if defined(__SSE2__)
        unsigned black = 0;
        if (c1 == 0 && c2 == 0 && x + 16 <= width && ZeroErrorBlock(src, x, P2, P1, &black)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(C + x + 3), _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(C + x + 11), _mm_setzero_si128());
            dst[x >> 3] = s_BitReverse.a[black & 0xFF];
            dst[(x >> 3) + 1] = s_BitReverse.a[black >> 8];
            x += 16;
            continue;
        }
#endif
        DWORD end = x + 8 < width ? x + 8 : width;
        unsigned bits = 0;
        for (DWORD i = x; i < end; ++i) {
            int p = src[i];
            int base = 2 * P2[i + 3] + 2 * P1[i + 3] + P1[i + 2] + P1[i + 4];
            int v = ((base + c2 + c1) >> 3) + p;
            int thr = 128 + s_ErrorNoiseTable[(noiseBase + i) & 1023] + mrow[i & 31];
            if (p == 0) thr = 0x7FFF;          // level 0 is always black
            else if (p == 255) thr = -0x8000;  // level 255 always white
            int isBlack = v <= thr;
            int cur = isBlack ? v : v - 255;
            C[i + 3] = static_cast<SHORT>(cur);
            c2 = c1;
            c1 = cur;
            bits = (bits << 1) | static_cast<unsigned>(isBlack);
        }
        dst[x >> 3] = static_cast<BYTE>(bits << (8 - (end - x)));
        x = end;
    }
}

}  // namespace

int ThresholdHalftone(const BYTE* pPixels, BYTE* pOutput, WORD wWidth, DWORD dwStride, WORD wHeight,
                      BYTE byThreshold)
{
    if (!pOutput || !pPixels) return HALFTONE_NO_BUFFER;
    ZeroOutput(pOutput, wWidth, wHeight);
    const DWORD outStride = HalftoneOutputStride(wWidth);
    for (DWORD y = 0; y < wHeight; ++y)
        ThresholdRow(pPixels + static_cast<size_t>(y) * dwStride, pOutput + static_cast<size_t>(y) * outStride,
                     wWidth, byThreshold);
    return HALFTONE_OK;
}

int OrderedDither(const BYTE* pPixels, BYTE* pOutput, WORD wWidth, DWORD dwStride, WORD wHeight, DWORD nRowPhase)
{
    if (!pOutput || !pPixels) return HALFTONE_NO_BUFFER;
    ZeroOutput(pOutput, wWidth, wHeight);
    const DWORD outStride = HalftoneOutputStride(wWidth);
    for (DWORD y = 0; y < wHeight; ++y)
        DitherRow(pPixels + static_cast<size_t>(y) * dwStride, pOutput + static_cast<size_t>(y) * outStride, wWidth,
                  s_DitherMatrix[(y + nRowPhase) & 7]);
    return HALFTONE_OK;
}

int ErrorDiffusion(const BYTE* pPixels, BYTE* pOutput, WORD wWidth, DWORD dwStride, WORD wHeight,
                   ErrorDiffusionState* pState)
{
    if (!pOutput || !pPixels || !pState) return HALFTONE_NO_BUFFER;
    ZeroOutput(pOutput, wWidth, wHeight);
    // Entries 0 to 2 stand left of column 0, entry width + 3 right of the
    // last column; none of them is ever written.
    if (!EnsureErrorBuffers(pState, static_cast<DWORD>(wWidth) + 4)) return HALFTONE_NO_MEMORY;
    const DWORD outStride = HalftoneOutputStride(wWidth);
    const size_t n = pState->cEntries;
    SHORT* buf = pState->pBuffers.get();
    for (DWORD row = 0; row < wHeight; ++row) {
        const DWORD y = pState->wRow;
        ErrorDiffusionRow(pPixels + static_cast<size_t>(row) * dwStride, pOutput + static_cast<size_t>(row) * outStride,
                          wWidth, y, buf + (y % 3) * n, buf + ((y + 1) % 3) * n, buf + ((y + 2) % 3) * n);
        pState->wRow = static_cast<WORD>(y + 1);
    }
    return HALFTONE_OK;
}

int HalftonePage(const HalftoneSource* pSource, BYTE* pOutput)
{
    if (!pSource || !pSource->pPixels) return HALFTONE_OK;
    switch (pSource->byMode) {
    case HALFTONE_THRESHOLD:
        return ThresholdHalftone(pSource->pPixels, pOutput, pSource->wWidth, pSource->dwStride, pSource->wHeight, 128);
    case HALFTONE_ORDERED_DITHER:
        return OrderedDither(pSource->pPixels, pOutput, pSource->wWidth, pSource->dwStride, pSource->wHeight, 0);
    case HALFTONE_ERROR_DIFFUSION: {
        ErrorDiffusionState state;
        return ErrorDiffusion(pSource->pPixels, pOutput, pSource->wWidth, pSource->dwStride, pSource->wHeight, &state);
    }
    default:
        return HALFTONE_OK;
    }
}

namespace {

// The 64 bits of v in reverse order.
inline uint64_t ReverseBits64(uint64_t v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return __builtin_bswap64(v);
}

// T[j] = S[m - 1 - j] with its bits reversed, for j < m: the m bytes of S as
// one bit string, back to front.
void ReverseRowBits(const BYTE* S, BYTE* T, DWORD m)
{
    DWORD j = 0;
    for (; j + 8 <= m; j += 8) Store64Little(T + j, ReverseBits64(Load64Little(S + m - 8 - j)));
    for (; j < m; ++j) T[j] = s_BitReverse.a[S[m - 1 - j]];
}

// D[j] = the byte of T's bit string that starts at bit 8 j + s, for j <= n;
// T holds n + 1 bytes and the bits past its end read as 0.
void ShiftRowBits(const BYTE* T, BYTE* D, DWORD n, DWORD s)
{
    DWORD j = 0;
    for (; j + 8 <= n; j += 8) Store64Big(D + j, (Load64Big(T + j) << s) | (static_cast<uint64_t>(T[j + 8]) >> (8 - s)));
    for (; j < n; ++j) D[j] = static_cast<BYTE>((T[j] << s) | (T[j + 1] >> (8 - s)));
    D[n] = static_cast<BYTE>(T[n] << s);
}

}  // namespace

BOOL RotateImage180(BYTE* pPixels, DWORD dwWidth, DWORD dwStride, DWORD dwHeight, const BYTE* pShiftTable,
                    const BYTE* pBitReverse)
{
    const DWORD n = dwWidth / 8, r = dwWidth % 8, s = 8 - r;
    if (!pPixels || !pBitReverse || (r != 0 && !pShiftTable)) return FALSE;
    if (dwStride < n + (r != 0 ? 1 : 0)) return FALSE;   // rows too short for the width
    if (dwHeight == 0 || dwWidth == 0) return TRUE;

    // With the built-in tables the turn is done on whole words: each row is
    // read back to front as one bit string and moved up by the s padding
    // bits, which is what the tables give byte by byte.
    if (pBitReverse == s_BitReverse.a && (r == 0 || pShiftTable == Shifts().a[s - 1])) {
        const DWORD m = n + (r != 0 ? 1 : 0);
        std::unique_ptr<BYTE[]> rev(new (std::nothrow) BYTE[2 * static_cast<size_t>(m) + 2]);
        if (!rev) return FALSE;
        BYTE* t0 = rev.get();
        BYTE* t1 = t0 + m + 1;
        auto finish = [&](BYTE* D, const BYTE* T) {
            if (r == 0)
                std::memcpy(D, T, n);
            else
                ShiftRowBits(T, D, n, s);
        };
        for (DWORD i = 0; i < dwHeight / 2; ++i) {
            BYTE* top = pPixels + static_cast<size_t>(i) * dwStride;
            BYTE* bottom = pPixels + static_cast<size_t>(dwHeight - 1 - i) * dwStride;
            ReverseRowBits(top, t0, m);
            ReverseRowBits(bottom, t1, m);
            finish(top, t1);
            finish(bottom, t0);
        }
        if (dwHeight % 2) {
            BYTE* mid = pPixels + static_cast<size_t>(dwHeight / 2) * dwStride;
            ReverseRowBits(mid, t0, m);
            finish(mid, t0);
        }
        return TRUE;
    }

    std::unique_ptr<BYTE[]> temp(new (std::nothrow) BYTE[dwStride]);
    if (!temp) return FALSE;

    auto rotateRow = [&](BYTE* D, const BYTE* S) {
        if (r == 0) {
            for (DWORD j = 0; j < n; ++j) D[j] = pBitReverse[S[n - 1 - j]];
        } else {
            for (DWORD j = 0; j < n; ++j) D[j] = pShiftTable[S[n - 1 - j] | (static_cast<unsigned>(S[n - j]) << 8)];
            D[n] = pBitReverse[S[0] >> s];
        }
    };

    BYTE* t = temp.get();
    for (DWORD i = 0; i < dwHeight / 2; ++i) {
        BYTE* top = pPixels + static_cast<size_t>(i) * dwStride;
        BYTE* bottom = pPixels + static_cast<size_t>(dwHeight - 1 - i) * dwStride;
        std::memcpy(t, top, dwStride);
        rotateRow(top, bottom);
        rotateRow(bottom, t);
    }
    if (dwHeight % 2) {
        BYTE* mid = pPixels + static_cast<size_t>(dwHeight / 2) * dwStride;
        std::memcpy(t, mid, dwStride);
        rotateRow(mid, t);
    }
    return TRUE;
}

const BYTE* GetShiftTable(int s)
{
    if (s < 1 || s > 7) return nullptr;
    return Shifts().a[s - 1];
}

const BYTE* GetBitReverseTable() { return s_BitReverse.a; }

const BYTE (*GetDitherMatrix())[8] { return s_DitherMatrix; }

const signed char (*GetErrorThresholdMatrix())[32] { return s_ErrorThresholdMatrix; }

const signed char* GetErrorNoiseTable() { return s_ErrorNoiseTable; }
