// Fitting one region of a mode-B page to the label width.
#include "finder/RegionFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/BinaryImage.h"
#include "engine/EngineAlloc.h"
#include "finder/BarcodeOrientation.h"
#include "reader/BarcodeReader.h"

namespace {

// Failure points of the fitting steps (module 901000).
enum : uint32_t {
    // Each value names the step that failed and is pushed as the point of a PushErrorHistory entry
    // with ERRMOD_FINDER. Some failures push two points: the inner step first, then the step that
    // called it.
    kPointPortraitTurn = 85,
    kPointPortraitNoMemory = 87,
    kPointCutNoImage = 89,
    kPointCutTooMany = 91,
    kPointCutBadBox = 95,
    kPointCutCopyNoMemory = 97,
    kPointCutPartNoMemory = 99,
    kPointComposePart = 117,
    kPointQuietBadImage = 137,
    kPointQuietBadDirection = 139,
    kPointQuietOutsideX = 141,
    kPointQuietOutsideY = 143,
    kPointComposeNoMemory = 145,
    kPointComposeCut = 147,
    kPointTrimNoMemory = 148,
    kPointNoLabelWidth = 149,
    kPointFitSymbol = 151,
    kPointScaleSymbol = 153,
    kPointCopyNoMemory = 155,
    kPointBackground = 157,
    kPointFitBadZone = 159,
    kPointLinearTooSmall = 161,
    kPointMatrixTooSmall = 163,
    kPointBinaryNoMemory = 165,
    kPointBinaryThreshold = 167,
    kPointResampleNoMemory = 169,
    kPointResampleEmpty = 170,
    kPointResampleStep = 171,
    kPointScaledNoMemory = 173,
    kPointScaledStep = 175,
    kPointNoLabelWidthPlain = 177,
};

// The grey level that BinariseRegion passes to ThresholdImage when it makes the one-byte-per-pixel
// image that TrimLinearBoxes and MeasureQuietZone read.
constexpr int kBinaryThreshold = 128;
// ScanClearDistance treats a scan shorter than this as no scan. MeasureQuietZone adds it before
// truncating a horizontal zone's start and width, so a sum of steps such as 4.9999999999 gives 5
// and not 4.
constexpr double kLengthEpsilon = 0.0000000001;

// A new image of the given size, rows padded to 4 bytes; pixels uninitialised.
bool AllocImage(uint32_t width, uint32_t height, uint32_t format, uint32_t bytesPerPixel, ImageInfo* image)
{
    const uint32_t stride = PaddedStride(width, bytesPerPixel);
    // The buffer size is computed in size_t, so the product stride x height does not wrap at 32
    // bits for large pages.
    uint8_t* pixels = static_cast<uint8_t*>(EngineAlloc(static_cast<size_t>(stride) * height));
    if (!pixels)
        return false;
    *image = ImageInfo{pixels, width, stride, height, format, bytesPerPixel};
    return true;
}

// A copy of `source` with the same stride.
bool CopyImage(const ImageInfo* source, ImageInfo* copy)
{
    // The whole buffer is copied, row padding included. The copy keeps the source's width, stride,
    // format and bytes per pixel, and only the pixel pointer differs. The caller owns the new
    // buffer.
    const size_t size = static_cast<size_t>(source->stride) * source->height;
    uint8_t* pixels = static_cast<uint8_t*>(EngineAlloc(size));
    if (!pixels)
        return false;
    std::memcpy(pixels, source->pixels, size);
    *copy = *source;
    copy->pixels = pixels;
    return true;
}

using HeldImage = EngineRecordGuard<ImageInfo, FreeImage>;

// Each of the first `count` records goes through FreeImage. FitBuffers uses this over whole
// arrays, and CutBarcodes uses it over n + 1 parts.
void FreeImages(ImageInfo* images, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        FreeImage(&images[i]);
}

// The part of `box` that lies inside a width x height image.
BarLocation ClampBox(const BarLocation& box, int32_t width, int32_t height)
{
    // Example: a box with x = -3 and width 10 in an image 5 wide gives x0 = 0 and x1 = min(7, 5) =
    // 5, so the width is 5. A box wholly outside gets width 0 from the max.
    const int32_t x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
    const int32_t x1 = std::min(box.x + box.width, width), y1 = std::min(box.y + box.height, height);
    return BarLocation{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// The first run of set entries; false when it reaches the end of the profile
// (or there is none), so that nothing is cut.
bool FirstRunEndingEarly(const uint8_t* profile, int32_t length, int32_t* first, int32_t* end)
{
    // Example: profile 0 0 1 1 0 1 gives first = 2 and end = 4 and returns true. Profile 0 1 1
    // gives end = 3, which equals the length, so it returns false. Runs after the first are never
    // looked at, so TrimLinearBoxes keeps only the first band.
    int32_t i = 0;
    while (i < length && !profile[i])
        ++i;
    if (i == length)
        return false;
    *first = i;
    while (i < length && profile[i])
        ++i;
    *end = i;
    return i < length;
}

// Whether more than a tenth of the bytes of `box` in `image` are grey.
bool IsAntiAliased(const ImageInfo* image, const BarLocation& box)
{
    // Grey bytes are counted only inside the part of the box that lies in the image. Every byte of
    // a pixel counts on its own, so with 3 bytes per pixel each channel is tested.
    const BarLocation b = ClampBox(box, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
    const uint32_t bpp = image->bytesPerPixel;
    uint64_t grey = 0;
    for (int32_t y = b.y; y < b.y + b.height; ++y) {
        const uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
        for (uint32_t i = static_cast<uint32_t>(b.x) * bpp; i < static_cast<uint32_t>(b.x + b.width) * bpp; ++i)
            if (row[i] != 0 && row[i] != 255)
                ++grey;
    }
    // The limit comes from the box as given, not the clamped one. Example: a 20 x 10 box at 1 byte
    // per pixel gives a limit of 20, so 21 grey bytes mark it anti-aliased.
    const uint64_t limit = static_cast<uint64_t>(static_cast<double>(box.width) * box.height * bpp * 0.1);
    return grey > limit;
}

// Grows a 2D symbol's box by the margin on each side, never past its quiet zone.
void GrowIntoQuietZone(BarLocation* box, const ImageRect& zone, int32_t margin)
{
    // Each side grows by at most `margin` and by no more than the room left to the zone's edge.
    // The max with 0 keeps a box that already pokes past its zone from being shrunk. Example:
    // margin 4, box.x 10, zone.x 7 gives left = 3, so x becomes 7.
    const int32_t left = std::max(std::min(margin, box->x - zone.x), 0);
    box->x -= left;
    box->width += left;
    // This is measured after the left growth. x + width is still the original right edge, so the
    // room to the right is unchanged.
    const int32_t right = std::max(std::min(margin, zone.x + zone.width - (box->x + box->width)), 0);
    box->width += right;
    const int32_t top = std::max(std::min(margin, box->y - zone.y), 0);
    box->y -= top;
    box->height += top;
    const int32_t bottom = std::max(std::min(margin, zone.y + zone.height - (box->y + box->height)), 0);
    box->height += bottom;
}

// Takes the largest whole number of pixels per module k <= m for which the
// symbol's extent `size` shrunk by k/m fits `limit`; 6 when k would fall to
// the minimum.
int ShrinkByModules(int32_t m, int32_t size, int32_t limit, int32_t minModule, int32_t partWidth,
                    uint32_t point, int32_t* newWidth)
{
    // m is the module width rounded to whole pixels. Zero or less means there is no module to
    // shrink by.
    if (m <= 0) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, point);
        return DETECT_CANNOT_FIT;
    }
    // Example: m = 5, size = 500, limit = 320, minModule = 2. k = 5 gives 500 and k = 4 gives 400,
    // both too large. k = 3 gives 300, which fits, so newWidth = partWidth * 3 / 5. With minModule
    // = 3 the same input fails, because k must stay above minModule.
    for (int32_t k = m;; --k) {
        if (k <= minModule) {
            PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, point);
            return DETECT_CANNOT_FIT;
        }
        // The products are taken in 64 bits. newWidth is always scaled from the part's width, even
        // when `size` is its height, so ScaleSymbol can derive the height from the part's aspect
        // ratio.
        if (static_cast<int64_t>(k) * size / m <= limit) {
            *newWidth = static_cast<int32_t>(static_cast<int64_t>(partWidth) * k / m);
            return DETECT_OK;
        }
    }
}

// Moves a zone start along one axis so that a symbol of size z at position p
// lands at its proportional place, kept inside the zone.
void PlaceAlong(int32_t p, int32_t z, int32_t* zoneStart, int32_t extent, double scale)
{
    // The symbol's centre p + z/2 is scaled, and z/2 is taken back off to get a start for a symbol
    // of size z. Example: p = 200, z = 40, scale 0.5, zone start 40, extent 60 gives c = 90. Since
    // 130 >= 100, c is pulled back to 60, and the zone start becomes 60. The zone's extent is not
    // changed.
    int32_t c = static_cast<int32_t>((p + z / 2) * scale) - z / 2;
    if (c + z >= *zoneStart + extent)
        c = *zoneStart + extent - z;
    *zoneStart = std::max(c, *zoneStart);
}

// Everything FitRegionWithBarcodes holds, released together on every path.
struct FitBuffers {
    // turned is the region oriented to its barcodes, and binary is its one-byte-per-pixel
    // threshold image. parts and scaled each use slots 0..n-1 for symbols and slot n for the
    // background, which is why both have REGION_BARCODE_MAX + 1 entries.
    ImageInfo turned{};
    ImageInfo binary{};
    ImageInfo parts[REGION_BARCODE_MAX + 1] = {};
    ImageInfo scaled[REGION_BARCODE_MAX + 1] = {};

