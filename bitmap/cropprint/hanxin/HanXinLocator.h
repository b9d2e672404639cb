// Han Xin finder location in the row scan: runs of 1:1:1:1:3 or 3:1:1:1:1
// are followed from row to row as bar tracks, each track's dark block is
// measured, its orientation found and its pattern checked in eight
// directions; after the last row the finders are grouped into symbols (three
// at the corners of a right angle with a fourth, or two side by side) and
// each group goes to the Han Xin decoder.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "engine/ScanTracks.h"

// One confirmed finder: the centre of its dark block, the length of the
// block's dark run (about three modules) and the pattern's orientation
// (radians): 0 when its arms lie to the left of and above the block in an
// upright symbol, a quarter turn more for each quarter turn of the arms.
struct HanXinFinder {
    double x;
    double y;
    double size;
    double angle;
};
static_assert(sizeof(HanXinFinder) == 32);

// Bit of BarTrack::flags: the track's finder has been examined.
enum : uint8_t { TRACK_FLAG_HANXIN_EXAMINED = 8 };

// The Han Xin locator's own state in the row scan.
struct HanXinLocatorState {
    BarTrackList tracks;
    BarTrackList candidates;
    int32_t count;
    HanXinFinder finders[SCAN_FINDER_CAPACITY];
    // The same finders, each centre moved to the middle of its dark block
    // along the pattern's axes (see LocateHanXin).
    HanXinFinder centred[SCAN_FINDER_CAPACITY];
};

// Looks for finder runs in one row, tracks them and examines the tracks.
// 0, or 1 when the finder list is full.
int TrackHanXinRow(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y, BarcodeResultList* pResults);

// Groups the finders into symbols, decodes them (sampling pSampleImage, the
// image before speck filling, when given, and reading a symbol that does not
// read there again from pGreyPage, the grey page of the same size, when
// given), reports and erases each symbol read from pImage. 0; 1 when a
// decode failed fatally; 2 when out of memory.
int LocateHanXin(const HanXinLocatorState* pState, ImageBuffer* pImage, BarcodeResultList* pResults,
                 ImageBuffer* pSampleImage = nullptr, const ImageBuffer* pGreyPage = nullptr);

// The orientation of the dark block around (x, y): the symbol's turn folded
// into a quarter turn, -pi/4 to pi/4.
double FindFinderOrientation(const ImageBuffer* pImage, double x, double y, double dSize);
// The five runs outward from (x, y) along the angle: the whole run through
// the point, then the next four; a run of one pixel is merged back.
void CountFinderRuns(const ImageBuffer* pImage, double x, double y, double dAngle, int32_t counters[5]);
// Checks the 3:1:1:1:1 pattern in eight directions; true with the finder's
// angle and size set when three neighbouring directions match.
bool VerifyHanXinFinder(const ImageBuffer* pImage, HanXinFinder* pFinder, double dPhi);

// Whether three finders can be three corners of one symbol: on true, the
// point where the fourth finder should lie, the corner finder's angle and
// the finders in the decoder's order (a neighbour, the corner, the other
// neighbour). The point is placed with the first finder's size; with
// pPredictedByMean, also with the mean size of the three, which tells the
// module better on small modules, where a size measured to a pixel may be a
// third of a module off.
bool FitHanXinTriple(const HanXinFinder* const triple[3], GridPoint* pPredicted, double* pdCornerAngle,
                     GridPoint points[3], GridPoint* pPredictedByMean = nullptr);
// The nearest finder of the list whose angle matches and whose centre lies
// within a quarter of its size of the point.
bool FindNearestHanXinFinder(const GridPoint& point, double dAngle, const HanXinFinder* pFinders, int32_t nCount,
                             int32_t* pnIndex);
// The other two corners of the square whose diagonal runs from p to q.
void SquareCornersFromDiagonal(const GridPoint& p, const GridPoint& q, GridPoint* pFirst, GridPoint* pSecond);
// The point four modules out along both axes of a finder, towards its arms.
GridPoint OffsetFromFinder(double x, double y, double dAngle, double dSize);

// Row-scan hooks of the locator table.
int InitHanXinLocator(ScanContext* pContext);
void FreeHanXinLocator(ScanContext* pContext);
int LocateHanXinAfterRows(ScanContext* pContext, BarcodeResultList* pResults);

// The locator's row of the table.
inline constexpr ScanLocator kHanXinScanLocator = {
    &ScanConfig::hanXin, InitHanXinLocator, FreeHanXinLocator, TrackHanXinRow, 81, nullptr, 0, LocateHanXinAfterRows, 113,
};
