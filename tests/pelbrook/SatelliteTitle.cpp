// A satellite resource library whose application title differs from the
// program's own.
#include <windows.h>

namespace {

const RESOURCE_STRING kStrings[] = {
    {102, u"Label Media"},
};

}  // namespace

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    if (pcEntries) *pcEntries = 1;
    return kStrings;
}
