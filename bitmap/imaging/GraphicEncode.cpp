#include "GraphicEncode.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Copies the first cb bytes of a working buffer into a new buffer of the
// exact size.
BYTE* ExactCopy(const BYTE* p, DWORD cb, DWORD* pcbOut)
{
    if (cb == 0) return nullptr;
    BYTE* out = new (std::nothrow) BYTE[cb];
    if (!out) return nullptr;
    std::memcpy(out, p, cb);
    *pcbOut = cb;
    return out;
}

// ---- LZSS ---------------------------------------------------------------

constexpr int kRing = 4096;        // ring buffer size
constexpr int kMaxMatch = 18;      // longest copy
constexpr int kThreshold = 2;      // a copy must be longer than this
constexpr int kNil = kRing;        // "no node"

inline uint64_t Load64(const BYTE* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Binary search trees over the ring positions, one per first byte; the
// layout and the search are those of the classic public-domain coder, so
// that the coded bytes equal its output.
//
// A tree never holds two positions with the same 18-byte string: inserting
// a string that is already there puts the new position in the old one's
// place, and the search that finds it reports it as the match, of full
// length, whatever path it took.  On page images most positions are such
// repeats at the same distance as the position before (white runs, halftone
// patterns, repeated rows), and that is seen from one byte: when the string
// at r - 1 equalled the one at r - 1 - d, the strings at r and r - d are
// equal when their last bytes are.  Those inserts skip the search.
struct LzssTrees {
    BYTE text[kRing + kMaxMatch - 1];
    uint16_t lson[kRing + 1];
    uint16_t rson[kRing + 257];   // entries kRing + 1 + c are the roots
    uint16_t dad[kRing + 1];
    int matchPosition = 0;
    int matchLength = 0;
    int lastInserted = kNil;   // position of the last insertion
    int repeatDistance = 0;    // its full-length match lay this far back; 0 when none

    LzssTrees()
    {
        std::memset(text, 0, sizeof text);
        std::memset(text, ' ', kRing - kMaxMatch);
        for (int i = kRing + 1; i <= kRing + 256; ++i) rson[i] = kNil;
        for (int i = 0; i < kRing; ++i) dad[i] = kNil;
    }

    // Index of the first byte among 1 .. 17 where the strings at key and cand
    // differ (18 when they agree), with the sign of the difference in cmp.
    static int FirstDifference(const BYTE* key, const BYTE* cand, int& cmp)
    {
        if constexpr (std::endian::native == std::endian::little) {
            uint64_t d = Load64(key + 1) ^ Load64(cand + 1);
            int i;
            if (d) {
                i = 1 + (std::countr_zero(d) >> 3);
            } else if ((d = Load64(key + 9) ^ Load64(cand + 9)) != 0) {
                i = 9 + (std::countr_zero(d) >> 3);
            } else if (key[17] != cand[17]) {
                i = 17;
            } else {
                cmp = 0;
                return kMaxMatch;
            }
            cmp = static_cast<int>(key[i]) - static_cast<int>(cand[i]);
            return i;
        } else {
            int i;
            for (i = 1; i < kMaxMatch; ++i)
                if ((cmp = static_cast<int>(key[i]) - static_cast<int>(cand[i])) != 0) break;
            return i;
        }
    }

    // Inserts the string at r into its tree and finds the longest match for
    // it; an earlier candidate wins on equal length, and a full-length match
    // replaces the old node by r.
    void InsertNode(int r)
    {
        const bool bFollows = lastInserted == ((r - 1) & (kRing - 1));
        lastInserted = r;
        if (bFollows && repeatDistance != 0) {
            const int q = (r - repeatDistance) & (kRing - 1);
            if (dad[q] != kNil && text[r + kMaxMatch - 1] == text[q + kMaxMatch - 1]) {
                matchPosition = q;
                matchLength = kMaxMatch;
                ReplaceNode(q, r);
                return;
            }
        }
        repeatDistance = 0;
        int cmp = 1;
        const BYTE* key = &text[r];
        int p = kRing + 1 + key[0];
        rson[r] = lson[r] = kNil;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != kNil) {
                    p = rson[p];
                } else {
                    rson[p] = static_cast<uint16_t>(r);
                    dad[r] = static_cast<uint16_t>(p);
                    return;
                }
            } else {
                if (lson[p] != kNil) {
                    p = lson[p];
                } else {
                    lson[p] = static_cast<uint16_t>(r);
                    dad[r] = static_cast<uint16_t>(p);
                    return;
                }
            }
            int i = FirstDifference(key, &text[p], cmp);
            if (i > matchLength) {
                matchPosition = p;
                if ((matchLength = i) >= kMaxMatch) break;
            }
        }
        repeatDistance = (r - p) & (kRing - 1);
        ReplaceNode(p, r);
    }

    // Puts r in p's place in its tree; p leaves the tree.
    void ReplaceNode(int p, int r)
    {
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = static_cast<uint16_t>(r);
        dad[rson[p]] = static_cast<uint16_t>(r);
        if (rson[dad[p]] == p)
            rson[dad[p]] = static_cast<uint16_t>(r);
        else
            lson[dad[p]] = static_cast<uint16_t>(r);
        dad[p] = kNil;
    }

    // Removes node p from its tree (by its in-order predecessor when it has
    // two children).
    void DeleteNode(int p)
    {
        int q;
        if (dad[p] == kNil) return;
        if (rson[p] == kNil) {
            q = lson[p];
        } else if (lson[p] == kNil) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != kNil) {
                do {
                    q = rson[q];
                } while (rson[q] != kNil);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = static_cast<uint16_t>(q);
            }
            rson[q] = rson[p];
            dad[rson[p]] = static_cast<uint16_t>(q);
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = static_cast<uint16_t>(q);
        else
            lson[dad[p]] = static_cast<uint16_t>(q);
        dad[p] = kNil;
    }
};

}  // namespace

