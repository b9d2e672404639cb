// The barcode reader: finds and reads every barcode of one page image.
#pragma once

#include <cstdint>

#include "engine/CropTypes.h"
#include "engine/DecoderContract.h"

// ---------------------------------------------------------------------------
// Reads every barcode of the image into results (room for 100 items).
// 0 the passes ran (also when nothing was found); 3 out of memory; 4 a
// missing argument or an image the reader cannot take; 5 a bad region, no
// symbology enabled or an image the binarisation cannot take; 7 a step of a
// pass failed. On any non-zero result results->count is 0.
int ReadBarcodes(const ImageInfo* image, const DetectOptions* options,
                 BarcodeResultList* results);

// Drops every linear result whose centre lies inside the box of a
// two-dimensional result of the list (boxes as the passes leave them:
// centre, extent along and across the angle): bars read out of a symbol's
// modules are no symbol. The order of the others is kept.
void DropLinearInsideMatrixSymbols(BarcodeResultList* pList);

// One PDF417 symbol read in two passes, the first time from too short a
// trace (so that its erased box left the rest of it for the next pass), is
// reported once: of two stacked results with one text, one centred inside
// the other's box, the one with the larger box stays (of two of one size,
// the earlier). The order of the others is kept.
void DropRepeatedStackedSymbols(BarcodeResultList* pList);

// One linear symbol read twice, on pieces whose measured directions differ
// by more than the joining of pieces allows (short bars give a rough
// direction), is reported once: of two results with one code and one text
// whose boxes (as the passes leave them) lie on one another or touch, one
// above the other along the bars, the later is folded into the earlier,
// whose box grows to cover both. Two printed symbols never overlap, and
// symbols of one text printed one above the other stand apart along the
// rows or stay two. The order of the others is kept.
void FoldOverlappingLinearReads(BarcodeResultList* pList);
