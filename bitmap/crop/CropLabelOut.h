// Page-out of one crop label: the label image is made as for a page, with
// the label's size taken from the crop medium, and sent with the command
// stream of a page. The job's first crop label carries the full setup.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemDev.h"
#include "PageImage.h"

// The model name block: 220 zeroed bytes holding the first 32 characters of
// the driver name from byte 2 on.
#define CROP_MODEL_NAME_BLOCK_SIZE 220
#define CROP_MODEL_NAME_CHARS 32

// What every page driver and the crop-label page-out get of the page.
struct CropPrintSettings {
    DEVMODEW publicDevmode;  // copy of the page's public record
    OEMDEV oemDevmode;       // copy of the per-page block; its medium is the crop medium
    BYTE* pModelNameBlock;   // CROP_MODEL_NAME_BLOCK_SIZE bytes
};

// Makes the inverted 1-bit image of a label: brightness and contrast,
// halftoning, the 180-degree turn, label size from the crop medium (dots
// truncated), scaling, placement, offsets, margins and trimming. pCrop is
// the crop medium's block, which every label of a page shares and which is
// left as it is (a medium wider than the print head has its side margins
// moved under the head for this label only), pLive the job's settings,
// pPublic the job's public DEVMODE (may be null). The label's bits are
// changed by brightness and contrast.
PageImageResult PrepareCropLabelImage(const SURFOBJ* psoLabel, const OEMDEV* pCrop, const OEMDEV* pLive,
                                      const DEVMODEW* pPublic, MonoBitmap* pOut);

// Prints one crop label. Nothing is done when the job has no private block.
void WriteImage_CropPrint_PageOut_Spooler(SURFOBJ* psoLabel, CropPrintSettings* pSettings,
                                          const BYTE* pModelNameBlock, PDEVOBJ pdevobj, BOOL bLastPage);