    // Every slot goes through FreeImage, filled or not. The early success path clears
    // turned.pixels so that the image it hands to the caller is not released here.
    ~FitBuffers()
    {
        FreeImage(&turned);
        FreeImage(&binary);
        FreeImages(parts, REGION_BARCODE_MAX + 1);
        FreeImages(scaled, REGION_BARCODE_MAX + 1);
    }
};

// Shrinks or copies symbol i into its scaled part; the box follows the new size.
int ScaleSymbol(BarcodeResult* b, const ImageInfo* part, const ImageRect& zone, const FitConstants& k,
                ImageInfo* scaled)
{
    // A matrix symbol must fit its scaled zone in both width and height. A linear symbol counts as
    // fitting when its width fits, whatever its angle.
    const bool matrix = IsMatrixSymbology(b->symbology);
    // A zone scaled to nothing leaves no room for the symbol.
    if (zone.width < 1 || zone.height < 1) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointFitBadZone);
        return DETECT_CANNOT_FIT;
    }
    const bool fits = b->box.width <= zone.width && (!matrix || b->box.height <= zone.height);
    if (fits) {
        if (!CopyImage(part, scaled)) {
            PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointCopyNoMemory);
            return DETECT_NO_MEMORY;
        }
        return DETECT_OK;
    }
    // The test is written negated, so a NaN module width is rejected along with values at or below
    // 0 and above 100.
    if (!(b->moduleWidth > 0.0 && b->moduleWidth <= 100.0)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointFitBadZone);
        return DETECT_INVALID_ARGUMENT;
    }
    const bool maxicode = b->symbology == SYMBOLOGY_MAXICODE;
    // MaxiCode has its own least module size. Every other symbology uses the general one from the
    // resolution's constants.
    const int32_t minModule = maxicode ? k.maxicodeMinModule : k.minModule;
    int32_t newWidth = 0;
    int rc = matrix ? FitMatrixBarcode(&zone, part, b->moduleWidth, minModule, &newWidth)
                    : FitLinearBarcode(&zone, part, b->moduleWidth, b->angle, minModule, &newWidth);
    if (rc != DETECT_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointFitSymbol);
        return rc;
    }
    // The height keeps the part's aspect ratio. Example: a 300 x 120 part shrunk to width 180 gets
    // height 72.
    const int32_t newHeight =
        static_cast<int32_t>(static_cast<int64_t>(part->height) * newWidth / static_cast<int32_t>(part->width));
    // A symbol shrunk to nothing cannot be printed.
    if (newWidth < 1 || newHeight < 1) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointFitSymbol);
        return DETECT_CANNOT_FIT;
    }
    if (!AllocImage(static_cast<uint32_t>(newWidth), static_cast<uint32_t>(newHeight), part->format,
                    part->bytesPerPixel, scaled)) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointScaledNoMemory);
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointScaleSymbol);
        return DETECT_NO_MEMORY;
    }
    // The guard holds `scaled` until Release. If the scaling step fails, the buffer does not go
    // back to the caller half-written.
    HeldImage heldScaled(scaled);
    // When ShrinkByModules accepts k = m the size is unchanged, and a plain copy of the bytes
    // replaces nearest-neighbour scaling.
    if (static_cast<uint32_t>(newWidth) == part->width && static_cast<uint32_t>(newHeight) == part->height) {
        std::memcpy(scaled->pixels, part->pixels, static_cast<size_t>(part->stride) * part->height);
    } else {
        const ImageBuffer source = AsImageBuffer(part);
        ImageBuffer destination = AsImageBuffer(scaled);
        if (ScaleDownNearest(&source, &destination) != BI_OK) {
            PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointScaledStep);
            PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointScaleSymbol);
            return DETECT_STEP_FAILED;
        }
    }
    heldScaled.Release();
    b->rescaled = 1;
    // The box keeps its old centre and takes the new size. Example: x 100, width 80 shrunk to 60
    // gives x = 100 + 40 - 30 = 110. PlaceBarcode reads this box afterwards.
    b->box = BarLocation{b->box.x + b->box.width / 2 - newWidth / 2, b->box.y + b->box.height / 2 - newHeight / 2,
                         newWidth, newHeight};
    return DETECT_OK;
}

}  // namespace

