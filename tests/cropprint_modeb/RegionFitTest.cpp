// Fitting a region of a mode-B page to the label width: whole-module
// shrinking, quiet zones, placement, the anti-aliasing test, and regions too
// small to hold a symbol.

#include <gtest/gtest.h>

#include "ModeBFixture.h"
#include "finder/LabelFinderB.h"
#include "finder/RegionFit.h"

namespace {

using modeb::Barcodes;
using modeb::Grey;
using modeb::OwnedImage;

ImageInfo PartOf(uint32_t width, uint32_t height)
{
    return ImageInfo{nullptr, width, (width + 3) / 4 * 4, height, IMAGE_FORMAT_GREY8, 1};
}

TEST(FitLinearBarcode, ShrinksByWholeModulesAboveTheMinimum)
{
    // A Code 128 of 3.4-pixel modules, 300 pixels wide, whose scaled quiet
    // zone leaves two thirds of its width.
    const ImageInfo part = PartOf(300, 90);
    const ImageRect zone{0, 0, 200, 1000};
    const struct {
        const char* name;
        double angle;
        uint32_t bNot300Dpi;
        int result;
        int32_t width;
    } cases[] = {
        {"300 dpi: 2 pixels a module is the minimum", 0.0, 0, DETECT_CANNOT_FIT, 0},
        {"203 dpi: 2 pixels a module are taken", 0.0, 1, DETECT_OK, 200},
        {"reversed, read right to left", 180.0, 1, DETECT_OK, 200},
        {"reversed, just past -180 degrees", -178.0, 1, DETECT_OK, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t width = 0;
        EXPECT_EQ(FitLinearBarcode(&zone, &part, 3.4, c.angle, FitConstantsFor(c.bNot300Dpi).minModule, &width),
                  c.result);
        if (c.result == DETECT_OK) {
            EXPECT_EQ(width, c.width);
        }
    }
    // A vertical code is measured along its height.
    int32_t width = 0;
    EXPECT_EQ(FitLinearBarcode(&zone, &part, 3.4, 90.0, 1, &width), DETECT_OK);
    EXPECT_EQ(width, 300);
    // A module width that rounds to nothing cannot be shrunk.
    EXPECT_EQ(FitLinearBarcode(&zone, &part, 0.4, 0.0, 1, &width), DETECT_CANNOT_FIT);
}

TEST(FitMatrixBarcode, ShrinksAlongTheTighterSide)
{
    const ImageInfo part = PartOf(120, 120);
    int32_t width = 0;
    const ImageRect tall{0, 0, 100, 400};
    EXPECT_EQ(FitMatrixBarcode(&tall, &part, 6.0, 2, &width), DETECT_OK);
    EXPECT_EQ(width, 100);  // k = 5
    const ImageRect low{0, 0, 400, 50};
    EXPECT_EQ(FitMatrixBarcode(&low, &part, 6.0, 2, &width), DETECT_CANNOT_FIT);
}

TEST(SeparateQuietZones, OverlapsAreSplitHalfAndHalf)
{
    // Zones overlapping by 3 pixels across and by more downwards: i's left
    // edge moves 2 pixels right, j's right edge 2 pixels left.
    ImageRect zones[2] = {{10, 10, 20, 30}, {0, 5, 13, 40}};
    SeparateQuietZones(zones, 2);
    EXPECT_EQ(zones[0].x, 12);
    EXPECT_EQ(zones[0].width, 18);
    EXPECT_EQ(zones[1].x, 0);
    EXPECT_EQ(zones[1].width, 11);
    EXPECT_EQ(zones[0].height, 30);
    EXPECT_EQ(zones[1].height, 40);

    // One column of overlap takes one pixel off j alone.
    ImageRect touching[2] = {{12, 10, 20, 30}, {0, 5, 13, 40}};
    SeparateQuietZones(touching, 2);
    EXPECT_EQ(touching[0].x, 12);
    EXPECT_EQ(touching[1].width, 12);

    // Stacked zones that overlap by less vertically than across are split along y.
    ImageRect stacked[2] = {{0, 0, 100, 20}, {0, 16, 100, 30}};
    SeparateQuietZones(stacked, 2);
    EXPECT_EQ(stacked[0].height, 18);
    EXPECT_EQ(stacked[1].y, 18);
    EXPECT_EQ(stacked[1].height, 28);
}

TEST(TrimLinearBoxes, HorizontalCodesEitherWayRoundLoseTheLinesUnderTheBars)
{
    // Bars in rows 10..29, a text line in rows 35..39, all inside the box.
    Grey grey(60, 50);
    for (uint32_t x = 5; x < 55; x += 4) grey.Fill(x, 10, 2, 20);
    grey.Fill(5, 35, 50, 5);
    OwnedImage binary;
    ImageInfo info = grey.Info();
    ASSERT_EQ(BinariseRegion(&info, &binary.image), DETECT_OK);
    for (double angle : {0.0, 179.0, -178.0, 90.0}) {
        SCOPED_TRACE(angle);
        Barcodes codes(1);
        codes.Add(SYMBOLOGY_CODE39, {3, 8, 54, 34}, angle);
        ASSERT_EQ(TrimLinearBoxes(&binary.image, &codes.list), DETECT_OK);
        const BarLocation b = codes[0].box;
        if (angle == 90.0) {
            EXPECT_EQ(b.y, 8);  // columns are looked at instead: all of them hold dark pixels
            EXPECT_EQ(b.height, 34);
        } else {
            EXPECT_EQ(b.y, 10);
            EXPECT_EQ(b.height, 20);
        }
    }
}

TEST(FitRegionWithBarcodes, ARegionNoWiderThanTheLabelIsReturnedAsItIs)
{
    Grey region(300, 200);
    for (uint32_t x = 60; x < 240; x += 6) region.Fill(x, 50, 3, 100);
    ImageInfo info = region.Info();
    Barcodes codes(1);
    codes.Add(SYMBOLOGY_CODE39, {60, 50, 180, 100}, 0.0);
    OwnedImage fitted;
    ASSERT_EQ(FitRegionWithBarcodes(&info, &fitted.image, &codes.list, 400, 0), DETECT_OK);
    ASSERT_EQ(fitted.image.width, 300u);
    ASSERT_EQ(fitted.image.height, 200u);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 300; ++x) ASSERT_EQ(fitted.At(x, y), region.At(x, y)) << x << "," << y;
    EXPECT_EQ(codes[0].rescaled, 0u);
    EXPECT_EQ(codes[0].antiAliased, 0u);
}

TEST(FitRegionWithBarcodes, ASymbolThatFitsItsScaledQuietZoneIsPastedAtItsOwnSize)
{
    // A 100 x 100 matrix symbol alone in a 1000 x 600 region, fitted to 500:
    // the background halves, the symbol keeps its modules and lands at its
    // proportional place, (450 + 50) / 2 - 50 = 200 across.
    Grey region(1000, 600);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 100; ++x)
            if ((x / 5 + y / 5 + (x * y) / 7) % 2 == 0) region.At(450 + x, 250 + y) = 0;
    ImageInfo info = region.Info();
    Barcodes codes(1);
    codes.Add(SYMBOLOGY_QR, {450, 250, 100, 100}, 0.0, 5.0);
    OwnedImage fitted;
    ASSERT_EQ(FitRegionWithBarcodes(&info, &fitted.image, &codes.list, 500, 0), DETECT_OK);
    ASSERT_EQ(fitted.image.width, 500u);
    ASSERT_EQ(fitted.image.height, 300u);
    EXPECT_EQ(codes[0].rescaled, 0u);
    uint32_t mismatches = 0, darkOutside = 0;
    for (uint32_t y = 0; y < 300; ++y)
        for (uint32_t x = 0; x < 500; ++x) {
            const bool inSymbol = x >= 200 && x < 300 && y >= 100 && y < 200;
            if (inSymbol)
                mismatches += fitted.At(x, y) != region.At(450 + x - 200, 250 + y - 100);
            else
                darkOutside += fitted.At(x, y) < 128;  // the resampled white may come out as 254
        }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(darkOutside, 0u);
}

