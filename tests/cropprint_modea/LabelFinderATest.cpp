// The mode-A label finder on result lists handed straight to it, over small
// pages whose shapes are plain dark rectangles.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader/BarcodeReader.h"
#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"
#include "finder/LabelFinderA.h"

namespace {

struct Box {
    int32_t x, y, w, h;
};

// A white page with dark rectangles.
struct Page {
    uint32_t width, height;
    std::vector<uint8_t> pixels;

    Page(uint32_t w, uint32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 255) {}
    void Fill(const Box& b)
    {
        for (int32_t y = b.y; y < b.y + b.h; ++y)
            for (int32_t x = b.x; x < b.x + b.w; ++x)
                pixels[static_cast<size_t>(y) * width + x] = 0;
    }
    ImageInfo Info() { return ImageInfo{pixels.data(), width, width, height, 6, 1}; }
};

// A result list as the reader hands it over (room for 100 results).
struct Results {
    BarcodeResultList list{0, nullptr};

    Results(const std::vector<Box>& boxes, int32_t symbology, double angle = 0.0)
    {
        list.items = static_cast<BarcodeResult*>(EngineCalloc(100, sizeof(BarcodeResult)));
        for (const Box& b : boxes) {
            BarcodeResult& r = list.items[list.count++];
            r.box = BarLocation{b.x, b.y, b.w, b.h};
            r.symbology = symbology;
            r.angle = angle;
        }
    }
    ~Results() { EngineFree(list.items); }
    BarcodeResult& operator[](int i) { return list.items[i]; }
};

// Boxes of a grid, column-major, each w x h, pitch px x py from (x0, y0).
std::vector<Box> GridBoxes(int columns, int rows, int x0, int y0, int px, int py, int w, int h)
{
    std::vector<Box> boxes;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            boxes.push_back(Box{x0 + c * px, y0 + r * py, w, h});
    return boxes;
}

struct Crops {
    int rc = -1;
    std::vector<ImageRect> rects;
};

// Draws the boxes, hands them (in the given order) to BuildLabelCrops.
Crops Build(Page& page, const std::vector<Box>& boxes, int32_t symbology)
{
    Results results(boxes, symbology);
    ImageInfo info = page.Info();
    ImageRect rects[LABEL_CROP_CAPACITY] = {};
    uint32_t count = 12345;
    Crops out;
    out.rc = BuildLabelCrops(&info, &results.list, rects, &count);
    EXPECT_EQ(results.list.items, nullptr) << "the results are consumed on every path";
    out.rects.assign(rects, rects + (out.rc == 0 ? count : 0));
    if (out.rc != 0) {
        EXPECT_EQ(count, 0u);
    }
    return out;
}

void ExpectRect(const ImageRect& r, int32_t x, int32_t y, int32_t w, int32_t h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

// ---------------------------------------------------------------------------

TEST(CheckGridBarcodes, CountSymbologyAndAngleRules)
{
    struct Case {
        const char* name;
        int count;
        int32_t otherSymbology;  // of the last result; -1: same as the others
        double angle;            // of the last result
        int expected;
    } cases[] = {
        {"no barcode", 0, -1, 0.0, 4},
        {"one barcode", 1, -1, 0.0, 0},
        {"99 barcodes", 99, -1, 0.0, 0},
        {"100 barcodes", 100, -1, 0.0, 4},
        {"mixed symbologies", 3, SYMBOLOGY_CODE39, 0.0, 4},
        {"turned by 5.0", 3, -1, 5.0, 0},
        {"turned by -5.0", 3, -1, -5.0, 0},
        {"turned by 5.1", 3, -1, 5.1, 4},
        {"turned by -5.1", 3, -1, -5.1, 4},
        {"upside down", 3, -1, 180.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Results r(std::vector<Box>(c.count, Box{10, 10, 100, 50}), SYMBOLOGY_CODE128);
        if (c.count > 0) {
            if (c.otherSymbology >= 0)
                r[c.count - 1].symbology = c.otherSymbology;
            r[c.count - 1].angle = c.angle;
        }
        EXPECT_EQ(CheckGridBarcodes(&r.list), c.expected);
        if (c.expected == 0) {
            ASSERT_NE(r.list.items, nullptr);
            EXPECT_EQ(r[0].box.height, 50) << "only UPC/EAN boxes grow";
        } else {
            EXPECT_EQ(r.list.items, nullptr) << "released on failure";
        }
    }
}

TEST(CheckGridBarcodes, UpcEanBoxesGrowThirtyPixelsDown)
{
    for (int32_t s : {SYMBOLOGY_UPC_A, SYMBOLOGY_UPC_E, SYMBOLOGY_EAN8, SYMBOLOGY_EAN13}) {
        Results r({{10, 20, 100, 50}, {10, 120, 100, 50}}, s);
        ASSERT_EQ(CheckGridBarcodes(&r.list), 0);
        EXPECT_EQ(r[0].box.y, 20);
        EXPECT_EQ(r[0].box.height, 80);
        EXPECT_EQ(r[1].box.height, 80);
    }
}

TEST(CheckGridBarcodes, UpcAAndEan13CountAsOneSymbology)
{
    // An EAN-13 code beginning with 0 is read as UPC-A; a sheet of EAN-13
    // labels with such a code is still one symbology. Other pairs are not.
    struct Case {
        int32_t first, other;
        int expected;
    } cases[] = {
        {SYMBOLOGY_EAN13, SYMBOLOGY_UPC_A, 0},
        {SYMBOLOGY_UPC_A, SYMBOLOGY_EAN13, 0},
        {SYMBOLOGY_EAN13, SYMBOLOGY_UPC_E, 4},
        {SYMBOLOGY_UPC_A, SYMBOLOGY_EAN8, 4},
        {SYMBOLOGY_UPC_A, SYMBOLOGY_CODE128, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " with " + std::to_string(c.other));
        Results r({{10, 20, 100, 50}, {10, 120, 100, 50}, {10, 220, 100, 50}}, c.first);
        r[1].symbology = c.other;
        ASSERT_EQ(CheckGridBarcodes(&r.list), c.expected);
        if (c.expected == 0) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(r[i].box.height, 80) << "every UPC/EAN box grows";
        }
    }
}

TEST(BuildLabelCrops, SizesMayDifferByATenth)
{
    struct Case {
        Box second;
        int expected;
    } cases[] = {
        {{400, 100, 110, 60}, 0},   // 10 % wider
        {{400, 100, 111, 60}, 4},   // 11 % wider
        {{400, 100, 89, 60}, 4},    // 11 % narrower
        {{400, 100, 100, 66}, 0},   // 10 % higher
        {{400, 100, 100, 67}, 4},   // 11 % higher
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second.w * 1000 + c.second.h);
        Page page(800, 400);
        const std::vector<Box> boxes{{100, 100, 100, 60}, c.second};
        for (const Box& b : boxes)
            page.Fill(b);
        EXPECT_EQ(Build(page, boxes, SYMBOLOGY_CODE128).rc, c.expected);
    }
}

TEST(BuildLabelCrops, FullGridComesOutColumnMajorWithCellsAndMargins)
{
    // 2 columns x 3 rows, handed over scrambled.
    Page page(800, 800);
    std::vector<Box> boxes = GridBoxes(2, 3, 100, 100, 300, 200, 100, 60);
    for (const Box& b : boxes)
        page.Fill(b);
    const std::vector<Box> scrambled{boxes[4], boxes[0], boxes[5], boxes[2], boxes[1], boxes[3]};
    const Crops crops = Build(page, scrambled, SYMBOLOGY_CODE128);
    ASSERT_EQ(crops.rc, 0);
    ASSERT_EQ(crops.rects.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Code 128: 27 pixels on both sides; top and bottom untouched.
        ExpectRect(crops.rects[i], boxes[i].x - 27, boxes[i].y, 100 + 54, 60);
    }
}

TEST(BuildLabelCrops, ShortLastColumnStaysColumnMajor)
{
    // Five labels: three in the first column, two in the second.
    Page page(800, 800);
    std::vector<Box> boxes = GridBoxes(2, 3, 100, 100, 300, 200, 100, 60);
    boxes.pop_back();
    for (const Box& b : boxes)
        page.Fill(b);
    const std::vector<Box> scrambled{boxes[3], boxes[1], boxes[4], boxes[0], boxes[2]};
    const Crops crops = Build(page, scrambled, SYMBOLOGY_CODE128);
    ASSERT_EQ(crops.rc, 0);
    ASSERT_EQ(crops.rects.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ExpectRect(crops.rects[i], boxes[i].x - 27, boxes[i].y, 154, 60);
    }
}

TEST(BuildLabelCrops, NinetyNineLabels)
{
    Page page(700, 500);
    const std::vector<Box> boxes = GridBoxes(9, 11, 40, 10, 70, 44, 20, 20);
    for (const Box& b : boxes)
        page.Fill(b);
    std::vector<Box> reversed(boxes.rbegin(), boxes.rend());
    const Crops crops = Build(page, reversed, SYMBOLOGY_CODE39);
    ASSERT_EQ(crops.rc, 0);
    ASSERT_EQ(crops.rects.size(), 99u);
    for (size_t i = 0; i < 99; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(crops.rects[i].y, boxes[i].y);
        // Margins of 27 on both sides, kept inside the page.
        const int32_t left = std::max(boxes[i].x - 27, 0);
        EXPECT_EQ(crops.rects[i].x, left);
        EXPECT_EQ(crops.rects[i].width, std::min(boxes[i].x + 20 - 1 + 27, 699) - left + 1);
    }
}

TEST(BuildLabelCrops, LoneLabelCellReachesTwiceItsSize)
{
    // Grid box 100..199 x 100..159; cell right 3*199-2*100 = 397, bottom
    // 3*159-2*100 = 277. After the margin the grid box ends at 226.
    struct Case {
        const char* name;
        Box extra;
        bool absorbed;
    } cases[] = {
        {"inside the cell, near", {250, 200, 20, 20}, true},
        {"60 pixels right of the grid box", {286, 120, 10, 10}, true},
        {"61 pixels right of the grid box", {287, 120, 10, 10}, false},
        {"below the cell", {200, 278, 10, 10}, false},
        {"on the cell's last row", {200, 277, 10, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(800, 600);
        const Box label{100, 100, 100, 60};
        page.Fill(label);
        page.Fill(c.extra);
        const Crops crops = Build(page, {label}, SYMBOLOGY_CODE128);
        ASSERT_EQ(crops.rc, 0);
        ASSERT_EQ(crops.rects.size(), 1u);
        if (c.absorbed) {
            const int32_t right = std::max(226, c.extra.x + c.extra.w - 1);
            const int32_t bottom = std::max(159, c.extra.y + c.extra.h - 1);
            ExpectRect(crops.rects[0], 73, 100, right - 73 + 1, bottom - 100 + 1);
        } else {
            ExpectRect(crops.rects[0], 73, 100, 154, 60);
        }
    }
}

TEST(BuildLabelCrops, AbsorptionReachGrowsShapeByShape)
{
    // Grid box 100..199 (226 after the margin), cell right 397: the first
    // reach is 256.
    struct Case {
        const char* name;
        std::vector<Box> extras;
        int32_t right, bottom;
    } cases[] = {
        // Each block within 30 pixels of the one before it.
        {"chain", {{260, 110, 20, 10}, {330, 110, 20, 10}, {390, 110, 5, 10}}, 394, 159},
        // A narrow shape met after a wide line does not take back the
        // line's reach.
        {"wide line, then a narrow shape", {{100, 170, 300, 10}, {120, 190, 5, 5}, {300, 110, 20, 10}}, 399, 194},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page(900, 600);
        const Box label{100, 100, 100, 60};
        page.Fill(label);
        for (const Box& b : c.extras)
            page.Fill(b);
        const Crops crops = Build(page, {label}, SYMBOLOGY_CODE128);
        ASSERT_EQ(crops.rc, 0);
        ExpectRect(crops.rects[0], 73, 100, c.right - 73 + 1, c.bottom - 100 + 1);
    }
}

TEST(BuildLabelCrops, UpcEanColumnsMayBeTenPixelsOff)
{
    struct Case {
        int32_t symbology;
        int32_t offset;  // of the second label's left edge
        int expected;
    } cases[] = {
        {SYMBOLOGY_EAN13, 10, 0},
        {SYMBOLOGY_EAN13, -10, 0},
        {SYMBOLOGY_EAN13, 11, 4},
        {SYMBOLOGY_UPC_E, 10, 0},
        {SYMBOLOGY_CODE128, 0, 0},
        {SYMBOLOGY_CODE128, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology * 100 + c.offset);
        Page page(800, 600);
        // Wide boxes, so that both stay in one column of the sort.
        const std::vector<Box> boxes{{200, 100, 200, 60}, {200 + c.offset, 300, 200, 60}};
        for (const Box& b : boxes)
            page.Fill(b);
        const Crops crops = Build(page, boxes, c.symbology);
        EXPECT_EQ(crops.rc, c.expected);
        if (c.expected == 0) {
            ASSERT_EQ(crops.rects.size(), 2u);
            EXPECT_EQ(crops.rects[0].y, 100);
            EXPECT_EQ(crops.rects[1].y, 300);
        }
    }
}

TEST(BuildLabelCrops, RowsMustLineUpAcrossColumns)
{
    Page page(800, 600);
    const std::vector<Box> boxes{{100, 100, 100, 60}, {400, 101, 100, 60}};
    for (const Box& b : boxes)
        page.Fill(b);
    EXPECT_EQ(Build(page, boxes, SYMBOLOGY_CODE128).rc, 4);
}

TEST(BuildLabelCrops, SideMarginsBySymbologyStayOnThePage)
{
    struct Case {
        int32_t symbology;
        Box box;
        int32_t left, right;
    } cases[] = {
        {SYMBOLOGY_UPC_A, {10, 100, 100, 60}, 0, 109 + 16},     // not -21
        {SYMBOLOGY_EAN13, {100, 100, 100, 60}, 69, 215},
        {SYMBOLOGY_UPC_E, {100, 100, 100, 60}, 84, 215},
        {SYMBOLOGY_EAN8, {100, 100, 100, 60}, 84, 215},
        {SYMBOLOGY_CODE93, {100, 100, 100, 60}, 73, 226},
        {SYMBOLOGY_ITF, {690, 100, 100, 60}, 663, 799},         // right edge clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbology);
        Page page(800, 400);
        page.Fill(c.box);
        const Crops crops = Build(page, {c.box}, c.symbology);
        ASSERT_EQ(crops.rc, 0);
        EXPECT_EQ(crops.rects[0].x, c.left);
        EXPECT_EQ(crops.rects[0].x + crops.rects[0].width - 1, c.right);
    }
}

TEST(BuildLabelCrops, BarcodeOverBlankPageGivesNothingFound)
{
    // No shape under the box: no label, never a negative or huge rectangle.
    Page page(800, 400);
    EXPECT_EQ(Build(page, {{100, 100, 100, 60}}, SYMBOLOGY_CODE128).rc, 4);
    page.Fill({100, 100, 100, 60});
    EXPECT_EQ(Build(page, {{100, 100, 100, 60}, {400, 100, 100, 60}}, SYMBOLOGY_CODE128).rc, 4);
}

TEST(BuildLabelCrops, AllocationFailuresReleaseEverything)
{
    // The binary image, label map, component boxes, grid boxes and cells are
    // the first five allocations; the connected-component step allocates
    // inside (its failure is a step failure).
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        Page page(400, 300);
        page.Fill({100, 100, 100, 60});
        Results results({{100, 100, 100, 60}}, SYMBOLOGY_CODE128);
        ImageInfo info = page.Info();
        ImageRect rects[LABEL_CROP_CAPACITY] = {};
        uint32_t count = 0;
        EngineAlloc_FailAfter(n);
        const int rc = BuildLabelCrops(&info, &results.list, rects, &count);
        EngineAlloc_FailAfter(-1);
        EXPECT_TRUE(rc == 3 || rc == 7 || rc == 0) << rc;
        EXPECT_EQ(results.list.items, nullptr);
        if (rc != 0) {
            EXPECT_EQ(count, 0u);
        }
    }
}

}  // namespace
