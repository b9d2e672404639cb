// The detector's own life and the barcode read the label finders call; the
// two modes that drive the finders stand above them in CropModes.cpp.
#include "finder/CropDetector.h"

#include "engine/EngineAlloc.h"
#include "reader/BarcodeReader.h"

namespace {

// Failure points of the barcode read (module of the detector).
enum : uint32_t {
    kPointResultsNoMemory = 1,  // DetectBarcodes: result items
    kPointNoResultList = 2,     // DetectBarcodes: no result list
    kPointReadFailed = 3,       // DetectBarcodes: the read failed
};

}  // namespace

CropDetector::CropDetector()
{
    m_vLabelImages.clear();
    ClearErrorHistory();
}

CropDetector::~CropDetector()
{
    FreeLabelImages();
}

void CropDetector::FreeLabelImages()
{
    for (LabelImage& label : m_vLabelImages) {
        if (label.pixels) {
            EngineFree(label.pixels);
            label.pixels = nullptr;
        }
    }
}

int CropDetector::DetectBarcodes(const ImageInfo* image, const DetectOptions* options,
                                 BarcodeResultList* results)
{
    ClearErrorHistory();
    if (!results) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, kPointNoResultList);
        return DETECT_INVALID_ARGUMENT;
    }
    results->count = 0;
    EngineBuffer<BarcodeResult> items = CallocEngineBuffer<BarcodeResult>(BARCODE_RESULT_CAPACITY);
    results->items = items.get();
    if (!items) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_DETECTOR, kPointResultsNoMemory);
        return DETECT_NO_MEMORY;
    }
    const int rc = ReadBarcodes(image, options, results);
    if (rc != DETECT_OK) {
        PushErrorHistory(ERRCAT_PASSED_UP, ERRMOD_DETECTOR, kPointReadFailed);
        results->items = nullptr;
        results->count = 0;
        return rc;
    }
    items.release();  // the caller's list owns the items from here on
    return DETECT_OK;
}