// A non-zero bNot300Dpi selects the 203-dpi set, and zero selects the 300-dpi set. Both are built
// once and returned by reference.
const FitConstants& FitConstantsFor(uint32_t bNot300Dpi)
{
    static const FitConstants k300{10, 4, 2, 9};
    static const FitConstants k203{7, 2, 1, 6};
    return bNot300Dpi ? k203 : k300;
}

bool IsNearHorizontal(double angle, double tolerance)
{
    // Each window is open below and closed above. With tolerance 10, an angle of 10 counts and -10
    // does not.
    auto within = [angle, tolerance](double centre) {
        return angle > centre - tolerance && angle <= centre + tolerance;
    };
    // Windows around 0, 180 and -180 make a symbol count as horizontal whichever way it reads.
    return within(0.0) || within(180.0) || within(-180.0);
}

// ---------------------------------------------------------------------------
// Regions without barcodes

int MakePortrait(const ImageInfo* region, ImageInfo* portrait, uint32_t labelWidthDots)
{
    // The region is copied unchanged when it already fits the label width or is not wider than it
    // is tall. Only a region that is both too wide and landscape is turned.
    if (region->width <= labelWidthDots || region->width <= region->height) {
        if (!CopyImage(region, portrait)) {
            PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointPortraitNoMemory);
            return DETECT_NO_MEMORY;
        }
        return DETECT_OK;
    }
    const ImageBuffer source = AsImageBuffer(region);
    ImageBuffer out{};
    // The region is turned by 270. The output's own width, height and stride are taken from
    // RotateImage rather than assumed from the input.
    if (RotateImage(&source, &out, 270) != BI_OK) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointPortraitTurn);
        return DETECT_INVALID_ARGUMENT;
    }
    *portrait = ImageInfo{out.pixels, static_cast<uint32_t>(out.width), static_cast<uint32_t>(out.stride),
                          static_cast<uint32_t>(out.height), region->format, region->bytesPerPixel};
    return DETECT_OK;
}

