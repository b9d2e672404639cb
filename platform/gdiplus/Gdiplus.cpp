// GDI+ flat API: start-up tokens, bitmaps in 1, 4, 8, 24 and 32 bits per
// pixel, rotation and flips, pixel locking and scaled drawing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "gdiplus.h"
#include "machine/Machine.h"
#include "platform_test.h"

namespace Gdiplus {

namespace {

// Guards only the start-up token set and counter. Bitmap and graphics objects take no lock.
std::mutex g_mutex;
std::set<ULONG_PTR> g_tokens;
ULONG_PTR g_nextToken = 0x1000;

// The library counts as started while at least one token from GdiplusStartup has not been passed
// to GdiplusShutdown. In this file only GdipCreateBitmapFromScan0 checks it.
bool Started()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_tokens.empty();
}

// These are the six formats the bitmap code can store. IsDirect below picks the three that have no
// palette.
bool KnownFormat(PixelFormat f)
{
    return f == PixelFormat1bppIndexed || f == PixelFormat4bppIndexed || f == PixelFormat8bppIndexed ||
           f == PixelFormat24bppRGB || f == PixelFormat32bppRGB || f == PixelFormat32bppARGB;
}

bool IsDirect(PixelFormat f) { return f == PixelFormat24bppRGB || f == PixelFormat32bppRGB || f == PixelFormat32bppARGB; }

// Rows are rounded up to whole 32-bit words, computed in 64 bits. For example, 10 pixels at 1 bit
// give (10+31)/32*4 = 4 bytes, and 10 pixels at 24 bits give (240+31)/32*4 = 32 bytes.
INT StrideOf(INT width, PixelFormat f) { return (INT)(((int64_t)width * GetPixelFormatSize(f) + 31) / 32 * 4); }

// Every bitmap made here is of this type, and AsBitmap casts any GpImage to it.
struct BitmapImpl : GpBitmap {
    INT width = 0, height = 0, stride = 0;
    PixelFormat format = 0;
    // Points into owned when the bitmap allocated its own pixels. For GdipCreateBitmapFromScan0
    // given a buffer, it points into the caller's memory instead, which must then outlive the
    // bitmap.
    BYTE* scan0 = nullptr;
    // Empty while scan0 belongs to the caller. GdipImageRotateFlip fills it, and from then on the
    // bitmap owns its pixels.
    std::vector<BYTE> owned;
    // A grey ramp for indexed formats, empty for direct ones. Get looks indices up here.
    std::vector<ARGB> palette;
    REAL dpiX = 96, dpiY = 96;
    // Set from a successful GdipBitmapLockBits until GdipBitmapUnlockBits. A second lock or a
    // rotate/flip returns WrongState meanwhile.
    bool locked = false;
    // Lock state of a converted copy.
    std::vector<BYTE> lockCopy;
    Rect lockRect;
    UINT lockFlags = 0;
    PixelFormat lockFormat = 0;

    // A caller's stride may be negative, so rows step upward from scan0. The row number is widened
    // to ptrdiff_t before the multiply.
    BYTE* Row(INT y) const { return scan0 + (ptrdiff_t)y * stride; }

    // The pixel as stored: a palette index or a BGRA value.
    uint32_t Raw(INT x, INT y) const
    {
        const BYTE* r = Row(y);
        switch (GetPixelFormatSize(format)) {
        // The most significant bit is the leftmost pixel. For example, x = 10 reads byte 1, bit 7
        // - 2 = 5.
        case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
        // An even x is the high nibble. For example, x = 3 reads the low nibble of byte 1.
        case 4: return (x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4);
        case 8: return r[x];
        // Stored as blue, green, red bytes, read back with full alpha.
        case 24: return (uint32_t)r[x * 3] | ((uint32_t)r[x * 3 + 1] << 8) | ((uint32_t)r[x * 3 + 2] << 16) | 0xFF000000u;
        default: {
            uint32_t v;
            memcpy(&v, r + x * 4, 4);
            // 32bppRGB ignores the stored top byte and reads as opaque, while 32bppARGB keeps its
            // alpha.
            return format == PixelFormat32bppRGB ? (v | 0xFF000000u) : v;
        }
        }
    }

