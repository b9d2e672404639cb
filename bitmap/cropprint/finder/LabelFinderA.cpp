// Label finder of mode A: a sheet of identical labels laid out in a grid,
// one upright linear barcode each. The barcodes are sorted into columns and
// rows, and each barcode's box is grown by the printed shapes around it
// within its grid cell.
#include "finder/LabelFinderA.h"

#include <algorithm>
#include <cstdlib>

#include "reader/BarcodeReader.h"
#include "engine/BinaryImage.h"
#include "finder/CropDetector.h"
#include "engine/EngineAlloc.h"
#include "finder/SymbologyGroups.h"

namespace {

// Failure points of this finder (module 901000).
enum : uint32_t {
    // Each of these values is pushed as the point argument of PushErrorHistory; kPointBadArgument
    // is shared by every argument check of the three public functions.
    kPointBadArgument = 1,
    kPointNoBarcode = 15,
    kPointTooMany = 17,
    kPointMixedSymbology = 19,
    kPointTilted = 21,
    kPointGridCheck = 23,
    kPointNoComponentBoxes = 27,
    kPointNoGridBoxes = 29,
    kPointNoCells = 31,
    kPointColumnIncomplete = 33,
    kPointSizesDiffer = 35,
    kPointNoBinaryImage = 37,
    kPointThreshold = 39,
    kPointNoLabelMap = 41,
    kPointComponents = 43,
    kPointEmptyGridBox = 45,
};

// Largest tilt allowed either way, in the angle units the detector reports; checked in
// CheckGridBarcodes.
constexpr double kMaxAngle = 5.0;
// Pixels added to the bottom of every UPC/EAN box once the list has passed its checks.
constexpr int32_t kUpcEanExtraHeight = 30;
// Largest left-edge difference between grid boxes still counted as one column for UPC/EAN; every
// other symbology needs an exact match.
constexpr int32_t kUpcEanLeftTolerance = 10;
// Greatest horizontal distance at which a neighbouring shape still joins a label while labels are
// grown.
constexpr int32_t kAbsorbDistance = 30;
constexpr int kBinaryThreshold = 128;

bool IsUpcEan(int32_t symbology)
{
    return symbology == SYMBOLOGY_UPC_A || symbology == SYMBOLOGY_UPC_E ||
           symbology == SYMBOLOGY_EAN8 || symbology == SYMBOLOGY_EAN13;
}

// Frees only the item array and nulls it; count is left as it was, so later code must go by items
// being null, not by count.
void ReleaseResults(BarcodeResultList* results)
{
    EngineFree(results->items);
    results->items = nullptr;
}

// Grid box of a barcode and cell of a label, inclusive bounds.
struct GridBox {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

struct GridShape {
    int32_t columns;
    int32_t rows;
};

// A new column starts wherever x grows by more than t; rows is the longest run.
GridShape CountColumnsAndRows(const BarcodeResult* items, int32_t count, int32_t t)
{
    // columns starts at 1 because the first item always opens a column; a count of 0 or 1 gives
    // {1, 1}.
    GridShape shape{1, 0};
    int32_t run = 1;
    for (int32_t i = 0; i + 1 < count; ++i) {
        // Example with t = 20 and x values 100, 100, 100, 400, 400: one jump, so 2 columns, and
        // the longest run gives 3 rows.
        if (items[i + 1].box.x - items[i].box.x > t) {
            ++shape.columns;
            shape.rows = std::max(shape.rows, run);
            run = 1;
        } else {
            ++run;
        }
    }
    shape.rows = std::max(shape.rows, run);
    return shape;
}

// Checks that the boxes look alike, sorts them by x, aligns each column on
// one x and sorts every group of `rows` results by y (column-major order).
int CheckAndSortGrid(BarcodeResultList* results, GridShape* shape)
{
    // Requires at least one item; both callers check count >= 1 first.
    BarcodeResult* items = results->items;
    const int32_t n = results->count;
    const int32_t w0 = items[0].box.width;
    const int32_t h0 = items[0].box.height;
    // Each box must lie within a tenth of the first box's size, e.g. widths 180 to 220 for a first
    // width of 200; integer division makes the tolerance 0 below 10 pixels.
    for (int32_t i = 0; i < n; ++i) {
        if (std::abs(items[i].box.width - w0) > w0 / 10 ||
            std::abs(items[i].box.height - h0) > h0 / 10) {
            // The items are released here, so the list is already consumed when this returns
            // DETECT_NOT_FOUND.
            ReleaseResults(results);
            PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointSizesDiffer);
            return DETECT_NOT_FOUND;
        }
    }

