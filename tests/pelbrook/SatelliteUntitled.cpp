// A satellite resource library that lacks the application title.
#include <windows.h>

namespace {

const RESOURCE_STRING kStrings[] = {
    {101, u"&About Pelbrook..."},
};

}  // namespace

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    if (pcEntries) *pcEntries = 1;
    return kStrings;
}