    // For packed formats only the pixel's own bits change, its neighbours in the byte are kept. 24
    // bits drops the top byte of v.
    void SetRaw(INT x, INT y, uint32_t v)
    {
        BYTE* r = Row(y);
        switch (GetPixelFormatSize(format)) {
        case 1:
            if (v & 1) r[x >> 3] |= (BYTE)(0x80 >> (x & 7));
            else r[x >> 3] &= (BYTE) ~(0x80 >> (x & 7));
            break;
        case 4:
            if (x & 1) r[x >> 1] = (BYTE)((r[x >> 1] & 0xF0) | (v & 15));
            else r[x >> 1] = (BYTE)((r[x >> 1] & 0x0F) | ((v & 15) << 4));
            break;
        case 8: r[x] = (BYTE)v; break;
        case 24:
            r[x * 3] = (BYTE)v;
            r[x * 3 + 1] = (BYTE)(v >> 8);
            r[x * 3 + 2] = (BYTE)(v >> 16);
            break;
        default: memcpy(r + x * 4, &v, 4); break;
        }
    }

    // Indexed pixels go through the palette. An index past the palette's end, possible after
    // GdipSetImagePalette with fewer entries, reads as opaque black.
    ARGB Get(INT x, INT y) const
    {
        uint32_t v = Raw(x, y);
        if (IsIndexedPixelFormat(format)) return v < palette.size() ? palette[v] : 0xFF000000u;
        return v;
    }
};

// target is not owned. Deleting the graphics leaves the bitmap alone, and the bitmap must outlive
// it because Clear and Draw write through it.
struct GraphicsImpl : GpGraphics {
    BitmapImpl* target = nullptr;
    InterpolationMode interpolation = InterpolationModeBilinear;
};

// Evenly spaced greys from black to white. For 4 bits n = 16 and entry i is i*255/15, so entry 1
// is 17. For 1 bit the entries are 0 and 255.
std::vector<ARGB> GreyPalette(PixelFormat f)
{
    std::vector<ARGB> p;
    if (!IsIndexedPixelFormat(f)) return p;
    UINT n = 1u << GetPixelFormatSize(f);
    for (UINT i = 0; i < n; ++i) {
        uint32_t g = n == 1 ? 0 : i * 255 / (n - 1);
        p.push_back(0xFF000000u | (g << 16) | (g << 8) | g);
    }
    return p;
}

// Pixels start zeroed, so an indexed bitmap reads palette entry 0 (black) and 32bppARGB reads
// transparent black.
BitmapImpl* NewBitmap(INT w, INT h, PixelFormat f)
{
    auto* b = new BitmapImpl();
    b->width = w;
    b->height = h;
    b->format = f;
    b->stride = StrideOf(w, f);
    b->owned.assign((size_t)b->stride * (size_t)h, 0);
    b->scan0 = b->owned.data();
    b->palette = GreyPalette(f);
    return b;
}

BitmapImpl* AsBitmap(GpImage* image) { return static_cast<BitmapImpl*>(image); }

// Source-over onto an opaque result, ignoring under's alpha. For example, channels 200 over 100 at
// alpha 128 give (25600+12700+127)/255 = 150.
uint32_t Blend(uint32_t over, uint32_t under)
{
    uint32_t a = over >> 24;
    if (a == 255) return over;
    if (a == 0) return under;
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        uint32_t c = (((over >> s) & 255) * a + ((under >> s) & 255) * (255 - a) + 127) / 255;
        out |= c << s;
    }
    return out;
}

// Converts a value to a pixel of a direct format.
uint32_t ToDirect(ARGB c, PixelFormat f) { return f == PixelFormat32bppARGB ? c : (c | 0xFF000000u); }

}  // namespace