    std::sort(items, items + n, [](const BarcodeResult& a, const BarcodeResult& b) {
        return a.box.x < b.box.x;
    });

    // items[0] is never moved by the alignment loop, so BuildCropsFromSortedList gets the same
    // threshold when it recomputes it.
    const int32_t t = items[0].box.width / 10;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const int32_t moved = items[i + 1].box.x - items[i].box.x;
        // Compares with the already aligned previous item, so a run of small steps is pulled to
        // the column's leftmost x. Example with t = 20: x 100 then 105 makes the second x 100 and
        // adds 5 to its width.
        if (moved < t) {
            // The right edge stays where it was.
            items[i + 1].box.x = items[i].box.x;
            items[i + 1].box.width += moved;
        }
    }

    *shape = CountColumnsAndRows(items, n, t);
    // Runs of `rows` items are taken as columns, which matches the column-major layout when every
    // column but the last holds exactly `rows` barcodes.
    for (int32_t start = 0; start < n; start += shape->rows) {
        const int32_t end = std::min(n, start + shape->rows);
        std::sort(items + start, items + end, [](const BarcodeResult& a, const BarcodeResult& b) {
            return a.box.y < b.box.y;
        });
    }
    return DETECT_OK;
}

// The cells of every label. False when some column does not line up; the
// cells of every column are still computed.
bool ComputeCells(const GridBox* B, GridBox* C, int32_t count, GridShape shape, bool upcEan)
{
    // B holds the grid boxes and C the cells, count entries each, in the column-major order
    // CheckAndSortGrid leaves.
    bool ok = true;
    const int32_t rows = shape.rows;
    for (int32_t c = 0; c < shape.columns; ++c) {
        for (int32_t r = 0; r < rows; ++r) {
            // Column-major index of this cell; j below is the same row one column to the right.
            const int32_t i = c * rows + r;
            if (i >= count)
                break;  // a short last column ends here
            const int32_t j = (c + 1) * rows + r;  // same row, next column
            const bool hasRight = j < count;
            GridBox& cell = C[i];
            const GridBox* P = i > 0 ? &C[i - 1] : nullptr;
            cell.left = B[i].left;
            cell.top = B[i].top;
            bool columnOk = true;

            // Not the last row: the cell ends one pixel above the grid box below it in the column.
            if (r < rows - 1) {
                if (i + 1 < count) {
                    // Column check: vertically adjacent grid boxes must share their left edge,
                    // within kUpcEanLeftTolerance for UPC/EAN.
                    const int32_t dl = std::abs(B[i].left - B[i + 1].left);
                    if (upcEan ? dl > kUpcEanLeftTolerance : dl != 0)
                        columnOk = false;
                    cell.bottom = B[i + 1].top - 1;
                } else if (P) {
                    // The last barcode of the list but not in the last row: the previous cell's
                    // height is reused.
                    cell.bottom = P->bottom - P->top + B[i].top;
                }
                if (hasRight) {
                    if (B[i].top != B[j].top)
                        columnOk = false;
                    cell.right = B[j].left - 1;
                } else if (i == 0) {
                    // Only column, first cell: the right edge moves out by two box widths, e.g.
                    // left 100, right 200 gives 400.
                    cell.right = 3 * B[0].right - 2 * B[0].left;
                } else {
                    // No column to the right: the previous cell's width is reused from this cell's
                    // left edge.
                    cell.right = P->right - P->left + B[i].left;
                }
            } else if (rows == 1 && c == 0) {
                // Single row, first cell: the bottom moves down by two box heights, e.g. top 50,
                // bottom 80 gives 140.
                cell.bottom = 3 * B[0].bottom - 2 * B[0].top;
                if (shape.columns > 1 && count > 1) {
                    if (B[0].top != B[1].top)
                        columnOk = false;
                    // With one row, B[1] is the first box of the second column, so the cell ends
                    // one pixel before it.
                    cell.right = B[1].left - 1;
                } else {
                    cell.right = 3 * B[0].right - 2 * B[0].left;
                }
            } else {
                // Last row: height copied from the cell above, or with a single row from the
                // previous column's cell; P is never null here because i > 0.
                cell.bottom = P->bottom - P->top + B[i].top;
                if (hasRight) {
                    if (B[i].top != B[j].top)
                        columnOk = false;
                    cell.right = B[j].left - 1;
                } else {
                    cell.right = P->right - P->left + B[i].left;
                }
            }
            // A misaligned cell stops this column, its remaining cells stay zero from
            // CallocEngineBuffer, and the function returns false.
            if (!columnOk) {
                ok = false;
                break;  // on to the next column
            }
        }
    }
    return ok;
}

