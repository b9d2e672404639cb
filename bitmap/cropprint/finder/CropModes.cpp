// The two modes of the crop-print engine: label crops of a grid (mode A) and
// label images (mode B), each driving its label finder, and the adoption of
// the finder's records as the detector's labels.
#include "finder/CropDetector.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/EngineAlloc.h"
#include "finder/LabelFinderA.h"
#include "finder/LabelFinderB.h"

namespace {

// Failure points of the two modes (module of the detector).
enum : uint32_t {
    kPointCropsNoList = 3,        // DetectLabelCrops: no crop list
    kPointCropsNoPage = 5,        // DetectLabelCrops: no page or pixels
    kPointCropsFormat = 7,        // DetectLabelCrops: page not 8-bit
    kPointCropsExtent = 9,        // DetectLabelCrops: not one byte a pixel, or page too small
    kPointCropsNoMemory = 11,     // DetectLabelCrops: crop list cannot grow
    kPointImagesNoPage = 24,      // DetectLabelImages: no page or pixels
    kPointImagesNoWidth = 25,     // DetectLabelImages: no label width
    kPointImagesNoList = 27,      // DetectLabelImages, AdoptFinderLabels: no label list
    kPointImagesFormat = 29,      // DetectLabelImages: page not 8-bit
    kPointImagesPixelSize = 31,   // DetectLabelImages: neither 1 nor 3 bytes a pixel
    kPointImagesDpiFlag = 32,     // DetectLabelImages: resolution flag neither 0 nor 1
    kPointImagesExtent = 33,      // DetectLabelImages: page too small
    kPointImagesNotFound = 34,    // DetectLabelImages: the finder failed
    kPointImagesNoMemory = 35,    // AdoptFinderLabels: label copies
};

bool IsEightBitFormat(uint32_t format)
{
    return format == IMAGE_FORMAT_GREY8 || format == IMAGE_FORMAT_GREY8_ALT;
}

// Pages smaller than this in any direction are refused by both modes.
constexpr uint32_t kMinPageExtent = 100;

bool HasUsableExtent(const ImageInfo* page)
{
    return page->width >= kMinPageExtent && page->height >= kMinPageExtent &&
           page->stride >= kMinPageExtent && page->stride >= page->width;
}

// A result list whose items are freed on every exit of the scope that holds
// it. The finder's steps may release the items themselves (leaving them
// null); Release frees what is left early.
struct HeldResults {
    BarcodeResultList list = {0, nullptr};

    HeldResults() = default;
    HeldResults(const HeldResults&) = delete;
    HeldResults& operator=(const HeldResults&) = delete;
    ~HeldResults() { Release(); }
    void Release()
    {
        EngineFree(list.items);
        list.items = nullptr;
    }
};

void ReleaseFinderRecords(LabelImage* records, uint32_t recordCount)
{
    for (uint32_t i = 0; i < recordCount; ++i) {
        EngineFree(records[i].pixels);
        records[i].pixels = nullptr;
        records[i].vstBarLocationList.clear();
        records[i].vstBarLocationList.shrink_to_fit();
    }
}

}  // namespace

int CropDetector::DetectLabelCrops(const ImageInfo* page, std::vector<CropRect>* crops)
{
    ClearErrorHistory();
    if (!crops) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointCropsNoList);
        return DETECT_INVALID_ARGUMENT;
    }
    if (!page || !page->pixels) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointCropsNoPage);
        return DETECT_INVALID_ARGUMENT;
    }
    if (!IsEightBitFormat(page->format)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointCropsFormat);
        return DETECT_INVALID_ARGUMENT;
    }
    if (page->bytesPerPixel != 1 || !HasUsableExtent(page)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointCropsExtent);
        return DETECT_INVALID_ARGUMENT;
    }

    HeldResults results;
    uint32_t state = 0;
    int rc = FindGridBarcodes(page, &results.list, &state);
    if (rc != DETECT_OK)
        return rc;
    ImageRect rects[LABEL_CROP_CAPACITY] = {};
    uint32_t count = 0;
    rc = BuildLabelCrops(page, &results.list, rects, &count);
    results.Release();
    if (rc != DETECT_OK)
        return rc;

    count = std::min<uint32_t>(count, LABEL_CROP_CAPACITY);
    const size_t before = crops->size();
    try {
        for (uint32_t i = 0; i < count; ++i) {
            CropRect crop;
            crop.byteOffset = static_cast<uint32_t>(rects[i].y) * page->stride +
                              static_cast<uint32_t>(rects[i].x) * page->bytesPerPixel;
            crop.width = static_cast<uint32_t>(rects[i].width);
            crop.height = static_cast<uint32_t>(rects[i].height);
            crops->push_back(crop);
        }
    } catch (const std::bad_alloc&) {
        crops->resize(before);
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_DETECTOR, kPointCropsNoMemory);
        return DETECT_NO_MEMORY;
    }
    return DETECT_OK;
}