int ResampleToLabelWidth(const ImageInfo* source, ImageInfo* resampled, uint32_t labelWidthDots)
{
    // The height follows the width's ratio, computed in 64 bits. Example: 1600 x 1000 resampled to
    // 800 dots gives a height of 500.
    const uint64_t height = static_cast<uint64_t>(source->height) * labelWidthDots / source->width;
    // A strip too thin to keep a row at the label width has nothing to show.
    if (height == 0) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointResampleEmpty);
        return DETECT_CANNOT_FIT;
    }
    if (!AllocImage(labelWidthDots, static_cast<uint32_t>(height), source->format, source->bytesPerPixel,
                    resampled)) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointResampleNoMemory);
        return DETECT_NO_MEMORY;
    }
    // The guard holds the new buffer until the resampling has succeeded, then hands it to the
    // caller.
    HeldImage heldResampled(resampled);
    const ImageBuffer from = AsImageBuffer(source);
    ImageBuffer to = AsImageBuffer(resampled);
    if (ResampleBilinear(&from, &to) != BI_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointResampleStep);
        return DETECT_STEP_FAILED;
    }
    heldResampled.Release();
    return DETECT_OK;
}

int FitRegionWithoutBarcodes(const ImageInfo* region, ImageInfo* fitted, uint32_t labelWidthDots)
{
    // A zero width is rejected before anything is allocated, since every later size is derived
    // from it.
    if (labelWidthDots == 0) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointNoLabelWidthPlain);
        return DETECT_INVALID_ARGUMENT;
    }
    ImageInfo portrait{};
    int rc = MakePortrait(region, &portrait, labelWidthDots);
    if (rc != DETECT_OK)
        return rc;
    HeldImage heldPortrait(&portrait);
    // A portrait that already fits is handed over as it is. Releasing the guard passes ownership
    // of its buffer to `fitted`.
    if (portrait.width <= labelWidthDots) {
        *fitted = portrait;
        heldPortrait.Release();
        return DETECT_OK;
    }
    // Here the portrait serves only as the source. `fitted` receives a new buffer at exactly
    // labelWidthDots wide.
    return ResampleToLabelWidth(&portrait, fitted, labelWidthDots);
}

// ---------------------------------------------------------------------------
// Regions with barcodes: the steps

int BinariseRegion(const ImageInfo* image, ImageInfo* binary)
{
    // Although the format is IMAGE_FORMAT_PACKED1, the image has 1 byte per pixel. The readers
    // index it one byte per pixel and treat any non-zero byte as set.
    if (!AllocImage(image->width, image->height, IMAGE_FORMAT_PACKED1, 1, binary)) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointBinaryNoMemory);
        return DETECT_NO_MEMORY;
    }
    HeldImage heldBinary(binary);
    const ImageBuffer source = AsImageBuffer(image);
    ImageBuffer destination = AsImageBuffer(binary);
    if (ThresholdImage(&source, &destination, kBinaryThreshold) != BI_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointBinaryThreshold);
        return DETECT_STEP_FAILED;
    }
    heldBinary.Release();
    return DETECT_OK;
}

int TrimLinearBoxes(const ImageInfo* binary, BarcodeResultList* barcodes)
{
    // Only linear symbols are trimmed. Their box shrinks to the first band of set pixels across
    // the bars, and matrix boxes are left as they are.
    for (int32_t i = 0; i < barcodes->count; ++i) {
        BarcodeResult& b = barcodes->items[i];
        if (IsMatrixSymbology(b.symbology))
            continue;
        const BarLocation box =
            ClampBox(b.box, static_cast<int32_t>(binary->width), static_cast<int32_t>(binary->height));
        if (box.width <= 0 || box.height <= 0)
            continue;
        // Zeroed buffers let the OR below start from 0. Both profiles are built even though only
        // one is used per symbol.
        const EngineBuffer<uint8_t> columns = CallocEngineBuffer<uint8_t>(static_cast<size_t>(box.width));
        const EngineBuffer<uint8_t> rows = CallocEngineBuffer<uint8_t>(static_cast<size_t>(box.height));
        if (!columns || !rows) {
            PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointTrimNoMemory);
            return DETECT_NO_MEMORY;
        }
        for (int32_t y = 0; y < box.height; ++y) {
            const uint8_t* row = binary->pixels + static_cast<size_t>(box.y + y) * binary->stride + box.x;
            for (int32_t x = 0; x < box.width; ++x) {
                columns[x] |= row[x];
                rows[y] |= row[x];
            }
        }
        int32_t first = 0, end = 0;
        // A symbol near horizontal (within 10 degrees) is trimmed in height from the row profile,
        // and any other in width from the column profile. Example: height 50 with rows 5..39 set
        // gives y += 5 and height 35. If the band runs to the box's end, the box is kept.
        if (IsNearHorizontal(b.angle, 10.0)) {
            if (FirstRunEndingEarly(rows.get(), box.height, &first, &end)) {
                b.box.y = box.y + first;
                b.box.height = end - first;
            }
        } else if (FirstRunEndingEarly(columns.get(), box.width, &first, &end)) {
            b.box.x = box.x + first;
            b.box.width = end - first;
        }
    }
    return DETECT_OK;
}