// Grows g to cover b; since grid boxes start inverted, the first call just takes b's bounds.
void Unite(GridBox* g, const ComponentBox& b)
{
    g->top = std::min(g->top, b.top);
    g->left = std::min(g->left, b.left);
    g->bottom = std::max(g->bottom, b.bottom);
    g->right = std::max(g->right, b.right);
}

// Buffers of BuildLabelCrops, released together on every path.
struct CropBuffers {
    EngineBuffer<uint8_t> binary;
    EngineBuffer<uint32_t> labels;
    EngineBuffer<ComponentBox> components;
    EngineBuffer<GridBox> grid;
    EngineBuffer<GridBox> cells;
};

// Expects the list sorted and aligned by CheckAndSortGrid; it reads results but never frees them,
// which BuildLabelCrops does afterwards.
int BuildCropsFromSortedList(const ImageInfo* page, BarcodeResultList* results, ImageRect* rects,
                             uint32_t* count)
{
    const BarcodeResult* items = results->items;
    const int32_t n = results->count;
    const int32_t W = static_cast<int32_t>(page->width);
    const int32_t H = static_cast<int32_t>(page->height);
    const int32_t symbology = items[0].symbology;
    CropBuffers buf;

    // Binary image and its connected components.
    const size_t imageBytes = static_cast<size_t>(page->stride) * page->height;
    // The binary copy keeps the page's stride, so it has the same row layout as the source given
    // to ThresholdImage.
    buf.binary = AllocEngineBuffer<uint8_t>(imageBytes);
    if (!buf.binary) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointNoBinaryImage);
        return DETECT_NO_MEMORY;
    }
    const ImageBuffer source{W, static_cast<int32_t>(page->stride), H, 1, 8, page->pixels};
    ImageBuffer binary{W, static_cast<int32_t>(page->stride), H, 1, 8, buf.binary.get()};
    if (ThresholdImage(&source, &binary, kBinaryThreshold) != BI_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointThreshold);
        return DETECT_STEP_FAILED;
    }
    // One label per pixel, rows packed at width W.
    buf.labels = CallocEngineBuffer<uint32_t>(static_cast<size_t>(W) * H);
    if (!buf.labels) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointNoLabelMap);
        return DETECT_NO_MEMORY;
    }
    LabelMap map{static_cast<uint32_t>(W), static_cast<uint32_t>(H), 1, 32, buf.labels.get()};
    uint32_t labelCount = 0;
    if (LabelConnectedComponents(&binary, &map, &labelCount) != BI_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointComponents);
        return DETECT_STEP_FAILED;
    }

    // Indexed by label number, so labelCount entries, filled by ComputeComponentBoxes below.
    buf.components = CallocEngineBuffer<ComponentBox>(labelCount);
    if (!buf.components) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointNoComponentBoxes);
        return DETECT_NO_MEMORY;
    }
    buf.grid = CallocEngineBuffer<GridBox>(static_cast<size_t>(n));
    if (!buf.grid) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointNoGridBoxes);
        return DETECT_NO_MEMORY;
    }
    buf.cells = CallocEngineBuffer<GridBox>(static_cast<size_t>(n));
    if (!buf.cells) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointNoCells);
        return DETECT_NO_MEMORY;
    }
    ComputeComponentBoxes(&map, buf.components.get(), labelCount);

    // Each barcode's grid box: the union of the components that meet its box
    // taken one pixel wider and higher.
    for (int32_t i = 0; i < n; ++i) {
        const BarLocation& box = items[i].box;
        GridBox& g = buf.grid[i];
        // Starts inverted (top past bottom, left past right) so that the check below can see that
        // no component touched the box.
        g = GridBox{H - 1, W - 1, 0, 0};
        // Index 0 is skipped here; the later loop runs after sorting, which moves that entry, so
        // it skips id 0 instead.
        for (uint32_t k = 1; k < labelCount; ++k) {
            const ComponentBox& b = buf.components[k];
            if (b.pixelCount == 0)
                continue;
            // x + width and y + height are used as inclusive edges, which takes in shapes one
            // pixel past the box on the right and below.
            if (b.left <= box.x + box.width && b.right >= box.x && b.top <= box.y + box.height &&
                b.bottom >= box.y)
                Unite(&g, b);
        }
        // No shape under the barcode: there is no label to cut out.
        if (g.left > g.right || g.top > g.bottom) {
            PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointEmptyGridBox);
            return DETECT_NOT_FOUND;
        }
    }

    // Built from the aligned list with the same threshold, so this equals the shape
    // CheckAndSortGrid found.
    const GridShape shape = CountColumnsAndRows(items, n, items[0].box.width / 10);
    if (!ComputeCells(buf.grid.get(), buf.cells.get(), n, shape, IsUpcEan(symbology))) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointColumnIncomplete);
        return DETECT_NOT_FOUND;
    }

    // Side margins by symbology, kept inside the page.
    int32_t marginLeft = 27, marginRight = 27;
    // UPC-A/EAN-13 get 31 left and 16 right, UPC-E/EAN-8 16 on both sides, every other symbology
    // 27; only left and right change, clamped to the page.
    if (symbology == SYMBOLOGY_UPC_A || symbology == SYMBOLOGY_EAN13) {
        marginLeft = 31;
        marginRight = 16;
    } else if (symbology == SYMBOLOGY_UPC_E || symbology == SYMBOLOGY_EAN8) {
        marginLeft = 16;
        marginRight = 16;
    }
    for (int32_t i = 0; i < n; ++i) {
        GridBox& g = buf.grid[i];
        g.left = std::max(g.left - marginLeft, 0);
        g.right = std::min(g.right + marginRight, W - 1);
    }

    // Neighbouring shapes inside the cell join the label while each lies
    // within reach of the label grown so far.
    std::sort(buf.components.get(), buf.components.get() + labelCount,
              [](const ComponentBox& a, const ComponentBox& b) { return a.left < b.left; });
    // Components are now in left order, so a chain of shapes joins from left to right. Example:
    // g.right 500 gives reach 530; a shape from 550 to 600 joins (550 - 30 <= 530) and reach
    // becomes 630.
    for (int32_t i = 0; i < n; ++i) {
        GridBox& g = buf.grid[i];
        const GridBox& cell = buf.cells[i];
        int32_t reach = g.right + kAbsorbDistance;
        for (uint32_t k = 0; k < labelCount; ++k) {
            const ComponentBox& b = buf.components[k];
            if (b.id == 0 || b.pixelCount == 0)
                continue;
            // A shape must overlap the label's cell; any shape starting left of the grid box's
            // right edge always passes the reach test.
            if (b.right >= cell.left && b.left <= cell.right && b.bottom >= cell.top &&
                b.top <= cell.bottom && b.left - kAbsorbDistance <= reach) {
                Unite(&g, b);
                reach = std::max(reach, b.right + kAbsorbDistance);
            }
        }
    }

    for (int32_t i = 0; i < n; ++i) {
        const GridBox& g = buf.grid[i];
        // Inclusive bounds become width and height: left 10, right 19 gives width 10.
        rects[i] = ImageRect{g.left, g.top, g.right - g.left + 1, g.bottom - g.top + 1};
    }
    *count = static_cast<uint32_t>(n);
    return DETECT_OK;
}

}  // namespace

