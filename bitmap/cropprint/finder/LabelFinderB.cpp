// Label finder of mode B: reads every barcode of the page, turns the page so
// that the barcodes read left to right, splits it along wide blank strips
// into columns and each column into rows, and fits every region to the label
// width.
#include "finder/LabelFinderB.h"

#include <cstring>
#include <new>

#include "engine/BinaryImage.h"
#include "engine/EngineAlloc.h"
#include "finder/BarcodeOrientation.h"
#include "finder/CropDetector.h"
#include "finder/RegionFit.h"
#include "reader/BarcodeReader.h"

namespace {

// Failure points of this finder (module 901000).
enum : uint32_t {
    kPointBadArgument = 9,
    kPointNoBarcode = 11,
    kPointCentreNoMemory = 12,
    kPointLabelNoMemory = 13,
    kPointGapsBadProjection = 49,
    kPointGapsBadLength = 51,
    kPointGapsNoMemory = 53,
    kPointColumnsNoPixels = 55,
    kPointColumnsNoMemory = 57,
    kPointColumnsThreshold = 59,
    kPointColumnsProjection = 61,
    kPointColumnsGaps = 63,
    kPointTooManyColumns = 65,
    kPointRowsBadColumns = 69,
    kPointRowsNoMemory = 73,
    kPointRowsThreshold = 75,
    kPointRowsProjection = 77,
    kPointRowsGaps = 79,
    kPointBlankColumn = 81,
    kPointTooManyRegions = 82,
    kPointAssignNoMemory = 179,
};

constexpr int kBinaryThreshold = 128;

// Frees every list's items, nulls them and zeroes the counts, so only null items are left behind.
void ReleaseLists(BarcodeResultList* lists, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        EngineFree(lists[i].items);
        lists[i].items = nullptr;
        lists[i].count = 0;
    }
}

// Also empties each record's barcode box list; the array must hold count records.
void ReleaseRecords(LabelImage* labels, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        EngineFree(labels[i].pixels);
        labels[i].pixels = nullptr;
        labels[i].vstBarLocationList.clear();
    }
}

// A binary copy of the page with packed rows (`width` bytes), for projections.
int BinarisePacked(const ImageInfo* page, EngineBuffer<uint8_t>* binary, uint32_t pointNoMemory,
                   uint32_t pointThreshold)
{
    *binary = AllocEngineBuffer<uint8_t>(static_cast<size_t>(page->width) * page->height);
    if (!*binary) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, pointNoMemory);
        return DETECT_NO_MEMORY;
    }
    const ImageBuffer source = AsImageBuffer(page);
    // Destination stride equals width, so rows are packed whatever the page's stride is.
    ImageBuffer destination{static_cast<int32_t>(page->width), static_cast<int32_t>(page->width),
                            static_cast<int32_t>(page->height), 1, 8, binary->get()};
    if (ThresholdImage(&source, &destination, kBinaryThreshold) != BI_OK) {
        // The buffer is dropped on failure so the caller holds nothing; a threshold failure is
        // reported as a bad argument.
        binary->reset();
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, pointThreshold);
        return DETECT_INVALID_ARGUMENT;
    }
    return DETECT_OK;
}

