// Turning a page or a region so that its barcodes read left to right: the
// dominant kind of barcode votes for a quarter turn.
#include "finder/BarcodeOrientation.h"

#include "engine/BinaryImage.h"
#include "engine/DecoderContract.h"

namespace {

// Failure points of the orientation (module 901000).
enum : uint32_t {
    // Sorts each found barcode into a reading quarter and a kind, and trims the reader's overshoot
    // off its box. The most plentiful kind votes for a quarter: Code128 if any was read, else the
    // other linear codes, else matrix codes. A clear winner sets the quarter turn, and a tie or an
    // unclear direction falls back on the image's shape. The image is then turned with
    // RotateImage, and every box and angle is mapped into the turned image's coordinates.
    kPointOrientNoImage = 131,
    kPointOrientBadCount = 133,
    kPointOrientTurn = 135,
};

// Barcode kinds for the orientation vote.
enum : int { kKindCode128 = 0, kKindLinear = 1, kKindMatrix = 2, kKindCount = 3 };

int BarcodeKind(int32_t symbology)
{
    if (symbology == SYMBOLOGY_CODE128)
        return kKindCode128;
    return IsMatrixSymbology(symbology) ? kKindMatrix : kKindLinear;
}

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

int BarcodeQuadrant(double angle)
{
    // For example, 90 gives 1, -90 gives 3, 181 gives 2, and 30 falls between quarters and gives
    // 4.
    if (InRange(angle, -5, 5))
        return 0;
    if (InRange(angle, 85, 95) || InRange(angle, -275, -265))
        return 1;
    if (InRange(angle, 175, 185) || InRange(angle, -185, -175))
        return 2;
    if (InRange(angle, 265, 275) || InRange(angle, -95, -85))
        return 3;
    return 4;
}

int OrientToBarcodes(const ImageInfo* image, ImageInfo* turned, BarcodeResultList* barcodes,
                     int undecidedRule)
{
    if (!image || !image->pixels || !turned) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointOrientNoImage);
        return DETECT_INVALID_ARGUMENT;
    }
    // The count must lie between 1 and REGION_BARCODE_MAX (9). Because of this, the dominant kind
    // always has at least one vote.
    if (!barcodes || !barcodes->items || barcodes->count < 1 ||
        barcodes->count > static_cast<int32_t>(REGION_BARCODE_MAX)) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointOrientBadCount);
        return DETECT_INVALID_ARGUMENT;
    }

    int kindCount[kKindCount] = {};
    int quadrantCount[kKindCount][5] = {};
    for (int32_t i = 0; i < barcodes->count; ++i) {
        BarcodeResult& b = barcodes->items[i];
        const int q = BarcodeQuadrant(b.angle);
        const int k = BarcodeKind(b.symbology);
        ++kindCount[k];
        ++quadrantCount[k][q];
        // The reader's box runs on past the symbol's end: trim it there.
        const int32_t v = b.endOvershoot;
        // The overshoot lies at the symbol's far end. In quarter 2 that end is on the left, so a
        // box with x 100, width 300 and v 12 becomes x 112, width 288. Zeroing v keeps a second
        // call from trimming again.
        if (v != 0) {
            switch (q) {
            case 0: b.box.width -= v; break;
            case 1: b.box.height -= v; break;
            case 2: b.box.x += v; b.box.width -= v; break;
            case 3: b.box.y += v; b.box.height -= v; break;
            default: break;
            }
            b.endOvershoot = 0;
        }
    }

    // A kind outranks the next as soon as it has one barcode, whatever the other counts.
    const int dominant = kindCount[kKindCode128] > 0 ? kKindCode128
                         : kindCount[kKindLinear] > 0 ? kKindLinear
                                                      : kKindMatrix;
    int quadrant = 0, best = -1, ties = 0;
    for (int q = 0; q < 5; ++q) {
        // Quarter 4 takes part in the vote too. If it wins, the image's shape decides the turn.
        if (quadrantCount[dominant][q] > best) {
            best = quadrantCount[dominant][q];
            quadrant = q;
            ties = 1;
        } else if (quadrantCount[dominant][q] == best) {
            ++ties;
        }
    }
    // Any equal top count, such as two barcodes reading across and two reading down, leaves the
    // quarter undecided.
    if (ties > 1)
        quadrant = 4;

    int turn = 0;
    switch (quadrant) {
    case 1: turn = 90; break;
    case 2: turn = 180; break;
    case 3: turn = 270; break;
    case 4:
        // A page turns when it is narrower than high, and a region when it is wider than high.
        // Otherwise there is no turn.
        if (undecidedRule == UNDECIDED_TURN_PAGE ? image->width < image->height
                                                 : image->width > image->height)
            turn = 270;
        break;
    default: break;
    }

    const ImageBuffer source = AsImageBuffer(image);
    ImageBuffer out{};
    if (RotateImage(&source, &out, turn) != BI_OK) {
        PushErrorHistory(ERRCAT_BAD_ARGUMENT, ERRMOD_FINDER, kPointOrientTurn);
        return DETECT_INVALID_ARGUMENT;
    }
    turned->pixels = out.pixels;
    turned->width = static_cast<uint32_t>(out.width);
    turned->stride = static_cast<uint32_t>(out.stride);
    turned->height = static_cast<uint32_t>(out.height);
    turned->format = image->format;
    turned->bytesPerPixel = static_cast<uint32_t>(out.bytesPerPixel);

    // Boxes are still in the unturned image's coordinates, so the mapping needs its extents. For a
    // 180 turn with W 1000, x 100 and width 200, the new x is 700.
    const int32_t W = static_cast<int32_t>(image->width), H = static_cast<int32_t>(image->height);
    for (int32_t i = 0; i < barcodes->count; ++i) {
        BarcodeResult& b = barcodes->items[i];
        const BarLocation r = b.box;
        switch (turn) {
        case 90:
            b.box = BarLocation{r.y, W - r.x - r.width, r.height, r.width};
            b.angle += 270;
            break;
        case 180:
            b.box = BarLocation{W - r.width - r.x, H - r.height - r.y, r.width, r.height};
            b.angle += 180;
            break;
        case 270:
            b.box = BarLocation{H - r.height - r.y, r.x, r.height, r.width};
            b.angle += 90;
            break;
        default:
            break;
        }
        // A single subtraction brings sums above 180 back down. For example, 170 + 270 = 440
        // becomes 80.
        if (b.angle > 180)
            b.angle -= 360;
    }
    return DETECT_OK;
}