int CheckGridBarcodes(BarcodeResultList* results)
{
    if (!results || !results->items) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointBadArgument);
        return DETECT_INVALID_ARGUMENT;
    }
    BarcodeResult* items = results->items;
    const int32_t n = results->count;
    // 0 means no failure; every failure point is nonzero.
    uint32_t failedPoint = 0;
    if (n < 1) {
        failedPoint = kPointNoBarcode;
    } else if (n > GRID_BARCODE_MAX) {
        failedPoint = kPointTooMany;
    } else {
        // Each check stops at the first failure, so a single point is pushed.
        for (int32_t i = 1; i < n && !failedPoint; ++i)
            if (!SameLabelSymbology(items[i].symbology, items[0].symbology))
                failedPoint = kPointMixedSymbology;
        // Written as a negated range so that a NaN angle fails as well.
        for (int32_t i = 0; i < n && !failedPoint; ++i)
            if (!(items[i].angle >= -kMaxAngle && items[i].angle <= kMaxAngle))
                failedPoint = kPointTilted;
    }
    if (failedPoint) {
        ReleaseResults(results);
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, failedPoint);
        return DETECT_NOT_FOUND;
    }
    // Done only after every check has passed, so a rejected list is never altered.
    if (IsUpcEan(items[0].symbology))
        for (int32_t i = 0; i < n; ++i)
            items[i].box.height += kUpcEanExtraHeight;
    return DETECT_OK;
}