// Starting on the segment p-e, whole lines parallel to it are swept step by step toward d. At the
// first set pixel, the result is the previous line's start, the last line found clear. If no set
// pixel is met, the result is d's line. Samples outside the image count as clear.
ClearPoint ScanClearDistance(const ImageInfo* binary, ClearPoint p, ClearPoint e, ClearPoint d)
{
    auto steps = [](ClearPoint from, ClearPoint to, ClearPoint* step) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // The step count is the rounded length, so each step is close to one pixel. Example: p =
        // (10, 0) and e = (10, 9) give 9 steps of (0, 1).
        const int64_t count = static_cast<int64_t>(length + 0.5);
        if (length < kLengthEpsilon || count == 0) {
            *step = ClearPoint{0.0, 0.0};
            return int64_t(0);
        }
        *step = ClearPoint{dx / static_cast<double>(count), dy / static_cast<double>(count)};
        return count;
    };
    ClearPoint along{}, toward{};
    const int64_t alongCount = steps(p, e, &along);
    const int64_t towardCount = steps(p, d, &toward);
    const int64_t width = binary->width, height = binary->height;
    for (int64_t t = 0; t <= towardCount; ++t) {
        for (int64_t u = 0; u <= alongCount; ++u) {
            const int64_t x = static_cast<int64_t>(p.x + t * toward.x + u * along.x + 0.5);
            const int64_t y = static_cast<int64_t>(p.y + t * toward.y + u * along.y + 0.5);
            if (x >= 0 && y >= 0 && x < width && y < height &&
                binary->pixels[static_cast<size_t>(y) * binary->stride + static_cast<size_t>(x)] != 0)
                return ClearPoint{p.x + (t - 1) * toward.x, p.y + (t - 1) * toward.y};
        }
    }
    return ClearPoint{p.x + towardCount * toward.x, p.y + towardCount * toward.y};
}

int MeasureQuietZone(const BarLocation* box, const ImageInfo* binary, ImageRect* zone, int direction)
{
    // The scan reads the image as one byte per pixel, so only such an image can be measured.
    if (binary->bytesPerPixel != 1) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointQuietBadImage);
        return DETECT_NOT_FOUND;
    }
    const int32_t W = static_cast<int32_t>(binary->width), H = static_cast<int32_t>(binary->height);
    BarLocation b = *box;
    // The box grows by one pixel on each side where the image allows, so scanning starts just
    // outside the symbol.
    if (b.x > 0) {
        --b.x;
        ++b.width;
    }
    if (b.y > 0) {
        --b.y;
        ++b.height;
    }
    if (b.x + b.width < W)
        ++b.width;
    if (b.y + b.height < H)
        ++b.height;
    if (direction != 0 && direction != 1) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointQuietBadDirection);
        return DETECT_INVALID_ARGUMENT;
    }
    if (b.x < 0 || b.width < 1 || b.x + b.width > W) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointQuietOutsideX);
        return DETECT_NOT_FOUND;
    }
    if (b.y < 0 || b.height < 1 || b.y + b.height > H) {
        PushErrorHistory(ERRCAT_NOT_FOUND, ERRMOD_FINDER, kPointQuietOutsideY);
        return DETECT_NOT_FOUND;
    }
    // These are the inclusive corner coordinates of the grown box.
    const double x0 = b.x, y0 = b.y, x1 = b.x + b.width - 1, y1 = b.y + b.height - 1;
    if (direction == 0) {
        // Direction 0 sweeps the left edge toward x = 0 and the right edge toward x = W - 1.
        // Example: L.x = 3 and R.x = 60 give zone x 3 and width 58.
        const ClearPoint L = ScanClearDistance(binary, {x0, y0}, {x0, y1}, {0.0, y0});
        const ClearPoint R = ScanClearDistance(binary, {x1, y0}, {x1, y1}, {W - 1.0, y0});
        zone->x = static_cast<int32_t>(L.x + kLengthEpsilon);
        zone->width = static_cast<int32_t>(R.x - L.x + 1 + kLengthEpsilon);
        // An axis not measured yet takes the box's extent. Its extent tells:
        // a measured zone may well start at 0, but it is never empty.
        if (zone->height == 0) {
            zone->y = b.y;
            zone->height = b.height;
        }
    } else {
        // Direction 1 does the same vertically, with the top edge toward y = 0 and the bottom edge
        // toward y = H - 1.
        const ClearPoint T = ScanClearDistance(binary, {x0, y0}, {x1, y0}, {x0, 0.0});
        const ClearPoint U = ScanClearDistance(binary, {x0, y1}, {x1, y1}, {x0, H - 1.0});
        zone->y = static_cast<int32_t>(T.y);
        zone->height = static_cast<int32_t>(U.y - T.y + 1);
        if (zone->width == 0) {
            zone->x = b.x;
            zone->width = b.width;
        }
    }
    return DETECT_OK;
}

