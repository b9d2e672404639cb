// Names of the post-print actions, cut occurrences, graphic formats and
// print-speed units that the model tables refer to by string id.
#include "ResourceTable.h"

static const RESOURCE_STRING kModelStrings[] = {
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
    {87, u"mm/s"},
    {88, u"ips"},
};

static ResourceStringBlock s_modelStrings(kModelStrings, RESOURCE_STRING_COUNT(kModelStrings));
