// Strings of the UI plug-in that both the driver resource library and the
// plug-in's own module carry (the plug-in falls back to its own module).
#pragma once

#include <restable.h>

#define IDS_CURRENT_SETTINGS 89

static const RESOURCE_STRING kUiStrings[] = {
    {IDS_CURRENT_SETTINGS, u"Current Settings"},
};
