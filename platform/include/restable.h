// String resources of a module. A library that holds string resources
// exports ResourceStringTable, which LoadStringW reads.
#pragma once

#include "windef.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

struct RESOURCE_STRING {
    UINT uId;
    const WCHAR* pszText;
};

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries);

#pragma GCC visibility pop