void MakeGraphicHeader(BYTE* pHeader, BYTE byGraphicFormat, DWORD dwStride, DWORD dwRows)
{
    if (!pHeader) return;
    const bool rle = byGraphicFormat == GRAPHIC_FORMAT_RLE;
    std::memset(pHeader, 0, GRAPHIC_HEADER_SIZE);
    pHeader[0] = 0x21;
    pHeader[1] = rle ? 0x52 : 0x53;
    pHeader[6] = static_cast<BYTE>(dwStride);
    pHeader[7] = static_cast<BYTE>(dwStride >> 8);
    pHeader[8] = static_cast<BYTE>(dwRows);
    pHeader[9] = static_cast<BYTE>(dwRows >> 8);
    pHeader[10] = 1;
    pHeader[14] = rle ? 0x80 : 0;
    pHeader[15] = rle ? 0x03 : 0;
}

BYTE* RleEncode(const BYTE* pData, DWORD cbData, DWORD* pcbOut)
{
    if (pcbOut) *pcbOut = 0;
    if (!pData || !pcbOut || cbData == 0) return nullptr;

    // At most one control byte per 128 input bytes beyond the input itself.
    const size_t cap = static_cast<size_t>(cbData) + cbData / 128 + 2;
    std::unique_ptr<BYTE[]> work(new (std::nothrow) BYTE[cap]);
    if (!work) return nullptr;
    BYTE* out = work.get();
    size_t o = 0;

    BYTE buf[131];
    DWORD count = 0;
    bool runMode = false;
    DWORD pos = 0;
    for (;;) {
        const bool end = pos >= cbData;
        if (!end) {
            buf[count++] = pData[pos++];
            while (count < 2 && pos < cbData) buf[count++] = pData[pos++];
        }
        if (!runMode) {
            if (count >= 3 && buf[count - 1] == buf[count - 2] && buf[count - 2] == buf[count - 3]) {
                if (count > 3) {
                    out[o++] = static_cast<BYTE>(count - 4);
                    std::memcpy(out + o, buf, count - 3);
                    o += count - 3;
                    buf[0] = buf[1] = buf[2] = buf[count - 1];
                    count = 3;
                }
                runMode = true;
            } else if (count == 128 || end) {
                if (count) {
                    out[o++] = static_cast<BYTE>(count - 1);
                    std::memcpy(out + o, buf, count);
                    o += count;
                }
                count = 0;
            }
        } else if (!end && buf[count - 1] != buf[count - 2]) {
            out[o++] = static_cast<BYTE>(2 - (count - 1));
            out[o++] = buf[0];
            buf[0] = buf[count - 1];
            count = 1;
            runMode = false;
        } else if (count == 131) {
            out[o++] = 0x80;
            out[o++] = buf[0];
            count = 1;   // the 131st byte, equal to buf[0]
            runMode = false;
        } else if (end) {
            out[o++] = static_cast<BYTE>(2 - count);
            out[o++] = buf[0];
            count = 0;
        }
        if (end) break;
    }
    return ExactCopy(out, static_cast<DWORD>(o), pcbOut);
}