// The pieces between the gaps of one axis of `extent` entries: {start, length}.
// Blank runs at either end never make an empty piece. Returns the number of
// pieces, or -1 when the whole axis is one blank run.
int32_t PiecesBetweenGaps(const BlankGap* gaps, int32_t gapCount, int32_t extent,
                          ImageRect* pieces, int32_t capacity, bool* overflow)
{
    *overflow = false;
    int32_t n = 0;
    // Pieces beyond capacity are dropped and flagged; n stops at capacity.
    auto add = [&](int32_t start, int32_t length) {
        if (n >= capacity) {
            *overflow = true;
            return;
        }
        pieces[n++] = ImageRect{start, 0, length, 0};
    };
    // Each gap is {first blank index, first index after the run}, or extent - 1 when the run
    // reaches the end, as FindBlankGaps makes them. No gaps gives the whole axis as one piece.
    if (gapCount == 0) {
        add(0, extent);
        return n;
    }
    if (gapCount == 1) {
        const BlankGap g = gaps[0];
        // One run over the whole axis, e.g. extent 100 and gap {0, 99}.
        if (g.end - g.start >= extent - 1)
            return -1;
        // Examples with extent 100: gap {30, 50} gives {0, 30} and {50, 50}; {30, 99} gives only
        // {0, 30}; {0, 20} gives {20, 80}.
        if (g.start > 0) {
            add(0, g.start);
            if (g.end < extent - 1)
                add(g.end, extent - g.end);
        } else {
            add(g.end, extent - g.end);
        }
        return n;
    }
    if (gaps[0].start > 0)
        add(0, gaps[0].start);
    // Inner pieces run from one gap's end to the next gap's start.
    for (int32_t k = 1; k < gapCount; ++k)
        add(gaps[k - 1].end, gaps[k].start - gaps[k - 1].end);
    if (gaps[gapCount - 1].end < extent - 1)
        add(gaps[gapCount - 1].end, extent - gaps[gapCount - 1].end);
    return n;
}

}  // namespace

int FindBlankGaps(const uint32_t* projection, int32_t length, int32_t leastLength,
                  BlankGap** gaps, int32_t* gapCount)
{
    if (!projection || length < 1 || !gaps || !gapCount) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointGapsBadProjection);
        return DETECT_INVALID_ARGUMENT;
    }
    if (leastLength < 1 || leastLength > length) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointGapsBadLength);
        return DETECT_INVALID_ARGUMENT;
    }
    *gapCount = 0;
    *gaps = static_cast<BlankGap*>(EngineCalloc(static_cast<size_t>(length), sizeof(BlankGap)));
    // One entry per index is enough, since runs never share an index; on success the caller owns
    // the array.
    if (!*gaps) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointGapsNoMemory);
        return DETECT_NO_MEMORY;
    }
    int32_t i = 0;
    while (i < length) {
        if (projection[i] != 0) {
            ++i;
            continue;
        }
        const int32_t start = i;
        while (i < length && projection[i] == 0)
            ++i;
        const bool reachesEnd = i == length;
        // A run reaching the end stops at the last index; any other run ends at the first nonzero
        // index after it.
        const int32_t end = reachesEnd ? length - 1 : i;
        // Runs touching either end are kept at any length; inner runs only when at least
        // leastLength long, so with leastLength 40 an inner run of 30 stays inside a piece.
        if (start == 0 || reachesEnd || i - start >= leastLength)
            (*gaps)[(*gapCount)++] = BlankGap{start, end};
    }
    return DETECT_OK;
}

