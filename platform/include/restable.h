// String resources of a module. A library that holds string resources
// exports ResourceStringTable, which LoadStringW reads.
#pragma once

#include "windef.h"

struct RESOURCE_STRING {
    UINT uId;
    const WCHAR* pszText;
};

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries);
