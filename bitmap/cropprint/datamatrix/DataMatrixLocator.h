// Data Matrix locator: follows vertical stacks of dark runs (stripes) down
// the binary image during the row scan; where a stripe ends it looks for the
// solid L of a symbol with one arm along the stripe, decodes the symbol and
// erases it from the image. The second arm is looked for a quarter turn
// clockwise from the first, so the reading pass also scans turned copies of
// the image to find symbols in every rotation.
#pragma once

#include <cstdint>

#include "common2d/GridSampling.h"
#include "engine/BinaryImage.h"
#include "engine/ScanTracks.h"

// Bits of DataMatrixStripe::flags.
enum : uint8_t {
    STRIPE_FLAG_COVERED = 1,   // inside a found linear symbol's cover
    STRIPE_FLAG_TRIED = 4,     // a symbol was decoded (or tried) from it
    STRIPE_FLAG_NO_FINDER = 8, // no finder found from it (see noFinderX)
};

// One tracked vertical stack of dark runs.
struct DataMatrixStripe {
    int32_t firstX;      // first pixel of the topmost run
    int32_t firstY;      // row of the topmost run
    int32_t x;           // first pixel of the latest run
    int32_t width;       // length of the latest run
    int32_t rows;        // height in pixel rows from firstY
    uint8_t matched;     // a run of the current row joined it
    uint8_t flags;
    uint8_t missed;      // scanned rows in a row without a joining run
    double slope;        // drift per scanned row, to predict missed rows
    uint8_t ended;       // no run of the current row lies near it
    int32_t leftX;       // smallest run start seen
    int32_t leftYFirst;  // first row at which leftX was seen
    int32_t leftYLast;   // last row at which leftX was seen
    // With STRIPE_FLAG_NO_FINDER: x and the scan's result count when the
    // finder search failed. Only a found symbol changes the image during a
    // scan (it is erased), so while neither changed, nor the stripe grew,
    // the search would fail again.
    int32_t noFinderX;
    int32_t noFinderResults;
};

struct DataMatrixStripeList {
    int32_t count;
    int32_t capacity;
    DataMatrixStripe* items;
};

// The locator's state in the scan context: the tracked stripes and those
// made from the current row.
// Room the merge of a row's runs works in, as many entries as the stripe
// lists hold: the stripes ordered by their latest run.
struct DataMatrixMergeIndex {
    int32_t capacity;
    int64_t* byX;        // (x << 32) | index
};

struct StripePoint {
    int32_t x;
    int32_t y;
};

// The corners a, b, c of the latest candidates that did not read, and the
// scan's result count when they were tried. Several stripes of one place
// (the strokes of a letter, a symbol's ragged arm) lead to the same L, and
// while no symbol was found (and erased) since, its reading fails again.
enum : int32_t { DM_FAILED_CANDIDATES = 32 };
struct DataMatrixFailedCandidates {
    int32_t count;
    int32_t next;      // the entry the next failure replaces once all are used
    int32_t results;   // the result count the entries hold for
    StripePoint corners[DM_FAILED_CANDIDATES][3];
};

struct DataMatrixLocatorState {
    DataMatrixStripeList tracked;
    DataMatrixStripeList fresh;
    DataMatrixMergeIndex index;
    DataMatrixFailedCandidates failed;
};

// The L's whose reading on the grey page failed, for a whole read: the
// four corners on the upright grey page, in the order the decoder takes
// them. That reading depends on the grey page and the corners alone, and
// every pass and turn of a read sees the same grey page, so an L found
// again in another pass or turn is not read there again. A pass over
// another grey page (the median-smoothed one) starts the memory afresh.
enum : int32_t { DM_GREY_MEMORY_SLOTS = 1024 };   // 16 KB; failures beyond three quarters of it are not kept
struct DataMatrixGreyMemory {
    const uint8_t* page;   // the grey page the entries failed on
    int32_t count;
    // A hash table of the corners as 16-bit coordinates plus one, 8 a slot;
    // an empty slot starts with 0.
    uint16_t slots[DM_GREY_MEMORY_SLOTS * 8];
};