extern "C" {

// Accepts versions 1 to 3, and suppressing the background thread requires output, whose hooks are
// set null. Each successful call adds a new token to the set.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output)
{
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
    if (input->SuppressBackgroundThread && !output) return InvalidParameter;
    std::lock_guard<std::mutex> lock(g_mutex);
    *token = g_nextToken++;
    g_tokens.insert(*token);
    if (output) {
        output->NotificationHook = nullptr;
        output->NotificationUnhook = nullptr;
    }
    return Ok;
}

// An unknown token is ignored. Once the set is empty, Started is false and
// GdipCreateBitmapFromScan0 returns GdiplusNotInitialized.
void GdiplusShutdown(ULONG_PTR token)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tokens.erase(token);
}

// With null scan0 the bitmap gets its own zeroed pixels. Otherwise it wraps the caller's memory,
// whose stride must be a multiple of 4 and at least one packed row in magnitude.
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap)
{
    if (!bitmap) return InvalidParameter;
    *bitmap = nullptr;
    if (!Started()) return GdiplusNotInitialized;
    if (width <= 0 || height <= 0 || !KnownFormat(format)) return InvalidParameter;
    // A packed size above the INT maximum is refused. For example, 30000 by 30000 at 32 bits needs
    // 3.6e9 bytes and gets OutOfMemory.
    if ((int64_t)StrideOf(width, format) * height > 0x7FFFFFFF) return OutOfMemory;
    // kw::AllocationShouldFail returning true makes this return OutOfMemory before anything is
    // allocated.
    if (kw::AllocationShouldFail()) return OutOfMemory;
    if (!scan0) {
        *bitmap = NewBitmap(width, height, format);
        return Ok;
    }
    if (stride % 4 != 0 || std::abs((int64_t)stride) < StrideOf(width, format)) return InvalidParameter;
    auto* b = new BitmapImpl();
    b->width = width;
    b->height = height;
    b->format = format;
    b->stride = stride;
    b->scan0 = scan0;
    b->palette = GreyPalette(format);
    *bitmap = b;
    return Ok;
}

// The rectangle must lie fully inside the source. Format 0 keeps the source's format. A different
// format must be direct and is filled with palette-resolved colours, while the same format copies
// stored values, indices included.
GpStatus GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height, PixelFormat format, GpBitmap* srcBitmap,
                              GpBitmap** dstBitmap)
{
    auto* src = static_cast<BitmapImpl*>(srcBitmap);
    if (!src || !dstBitmap || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > src->width ||
        y + height > src->height)
        return InvalidParameter;
    if (!KnownFormat(format) && format != 0) return InvalidParameter;
    PixelFormat f = format ? format : src->format;
    if (f != src->format && !IsDirect(f)) return InvalidParameter;
    BitmapImpl* d = NewBitmap(width, height, f);
    // The copy takes the source's palette only when the format is unchanged and the source has
    // one. Otherwise it keeps the new format's grey ramp, which is empty for direct formats.
    d->palette = src->palette.empty() ? d->palette : (f == src->format ? src->palette : d->palette);
    d->dpiX = src->dpiX;
    d->dpiY = src->dpiY;
    for (INT j = 0; j < height; ++j)
        for (INT i = 0; i < width; ++i)
            d->SetRaw(i, j, f == src->format ? src->Raw(x + i, y + j) : ToDirect(src->Get(x + i, y + j), f));
    *dstBitmap = d;
    return Ok;
}

// Same size and format, through GdipCloneBitmapAreaI. On failure *cloneImage is set to null.
GpStatus GdipCloneImage(GpImage* image, GpImage** cloneImage)
{
    auto* b = AsBitmap(image);
    if (!b || !cloneImage) return InvalidParameter;
    GpBitmap* out = nullptr;
    GpStatus st = GdipCloneBitmapAreaI(0, 0, b->width, b->height, b->format, b, &out);
    *cloneImage = out;
    return st;
}