BYTE* LzssEncode(const BYTE* pData, DWORD cbData, DWORD* pcbOut)
{
    if (pcbOut) *pcbOut = 0;
    if (!pData || !pcbOut || cbData == 0) return nullptr;

    // Worst case: every item a literal, one flag byte per eight.
    const size_t cap = static_cast<size_t>(cbData) + cbData / 8 + 2;
    std::unique_ptr<BYTE[]> work(new (std::nothrow) BYTE[cap]);
    if (!work) return nullptr;
    BYTE* out = work.get();
    size_t o = 0;

    LzssTrees t;
    const BYTE* in = pData;
    const BYTE* inEnd = pData + cbData;

    BYTE codeBuf[17];
    codeBuf[0] = 0;
    int codeBufPtr = 1;
    unsigned mask = 1;
    int s = 0;
    int r = kRing - kMaxMatch;
    int len;
    for (len = 0; len < kMaxMatch && in < inEnd; ++len) t.text[r + len] = *in++;
    for (int i = 1; i <= kMaxMatch; ++i) t.InsertNode(r - i);
    t.InsertNode(r);
    do {
        if (t.matchLength > len) t.matchLength = len;
        if (t.matchLength <= kThreshold) {
            t.matchLength = 1;
            codeBuf[0] |= static_cast<BYTE>(mask);
            codeBuf[codeBufPtr++] = t.text[r];
        } else {
            codeBuf[codeBufPtr++] = static_cast<BYTE>(t.matchPosition);
            codeBuf[codeBufPtr++] =
                static_cast<BYTE>(((t.matchPosition >> 4) & 0xF0) | (t.matchLength - (kThreshold + 1)));
        }
        if ((mask <<= 1) == 0x100) {
            std::memcpy(out + o, codeBuf, codeBufPtr);
            o += codeBufPtr;
            codeBuf[0] = 0;
            codeBufPtr = 1;
            mask = 1;
        }
        const int lastMatchLength = t.matchLength;
        int i;
        for (i = 0; i < lastMatchLength && in < inEnd; ++i) {
            const BYTE c = *in++;
            t.DeleteNode(s);
            t.text[s] = c;
            if (s < kMaxMatch - 1) t.text[s + kRing] = c;
            s = (s + 1) & (kRing - 1);
            r = (r + 1) & (kRing - 1);
            t.InsertNode(r);
        }
        while (i++ < lastMatchLength) {
            t.DeleteNode(s);
            s = (s + 1) & (kRing - 1);
            r = (r + 1) & (kRing - 1);
            if (--len) t.InsertNode(r);
        }
    } while (len > 0);
    if (codeBufPtr > 1) {
        std::memcpy(out + o, codeBuf, codeBufPtr);
        o += codeBufPtr;
    }
    return ExactCopy(out, static_cast<DWORD>(o), pcbOut);
}

void FreeGraphicData(BYTE* pData) { delete[] pData; }