// Whether reading the corners on the grey page failed before (false
// without a memory).
bool GreyReadingFailed(const DataMatrixGreyMemory* pMemory, const uint8_t* pPage, const CornerQuad& corners);
// Keeps a failed reading, making the memory at the first one; false when
// it cannot be made (out of memory). Corners off whole pixels or beyond
// 65534, and failures that find the table full, are not kept: they are
// read again, as without the memory.
bool RememberGreyFailure(DataMatrixGreyMemory** ppMemory, const uint8_t* pPage, const CornerQuad& corners);
// Takes null.
void FreeDataMatrixGreyMemory(DataMatrixGreyMemory* pMemory);

// The L's whose reading on the binary image failed while looking at no
// pixel outside their corners' box (DecodeDataMatrix's pbBoxOnly), for a
// whole read: the corners a, b, c and the pixels of their box on the image
// the decoder samples, hashed into 64 bits, and the decoder's error value
// the failure left. The passes at other thresholds binarise most of a
// clean page alike, so the letters of its text give the same L's on the
// same pixels again, and those fail again just so: they are not read again.
// A found symbol is erased, which changes the pixels of every box it
// overlaps. The slots are found by the corners alone, so that an L whose
// corners never failed is not hashed with its box to be looked up.
enum : int32_t { DM_BOX_MEMORY_SLOTS = 4096 };   // 64 KB; failures beyond three quarters of it are not kept
struct DataMatrixBoxFailure {
    uint64_t key;      // 0: an empty slot
    uint32_t corners;  // DataMatrixCornerTag of the L
    int32_t error;     // the decoder error value the failure left
};
struct DataMatrixBoxMemory {
    int32_t count;
    DataMatrixBoxFailure slots[DM_BOX_MEMORY_SLOTS];
};

// The key of the L a, b, c (d its fourth corner, all inside the image) on
// the image: never 0.
uint64_t DataMatrixBoxKey(const ImageBuffer* pImage, StripePoint a, StripePoint b, StripePoint c, StripePoint d);
// A tag of the corners a, b, c alone.
uint32_t DataMatrixCornerTag(StripePoint a, StripePoint b, StripePoint c);
// Whether a failure of corners with that tag is kept (false without a
// memory).
bool HasBoxFailureAt(const DataMatrixBoxMemory* pMemory, uint32_t nCorners);
// The failure kept under the corners' tag and the key, or null (also
// without a memory).
const DataMatrixBoxFailure* FindBoxFailure(const DataMatrixBoxMemory* pMemory, uint32_t nCorners, uint64_t nKey);
// Keeps a failure, making the memory at the first one. A memory that cannot
// be made, or is full, keeps nothing: those L's are read again, as without it.
void RememberBoxFailure(DataMatrixBoxMemory** ppMemory, uint32_t nCorners, uint64_t nKey, int32_t nError);
// Takes null.
void FreeDataMatrixBoxMemory(DataMatrixBoxMemory* pMemory);

// Row-scan hooks: state made in pContext->locatorState (failure point 91
// when out of memory, result 1), freed, and the step of every scanned row.
int InitDataMatrixLocator(ScanContext* pContext);
void FreeDataMatrixLocator(ScanContext* pContext);
// 0, or the non-zero code of LocateDataMatrix.
int TrackDataMatrixRow(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y,
                       BarcodeResultList* pResults);

// Tries every stripe that ended in this row. 0; 1 when the decoder failed
// other than on the symbol itself (out of memory); 2 when no DecoderResult
// could be allocated; the erase step's code when that fails.
int LocateDataMatrix(ScanContext* pContext, DataMatrixStripeList* pStripes, BarcodeResultList* pResults);

// Whether the L a, b, c (d its fourth corner) can be a symbol's finder, as
// seen on the binary image the L was found on: near each open side some
// line parallel to it alternates as a timing edge does, or the strip along
// it is dark (ink spread closing the light modules). An L with a short arm
// and a dark interior (a symbol's arm only partly found) also passes. The
// L's of letters and the corners of tables fail, and are not decoded.
bool CouldBeDataMatrix(const ImageBuffer* pImage, StripePoint a, StripePoint b, StripePoint c, StripePoint d);