int FindGridBarcodes(const ImageInfo* page, BarcodeResultList* results, uint32_t* state)
{
    if (!results || !state) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointBadArgument);
        return DETECT_INVALID_ARGUMENT;
    }
    // Outputs are reset before the page check, so every later failure leaves null items, a count
    // of 0 and state 0.
    results->count = 0;
    results->items = nullptr;
    *state = 0;
    if (!page) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointBadArgument);
        return DETECT_INVALID_ARGUMENT;
    }

    CropDetector detector;
    DetectOptions options{};
    options.roi = ImageRect{0, 0, static_cast<int32_t>(page->width),
                            static_cast<int32_t>(page->height)};
    // Ten linear symbologies are enabled; every other entry stays 0 from the value initialisation
    // of options.
    for (int32_t code : {SYMBOLOGY_CODE39, SYMBOLOGY_ITF, SYMBOLOGY_CODE128, SYMBOLOGY_GS1_128,
                         SYMBOLOGY_CODABAR, SYMBOLOGY_UPC_A, SYMBOLOGY_UPC_E, SYMBOLOGY_EAN8,
                         SYMBOLOGY_EAN13, SYMBOLOGY_CODE93})
        options.symbologies[code] = 1;
    options.dpi = 300;
    options.scanMode = 0;
    options.extraThresholds = 0;
    options.maxResults = 100;

    const int rc = detector.DetectBarcodes(page, &options, results);
    // Detector failures are passed on with no further history entry from here.
    if (rc != DETECT_OK)
        return rc;
    const int checked = CheckGridBarcodes(results);
    if (checked != DETECT_OK)
        return checked;
    *state = 1;
    return DETECT_OK;
}

int BuildLabelCrops(const ImageInfo* page, BarcodeResultList* results, ImageRect* rects,
                    uint32_t* count)
{
    // Zeroed first so that even the paths rejecting arguments leave a count of 0.
    if (count)
        *count = 0;
    // Without a list there is nothing to release; every later failure releases it.
    if (!results) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointBadArgument);
        return DETECT_INVALID_ARGUMENT;
    }
    // The page must be one byte per pixel with stride at least width, the layout given to
    // ThresholdImage later.
    if (!page || !page->pixels || !rects || !count || !results->items || results->count < 1 ||
        results->count > GRID_BARCODE_MAX || page->bytesPerPixel != 1 ||
        page->stride < page->width) {
        ReleaseResults(results);
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointBadArgument);
        return DETECT_INVALID_ARGUMENT;
    }

    CropDetector detector;
    GridShape shape{};
    // On failure CheckAndSortGrid has already released the items, so they are not released here;
    // an extra history entry marks the grid check.
    int rc = CheckAndSortGrid(results, &shape);
    if (rc != DETECT_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointGridCheck);
        return rc;
    }
    rc = BuildCropsFromSortedList(page, results, rects, count);
    // Released on success and failure alike, which is how the call consumes the list.
    ReleaseResults(results);
    if (rc != DETECT_OK)
        *count = 0;
    return rc;
}
