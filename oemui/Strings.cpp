// The plug-in's own string table, used when the driver resource library
// cannot be loaded: the list texts of the model tables.

#include "ModelStrings.h"

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    if (pcEntries)
        *pcEntries = static_cast<UINT>(sizeof(kModelStrings) / sizeof(kModelStrings[0]));
    return kModelStrings;
}