void SeparateQuietZones(ImageRect* zones, uint32_t count)
{
    // Half is rounded up. An odd overlap of 7 moves each side by 4, which leaves one column
    // between them.
    auto half = [](int32_t o) { return static_cast<int32_t>(o * 0.5 + 0.5); };
    for (uint32_t i = 0; i < count; ++i) {
        // Every ordered pair is visited, and the zones change in place, so later pairs see the
        // earlier cuts.
        for (uint32_t j = 0; j < count; ++j) {
            if (i == j)
                continue;
            ImageRect& a = zones[i];
            ImageRect& b = zones[j];
            // A pair counts only when a's left edge lies within b's columns. ox is the number of
            // columns from a.x to b's right edge.
            if (!(b.x <= a.x && a.x <= b.x + b.width - 1))
                continue;
            const int32_t ox = b.x + b.width - a.x;
            const int32_t aBottom = a.y + a.height - 1, bBottom = b.y + b.height - 1;
            bool alongX = false;
            if (a.y < b.y) {
                if (aBottom < b.y)
                    continue;
                if (aBottom <= bBottom) {
                    const int32_t oy = a.y + a.height - b.y;
                    // The overlap is cut along the axis where it is smaller. Example: b spans x
                    // 0..49 and y 10..39, and a spans x 40..69 and y 0..19. Then ox = 10 and oy =
                    // 10, so it is cut along x: a.x becomes 45 and b.width 45.
                    if (ox <= oy) {
                        alongX = true;
                    } else if (oy == 1) {
                        a.height -= 1;
                    } else {
                        const int32_t d = half(oy);
                        a.height -= d;
                        b.y += d;
                        b.height -= d;
                    }
                } else {
                    alongX = true;
                }
            } else {
                if (a.y > bBottom)
                    continue;
                const int32_t oy = b.y + b.height - a.y;
                // When a starts inside b vertically, the cut goes along y only if a reaches below
                // b and the row overlap is the smaller. Otherwise it goes along x.
                if (aBottom > bBottom && ox > oy) {
                    if (oy == 1) {
                        b.height -= 1;
                    } else {
                        const int32_t d = half(oy);
                        a.y += d;
                        a.height -= d;
                        b.height -= d;
                    }
                } else {
                    alongX = true;
                }
            }
            if (alongX) {
                if (ox == 1) {
                    b.width -= 1;
                } else {
                    const int32_t d = half(ox);
                    a.x += d;
                    a.width -= d;
                    b.width -= d;
                }
            }
        }
    }
}

int CutBarcodes(const ImageInfo* image, const BarcodeResultList* barcodes, ImageInfo* parts)
{
    // Nothing is allocated until the image, the count and every box have been checked.
    if (!image || !image->pixels || !parts) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointCutNoImage);
        return DETECT_INVALID_ARGUMENT;
    }
    // The count is capped at REGION_BARCODE_MAX, so slot n, the background, stays within `parts`.
    if (!barcodes || barcodes->count < 0 || barcodes->count > static_cast<int32_t>(REGION_BARCODE_MAX)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointCutTooMany);
        return DETECT_INVALID_ARGUMENT;
    }
    const uint32_t n = static_cast<uint32_t>(barcodes->count);
    const int32_t W = static_cast<int32_t>(image->width), H = static_cast<int32_t>(image->height);
    for (uint32_t i = 0; i < n; ++i) {
        const BarLocation& box = barcodes->items[i].box;
        // Every box must lie wholly inside the image. A box grown or trimmed earlier that does not
        // fails the fit here.
        if (box.x < 0 || box.y < 0 || box.width < 1 || box.height < 1 || box.x + box.width > W ||
            box.y + box.height > H) {
            PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointCutBadBox);
            return DETECT_INVALID_ARGUMENT;
        }
    }
    // parts[n] starts as a full copy of the region. Each symbol's rectangle is then filled with
    // 255 in it, so resampling the background does not carry the symbols.
    if (!CopyImage(image, &parts[n])) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointCutCopyNoMemory);
        return DETECT_NO_MEMORY;
    }
    const ImageBuffer source = AsImageBuffer(image);
    const uint32_t bpp = image->bytesPerPixel;
    for (uint32_t i = 0; i < n; ++i) {
        const BarLocation& box = barcodes->items[i].box;
        if (!AllocImage(static_cast<uint32_t>(box.width), static_cast<uint32_t>(box.height), image->format, bpp,
                        &parts[i])) {
            // On failure, every one of the n + 1 slots is freed, so the caller is not left holding
            // pixels.
            FreeImages(parts, n + 1);
            PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointCutPartNoMemory);
            return DETECT_NO_MEMORY;
        }
        ImageBuffer part = AsImageBuffer(&parts[i]);
        const ImageRect rect{box.x, box.y, box.width, box.height};
        CopyImageRect(&source, &part, &rect);
        for (int32_t y = box.y; y < box.y + box.height; ++y)
            std::memset(parts[n].pixels + static_cast<size_t>(y) * parts[n].stride + static_cast<size_t>(box.x) * bpp,
                        255, static_cast<size_t>(box.width) * bpp);
    }
    return DETECT_OK;
}