// The owned pixel vector goes with the object, and a caller's scan0 buffer is left to the caller.
GpStatus GdipDisposeImage(GpImage* image)
{
    if (!image) return InvalidParameter;
    delete AsBitmap(image);
    return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, UINT* width)
{
    if (!image || !width) return InvalidParameter;
    *width = (UINT)AsBitmap(image)->width;
    return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height)
{
    if (!image || !height) return InvalidParameter;
    *height = (UINT)AsBitmap(image)->height;
    return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format)
{
    if (!image || !format) return InvalidParameter;
    *format = AsBitmap(image)->format;
    return Ok;
}

// The low two bits count quarter turns clockwise, and bit 4 then mirrors horizontally. In a 3x2
// image turned once, pixel (0,0) lands at (h-1-0, 0) = (1,0) of the new 2x3 image.
GpStatus GdipImageRotateFlip(GpImage* image, RotateFlipType rfType)
{
    auto* b = AsBitmap(image);
    if (!b || rfType < 0 || rfType > 7) return InvalidParameter;
    if (b->locked) return WrongState;
    int rot = rfType & 3;
    bool flipX = (rfType & 4) != 0;
    INT w = b->width, h = b->height;
    INT nw = (rot & 1) ? h : w, nh = (rot & 1) ? w : h;
    // Pixels are built in a temporary and then swapped in. Stored values are copied raw, so the
    // palette still fits, and stride is recomputed for the new width.
    BitmapImpl tmp;
    tmp.width = nw;
    tmp.height = nh;
    tmp.format = b->format;
    tmp.stride = StrideOf(nw, b->format);
    tmp.owned.assign((size_t)tmp.stride * (size_t)nh, 0);
    tmp.scan0 = tmp.owned.data();
    for (INT y = 0; y < h; ++y) {
        for (INT x = 0; x < w; ++x) {
            INT dx, dy;
            switch (rot) {
            case 1: dx = h - 1 - y; dy = x; break;   // 90 degrees clockwise
            case 2: dx = w - 1 - x; dy = h - 1 - y; break;
            case 3: dx = y; dy = w - 1 - x; break;   // 270 degrees clockwise
            default: dx = x; dy = y; break;
            }
            if (flipX) dx = nw - 1 - dx;
            tmp.SetRaw(dx, dy, b->Raw(x, y));
        }
    }
    b->width = nw;
    b->height = nh;
    b->stride = tmp.stride;
    b->owned.swap(tmp.owned);
    b->scan0 = b->owned.data();
    // A quarter turn swaps the axes, so the resolutions swap too.
    if (rot & 1) std::swap(b->dpiX, b->dpiY);
    return Ok;
}

GpStatus GdipGetImagePaletteSize(GpImage* image, INT* size)
{
    auto* b = AsBitmap(image);
    if (!b || !size) return InvalidParameter;
    *size = (INT)(sizeof(ColorPalette) + (b->palette.empty() ? 0 : (b->palette.size() - 1) * sizeof(ARGB)));
    return Ok;
}

GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, INT size)
{
    auto* b = AsBitmap(image);
    INT need = 0;
    // The buffer must be at least the size GdipGetImagePaletteSize reports.
    if (!b || !palette || GdipGetImagePaletteSize(image, &need) != Ok || size < need) return InvalidParameter;
    palette->Flags = 0;
    palette->Count = (UINT)b->palette.size();
    for (size_t i = 0; i < b->palette.size(); ++i) palette->Entries[i] = b->palette[i];
    return Ok;
}

GpStatus GdipSetImagePalette(GpImage* image, const ColorPalette* palette)
{
    auto* b = AsBitmap(image);
    // Takes 1 to 256 entries, even for a direct bitmap, where Get never reads them.
    if (!b || !palette || palette->Count == 0 || palette->Count > 256) return InvalidParameter;
    b->palette.assign(palette->Entries, palette->Entries + palette->Count);
    return Ok;
}

GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, REAL xdpi, REAL ydpi)
{
    auto* b = static_cast<BitmapImpl*>(bitmap);
    if (!b || xdpi <= 0 || ydpi <= 0) return InvalidParameter;
    b->dpiX = xdpi;
    b->dpiY = ydpi;
    return Ok;
}

GpStatus GdipGetImageHorizontalResolution(GpImage* image, REAL* resolution)
{
    if (!image || !resolution) return InvalidParameter;
    *resolution = AsBitmap(image)->dpiX;
    return Ok;
}

GpStatus GdipGetImageVerticalResolution(GpImage* image, REAL* resolution)
{
    if (!image || !resolution) return InvalidParameter;
    *resolution = AsBitmap(image)->dpiY;
    return Ok;
}

// A null rect locks the whole bitmap. Same format at a byte-aligned start points straight into
// scan0. For example, 1 bit at X = 8 aligns but X = 3 does not, and then only a direct requested
// format is allowed, through a copy.
GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format,
                            BitmapData* data)
{
    auto* b = static_cast<BitmapImpl*>(bitmap);
    if (!b || !data) return InvalidParameter;
    if (b->locked) return WrongState;
    Rect r = rect ? *rect : Rect(0, 0, b->width, b->height);
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > b->width || r.Y + r.Height > b->height)
        return InvalidParameter;
    if (!KnownFormat(format)) return InvalidParameter;
    if (flags & ImageLockModeUserInputBuf) return NotImplemented;
    UINT bpp = GetPixelFormatSize(b->format);
    data->Width = (UINT)r.Width;
    data->Height = (UINT)r.Height;
    data->PixelFormat = format;
    data->Reserved = 0;
    if (format == b->format && ((uint64_t)r.X * bpp) % 8 == 0) {
        data->Stride = b->stride;
        data->Scan0 = b->Row(r.Y) + (size_t)r.X * bpp / 8;
        b->lockCopy.clear();
    } else if (IsDirect(format)) {
        INT stride = StrideOf(r.Width, format);
        b->lockCopy.assign((size_t)stride * (size_t)r.Height, 0);
        BitmapImpl view;
        view.width = r.Width;
        view.height = r.Height;
        view.format = format;
        view.stride = stride;
        view.scan0 = b->lockCopy.data();
        // Filled only for read locks, so a write-only lock starts from zeros.
        if (flags & ImageLockModeRead)
            for (INT y = 0; y < r.Height; ++y)
                for (INT x = 0; x < r.Width; ++x) view.SetRaw(x, y, ToDirect(b->Get(r.X + x, r.Y + y), format));
        data->Stride = stride;
        data->Scan0 = b->lockCopy.data();
        view.scan0 = nullptr;
    } else {
        return InvalidParameter;
    }
    // Lock state is recorded only on success, so a failed lock leaves the bitmap unlocked.
    b->locked = true;
    b->lockRect = r;
    b->lockFlags = flags;
    b->lockFormat = format;
    return Ok;
}

GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data)
{
    auto* b = static_cast<BitmapImpl*>(bitmap);
    if (!b || !data) return InvalidParameter;
    if (!b->locked) return WrongState;
    // A direct lock already wrote into scan0, so only a converted copy taken for writing needs
    // copying back. An indexed bitmap cannot take colours back, so the lock is released and
    // InvalidParameter returned.
    if (!b->lockCopy.empty() && (b->lockFlags & ImageLockModeWrite)) {
        if (!IsDirect(b->format)) {
            b->lockCopy.clear();
            b->locked = false;
            return InvalidParameter;
        }
        BitmapImpl view;
        view.width = b->lockRect.Width;
        view.height = b->lockRect.Height;
        view.format = b->lockFormat;
        // Same stride the lock computed, from the rectangle width and lock format.
        view.stride = StrideOf(view.width, view.format);
        view.scan0 = b->lockCopy.data();
        for (INT y = 0; y < view.height; ++y)
            for (INT x = 0; x < view.width; ++x)
                b->SetRaw(b->lockRect.X + x, b->lockRect.Y + y, ToDirect(view.Get(x, y), b->format));
    }
    b->lockCopy.clear();
    b->locked = false;
    return Ok;
}

GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color)
{
    auto* b = static_cast<BitmapImpl*>(bitmap);
    if (!b || !color || x < 0 || y < 0 || x >= b->width || y >= b->height) return InvalidParameter;
    *color = b->Get(x, y);
    return Ok;
}

// Only direct formats accept colours, so indexed bitmaps return InvalidParameter.
GpStatus GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color)
{
    auto* b = static_cast<BitmapImpl*>(bitmap);
    if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height || !IsDirect(b->format)) return InvalidParameter;
    b->SetRaw(x, y, ToDirect(color, b->format));
    return Ok;
}

GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics)
{
    if (!image || !graphics) return InvalidParameter;
    auto* b = AsBitmap(image);
    // As with the real library, indexed bitmaps have no graphics context.
    if (!IsDirect(b->format)) return OutOfMemory;
    auto* g = new GraphicsImpl();
    g->target = b;
    *graphics = g;
    return Ok;
}

GpStatus GdipDeleteGraphics(GpGraphics* graphics)
{
    if (!graphics) return InvalidParameter;
    delete static_cast<GraphicsImpl*>(graphics);
    return Ok;
}

// Overwrites every pixel without blending. An ARGB target keeps the colour's alpha, and the other
// direct formats get it opaque.
GpStatus GdipGraphicsClear(GpGraphics* graphics, ARGB color)
{
    auto* g = static_cast<GraphicsImpl*>(graphics);
    if (!g) return InvalidParameter;
    for (INT y = 0; y < g->target->height; ++y)
        for (INT x = 0; x < g->target->width; ++x) g->target->SetRaw(x, y, ToDirect(color, g->target->format));
    return Ok;
}

GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode)
{
    auto* g = static_cast<GraphicsImpl*>(graphics);
    if (!g || mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return InvalidParameter;
    // Default is stored as bilinear, so GdipGetInterpolationMode never reports Default.
    g->interpolation = mode == InterpolationModeDefault ? InterpolationModeBilinear : mode;
    return Ok;
}

GpStatus GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode)
{
    auto* g = static_cast<GraphicsImpl*>(graphics);
    if (!g || !mode) return InvalidParameter;
    *mode = g->interpolation;
    return Ok;
}

// The mode is ignored; only a null graphics fails.
GpStatus GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode) { return graphics ? Ok : InvalidParameter; }
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode) { return graphics ? Ok : InvalidParameter; }

