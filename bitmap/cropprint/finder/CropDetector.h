// The one entry of the crop-print engine: finds label crops (mode A) or
// makes label images (mode B) on a page, and reads barcodes for the finders.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/CropTypes.h"

class CropDetector {
public:
    // Empties the label list and clears the process-wide error history.
    CropDetector();
    // Releases the label images' pixels.
    ~CropDetector();

    CropDetector(const CropDetector&) = delete;
    CropDetector& operator=(const CropDetector&) = delete;

    // Releases the pixels of every held label; the records stay, pixels null.
    void FreeLabelImages();

    // Reads barcodes. Allocates results->items for 100 results; the caller
    // releases them with EngineFree (they are null on failure).
    int DetectBarcodes(const ImageInfo* image, const DetectOptions* options,
                       BarcodeResultList* results);

    // Mode A: appends one crop per label found on the page.
    int DetectLabelCrops(const ImageInfo* page, std::vector<CropRect>* crops);

    // Mode B: appends up to five label images of labelWidthDots pixels width.
    // The pixels stay valid until this detector is destroyed.
    int DetectLabelImages(const ImageInfo* page, uint32_t labelWidthDots,
                          std::vector<LabelImage>* labels, uint32_t bNot300Dpi);

    // Second half of mode B: copies `count` finder records into new labels
    // appended to `labels` and to m_vLabelImages, and releases the finder's
    // pixel buffers and lists (all of them, also on failure).
    int AdoptFinderLabels(LabelImage* records, uint32_t recordCount, uint32_t count,
                          std::vector<LabelImage>* labels);

    std::vector<LabelImage> m_vLabelImages;

private:
    void DropAllLabels(std::vector<LabelImage>* labels);
};