int SplitColumns(const ImageInfo* page, ImageRect* regions, uint32_t* count, int32_t leastWidth)
{
    if (!page || !page->pixels || !regions || !count) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointColumnsNoPixels);
        return DETECT_INVALID_ARGUMENT;
    }
    *count = 0;
    EngineBuffer<uint8_t> binary;
    int rc = BinarisePacked(page, &binary, kPointColumnsNoMemory, kPointColumnsThreshold);
    if (rc != DETECT_OK)
        return rc;

    const int32_t W = static_cast<int32_t>(page->width), H = static_cast<int32_t>(page->height);
    const ImageBuffer image{W, W, H, 1, 8, binary.get()};
    ImageRect whole{0, 0, W, H};
    Projection columns{nullptr, 0};
    // The guard frees the projection on every return below.
    const EngineRecordGuard<Projection, FreeProjection> heldColumns(&columns);
    // Axis 0 gives one count per x, which is W entries, matching the extent used for the pieces.
    const int projected = ProjectRectAxis(&image, &whole, &columns, 0);
    // The binary copy is no longer needed once the projection exists, so it is dropped before the
    // gap search.
    binary.reset();
    if (projected != BI_OK) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointColumnsProjection);
        return DETECT_INVALID_ARGUMENT;
    }
    BlankGap* gaps = nullptr;
    int32_t gapCount = 0;
    rc = FindBlankGaps(columns.counts, columns.length, leastWidth, &gaps, &gapCount);
    // Takes the gap array at once, which also covers the failure path where it is still null.
    const EngineBuffer<BlankGap> ownedGaps(gaps);
    if (rc != DETECT_OK) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointColumnsGaps);
        return DETECT_INVALID_ARGUMENT;
    }

    ImageRect pieces[LABEL_IMAGE_CAPACITY];
    bool overflow = false;
    const int32_t n = PiecesBetweenGaps(gaps, gapCount, W, pieces, LABEL_IMAGE_CAPACITY, &overflow);
    if (overflow) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointTooManyColumns);
        return DETECT_NOT_FOUND;
    }
    // For -1 (a blank page) no region is written and the count is 0 with DETECT_OK; SplitRows then
    // rejects that count.
    for (int32_t k = 0; k < n; ++k)
        regions[k] = ImageRect{pieces[k].x, 0, pieces[k].width, H};
    *count = n < 0 ? 0 : static_cast<uint32_t>(n);
    return DETECT_OK;
}

int SplitRows(const ImageInfo* page, const ImageRect* columns, ImageRect* regions, uint32_t* count,
              int32_t leastHeight)
{
    // *count is the column count on entry and the region count on return.
    if (!count || *count < 1 || *count > LABEL_IMAGE_CAPACITY || !columns || !regions || !page ||
        !page->pixels) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointRowsBadColumns);
        return DETECT_INVALID_ARGUMENT;
    }
    EngineBuffer<uint8_t> binary;
    int rc = BinarisePacked(page, &binary, kPointRowsNoMemory, kPointRowsThreshold);
    if (rc != DETECT_OK)
        return rc;

    const int32_t W = static_cast<int32_t>(page->width), H = static_cast<int32_t>(page->height);
    const ImageBuffer image{W, W, H, 1, 8, binary.get()};
    const uint32_t columnCount = *count;
    // Regions are staged here and copied out only on success, so a failure leaves regions and
    // *count untouched, and regions may even be the columns array.
    ImageRect found[LABEL_IMAGE_CAPACITY];
    uint32_t n = 0;
    rc = DETECT_OK;
    for (uint32_t c = 0; c < columnCount && rc == DETECT_OK; ++c) {
        const ImageRect column = columns[c];
        ImageRect rect = column;
        Projection rows{nullptr, 0};
        // Freed at the end of each pass, so a single row projection is held at a time.
        const EngineRecordGuard<Projection, FreeProjection> heldRows(&rows);
        // Axis 1 over the column strip gives one count per row, rows.length entries.
        if (ProjectRectAxis(&image, &rect, &rows, 1) != BI_OK) {
            PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointRowsProjection);
            rc = DETECT_INVALID_ARGUMENT;
            break;
        }
        BlankGap* gaps = nullptr;
        int32_t gapCount = 0;
        const int gapped = FindBlankGaps(rows.counts, rows.length, leastHeight, &gaps, &gapCount);
        const EngineBuffer<BlankGap> ownedGaps(gaps);
        const int32_t h = rows.length;
        if (gapped != DETECT_OK) {
            PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointRowsGaps);
            rc = DETECT_INVALID_ARGUMENT;
            break;
        }
        ImageRect pieces[LABEL_IMAGE_CAPACITY];
        bool overflow = false;
        const int32_t pieceCount = PiecesBetweenGaps(gaps, gapCount, h, pieces, LABEL_IMAGE_CAPACITY, &overflow);
        // A column without any ink fails the whole split.
        if (pieceCount < 0) {
            PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointBlankColumn);
            rc = DETECT_INVALID_ARGUMENT;
            break;
        }
        for (int32_t k = 0; k < pieceCount && !overflow; ++k) {
            if (n >= LABEL_IMAGE_CAPACITY) {
                overflow = true;
                break;
            }
            // The piece's start and length become the region's y and height; x and width come from
            // the column.
            found[n++] = ImageRect{column.x, pieces[k].x, column.width, pieces[k].width};
        }
        // Either one column's pieces or the running total went past LABEL_IMAGE_CAPACITY.
        if (overflow) {
            PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointTooManyRegions);
            rc = DETECT_NOT_FOUND;
        }
    }
    if (rc != DETECT_OK)
        return rc;
    for (uint32_t k = 0; k < n; ++k)
        regions[k] = found[k];
    *count = n;
    return DETECT_OK;
}

