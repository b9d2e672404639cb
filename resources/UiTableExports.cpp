// Page and dialog templates and bitmaps of the UI plug-in.
#include "UiResources.h"

extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries)
{
    return UiDialogTemplates(pcEntries);
}

extern "C" const RESOURCE_IMAGE* ResourceImageTable(UINT* pcEntries)
{
    return UiImages(pcEntries);
}
