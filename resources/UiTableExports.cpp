// The resource library's exported tables of the UI plug-in's page and dialog
// templates and bitmaps; the tables themselves are kept once, in common/.
#include "UiResources.h"

extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries)
{
    return UiDialogTemplates(pcEntries);
}

extern "C" const RESOURCE_IMAGE* ResourceImageTable(UINT* pcEntries)
{
    return UiImages(pcEntries);
}
