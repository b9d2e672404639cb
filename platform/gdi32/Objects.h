// GDI objects of the headless windows: images loaded from resources, stock
// and solid brushes, device contexts. Internal.
#pragma once

#include "windef.h"

namespace kw::gdi {
// A bitmap or icon over pixels that outlive it (a module's resource table).
HANDLE NewImage(UINT type, LONG cx, LONG cy, const DWORD* pixels, UINT resourceId);
bool ImageInfo(HANDLE h, UINT& type, LONG& cx, LONG& cy, UINT& resourceId);
HDC NewDC();
bool FreeDC(HDC hdc);
}  // namespace kw::gdi
