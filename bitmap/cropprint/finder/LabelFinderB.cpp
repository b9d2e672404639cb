// Placeholder of the mode-B label finder until the region search is built:
// it finds no barcode.
#include "finder/LabelFinderB.h"

int FindLabelImages(const ImageInfo* page, uint32_t labelWidthDots, uint32_t bNot300Dpi,
                    LabelImage* labels, uint32_t* count)
{
    (void)page;
    (void)labelWidthDots;
    (void)bNot300Dpi;
    (void)labels;
    if (count)
        *count = 0;
    PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, 11);
    return DETECT_NOT_FOUND;
}
