// Names of the post-print actions, cut occurrences, graphic formats and
// print-speed units that the model tables refer to by string id.  The driver
// resource library and the UI plug-in's own fallback table both serve these
// rows.
#pragma once

#include <restable.h>

#include "ModelTables.h"

constexpr RESOURCE_STRING kModelStrings[] = {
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
