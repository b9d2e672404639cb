// Strings of the resource library.  Each source file declares its block with
// a static ResourceStringBlock; the exported table holds every block's
// strings sorted by id.
#pragma once

#include <windef.h>
#include <restable.h>

class ResourceStringBlock {
public:
    ResourceStringBlock(const RESOURCE_STRING* pStrings, UINT cStrings);
};

#define RESOURCE_STRING_COUNT(a) static_cast<UINT>(sizeof(a) / sizeof((a)[0]))
