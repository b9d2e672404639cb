// Strings of the UI plug-in's pages and dialogs.
#include "ResourceTable.h"

#include "UiStringTable.h"

static ResourceStringBlock s_uiStrings(kUiStrings, RESOURCE_STRING_COUNT(kUiStrings));