int CropDetector::DetectLabelImages(const ImageInfo* page, uint32_t labelWidthDots,
                                    std::vector<LabelImage>* labels, uint32_t bNot300Dpi)
{
    ClearErrorHistory();
    LabelImage records[LABEL_IMAGE_CAPACITY];

    if (!page || !page->pixels) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesNoPage);
        return DETECT_INVALID_ARGUMENT;
    }
    if (labelWidthDots == 0) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesNoWidth);
        return DETECT_INVALID_ARGUMENT;
    }
    if (!labels) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesNoList);
        return DETECT_INVALID_ARGUMENT;
    }
    if (!IsEightBitFormat(page->format)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesFormat);
        return DETECT_INVALID_ARGUMENT;
    }
    if (page->bytesPerPixel != 1 && page->bytesPerPixel != 3) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesPixelSize);
        return DETECT_INVALID_ARGUMENT;
    }
    if (bNot300Dpi != 0 && bNot300Dpi != 1) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesDpiFlag);
        return DETECT_INVALID_ARGUMENT;
    }
    if (!HasUsableExtent(page)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesExtent);
        return DETECT_INVALID_ARGUMENT;
    }

    uint32_t count = 0;
    const int rc = FindLabelImages(page, labelWidthDots, bNot300Dpi, records, &count);
    if (rc != DETECT_OK) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_DETECTOR, kPointImagesNotFound);
        ReleaseFinderRecords(records, LABEL_IMAGE_CAPACITY);
        return rc;
    }
    return AdoptFinderLabels(records, LABEL_IMAGE_CAPACITY, count, labels);
}

int CropDetector::AdoptFinderLabels(LabelImage* records, uint32_t recordCount, uint32_t count,
                                    std::vector<LabelImage>* labels)
{
    if (!records)
        return DETECT_INVALID_ARGUMENT;
    if (!labels) {
        ReleaseFinderRecords(records, recordCount);
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointImagesNoList);
        return DETECT_INVALID_ARGUMENT;
    }
    count = std::min(count, recordCount);
    bool failed = false;
    for (uint32_t i = 0; i < count; ++i) {
        LabelImage& record = records[i];
        const size_t size = static_cast<size_t>(record.stride) * record.height;
        EngineBuffer<uint8_t> pixels = AllocEngineBuffer<uint8_t>(size);
        if (!pixels) {
            failed = true;
            break;
        }
        if (record.pixels && size)
            std::memcpy(pixels.get(), record.pixels, size);

        LabelImage label;
        label.pixels = pixels.get();
        label.width = record.width;
        label.stride = record.stride;
        label.height = record.height;
        label.format = record.format;
        label.bytesPerPixel = record.bytesPerPixel;
        label.antiAliased = record.antiAliased;
        label.rescaled = record.rescaled;
        try {
            label.vstBarLocationList = record.vstBarLocationList;
            m_vLabelImages.push_back(label);
        } catch (const std::bad_alloc&) {
            failed = true;
            break;
        }
        pixels.release();  // owned by the detector from here on
        try {
            labels->push_back(label);
        } catch (const std::bad_alloc&) {
            failed = true;
            break;
        }
        EngineFree(record.pixels);
        record.pixels = nullptr;
    }

    if (failed) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_DETECTOR, kPointImagesNoMemory);
        ReleaseFinderRecords(records, recordCount);
        DropAllLabels(labels);
        return DETECT_NO_MEMORY;
    }
    ReleaseFinderRecords(records, recordCount);
    return DETECT_OK;
}

// Releases every label of this detector and removes from `labels` the records
// that share their pixels, so that no record is left pointing at freed memory.
void CropDetector::DropAllLabels(std::vector<LabelImage>* labels)
{
    if (labels) {
        auto sharesPixels = [this](const LabelImage& candidate) {
            if (!candidate.pixels)
                return false;
            for (const LabelImage& own : m_vLabelImages)
                if (own.pixels == candidate.pixels)
                    return true;
            return false;
        };
        labels->erase(std::remove_if(labels->begin(), labels->end(), sharesPixels),
                      labels->end());
    }
    FreeLabelImages();
    m_vLabelImages.clear();
}
