// Resources of a module: strings and images from the tables the module
// exports (restable.h). A null instance names the program itself.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "gdi32/Objects.h"
#include "kernel32/Modules.h"
#include "machine/Machine.h"
#include "user32/Window.h"
#include "winbase.h"

namespace {

// A null instance stands for the program's own module, as GetModuleHandleW(nullptr) returns it.
HMODULE ModuleOf(HINSTANCE hInstance) { return hInstance ? hInstance : GetModuleHandleW(nullptr); }

const char16_t* FindString(HINSTANCE hInstance, UINT uID)
{
    typedef const RESOURCE_STRING* (*TableProc)(UINT*);
    // The table is a function the module exports under this name: called with a count pointer, it
    // returns the rows and stores how many there are. A module without this export has no strings.
    auto table = (TableProc)kw::ModuleOwnSymbol(ModuleOf(hInstance), "ResourceStringTable");
    if (!table) return nullptr;
    UINT n = 0;
    const RESOURCE_STRING* rows = table(&n);
    // The rows are scanned in order and the first row with the id wins, so a duplicated id yields
    // its earliest text.
    for (UINT i = 0; rows && i < n; ++i)
        if (rows[i].uId == uID) return rows[i].pszText;
    return nullptr;
}

const RESOURCE_IMAGE* FindImage(HINSTANCE hInstance, UINT uID, UINT type)
{
    typedef const RESOURCE_IMAGE* (*TableProc)(UINT*);
    auto table = (TableProc)kw::ModuleOwnSymbol(ModuleOf(hInstance), "ResourceImageTable");
    if (!table) return nullptr;
    UINT n = 0;
    const RESOURCE_IMAGE* rows = table(&n);
    for (UINT i = 0; rows && i < n; ++i)
        if (rows[i].uId == uID && rows[i].uType == type) return &rows[i];
    return nullptr;
}

// Stock icons: plain 32 x 32 squares.
HANDLE StockIcon(UINT id)
{
    static DWORD pixels[32 * 32];
    static std::mutex mutex;
    static std::map<UINT, HANDLE> icons;
    std::lock_guard<std::mutex> lock(mutex);
    // Each id is made once and then cached, so repeated loads of one id return the same handle.
    // All ids share one gray pixel block, which is filled on the first call; the pixels[0] check
    // runs under the lock.
    auto it = icons.find(id);
    if (it != icons.end()) return it->second;
    if (pixels[0] == 0)
        for (DWORD& p : pixels) p = 0xFF808080;
    HANDLE h = kw::gdi::NewImage(IMAGE_ICON, 32, 32, pixels, id);
    icons[id] = h;
    return h;
}

}  // namespace

namespace kw::user {

HANDLE LoadResourceImage(HINSTANCE hInstance, LPCWSTR name, UINT type)
{
    if (!name) return nullptr;
    UINT id = 0;
    // Three name forms are accepted. An integer resource gives its id directly. "#42" gives 42 by
    // parsing the digits after the hash, and a non-number parses as 0. Any other string name is
    // reported as not found.
    if (IS_INTRESOURCE(name)) id = (UINT)(ULONG_PTR)name;
    else if (name[0] == u'#') id = (UINT)atoi(kw::Utf16ToUtf8(kw::View(name + 1)).c_str());
    else {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // With a null instance, any type except a bitmap with an id from 32512 through 32516 comes
    // from the shared stock cache instead of the program's table.
    if (!hInstance && type != IMAGE_BITMAP && id >= 32512 && id <= 32516) return StockIcon(id);
    const RESOURCE_IMAGE* image = FindImage(hInstance, id, type);
    if (!image) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Unlike stock icons, each call makes a new image object. The id is stored with it so that
    // ImageResourceId can report it later.
    return kw::gdi::NewImage(type, image->cx, image->cy, image->pPixels, id);
}

UINT ImageResourceId(HANDLE hImage)
{
    UINT type, id;
    LONG cx, cy;
    // Returns 0 when ImageInfo does not know the handle.
    return kw::gdi::ImageInfo(hImage, type, cx, cy, id) ? id : 0;
}

bool ImageSize(HANDLE hImage, LONG& cx, LONG& cy)
{
    UINT type, id;
    return kw::gdi::ImageInfo(hImage, type, cx, cy, id);
}

}  // namespace kw::user

extern "C" {

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = FindString(hInstance, uID);
    size_t len = kw::Wcslen(text);
    if (cchBufferMax == 0) {
        *(const char16_t**)lpBuffer = text;
        if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return (int)len;
    }
    if (cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = 0;
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Leaves room for the terminator: "Hello" into 4 characters copies "Hel" and returns 3.
    size_t n = len < (size_t)cchBufferMax - 1 ? len : (size_t)cchBufferMax - 1;
    memcpy(lpBuffer, text, n * sizeof(char16_t));
    lpBuffer[n] = 0;
    return (int)n;
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = 0;
    const char16_t* text = FindString(hInstance, uID);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // The text is converted to the ANSI code page first, so truncation counts bytes of the
    // converted text.
    std::string a = kw::ToAcp(kw::View(text));
    size_t n = a.size() < (size_t)cchBufferMax - 1 ? a.size() : (size_t)cchBufferMax - 1;
    memcpy(lpBuffer, a.data(), n);
    lpBuffer[n] = 0;
    return (int)n;
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int, int, UINT)
{
    // Size and flag arguments are ignored, and a cursor is looked up as an icon resource.
    if (type != IMAGE_BITMAP && type != IMAGE_ICON && type != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return kw::user::LoadResourceImage(hInst, name, type == IMAGE_CURSOR ? IMAGE_ICON : type);
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName)
{
    return (HBITMAP)kw::user::LoadResourceImage(hInstance, lpBitmapName, IMAGE_BITMAP);
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return (HICON)kw::user::LoadResourceImage(hInstance, lpIconName, IMAGE_ICON);
}

// The instance is ignored and only the low 16 bits of the name are kept, so every cursor is a
// stock square.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR lpCursorName) { return (HCURSOR)StockIcon((UINT)(ULONG_PTR)lpCursorName & 0xFFFF); }

}  // extern "C"
