// Adds the UI plug-in's strings (the shared table of UiStringTable.h) to the
// resource library's string table.
#include "ResourceTable.h"

#include "UiStringTable.h"

static ResourceStringBlock s_uiStrings(kUiStrings, RESOURCE_STRING_COUNT(kUiStrings));