int FitLinearBarcode(const ImageRect* scaledZone, const ImageInfo* part, double moduleWidth, double angle,
                     int32_t minModule, int32_t* newWidth)
{
    // The module width is rounded to the nearest pixel, so 2.5 becomes 3 and 2.4 becomes 2.
    const int32_t m = static_cast<int32_t>(moduleWidth + 0.5);
    const bool horizontal = IsNearHorizontal(angle, 10.0);
    // A symbol within 10 degrees of horizontal is limited by the zone's width and compared by the
    // part's width. Any other is compared by height.
    const int32_t limit = horizontal ? scaledZone->width : scaledZone->height;
    const int32_t size = static_cast<int32_t>(horizontal ? part->width : part->height);
    return ShrinkByModules(m, size, limit, minModule, static_cast<int32_t>(part->width), kPointLinearTooSmall,
                           newWidth);
}

int FitMatrixBarcode(const ImageRect* scaledZone, const ImageInfo* part, double moduleWidth, int32_t minModule,
                     int32_t* newWidth)
{
    const int32_t m = static_cast<int32_t>(moduleWidth + 0.5);
    // The tighter axis is chosen, the one where the part overfills its zone most. Example: a 200 x
    // 100 part in a 150 x 150 zone gives 1.33 against 0.67, so the width limits it.
    const bool byWidth = static_cast<double>(part->width) / scaledZone->width >
                         static_cast<double>(part->height) / scaledZone->height;
    const int32_t limit = byWidth ? scaledZone->width : scaledZone->height;
    const int32_t size = static_cast<int32_t>(byWidth ? part->width : part->height);
    return ShrinkByModules(m, size, limit, minModule, static_cast<int32_t>(part->width), kPointMatrixTooSmall,
                           newWidth);
}

void PlaceBarcode(const BarLocation* box, ImageRect* scaledZone, double angle, int32_t symbology, double scale)
{
    const bool matrix = IsMatrixSymbology(symbology);
    // The tolerance here is 5 degrees, not the 10 used when trimming and fitting. A linear symbol
    // is placed only along the axis its bars run across, and keeps the scaled quiet-zone start on
    // the other.
    const bool horizontal = IsNearHorizontal(angle, 5.0);
    if (matrix || horizontal)
        PlaceAlong(box->x, box->width, &scaledZone->x, scaledZone->width, scale);
    if (matrix || !horizontal)
        PlaceAlong(box->y, box->height, &scaledZone->y, scaledZone->height, scale);
}

int ComposeLabel(const ImageRect* scaledZones, uint32_t count, const ImageInfo* scaledParts, ImageInfo* fitted)
{
    // The label starts as a copy of the resampled background in slot `count`. Its width and height
    // are the label's.
    if (!CopyImage(&scaledParts[count], fitted)) {
        PushErrorHistory(ERRCAT_NO_MEMORY, ERRMOD_FINDER, kPointComposeNoMemory);
        return DETECT_NO_MEMORY;
    }
    HeldImage heldFitted(fitted);
    const int64_t bpp = fitted->bytesPerPixel;
    const int64_t labelBytes = static_cast<int64_t>(fitted->width) * bpp;
    for (uint32_t i = 0; i < count; ++i) {
        const ImageInfo& part = scaledParts[i];
        const ImageRect& zone = scaledZones[i];
        const int32_t w = std::min(zone.width, static_cast<int32_t>(part.width));
        const int32_t h = std::min(zone.height, static_cast<int32_t>(part.height));
        // The cut is the bottom-left w x h of the part. When the zone is shorter than the part,
        // the top rows are dropped.
        const ImageRect rect{0, static_cast<int32_t>(part.height) - h, w, h};
        ImageInfo piece{};
        const int rc = CutRegion(&part, &rect, &piece);
        if (rc != DETECT_OK) {
            PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointComposePart);
            PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointComposeCut);
            return rc;
        }
        const HeldImage heldPiece(&piece);
        // Only what falls inside the label is written.
        const int64_t x0 = static_cast<int64_t>(zone.x) * bpp;
        for (int32_t r = 0; r < h; ++r) {
            const int64_t y = static_cast<int64_t>(zone.y) + r;
            if (y < 0 || y >= fitted->height)
                continue;
            // The clip is worked in bytes. Example: zone.x = -3 at 1 byte per pixel gives x0 = -3
            // and from = 0, so the copy starts 3 bytes into the piece.
            const int64_t from = std::max<int64_t>(x0, 0);
            const int64_t to = std::min<int64_t>(x0 + static_cast<int64_t>(w) * bpp, labelBytes);
            if (from >= to)
                continue;
            std::memcpy(fitted->pixels + y * fitted->stride + from,
                        piece.pixels + static_cast<int64_t>(r) * piece.stride + (from - x0),
                        static_cast<size_t>(to - from));
        }
    }
    heldFitted.Release();
    return DETECT_OK;
}

// ---------------------------------------------------------------------------