int AssignBarcodesToRegions(const BarcodeResultList* page, const ImageRect* regions,
                            BarcodeResultList* regionLists, uint32_t regionCount)
{
    // All lists are cleared first, so the release on failure frees only what this call allocated.
    for (uint32_t r = 0; r < regionCount; ++r) {
        regionLists[r].count = 0;
        regionLists[r].items = nullptr;
    }
    for (uint32_t r = 0; r < regionCount; ++r) {
        const ImageRect& region = regions[r];
        auto inside = [&region](const BarcodeResult& b) {
            // The centre must be strictly inside, border pixels excluded: a region at x 100 with
            // width 200 accepts cx 101 to 298.
            const int32_t cx = b.box.x + b.box.width / 2, cy = b.box.y + b.box.height / 2;
            return cx > region.x && cx < region.x + region.width - 1 && cy > region.y &&
                   cy < region.y + region.height - 1;
        };
        // The first pass counts the barcodes and the second fills an array of exactly that size.
        int32_t n = 0;
        for (int32_t i = 0; i < page->count; ++i)
            if (inside(page->items[i]))
                ++n;
        if (n == 0)
            continue;
        BarcodeResult* items = static_cast<BarcodeResult*>(EngineCalloc(static_cast<size_t>(n), sizeof(BarcodeResult)));
        if (!items) {
            ReleaseLists(regionLists, regionCount);
            PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointAssignNoMemory);
            return DETECT_NO_MEMORY;
        }
        int32_t k = 0;
        for (int32_t i = 0; i < page->count; ++i) {
            const BarcodeResult& b = page->items[i];
            if (!inside(b))
                continue;
            BarcodeResult& c = items[k++];
            BarLocation box = b.box;
            // The box is moved to region coordinates and clipped: a box at x 90, width 50, in a
            // region at x 100 becomes x 0, width 40.
            if (box.x < region.x) {
                box.width -= region.x - box.x;
                box.x = 0;
            } else {
                box.x -= region.x;
            }
            if (box.y < region.y) {
                box.height -= region.y - box.y;
                box.y = 0;
            } else {
                box.y -= region.y;
            }
            if (box.x + box.width > region.width)
                box.width = region.width - box.x;
            if (box.y + box.height > region.height)
                box.height = region.height - box.y;
            c.box = box;
            c.angle = b.angle;
            c.symbology = b.symbology;
            c.moduleWidth = b.moduleWidth;
            c.endOvershoot = b.endOvershoot;
        }
        regionLists[r].items = items;
        regionLists[r].count = n;
    }
    return DETECT_OK;
}

