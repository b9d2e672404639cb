// GDI objects of the headless windows: images from resources, brushes,
// fonts and device contexts that keep their colours but draw nothing.
#include <cstring>
#include <map>
#include <mutex>

#include "gdi32/Objects.h"
#include "platform_test.h"
#include "wingdi.h"
#include "winuser.h"
#include "winerror.h"
#include "winbase.h"

namespace {

// One record per live handle in the table. Which fields matter depends on kind, and a device
// context is the record whose kind is still 0.
struct GdiObject {
    DWORD kind = 0;  // OBJ_BITMAP, OBJ_BRUSH, OBJ_FONT, OBJ_PEN, or 0 for a device context
    // Stock records come only from GetStockObject. DeleteObject never erases them, and
    // PlatTest_LiveImageCount leaves them out.
    bool stock = false;
    // images
    UINT imageType = IMAGE_BITMAP;
    // Image size in pixels. GetObjectW reports cx as bmWidth and cx * 4 as bmWidthBytes, so an
    // image 16 pixels wide gives 64 bytes per row.
    LONG cx = 0;
    LONG cy = 0;
    // Not owned: nothing here frees or copies the pixels, so that memory must outlive the handle.
    // GetObjectW hands it out as bmBits.
    const DWORD* pixels = nullptr;
    UINT resourceId = 0;
    // brushes
    COLORREF color = 0;
    // device contexts
    COLORREF textColor = 0;
    // Device contexts start with black text on a white, opaque background, and the Get calls
    // return these values until a Set call replaces them.
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
};

// Guards the object table and g_next. Every function that reads or changes either one takes it,
// and Find and FindDC expect their caller to hold it.
std::mutex g_mutex;
std::map<HANDLE, GdiObject>& Objects()
{
    // Created on first use and never deleted, so no exit-time destructor runs for the table.
    static auto* m = new std::map<HANDLE, GdiObject>();
    return *m;
}
// Each new object takes this value and advances it by 4, so a handle is not handed out twice even
// after its object was erased.
uintptr_t g_next = 0x20010;

// The caller must not hold g_mutex, because Add locks it itself and std::mutex is not recursive.
HANDLE Add(const GdiObject& o)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    HANDLE h = (HANDLE)g_next;
    g_next += 4;
    Objects()[h] = o;
    return h;
}

// The caller must hold g_mutex. The pointer into the map stays valid only until that entry is
// erased.
GdiObject* Find(HANDLE h)
{
    auto it = Objects().find(h);
    return it == Objects().end() ? nullptr : &it->second;
}

// Only kind 0 counts as a device context, so a brush or image handle passed as an HDC is refused.
GdiObject* FindDC(HDC hdc)
{
    GdiObject* o = Find((HANDLE)hdc);
    return o && o->kind == 0 ? o : nullptr;
}

// A device context's drawing state, read or replaced under the object lock;
// `failed` is what the call returns for a handle that is no device context.
template <typename T>
T ReadDcState(HDC hdc, T GdiObject::*field, T failed)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    GdiObject* dc = FindDC(hdc);
    return dc ? dc->*field : failed;
}

// The old value is read and the new one stored under one lock, so no other call can change the
// field in between. For a handle that is no device context, nothing is stored and failed is
// returned.
template <typename T>
T ExchangeDcState(HDC hdc, T GdiObject::*field, T value, T failed)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    GdiObject* dc = FindDC(hdc);
    if (!dc) return failed;
    T old = dc->*field;
    dc->*field = value;
    return old;
}

}  // namespace

namespace kw::gdi {

// Images are stored as OBJ_BITMAP whatever type says. This lets DestroyIcon delete icons through
// DeleteObject.
HANDLE NewImage(UINT type, LONG cx, LONG cy, const DWORD* pixels, UINT resourceId)
{
    GdiObject o;
    o.kind = OBJ_BITMAP;
    o.imageType = type;
    o.cx = cx;
    o.cy = cy;
    o.pixels = pixels;
    o.resourceId = resourceId;
    return Add(o);
}

// The outputs are written only on success. For an unknown or non-image handle they keep their
// values and false is returned.
bool ImageInfo(HANDLE h, UINT& type, LONG& cx, LONG& cy, UINT& resourceId)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    GdiObject* o = Find(h);
    if (!o || o->kind != OBJ_BITMAP) return false;
    type = o->imageType;
    cx = o->cx;
    cy = o->cy;
    resourceId = o->resourceId;
    return true;
}

