// Fitting one region of a mode-B page to the label width. Barcodes are cut
// out and shrunk by whole pixels per module, so their bars stay sharp and
// their widths integral; only the rest of the region is resampled, and each
// barcode is pasted back at its proportional place inside its quiet zone.
#pragma once

#include <cstdint>

#include "engine/CropTypes.h"

// Margins and module minimums by print resolution.
struct FitConstants {
    int32_t matrixMargin;     // added around a 2D symbol before cutting
    int32_t maxicodeMargin;
    int32_t minModule;        // a shrunk symbol's modules must stay above this
    int32_t maxicodeMinModule;
};
const FitConstants& FitConstantsFor(uint32_t bNot300Dpi);

// True when a reading direction lies within `tolerance` degrees of the
// horizontal, either way round: (-t, t], (180 - t, 180 + t] or (-180 - t, -180 + t].
bool IsNearHorizontal(double angle, double tolerance);

// A region without barcodes: turned clockwise when it is wider than the
// label and wider than high, then resampled when still too wide. `fitted`
// gets a new buffer (EngineAlloc).
int FitRegionWithoutBarcodes(const ImageInfo* region, ImageInfo* fitted, uint32_t labelWidthDots);

// A region with 1 to 9 barcodes (coordinates relative to the region). The
// list is turned with the region and gets each barcode's antiAliased and
// rescaled flags. 6 when a barcode cannot be shrunk far enough.
int FitRegionWithBarcodes(const ImageInfo* region, ImageInfo* fitted, BarcodeResultList* barcodes,
                          uint32_t labelWidthDots, uint32_t bNot300Dpi);

// --- steps -----------------------------------------------------------------

// A copy of `region`, turned clockwise when it is wider than the label and
// wider than high.
int MakePortrait(const ImageInfo* region, ImageInfo* portrait, uint32_t labelWidthDots);
// `source` resampled bilinearly to `labelWidthDots`, keeping its aspect.
int ResampleToLabelWidth(const ImageInfo* source, ImageInfo* resampled, uint32_t labelWidthDots);
// `image` thresholded at 128: one byte per pixel (1 dark), rows padded to 4.
int BinariseRegion(const ImageInfo* image, ImageInfo* binary);
// Cuts each linear barcode's box down to its first run of dark rows
// (horizontal codes) or columns (vertical codes).
int TrimLinearBoxes(const ImageInfo* binary, BarcodeResultList* barcodes);

struct ClearPoint {
    double x;
    double y;
};
// Sweeps the segment p-e towards d; the last position before a line that
// meets a dark pixel of `binary`, or d's end when none does.
ClearPoint ScanClearDistance(const ImageInfo* binary, ClearPoint p, ClearPoint e, ClearPoint d);
// The quiet zone around `box` along one direction (0 horizontal, 1
// vertical); the other axis, when not measured yet (its extent still 0),
// takes the box's. `zone` starts zeroed.
int MeasureQuietZone(const BarLocation* box, const ImageInfo* binary, ImageRect* zone, int direction);
// Pulls overlapping quiet zones apart, pair by pair.
void SeparateQuietZones(ImageRect* zones, uint32_t count);
// Parts 0..n-1 hold the barcodes' boxes, part n the image with every box whitened.
int CutBarcodes(const ImageInfo* image, const BarcodeResultList* barcodes, ImageInfo* parts);
// The new width of a shrunk symbol, by whole pixels per module, or 6.
int FitLinearBarcode(const ImageRect* scaledZone, const ImageInfo* part, double moduleWidth,
                     double angle, int32_t minModule, int32_t* newWidth);
int FitMatrixBarcode(const ImageRect* scaledZone, const ImageInfo* part, double moduleWidth,
                     int32_t minModule, int32_t* newWidth);
// Moves the scaled quiet zone's start to where the symbol lands in the label.
void PlaceBarcode(const BarLocation* box, ImageRect* scaledZone, double angle, int32_t symbology,
                  double scale);
// The background part n with every symbol pasted into its scaled quiet zone.
int ComposeLabel(const ImageRect* scaledZones, uint32_t count, const ImageInfo* scaledParts,
                 ImageInfo* fitted);