namespace {

// A fitted image centred on a white image of the label width, top aligned.
int CentreOnLabelWidth(const ImageInfo* fitted, uint32_t labelWidthDots, ImageInfo* centred)
{
    // Requires fitted->width <= labelWidthDots, which FillLabelRecord ensures; the new buffer
    // belongs to centred.
    const uint32_t bpp = fitted->bytesPerPixel;
    const uint32_t stride = PaddedStride(labelWidthDots, bpp);
    uint8_t* pixels = static_cast<uint8_t*>(EngineAlloc(static_cast<size_t>(stride) * fitted->height));
    if (!pixels) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointCentreNoMemory);
        return DETECT_NO_MEMORY;
    }
    // 255 makes the side margins white.
    std::memset(pixels, 255, static_cast<size_t>(stride) * fitted->height);
    // Half the spare width, rounded down, in bytes: a label of 812 dots and a fit of 800 gives 6
    // pixels.
    const uint32_t offset = ((labelWidthDots - fitted->width) >> 1) * bpp;
    for (uint32_t y = 0; y < fitted->height; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * stride + offset,
                    fitted->pixels + static_cast<size_t>(y) * fitted->stride,
                    static_cast<size_t>(fitted->width) * bpp);
    *centred = ImageInfo{pixels, labelWidthDots, stride, fitted->height, fitted->format, bpp};
    return DETECT_OK;
}

// Everything FindLabelImages holds, released together on every path.
struct FinderBuffers {
    BarcodeResultList page{0, nullptr};
    ImageInfo turned{};
    ImageInfo regions[LABEL_IMAGE_CAPACITY] = {};
    BarcodeResultList lists[LABEL_IMAGE_CAPACITY] = {};
    ImageInfo fitted{};
    ImageInfo centred{};

    // Runs on every return of FindLabelImages and frees every slot, used or not, so each slot
    // starts zeroed.
    ~FinderBuffers()
    {
        EngineFree(page.items);
        FreeImage(&turned);
        for (uint32_t i = 0; i < LABEL_IMAGE_CAPACITY; ++i) {
            FreeImage(&regions[i]);
            EngineFree(lists[i].items);
        }
        FreeImage(&fitted);
        FreeImage(&centred);
    }
};

// Makes the label record of one fitted region.
int FillLabelRecord(FinderBuffers& buf, const BarcodeResultList& list, uint32_t labelWidthDots,
                    LabelImage* label)
{
    ImageInfo* image = &buf.fitted;
    // A fit wider than the label cannot be centred and fails; one of exactly the label width is
    // used as it is.
    if (buf.fitted.width > labelWidthDots) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointLabelNoMemory);
        return DETECT_STEP_FAILED;
    }
    if (buf.fitted.width < labelWidthDots) {
        const int rc = CentreOnLabelWidth(&buf.fitted, labelWidthDots, &buf.centred);
        if (rc != DETECT_OK)
            return rc;
        image = &buf.centred;
    }
    // The label gets its own copy, because fitted and centred are freed and reused for the next
    // region.
    const size_t size = static_cast<size_t>(image->stride) * image->height;
    uint8_t* pixels = static_cast<uint8_t*>(EngineAlloc(size));
    if (!pixels) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointLabelNoMemory);
        return DETECT_NO_MEMORY;
    }
    std::memcpy(pixels, image->pixels, size);
    // From here label->pixels is set, so a later failure leaves it to the caller's ReleaseRecords.
    label->pixels = pixels;
    label->width = labelWidthDots;
    label->stride = image->stride;
    label->height = image->height;
    label->format = image->format;
    label->bytesPerPixel = image->bytesPerPixel;
    label->antiAliased = 0;
    label->rescaled = 0;
    // push_back may throw std::bad_alloc, which is turned into DETECT_NO_MEMORY.
    try {
        for (int32_t i = 0; i < list.count; ++i) {
            const BarcodeResult& b = list.items[i];
            label->vstBarLocationList.push_back(b.box);
            if (b.antiAliased == 1)
                label->antiAliased = 1;
            if (b.rescaled == 1)
                label->rescaled = 1;
        }
    } catch (const std::bad_alloc&) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointLabelNoMemory);
        return DETECT_NO_MEMORY;
    }
    // Freed only on success; after a failure the FinderBuffers destructor frees them.
    FreeImage(&buf.fitted);
    FreeImage(&buf.centred);
    return DETECT_OK;
}

}  // namespace