int FitRegionWithBarcodes(const ImageInfo* region, ImageInfo* fitted, BarcodeResultList* barcodes,
                          uint32_t labelWidthDots, uint32_t bNot300Dpi)
{
    // A zero width is rejected before any buffer is taken, because the scale s below divides by
    // nothing but the label width.
    if (labelWidthDots == 0) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointNoLabelWidth);
        return DETECT_INVALID_ARGUMENT;
    }
    // Every image this function takes lives in `buf` and is freed when it returns. Only what is
    // handed to `fitted` leaves.
    FitBuffers buf;
    // From here on every box is used in the coordinates of buf.turned.
    int rc = OrientToBarcodes(region, &buf.turned, barcodes, UNDECIDED_TURN_REGION);
    if (rc != DETECT_OK)
        return rc;
    const uint32_t n = static_cast<uint32_t>(barcodes->count);
    BarcodeResult* items = barcodes->items;

    rc = BinariseRegion(&buf.turned, &buf.binary);
    if (rc != DETECT_OK)
        return rc;
    rc = TrimLinearBoxes(&buf.binary, barcodes);
    if (rc != DETECT_OK)
        return rc;

    // Zones start zeroed. MeasureQuietZone reads a zero width or height as "not measured yet" and
    // fills that axis from the box.
    ImageRect zones[REGION_BARCODE_MAX] = {};
    // The loop stops at the first failure. A matrix symbol is measured on both axes, and a linear
    // one only across its bars.
    for (uint32_t i = 0; i < n && rc == DETECT_OK; ++i) {
        const BarcodeResult& b = items[i];
        if (IsMatrixSymbology(b.symbology)) {
            rc = MeasureQuietZone(&b.box, &buf.binary, &zones[i], 0);
            if (rc == DETECT_OK)
                rc = MeasureQuietZone(&b.box, &buf.binary, &zones[i], 1);
        } else {
            rc = MeasureQuietZone(&b.box, &buf.binary, &zones[i], IsNearHorizontal(b.angle, 10.0) ? 0 : 1);
        }
    }
    // The binary image is freed here because no later step reads it.
    FreeImage(&buf.binary);
    if (rc != DETECT_OK)
        return rc;
    if (n >= 2)
        SeparateQuietZones(zones, n);

    // Anti-aliasing is judged on the turned image before any scaling. rescaled is reset so that
    // only ScaleSymbol's shrinking sets it.
    for (uint32_t i = 0; i < n; ++i) {
        items[i].antiAliased = IsAntiAliased(&buf.turned, items[i].box) ? 1 : 0;
        items[i].rescaled = 0;
    }

    // s is the label-to-region width ratio. Example: 800 dots over a 1000-pixel region gives 0.8.
    // At 1 or more the region already fits and is handed over unscaled, its pointer cleared so
    // `buf` does not free it.
    const double s = static_cast<double>(labelWidthDots) / buf.turned.width;
    if (s >= 1.0) {
        *fitted = buf.turned;
        buf.turned.pixels = nullptr;
        return DETECT_OK;
    }

    const FitConstants& k = FitConstantsFor(bNot300Dpi);
    // Matrix boxes grow into their quiet zones before cutting, so each cut part carries some
    // margin.
    for (uint32_t i = 0; i < n; ++i)
        if (IsMatrixSymbology(items[i].symbology))
            GrowIntoQuietZone(&items[i].box, zones[i],
                              items[i].symbology == SYMBOLOGY_MAXICODE ? k.maxicodeMargin : k.matrixMargin);

    // After this, parts 0..n-1 hold the symbols and part n holds the background with the symbols
    // blanked.
    rc = CutBarcodes(&buf.turned, barcodes, buf.parts);
    if (rc != DETECT_OK)
        return rc;

    ImageRect scaledZones[REGION_BARCODE_MAX] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const ImageRect& q = zones[i];
        // Positions are rounded and sizes truncated. Example: x 101 and width 55 at s = 0.8 give x
        // 81 and width 44.
        scaledZones[i] = ImageRect{static_cast<int32_t>(q.x * s + 0.5), static_cast<int32_t>(q.y * s + 0.5),
                                   static_cast<int32_t>(q.width * s), static_cast<int32_t>(q.height * s)};
        // ScaleSymbol also rewrites items[i].box to the new size about its old centre.
        // PlaceBarcode then moves the scaled zone's start from that box.
        rc = ScaleSymbol(&items[i], &buf.parts[i], scaledZones[i], k, &buf.scaled[i]);
        if (rc != DETECT_OK)
            return rc;
        PlaceBarcode(&items[i].box, &scaledZones[i], items[i].angle, items[i].symbology, s);
    }
    // The background is resampled to exactly labelWidthDots. Its height follows the region's
    // aspect ratio, and ComposeLabel's copy of it sets the label's size.
    rc = ResampleToLabelWidth(&buf.parts[n], &buf.scaled[n], labelWidthDots);
    if (rc != DETECT_OK) {
        PushErrorHistory(ERRCAT_STEP_FAILED, ERRMOD_FINDER, kPointBackground);
        return rc;
    }
    // The unscaled parts are released before composing because only the scaled ones are read from
    // here.
    FreeImages(buf.parts, n + 1);
    // ComposeLabel gives `fitted` its own buffer. The scaled parts stay in `buf` and are freed on
    // return.
    return ComposeLabel(scaledZones, n, buf.scaled, fitted);
}
