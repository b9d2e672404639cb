// Finder geometry that QR Code and Han Xin Code share: the order of three
// finders around a right angle, a finder's size measured along its middle
// bar, the test that three finders form a symbol's corners, and the frame
// of the symbol they span.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "engine/ScanTracks.h"

// Of the corner finder C and the other two finders A and B, tells which of A
// and B is the bottom-left finder and which the top-right one.
void OrderQrFinders(const GridPoint* pA, const GridPoint* pB, const GridPoint* pC, GridPoint* pBottomLeft,
                    GridPoint* pTopRight);

// One finder pattern: its centre and the traced length of its middle bar
// (about three modules).
struct QrFinder {
    double x;
    double y;
    double size;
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