// A default record has kind 0, which is what makes it a device context.
HDC NewDC() { return (HDC)Add(GdiObject()); }

// DeleteObject refuses kind 0, so device contexts are freed only here.
bool FreeDC(HDC hdc)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!FindDC(hdc)) return false;
    Objects().erase((HANDLE)hdc);
    return true;
}

}  // namespace kw::gdi

extern "C" {

// Each index from 0 to DEFAULT_GUI_FONT gets one handle, made on the first request and returned on
// every later one. The cache is filled under g_mutex.
HGDIOBJ GetStockObject(int i)
{
    static HANDLE stock[DEFAULT_GUI_FONT + 1] = {};
    if (i < 0 || i > DEFAULT_GUI_FONT) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!stock[i]) {
        GdiObject o;
        o.stock = true;
        static const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                           RGB(0, 0, 0),       RGB(255, 255, 255)};
        // The index decides the kind. Up to NULL_BRUSH it is a brush coloured from the table, up
        // to NULL_PEN a pen, and anything beyond that a font.
        if (i <= NULL_BRUSH) {
            o.kind = OBJ_BRUSH;
            o.color = brushes[i];
        } else if (i <= NULL_PEN) {
            o.kind = OBJ_PEN;
        } else {
            o.kind = OBJ_FONT;
        }
        // The handle is made inline rather than through Add because g_mutex is already held here.
        HANDLE h = (HANDLE)g_next;
        g_next += 4;
        Objects()[h] = o;
        stock[i] = h;
    }
    return stock[i];
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    GdiObject o;
    o.kind = OBJ_BRUSH;
    o.color = color;
    return (HBRUSH)Add(o);
}

// Only images answer. With pv null the call reports the size needed, and a buffer smaller than
// BITMAP gets 0 rather than a partial copy.
int GetObjectW(HANDLE h, int c, LPVOID pv)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    GdiObject* o = Find(h);
    if (!o || o->kind != OBJ_BITMAP) return 0;
    if (!pv) return (int)sizeof(BITMAP);
    if (c < (int)sizeof(BITMAP)) return 0;
    BITMAP bm = {};
    bm.bmWidth = o->cx;
    bm.bmHeight = o->cy;
    bm.bmWidthBytes = o->cx * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    bm.bmBits = (LPVOID)o->pixels;
    memcpy(pv, &bm, sizeof bm);
    return (int)sizeof(BITMAP);
}

DWORD GetObjectType(HGDIOBJ h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    GdiObject* o = Find(h);
    if (!o) return 0;
    return o->kind ? o->kind : 3;  // OBJ_DC
}

// Device contexts are refused, since FreeDC frees them. Stock objects report success but stay in
// the table, so their cached handles keep working.
BOOL DeleteObject(HGDIOBJ h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    GdiObject* o = Find(h);
    if (!o || o->kind == 0) return FALSE;
    if (!o->stock) Objects().erase(h);
    return TRUE;
}

int PlatTest_LiveImageCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    int count = 0;
    for (const auto& entry : Objects())
        if (entry.second.kind == OBJ_BITMAP && !entry.second.stock) ++count;
    return count;
}

BOOL DestroyIcon(HICON hIcon) { return DeleteObject((HGDIOBJ)hIcon); }

// Returns h itself rather than a previous selection, since nothing records selections. It returns
// null if either handle is unknown or hdc is no device context.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return FindDC(hdc) && Find(h) ? h : nullptr;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    return ExchangeDcState(hdc, &GdiObject::textColor, color, CLR_INVALID);
}

COLORREF GetTextColor(HDC hdc)
{
    return ReadDcState(hdc, &GdiObject::textColor, CLR_INVALID);
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    return ExchangeDcState(hdc, &GdiObject::bkColor, color, CLR_INVALID);
}

COLORREF GetBkColor(HDC hdc)
{
    return ReadDcState(hdc, &GdiObject::bkColor, CLR_INVALID);
}

int SetBkMode(HDC hdc, int mode)
{
    // Any mode other than TRANSPARENT or OPAQUE returns 0 and leaves the context unchanged.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return ExchangeDcState(hdc, &GdiObject::bkMode, mode, 0);
}

int GetBkMode(HDC hdc)
{
    return ReadDcState(hdc, &GdiObject::bkMode, 0);
}

}  // extern "C"
