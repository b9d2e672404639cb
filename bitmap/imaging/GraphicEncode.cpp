#include "GraphicEncode.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "ByteWords.h"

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

// Compares the strings at key and cand, whose first bytes are equal: returns
// the index of the first byte among 1 .. 17 where they differ (18 when they
// agree), and sets bRight when key's byte there is the greater, that is,
// when key belongs on cand's right in a search tree.  Eight bytes are
// compared at once, as numbers, so the side needs no second look at the
// differing byte.
inline int CompareStrings(const BYTE* key, const BYTE* cand, int& bRight)
{
    uint64_t k = Load64Big(key + 1);
    uint64_t c = Load64Big(cand + 1);
    if (k != c) [[likely]] {
        bRight = k > c;
        return 1 + (std::countl_zero(k ^ c) >> 3);
    }
    k = Load64Big(key + 9);
    c = Load64Big(cand + 9);
    if (k != c) {
        bRight = k > c;
        return 9 + (std::countl_zero(k ^ c) >> 3);
    }
    bRight = key[17] > cand[17];
    return key[17] != cand[17] ? 17 : kMaxMatch;
}

// Binary search trees over the ring positions, one per first byte; the
// layout and the search are those of the classic public-domain coder, so
// that the coded bytes equal its output.  The children of a node are
// son[0][p] (smaller strings) and son[1][p] (greater or equal).
//
// A tree never holds two positions with the same 18-byte string: inserting
// a string that is already there puts the new position in the old one's
// place.  The trees are ordered by the whole string, so the search for a
// string that is present always reaches it, and reports it as the match at
// full length whatever path it took: no other node can match all 18 bytes,
// and the first node at the greatest length wins.  The strings of the
// positions in the trees never change while they are there, because a ring
// byte is overwritten only after every position whose string covers it has
// left.  So a full-length insert can skip the search whenever the one
// position holding its string is known:
//  - When the string at r - 1 equalled the one at r - 1 - d, the strings at
//    r and r - d are equal when their last bytes are (white runs, halftone
//    patterns and repeated rows of page images).  LzssEncode tries this
//    first.
//  - Otherwise a small table remembers, per hash of the string, the position
//    last inserted with it.  The table may be stale or hold another string
//    of the same hash, so a position is taken only when it is still in a
//    tree and its bytes equal the new string's; any other insert searches.
struct LzssTrees {
    static constexpr int kTableBits = 12;

    BYTE text[kRing + kMaxMatch - 1];
    uint16_t son[2][kRing + 257];   // son[1][kRing + 1 + c] are the roots
    uint16_t dad[kRing + 1];
    uint16_t lastWithHash[1 << kTableBits];

    LzssTrees()
    {
        std::memset(text, 0, sizeof text);
        std::memset(text, ' ', kRing - kMaxMatch);
        for (int i = kRing + 1; i <= kRing + 256; ++i) son[1][i] = kNil;
        for (int i = 0; i < kRing; ++i) dad[i] = kNil;
        for (auto& q : lastWithHash) q = kNil;
    }

    static int Hash(const BYTE* key)
    {
        uint64_t x = Load64(key) * 0x9E3779B97F4A7C15ull;
        x = (x ^ Load64(key + 8)) * 0xC2B2AE3D27D4EB4Full;
        x = (x ^ Load16(key + 16)) * 0x165667B19E3779F9ull;
        return static_cast<int>(x >> (64 - kTableBits));
    }

    static bool SameString(const BYTE* a, const BYTE* b)
    {
        return ((Load64(a) ^ Load64(b)) | (Load64(a + 8) ^ Load64(b + 8)) |
                static_cast<uint64_t>(Load16(a + 16) ^ Load16(b + 16))) == 0;
    }

    // Inserts the string at r into its tree and returns the length of the
    // longest match for it, with the match's position in matchPosition; an
    // earlier node of the search path wins on equal length, and a
    // full-length match replaces the old node by r.  Out of line, so that
    // the per-byte loop of the coder stays small.
    [[gnu::noinline]] int InsertNode(int r, int& matchPosition)
    {
        const BYTE* key = &text[r];
        const int h = Hash(key);
        const int known = lastWithHash[h];
        lastWithHash[h] = static_cast<uint16_t>(r);
        if (known != kNil && dad[known] != kNil && SameString(key, &text[known])) {
            matchPosition = known;
            ReplaceNode(known, r);
            return kMaxMatch;
        }
        son[0][r] = son[1][r] = kNil;
        int p = kRing + 1 + key[0];
        int bRight = 1;
        int matchLength = 0;
        int position = 0;
        for (;;) {
            int next;
            if (bRight) {
                if ((next = son[1][p]) == kNil) break;
            } else {
                if ((next = son[0][p]) == kNil) break;
            }
            p = next;
            const int i = CompareStrings(key, &text[p], bRight);
            if (i > matchLength) {
                position = p;
                matchLength = i;
                if (i == kMaxMatch) {
                    matchPosition = p;
                    ReplaceNode(p, r);
                    return kMaxMatch;
                }
            }
        }
        matchPosition = position;
        son[bRight][p] = static_cast<uint16_t>(r);
        dad[r] = static_cast<uint16_t>(p);
        return matchLength;
    }

    // Puts r in p's place in its tree; p leaves the tree.
    void ReplaceNode(int p, int r)
    {
        const int parent = dad[p];
        dad[r] = static_cast<uint16_t>(parent);
        son[0][r] = son[0][p];
        son[1][r] = son[1][p];
        dad[son[0][p]] = static_cast<uint16_t>(r);
        dad[son[1][p]] = static_cast<uint16_t>(r);
        if (son[1][parent] == p)
            son[1][parent] = static_cast<uint16_t>(r);
        else
            son[0][parent] = static_cast<uint16_t>(r);
        dad[p] = kNil;
    }

