// GDI engine surfaces and palettes.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "machine/Machine.h"
#include "winbase.h"
#include "winddi.h"
#include "platform_test.h"

namespace {

// A surface handle is the address of its Surface. so holds what callers see, and ownsBits marks
// bits allocated here, which are freed on delete.
struct Surface {
    SURFOBJ so;
    bool ownsBits = false;
};

// Indexed palettes keep their colors and bitfield palettes keep the red, green and blue masks; the
// other modes keep none.
struct Palette {
    ULONG mode = 0;
    std::vector<ULONG> colors;
};

// g_mutex guards both handle sets and g_uniq.
std::mutex g_mutex;
std::unordered_set<Surface*>& Surfaces()
{
    // The set is allocated once and never destroyed, so it outlives static destruction at exit.
    static auto* s = new std::unordered_set<Surface*>();
    return *s;
}
std::unordered_set<Palette*>& Palettes()
{
    static auto* p = new std::unordered_set<Palette*>();
    return *p;
}

int BitsPerPixel(ULONG format)
{
    switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    // Any other format gives 0, which EngCreateBitmap rejects.
    default: return 0;
    }
}

ULONG g_uniq = 1;

}  // namespace

extern "C" {

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits)
{
    int bpp = BitsPerPixel(iFormat);
    if (!bpp || sizl.cx <= 0 || sizl.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rows are rounded up to whole 32-bit units: cx 10 at 24 bits is 240 bits, and 271 / 32 gives
    // 8 units, a stride of 32 bytes.
    uint64_t stride = ((uint64_t)sizl.cx * (uint64_t)bpp + 31) / 32 * 4;
    if (pvBits) {
        // For caller-supplied bits, the absolute value of lWidth becomes the stride and must be at
        // least the minimum row size.
        uint64_t given = (uint64_t)(lWidth < 0 ? -(int64_t)lWidth : lWidth);
        if (given < stride) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        stride = given;
    }
    uint64_t total = stride * (uint64_t)sizl.cy;
    // A bitmap larger than 0x7FFFFFFF bytes fails as out of memory before anything is allocated.
    if (total > 0x7FFFFFFFull) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* s = new Surface();
    memset(&s->so, 0, sizeof s->so);
    if (pvBits) {
        s->so.pvBits = pvBits;
    } else {
        // When kw::AllocationShouldFail reports true, creation fails as if memory ran out.
        if (kw::AllocationShouldFail()) {
            delete s;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // BMF_NOZEROINIT skips zeroing; otherwise the bits start zeroed.
        s->so.pvBits = (fl & BMF_NOZEROINIT) ? malloc(total ? total : 1) : calloc(1, total ? total : 1);
        if (!s->so.pvBits) {
            delete s;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        s->ownsBits = true;
    }
    s->so.hsurf = (HSURF)s;
    s->so.sizlBitmap = sizl;
    s->so.cjBits = (ULONG)total;
    // Top-down bitmaps start scan 0 at the first row with a positive delta. Bottom-up ones start
    // at the last row and step back by the stride.
    if (fl & BMF_TOPDOWN) {
        s->so.pvScan0 = s->so.pvBits;
        s->so.lDelta = (LONG)stride;
    } else {
        s->so.pvScan0 = (BYTE*)s->so.pvBits + (sizl.cy - 1) * stride;
        s->so.lDelta = -(LONG)stride;
    }
    s->so.iBitmapFormat = iFormat;
    s->so.iType = STYPE_BITMAP;
    s->so.fjBitmap = (USHORT)(fl & BMF_TOPDOWN);
    std::lock_guard<std::mutex> lock(g_mutex);
    // iUniq is taken from g_uniq under the lock, so each surface gets a distinct value.
    s->so.iUniq = g_uniq++;
    Surfaces().insert(s);
    return (HBITMAP)s;
}

SURFOBJ* EngLockSurface(HSURF hsurf)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Surfaces().find((Surface*)hsurf);
    // A handle is valid only while it is in the set. No lock is held once this returns, and
    // EngUnlockSurface below does nothing.
    return it == Surfaces().end() ? nullptr : &(*it)->so;
}

void EngUnlockSurface(SURFOBJ*) {}

BOOL EngDeleteSurface(HSURF hsurf)
{
    Surface* s = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Surfaces().find((Surface*)hsurf);
        if (it == Surfaces().end()) return FALSE;
        s = *it;
        // The surface leaves the set under the lock and is freed outside it; caller-supplied bits
        // are not freed.
        Surfaces().erase(it);
    }
    if (s->ownsBits) free(s->so.pvBits);
    delete s;
    return TRUE;
}

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue)
{
    auto* p = new Palette();
    p->mode = iMode;
    if (iMode & PAL_INDEXED) {
        // Indexed palettes take at most 65536 colors, and with no pulColors they start all zero.
        if (cColors > 65536) {
            delete p;
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        p->colors.assign(cColors, 0);
        if (pulColors) memcpy(p->colors.data(), pulColors, cColors * sizeof(ULONG));
    } else if (iMode & PAL_BITFIELDS) {
        p->colors = {flRed, flGreen, flBlue};
    } else if (!(iMode & (PAL_RGB | PAL_BGR | PAL_CMYK))) {
        delete p;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Palettes().insert(p);
    return (HPALETTE)p;
}

BOOL EngDeletePalette(HPALETTE hpal)
{
    Palette* p = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Palettes().find((Palette*)hpal);
        if (it == Palettes().end()) return FALSE;
        p = *it;
        Palettes().erase(it);
    }
    delete p;
    return TRUE;
}

UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Palettes().find((Palette*)hpal);
    if (it == Palettes().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const Palette* p = *it;
    // Non-indexed palettes report no entries, even when the buffer is null.
    if (!(p->mode & PAL_INDEXED)) return 0;
    UINT n = (UINT)p->colors.size();
    // A null buffer asks only for the entry count.
    if (!pPalEntries) return n;
    if (iStart >= n) return 0;
    // The copy is limited to the entries from iStart to the end.
    UINT count = cEntries < n - iStart ? cEntries : n - iStart;
    for (UINT i = 0; i < count; ++i) {
        ULONG c = p->colors[iStart + i];
        // Each color holds red in its low byte, then green and blue: 0x00332211 gives red 0x11,
        // green 0x22 and blue 0x33.
        pPalEntries[i].peRed = (BYTE)(c & 0xFF);
        pPalEntries[i].peGreen = (BYTE)((c >> 8) & 0xFF);
        pPalEntries[i].peBlue = (BYTE)((c >> 16) & 0xFF);
        pPalEntries[i].peFlags = 0;
    }
    return count;
}

PVOID EngAllocMem(ULONG Flags, ULONG MemSize, ULONG)
{
    // A zero size still asks for one byte, and the third argument is ignored.
    return HeapAlloc(GetProcessHeap(), (Flags & FL_ZERO_MEMORY) ? HEAP_ZERO_MEMORY : 0, MemSize ? MemSize : 1);
}

void EngFreeMem(PVOID Mem)
{
    // A null pointer is ignored.
    if (Mem) HeapFree(GetProcessHeap(), 0, Mem);
}

int PlatTest_EnginePaletteCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Reports how many palettes exist at the moment, read under the lock.
    return (int)Palettes().size();
}

int PlatTest_EngineSurfaceCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return (int)Surfaces().size();
}

}  // extern "C"