int FindLabelImages(const ImageInfo* page, uint32_t labelWidthDots, uint32_t bNot300Dpi,
                    LabelImage* labels, uint32_t* count)
{
    CropDetector detector;
    // The stride must cover width times bytes per pixel.
    if (!page || !page->pixels || page->width == 0 || page->height == 0 ||
        page->stride < page->width * page->bytesPerPixel || labelWidthDots == 0 || !count || !labels) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointBadArgument);
        return DETECT_INVALID_ARGUMENT;
    }
    *count = 0;
    // Declared after the argument check; from here on every return frees its contents through the
    // destructor.
    FinderBuffers buf;

    DetectOptions options{};
    options.roi = ImageRect{0, 0, static_cast<int32_t>(page->width), static_cast<int32_t>(page->height)};
    // Every symbology up to SYMBOLOGY_MAXICODE is enabled except SYMBOLOGY_HANXIN.
    for (int32_t code = 0; code <= SYMBOLOGY_MAXICODE; ++code)
        options.symbologies[code] = code == SYMBOLOGY_HANXIN ? 0 : 1;
    options.dpi = 300;
    options.scanMode = 0;
    options.extraThresholds = 0;
    options.maxResults = 100;
    int rc = detector.DetectBarcodes(page, &options, &buf.page);
    if (rc != DETECT_OK)
        return rc;
    if (buf.page.count == 0) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointNoBarcode);
        return DETECT_NOT_FOUND;
    }

    // Writes the turned page into buf.turned; every split below works on that image.
    rc = OrientToBarcodes(page, &buf.turned, &buf.page, UNDECIDED_TURN_PAGE);
    if (rc != DETECT_OK)
        return rc;

    ImageRect columns[LABEL_IMAGE_CAPACITY];
    ImageRect regions[LABEL_IMAGE_CAPACITY];
    uint32_t regionCount = 0;
    // Any nonzero bNot300Dpi selects the 203-dpi gap widths.
    rc = SplitColumns(&buf.turned, columns, &regionCount,
                      static_cast<int32_t>(bNot300Dpi ? COLUMN_GAP_203DPI : COLUMN_GAP_300DPI));
    if (rc != DETECT_OK)
        return rc;
    rc = SplitRows(&buf.turned, columns, regions, &regionCount,
                   static_cast<int32_t>(bNot300Dpi ? ROW_GAP_203DPI : ROW_GAP_300DPI));
    if (rc != DETECT_OK)
        return rc;
    // SplitRows keeps regionCount at most LABEL_IMAGE_CAPACITY, the size of buf.regions.
    for (uint32_t r = 0; r < regionCount; ++r) {
        rc = CutRegion(&buf.turned, &regions[r], &buf.regions[r]);
        if (rc != DETECT_OK)
            return rc;
    }
    // The turned page is not needed once every region is cut.
    FreeImage(&buf.turned);

    // Regions with no barcode centre inside get an empty list and are fitted without barcodes
    // below.
    rc = AssignBarcodesToRegions(&buf.page, regions, buf.lists, regionCount);
    if (rc != DETECT_OK)
        return rc;

    for (uint32_t r = 0; r < regionCount; ++r) {
        if (buf.lists[r].count == 0)
            rc = FitRegionWithoutBarcodes(&buf.regions[r], &buf.fitted, labelWidthDots);
        else
            rc = FitRegionWithBarcodes(&buf.regions[r], &buf.fitted, &buf.lists[r], labelWidthDots,
                                       bNot300Dpi);
        // Each cut region is freed right after fitting, whatever the outcome.
        FreeImage(&buf.regions[r]);
        if (rc == DETECT_OK)
            rc = FillLabelRecord(buf, buf.lists[r], labelWidthDots, &labels[r]);
        if (rc != DETECT_OK) {
            // All LABEL_IMAGE_CAPACITY records are released, not just those filled, so labels must
            // hold that many records whose pixels EngineFree accepts.
            ReleaseRecords(labels, LABEL_IMAGE_CAPACITY);
            return rc;
        }
    }
    *count = regionCount;
    return DETECT_OK;
}