    // Removes node p, which is in a tree (by its in-order predecessor when
    // it has two children).
    [[gnu::noinline]] void DeleteNode(int p)
    {
        int q;
        if (son[1][p] == kNil) {
            q = son[0][p];
        } else if (son[0][p] == kNil) {
            q = son[1][p];
        } else {
            q = son[0][p];
            if (son[1][q] != kNil) {
                do {
                    q = son[1][q];
                } while (son[1][q] != kNil);
                son[1][dad[q]] = son[0][q];
                dad[son[0][q]] = dad[q];
                son[0][q] = son[0][p];
                dad[son[0][p]] = static_cast<uint16_t>(q);
            }
            son[1][q] = son[1][p];
            dad[son[1][p]] = static_cast<uint16_t>(q);
        }
        const int parent = dad[p];
        dad[q] = static_cast<uint16_t>(parent);
        if (son[1][parent] == p)
            son[1][parent] = static_cast<uint16_t>(q);
        else
            son[0][parent] = static_cast<uint16_t>(q);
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
    std::unique_ptr<LzssTrees> trees(new (std::nothrow) LzssTrees);
    if (!trees) return nullptr;
    LzssTrees& t = *trees;
    BYTE* out = work.get();
    size_t o = 0;

    const BYTE* in = pData;
    const BYTE* inEnd = pData + cbData;

    BYTE codeBuf[17];
    codeBuf[0] = 0;
    int codeBufPtr = 1;
    unsigned mask = 1;
    int s = 0;
    int r = kRing - kMaxMatch;
    int len;
    int matchPosition = 0;
    int matchLength = 0;
    int repeatDistance = 0;   // the last insert matched in full this far back; 0 when not
    // Inserts the string at r, the position after the last insert: when that
    // one repeated the string d bytes back and the new last byte does too,
    // the string at r - d is r's full-length match and is replaced at once.
    auto insertNext = [&](int at) {
        const int q = (at - repeatDistance) & (kRing - 1);
        if (repeatDistance != 0 && t.dad[q] != kNil && t.text[at + kMaxMatch - 1] == t.text[q + kMaxMatch - 1]) {
            t.ReplaceNode(q, at);
            matchPosition = q;
            matchLength = kMaxMatch;
            return;
        }
        matchLength = t.InsertNode(at, matchPosition);
        repeatDistance = matchLength == kMaxMatch ? (at - matchPosition) & (kRing - 1) : 0;
    };
    for (len = 0; len < kMaxMatch && in < inEnd; ++len) t.text[r + len] = *in++;
    for (int i = 1; i <= kMaxMatch; ++i) t.InsertNode(r - i, matchPosition);
    insertNext(r);
    do {
        if (matchLength > len) matchLength = len;
        if (matchLength <= kThreshold) {
            matchLength = 1;
            codeBuf[0] |= static_cast<BYTE>(mask);
            codeBuf[codeBufPtr++] = t.text[r];
        } else {
            codeBuf[codeBufPtr++] = static_cast<BYTE>(matchPosition);
            codeBuf[codeBufPtr++] =
                static_cast<BYTE>(((matchPosition >> 4) & 0xF0) | (matchLength - (kThreshold + 1)));
        }
        if ((mask <<= 1) == 0x100) {
            std::memcpy(out + o, codeBuf, codeBufPtr);
            o += codeBufPtr;
            codeBuf[0] = 0;
            codeBufPtr = 1;
            mask = 1;
        }
        const int lastMatchLength = matchLength;
        int i = 0;
        if (repeatDistance == 1) {
            // A run of one byte value: the string at r is 18 times the byte b
            // and matched the one at r - 1.  While the input goes on with b
            // and the position to overwrite is in no tree (so its delete does
            // nothing), each insert would move the run's node from r - 1 to r
            // and report r - 1 at full length.  The node is moved once, at the
            // end: no other step reads or changes the trees meanwhile.
            const int held = r;
            const BYTE b = t.text[r];
            while (i < lastMatchLength && in < inEnd && *in == b && t.dad[s] == kNil) {
                t.text[s] = b;
                if (s < kMaxMatch - 1) t.text[s + kRing] = b;
                ++in;
                ++i;
                s = (s + 1) & (kRing - 1);
                r = (r + 1) & (kRing - 1);
            }
            if (r != held) {
                t.ReplaceNode(held, r);
                matchPosition = (r - 1) & (kRing - 1);
                matchLength = kMaxMatch;
            }
        }
        for (; i < lastMatchLength && in < inEnd; ++i) {
            const BYTE c = *in++;
            if (t.dad[s] != kNil) t.DeleteNode(s);
            t.text[s] = c;
            if (s < kMaxMatch - 1) t.text[s + kRing] = c;
            s = (s + 1) & (kRing - 1);
            r = (r + 1) & (kRing - 1);
            insertNext(r);
        }
        while (i++ < lastMatchLength) {
            if (t.dad[s] != kNil) t.DeleteNode(s);
            s = (s + 1) & (kRing - 1);
            r = (r + 1) & (kRing - 1);
            if (--len) insertNext(r);
        }
    } while (len > 0);
    if (codeBufPtr > 1) {
        std::memcpy(out + o, codeBuf, codeBufPtr);
        o += codeBufPtr;
    }
    return ExactCopy(out, static_cast<DWORD>(o), pcbOut);
}

void FreeGraphicData(BYTE* pData) { delete[] pData; }
