// QR finder location in the row scan: bar tracks whose rows keep showing the
// 1:1:3:1:1 finder pattern are confirmed along their column and measured;
// after the last row the finders are grouped in threes at the corners of a
// right isosceles triangle, and each group's region goes to the QR decoder.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "common2d/FinderGeometry.h"
#include "engine/ScanTracks.h"
#include "qr/QrDecoder.h"

// The QR locator's own state in the row scan.
struct QrLocatorState {
    int32_t count;
    QrFinder finders[SCAN_FINDER_CAPACITY];
};

// The square of trunc(sqrt(2) x side) around the frame's centre, cut at the
// image: an overflow to the left or top shortens it, one to the right or
// bottom makes it end one pixel inside the image.
CropRectD QrCropRect(const ImageBuffer* pImage, const QrFrame* pFrame);

// Tests the bar tracks that have shown the finder pattern on enough rows and
// adds the confirmed finders to the locator's list. 0, or 1 when the list is full.
int TestQrFinderTracks(ScanContext* pContext, BarTrackList* pTracks);

// Groups the finders and decodes each group; appends what it reads to the
// result list. 0, or 1 when a step failed.
int LocateQrSymbols(QrLocatorState* pState, const ImageBuffer* pImage, BarcodeResultList* pResults);

// Row-scan hooks of the locator table.
int InitQrLocator(ScanContext* pContext);
void FreeQrLocator(ScanContext* pContext);
int LocateQrAfterRows(ScanContext* pContext, BarcodeResultList* pResults);

// The locator's row of the table.
inline constexpr ScanLocator kQrScanLocator = {
    &ScanConfig::qr, InitQrLocator, FreeQrLocator, nullptr, 0, TestQrFinderTracks, 177, LocateQrAfterRows, 111,
};

// Decodes the QR symbol of a crop around three finders (centres in the
// crop's coordinates) and appends what it read to the list (the caller checks
// room and fills the box and angle). The same three results as DecodeLinear;
// a symbol that cannot be decoded is a completed attempt that appends nothing.
// A one-byte binary crop may be a region of a larger image read in place, its
// rows nPitch bytes apart (0: the crop's width).
int DecodeQr(const DecoderImage* pCrop, BarcodeResultList* pResults, int* pbDecoded,
             const QrFinderSet* pFinders, size_t nPitch = 0);
