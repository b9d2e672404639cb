// Names of the post-print actions, cut occurrences, graphic formats and
// print-speed units that the model tables refer to by string id.
#include "ResourceTable.h"

#include "ModelStrings.h"

static ResourceStringBlock s_modelStrings(kModelStrings, RESOURCE_STRING_COUNT(kModelStrings));
