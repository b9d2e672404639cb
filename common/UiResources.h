// The dialog templates and bitmaps of the UI plug-in's pages and dialogs.
// The driver resource library exports them, and the plug-in carries the
// same tables in its own module for when that library cannot be loaded.
#pragma once

#include <restable.h>

#include "UiDialogIds.h"

// Every page and dialog template, sorted by id.
const RESOURCE_DIALOG* UiDialogTemplates(UINT* pcEntries);
// The bitmaps the templates show, sorted by id.
const RESOURCE_IMAGE* UiImages(UINT* pcEntries);