TEST(FitRegionWithBarcodes, AShrunkGreyEdgedBarcodeIsMarkedAntiAliasedAndRescaled)
{
    // Bars of 6-pixel modules with grey edges between two dark blocks that
    // hold the quiet zone to 410 pixels: at half scale the symbol must go
    // down to 3 pixels a module.
    for (bool grey : {true, false}) {
        SCOPED_TRACE(grey ? "grey edges" : "sharp edges");
        Grey region(1200, 400);
        for (uint32_t x = 400; x < 760; x += 12) {
            region.Fill(x, 150, 6, 100);
            if (grey) {
                region.Fill(x, 150, 1, 100, 100);
                region.Fill(x + 5, 150, 1, 100, 100);
            }
        }
        region.Fill(370, 150, 10, 100);
        region.Fill(790, 150, 10, 100);
        ImageInfo info = region.Info();
        Barcodes codes(1);
        codes.Add(SYMBOLOGY_CODE39, {400, 150, 360, 100}, 0.0, 6.0);
        OwnedImage fitted;
        ASSERT_EQ(FitRegionWithBarcodes(&info, &fitted.image, &codes.list, 600, 0), DETECT_OK);
        EXPECT_EQ(fitted.image.width, 600u);
        EXPECT_EQ(codes[0].rescaled, 1u);
        EXPECT_EQ(codes[0].antiAliased, grey ? 1u : 0u);
        EXPECT_EQ(codes[0].box.width, 180);
        // The shrunk bars are whole 3-pixel modules: 30 dark runs of 3.
        uint32_t runs = 0, run = 0;
        bool wrongRun = false;
        for (uint32_t x = 0; x < 600; ++x) {
            if (fitted.At(x, 100) < 128) {
                ++run;
            } else if (run) {
                if (x > 200 && x <= 380 && run != 3) wrongRun = true;
                ++runs;
                run = 0;
            }
        }
        EXPECT_FALSE(wrongRun);
        EXPECT_EQ(runs, 32u) << "30 bars and the two blocks";
    }
}

