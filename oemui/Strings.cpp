// The plug-in's own resources, used when the driver resource library cannot
// be loaded: the string table (the list texts of the model tables and the
// texts of the pages, sorted by id), and the same page and dialog templates
// and bitmaps as that library.

#include <algorithm>
#include <vector>

#include "ModelStrings.h"
#include "UiResources.h"
#include "UiStringTable.h"

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    static const std::vector<RESOURCE_STRING> table = [] {
        std::vector<RESOURCE_STRING> rows(std::begin(kModelStrings), std::end(kModelStrings));
        rows.insert(rows.end(), std::begin(kUiStrings), std::end(kUiStrings));
        std::stable_sort(rows.begin(), rows.end(),
                         [](const RESOURCE_STRING& a, const RESOURCE_STRING& b) { return a.uId < b.uId; });
        return rows;
    }();
    if (pcEntries)
        *pcEntries = static_cast<UINT>(table.size());
    return table.data();
}

extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries)
{
    return UiDialogTemplates(pcEntries);
}

extern "C" const RESOURCE_IMAGE* ResourceImageTable(UINT* pcEntries)
{
    return UiImages(pcEntries);
}
