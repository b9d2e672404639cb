// Placeholder of the mode-A label finder until the grid search is built:
// it finds nothing.
#include "LabelFinderA.h"

#include "EngineAlloc.h"

// Finds no barcodes: it empties the result list, sets the state to 0, records a not-found error
// for the finder, and returns DETECT_NOT_FOUND.
int FindGridBarcodes(const ImageInfo* page, BarcodeResultList* results, uint32_t* state)
{
    (void)page;
    if (results) {
        results->count = 0;
        results->items = nullptr;
    }
    if (state)
        *state = 0;
    PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, 15);
    return DETECT_NOT_FOUND;
}

int BuildLabelCrops(const ImageInfo* page, BarcodeResultList* results, ImageRect* rects,
                    uint32_t* count)
{
    (void)page;
    (void)rects;
    if (results) {
        // Unlike FindGridBarcodes, this releases the list's items with EngineFree before clearing
        // the list.
        EngineFree(results->items);
        results->items = nullptr;
        results->count = 0;
    }
    // The rects are never written; a count of 0 tells the caller that none hold a crop.
    if (count)
        *count = 0;
    PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, 33);
    return DETECT_NOT_FOUND;
}