// Scales the source rectangle onto the destination rectangle, clipped to the target. A negative
// destination width or height mirrors the image, and a zero one draws nothing.
GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth, INT dstheight,
                                INT srcx, INT srcy, INT srcwidth, INT srcheight, GpUnit srcUnit, const void*, void*,
                                void*)
{
    auto* g = static_cast<GraphicsImpl*>(graphics);
    auto* src = AsBitmap(image);
    if (!g || !src || srcUnit != UnitPixel || srcwidth <= 0 || srcheight <= 0) return InvalidParameter;
    if (dstwidth == 0 || dstheight == 0) return Ok;
    BitmapImpl* dst = g->target;
    // Only NearestNeighbor and LowQuality pick nearest; every other mode samples bilinearly.
    bool nearest = g->interpolation == InterpolationModeNearestNeighbor || g->interpolation == InterpolationModeLowQuality;
    // Only 32bppARGB sources blend over the target; other formats overwrite it.
    bool alpha = src->format == PixelFormat32bppARGB;
    double sxScale = (double)srcwidth / dstwidth, syScale = (double)srcheight / dstheight;
    // x0 to x1 covers the destination span whichever way it runs, clipped to the target.
    INT x0 = std::max(0, std::min(dstx, dstx + dstwidth)), x1 = std::min(dst->width, std::max(dstx, dstx + dstwidth));
    INT y0 = std::max(0, std::min(dsty, dsty + dstheight)), y1 = std::min(dst->height, std::max(dsty, dsty + dstheight));
    auto sample = [&](double fx, double fy) -> uint32_t {
        // Pixels outside the source rectangle repeat its edge.
        auto clampX = [&](double v) { return std::min(std::max(v, (double)srcx), (double)(srcx + srcwidth - 1)); };
        auto clampY = [&](double v) { return std::min(std::max(v, (double)srcy), (double)(srcy + srcheight - 1)); };
        // Also clamps to the bitmap, so a source rectangle reaching past it repeats the bitmap's
        // edge.
        auto at = [&](INT x, INT y) {
            x = std::min(std::max(x, 0), src->width - 1);
            y = std::min(std::max(y, 0), src->height - 1);
            return src->Get(x, y);
        };
        if (nearest) return at((INT)std::floor(clampX(fx)), (INT)std::floor(clampY(fy)));
        // Shifts by half a pixel to sample between centres. For example, fx = srcx + 0.75 becomes
        // 0.25, weighting column ix by 0.75 and ix+1 by 0.25.
        fx = clampX(fx - 0.5);
        fy = clampY(fy - 0.5);
        INT ix = (INT)std::floor(fx), iy = (INT)std::floor(fy);
        double ax = fx - ix, ay = fy - iy;
        INT ix1 = std::min(ix + 1, srcx + srcwidth - 1), iy1 = std::min(iy + 1, srcy + srcheight - 1);
        uint32_t c00 = at(ix, iy), c10 = at(ix1, iy), c01 = at(ix, iy1), c11 = at(ix1, iy1);
        uint32_t out = 0;
        // All four channels, alpha included, are interpolated.
        for (int s = 0; s < 32; s += 8) {
            double v = ((c00 >> s) & 255) * (1 - ax) * (1 - ay) + ((c10 >> s) & 255) * ax * (1 - ay) +
                       ((c01 >> s) & 255) * (1 - ax) * ay + ((c11 >> s) & 255) * ax * ay;
            out |= (uint32_t)std::lround(v) << s;
        }
        return out;
    };
    for (INT y = y0; y < y1; ++y) {
        // Maps the destination pixel's centre back into the source. With a scale of 2 and y =
        // dsty, fy = srcy + 1.
        double fy = srcy + ((y - dsty) + 0.5) * syScale;
        // With negative height, syScale is negative, so -syScale is positive and row dsty-1 maps
        // to srcy + 0.5*|syScale|, the top of the source.
        if (dstheight < 0) fy = srcy + ((dsty - y) - 0.5) * -syScale;
        for (INT x = x0; x < x1; ++x) {
            double fx = srcx + ((x - dstx) + 0.5) * sxScale;
            if (dstwidth < 0) fx = srcx + ((dstx - x) - 0.5) * -sxScale;
            uint32_t c = sample(fx, fy);
            // Blends over the colour already in the target.
            if (alpha) c = Blend(c, dst->Get(x, y));
            dst->SetRaw(x, y, ToDirect(c, dst->format));
        }
    }
    return Ok;
}

// Draws the whole source into the given rectangle.
GpStatus GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height)
{
    auto* src = AsBitmap(image);
    if (!src) return InvalidParameter;
    return GdipDrawImageRectRectI(graphics, image, x, y, width, height, 0, 0, src->width, src->height, UnitPixel,
                                  nullptr, nullptr, nullptr);
}

// Draws at the source's own size.
GpStatus GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y)
{
    auto* src = AsBitmap(image);
    if (!src) return InvalidParameter;
    return GdipDrawImageRectI(graphics, image, x, y, src->width, src->height);
}

}  // extern "C"

}  // namespace Gdiplus

// Counts tokens not yet passed to GdiplusShutdown.
extern "C" int PlatTest_GdiplusOpenTokens()
{
    std::lock_guard<std::mutex> lock(Gdiplus::g_mutex);
    return (int)Gdiplus::g_tokens.size();
}
