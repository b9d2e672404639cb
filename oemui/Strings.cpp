// The plug-in's own string table, used when the driver resource library
// cannot be loaded: the list texts of the model tables.

#include <restable.h>

#include "ModelTables.h"

namespace {

const RESOURCE_STRING kStrings[] = {
    {11, u"Use Current Printer Settings"},
    {12, u"None"},
    {13, u"Tear"},
    {14, u"Rewind Printed Labels"},
    {15, u"Peel"},
    {16, u"Cut"},
    {17, u"Partial cut"},
    {18, u"After Every Label"},
    {19, u"After idential copies"},
    {20, u"After Print Job"},
    {21, u"After a Specified Interval"},
    {22, u"Uncompressed 8-bit"},
    {23, u"High Density"},
    {24, u"RLE Compression"},
    {IDS_SPEED_UNIT_MMS, u"mm/s"},
    {IDS_SPEED_UNIT_IPS, u"ips"},
};

}  // namespace

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    if (pcEntries)
        *pcEntries = static_cast<UINT>(sizeof(kStrings) / sizeof(kStrings[0]));
    return kStrings;
}
