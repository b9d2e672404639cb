// QR finder location in the row scan: bar tracks whose rows keep showing the
// 1:1:3:1:1 finder pattern are confirmed along their column and measured;
// after the last row the finders are grouped in threes at the corners of a
// right isosceles triangle, and each group's region goes to the QR decoder.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "reader/RowScan.h"

// One finder pattern: its centre and the traced length of its middle bar
// (about three modules).
struct QrFinder {
    double x;
    double y;
    double size;
};

// The QR locator's own state in the row scan.
struct QrLocatorState {
    int32_t count;
    QrFinder finders[SCAN_FINDER_CAPACITY];
};

// Measures the finder whose middle bar the track follows. 0 with the finder,
// non-zero when the bar cannot be traced.
int MeasureQrFinder(const ScanContext* pContext, const BarTrack* pTrack, QrFinder* pFinder);

// Whether three finder centres lie at the corners of a right isosceles
// triangle. On 1, *pnCorner is the index (0 to 2) of the finder at the right
// angle and *pdLeg the length of a leg; either may be null.
int IsQrFinderTriple(const GridPoint centres[3], int* pnCorner, double* pdLeg);

// Where a symbol of three grouped finders lies: the centre between the
// bottom-left and top-right finders, its side and its angle (degrees, 0 to
// 360, 0 when the symbol stands upright).
struct QrFrame {
    int32_t centreX;
    int32_t centreY;
    int32_t side;
    double angle;
};

// The frame of a triple: its centres, the corner index and leg from
// IsQrFinderTriple, and the middle-bar size of one of its finders.
QrFrame ComputeQrFrame(const GridPoint centres[3], int nCorner, double dLeg, double dFinderSize);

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