TEST(FitRegionWithBarcodes, RegionsTooSmallForTheirSymbolCannotFit)
{
    const struct {
        const char* name;
        uint32_t width, height;
        BarLocation box;
        uint32_t labelWidth;
    } cases[] = {
        {"one row", 1000, 1, {100, 0, 800, 1}, 300},
        {"two rows", 1000, 2, {100, 0, 800, 2}, 300},
        {"a label one pixel wide", 200, 100, {20, 20, 160, 60}, 1},
        {"a scale that leaves no zone", 4000, 100, {100, 10, 3800, 80}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Grey region(c.width, c.height);
        for (uint32_t x = c.box.x; x < static_cast<uint32_t>(c.box.x + c.box.width); x += 8)
            region.Fill(x, c.box.y, 4, c.box.height);
        ImageInfo info = region.Info();
        Barcodes codes(1);
        codes.Add(SYMBOLOGY_CODE39, c.box, 0.0, 4.0);
        OwnedImage fitted;
        EXPECT_EQ(FitRegionWithBarcodes(&info, &fitted.image, &codes.list, c.labelWidth, 1), DETECT_CANNOT_FIT);
        EXPECT_EQ(fitted.image.pixels, nullptr);
    }
}

TEST(FitRegionWithoutBarcodes, WideRegionsAreTurnedThenResampled)
{
    Grey wide(800, 300);
    wide.At(0, 0) = 0;
    ImageInfo info = wide.Info();
    OwnedImage turned;
    ASSERT_EQ(FitRegionWithoutBarcodes(&info, &turned.image, 400), DETECT_OK);
    EXPECT_EQ(turned.image.width, 300u);
    EXPECT_EQ(turned.image.height, 800u);
    EXPECT_EQ(turned.At(299, 0), 0) << "turned clockwise";

    Grey tall(1000, 1200);
    info = tall.Info();
    OwnedImage resampled;
    ASSERT_EQ(FitRegionWithoutBarcodes(&info, &resampled.image, 400), DETECT_OK);
    EXPECT_EQ(resampled.image.width, 400u);
    EXPECT_EQ(resampled.image.height, 480u);
    EXPECT_EQ(resampled.image.stride, 400u);

    // A strip that would keep no row at the label width.
    Grey strip(1000, 2);
    info = strip.Info();
    OwnedImage none;
    EXPECT_EQ(ResampleToLabelWidth(&info, &none.image, 100), DETECT_CANNOT_FIT);
    EXPECT_EQ(none.image.pixels, nullptr);
}

}  // namespace

namespace {

TEST(FitRegionWithBarcodes, EveryFailedAllocationReleasesWhatWasMade)
{
    // Two symbols, one shrunk and one pasted as it is, so that every part
    // and every scaled part is made; the Nth allocation fails for each N
    // until the fitting gets through.
    Grey region(1200, 700);
    for (uint32_t x = 400; x < 760; x += 12) region.Fill(x, 150, 6, 100);
    region.Fill(370, 150, 10, 100);
    region.Fill(790, 150, 10, 100);
    region.Fill(560, 450, 80, 80);
    int failures = 0;
    for (int n = 1; n < 200; ++n) {
        ImageInfo info = region.Info();
        Barcodes codes(2);
        codes.Add(SYMBOLOGY_CODE39, {400, 150, 360, 100}, 0.0, 6.0);
        codes.Add(SYMBOLOGY_DATAMATRIX, {560, 450, 80, 80}, 0.0, 8.0);
        OwnedImage fitted;
        EngineAlloc_FailAfter(n);
        const int rc = FitRegionWithBarcodes(&info, &fitted.image, &codes.list, 600, 0);
        EngineAlloc_FailAfter(0);
        if (rc == DETECT_OK) break;
        ++failures;
        // Out of memory, or a library step that could not get its buffers.
        EXPECT_TRUE(rc == DETECT_NO_MEMORY || rc == DETECT_INVALID_ARGUMENT || rc == DETECT_STEP_FAILED)
            << "allocation " << n << ": " << rc;
        EXPECT_EQ(fitted.image.pixels, nullptr);
    }
    EXPECT_GT(failures, 10);
}

}  // namespace