// Joins the runs of one row to the tracked stripes (a run that overlaps a
// stripe and starts less than three row steps from its x), or adds them as
// new stripes. Of a run only x, width and firstY (its row) are read.
// With pIndex, a row of many runs looks up the stripes near each run
// instead of walking all of them; the outcome is the same.
void MergeDataMatrixRuns(DataMatrixStripeList* pStripes, const DataMatrixStripeList* pNew, int32_t nRowStep,
                         DataMatrixMergeIndex* pIndex = nullptr);
// Drops short unmatched stripes and those missed for nLimit rows; the others
// coast on their drift.
void PruneDataMatrixStripes(DataMatrixStripeList* pStripes, int32_t nLimit);
// Stable order by ascending leftX. With pScratch (room for nNew stripes),
// the last nNew stripes, when already in order among themselves, are merged
// in as one run.
void SortStripesByLeftEdge(DataMatrixStripeList* pStripes, int32_t nNew = 0, DataMatrixStripe* pScratch = nullptr);

// The L finder at the end of a stripe: its corner a, the end b of the arm
// along the stripe side and the end c of the other arm.
bool FindDataMatrixFinder(const DataMatrixStripe* pStripe, const ImageBuffer* pImage, StripePoint* pA,
                          StripePoint* pB, StripePoint* pC);
// A copy of the stripe with its ends and left edge measured on the image.
DataMatrixStripe MeasureStripe(const DataMatrixStripe* pStripe, const ImageBuffer* pImage);

enum : int {
    WALK_UP = -1,
    WALK_DOWN = 1,
};
enum : int {
    WALK_LAST_FOUND = 0,
    WALK_LEFTMOST_TOPMOST = 1,
    WALK_LEFTMOST_LOWEST = 2,
};
// Follows the stripe's edge over up to three rows from the point.
StripePoint WalkStripeEdge(StripePoint point, const ImageBuffer* pImage, int nDirection, int nMode);

// Whether A -> B, at least nMinArm pixels long, is one arm of an L finder
// with the other arm a quarter turn clockwise; on success the corners a, b, c.
// With bShortSide, A -> B may be shorter than nMinArm (the short solid side
// of a rectangle) when the other arm is at least nMinArm long.
enum : int32_t {
    DM_MIN_ARM = 50,         // the arm a finder is first looked for with
    DM_MIN_SHORT_ARM = 18,   // a small symbol's arm (10 modules of 2 pixels), looked for when no longer arm is found
};
// nGaps is passed to every FollowEdge (edges of ragged ink).
bool TestFinderArms(StripePoint A, StripePoint B, const ImageBuffer* pImage, StripePoint* pA,
                    StripePoint* pB, StripePoint* pC, int32_t nMinArm = DM_MIN_ARM, bool bShortSide = false,
                    int32_t nGaps = 0);

// Follows an edge from S towards Q in steps of about five pixels; sense 0
// has the dark side a quarter turn clockwise from the direction of travel,
// sense 1 anticlockwise. Returns the per cent of steps that found the edge;
// *pEnd gets the edge's pixel on the dark side where it was last found (S
// when it never was). With nGaps, up to that many steps that do not find the
// edge (a dent of ragged ink) are passed over when a later step finds it.
int FollowEdge(const ImageBuffer* pImage, StripePoint S, StripePoint Q, StripePoint* pEnd, int nSense,
               int32_t nGaps = 0);

// Looks across the direction dAngle from P for the first pixel of the other
// colour within five pixels; its offset is signed towards the dark side.
// *pInside (optional) gets the edge's last pixel on the dark side: the
// found pixel when it is dark, else the point probed just before it.
bool ProbeEdge(const ImageBuffer* pImage, StripePoint P, double dAngle, StripePoint* pFound,
               int32_t* pnOffset, int nSense, StripePoint* pInside = nullptr);
