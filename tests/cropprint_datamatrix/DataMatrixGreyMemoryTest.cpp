// The memory of a read that keeps the L's whose reading on the grey page
// failed, so that later passes and turns do not read them there again.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "MatrixFixtures.h"
#include "datamatrix/DataMatrixLocator.h"
#include "reader/RowScan.h"

namespace {

struct MemoryDeleter {
    void operator()(DataMatrixGreyMemory* p) const { FreeDataMatrixGreyMemory(p); }
};
struct ReadState : ScanReadState {
    ReadState() : ScanReadState{} {}
    ~ReadState() { ReleaseScanReadState(this); }
};

CornerQuad Quad(double x, double y, double side)
{
    return CornerQuad{{{x, y}, {x + side, y}, {x, y + side}, {x + side, y + side}}};
}

TEST(DataMatrixGreyMemory, KeepsEachFailedQuadForItsGreyPage)
{
    const uint8_t pageA[1] = {0}, pageB[1] = {0};
    const CornerQuad q = Quad(10, 20, 60);
    const CornerQuad reordered{{q.p[1], q.p[0], q.p[2], q.p[3]}};
    const CornerQuad shifted = Quad(11, 20, 60);
    const CornerQuad between = Quad(10.5, 20, 60);
    const CornerQuad far = Quad(65500, 20, 60);
    struct Step {
        const char* what;
        const uint8_t* rememberOn;   // null: nothing remembered in this step
        CornerQuad remembered;
        const uint8_t* askOn;
        CornerQuad asked;
        bool failedBefore;
    };
    const std::vector<Step> steps = {
        {"an empty memory knows no quad", nullptr, {}, pageA, q, false},
        {"a failed quad is known", pageA, q, pageA, q, true},
        {"the same corners in another order are another reading", nullptr, {}, pageA, reordered, false},
        {"a quad a pixel off is another reading", nullptr, {}, pageA, shifted, false},
        {"on another grey page the quad is not known", nullptr, {}, pageB, q, false},
        {"corners between pixels are not kept", pageA, between, pageA, between, false},
        {"nor corners beyond 65534", pageA, far, pageA, far, false},
        {"the first quad is still known", nullptr, {}, pageA, q, true},
        {"a failure on another page starts afresh", pageB, shifted, pageB, shifted, true},
        {"the first page's quads are gone", nullptr, {}, pageA, q, false},
        {"nor are they known on the new page", nullptr, {}, pageB, q, false},
    };
    DataMatrixGreyMemory* pMemory = nullptr;
    for (const Step& s : steps) {
        if (s.rememberOn) {
            ASSERT_TRUE(RememberGreyFailure(&pMemory, s.rememberOn, s.remembered));
        }
        EXPECT_EQ(GreyReadingFailed(pMemory, s.askOn, s.asked), s.failedBefore) << s.what;
    }
    const std::unique_ptr<DataMatrixGreyMemory, MemoryDeleter> held(pMemory);
}

TEST(DataMatrixGreyMemory, KeepsQuadsWhileItHasRoomAndThenStops)
{
    const uint8_t page[1] = {0};
    DataMatrixGreyMemory* pMemory = nullptr;
    const int n = 5000;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(RememberGreyFailure(&pMemory, page, Quad(i % 2000, i / 2000, 50)));
    const std::unique_ptr<DataMatrixGreyMemory, MemoryDeleter> memory(pMemory);
    // Three quarters of the slots at most are used; what was kept before
    // the limit is still known, and a quad that found no room is read
    // again.
    EXPECT_LE(4 * memory->count, 3 * DM_GREY_MEMORY_SLOTS);
    EXPECT_LT(memory->count, n);
    for (int i = 0; i < memory->count; ++i)
        ASSERT_TRUE(GreyReadingFailed(memory.get(), page, Quad(i % 2000, i / 2000, 50))) << i;
    EXPECT_FALSE(GreyReadingFailed(memory.get(), page, Quad((n - 1) % 2000, (n - 1) / 2000, 50)));
}

// A symbol whose binary image is broken inside (its solid L and timing
// edges whole) reads only on the grey page; the scan keeps the read's
// memory in `state`.
struct GreyOnlySymbol {
    fixtures::Page page{300, 300};
    std::vector<uint8_t> clean, broken;   // binary images, 1 dark
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // the symbol's inside, two modules in from its edges

    GreyOnlySymbol()
    {
        fixtures::MatrixSymbol s;
        s.zintSymbology = BARCODE_DATAMATRIX;
        s.data = "GREY MEMORY";
        s.option2 = 6;   // 20 x 20
        fixtures::MatrixPlacement place;
        place.moduleSize = 5;
        place.cx = 150;
        place.cy = 150;
        const fixtures::SymbolCorners c = fixtures::DrawMatrix(page, fixtures::EncodeMatrix(s), place);
        x0 = static_cast<int32_t>(std::min({c.p[0].x, c.p[1].x, c.p[2].x, c.p[3].x})) + 10;
        x1 = static_cast<int32_t>(std::max({c.p[0].x, c.p[1].x, c.p[2].x, c.p[3].x})) - 10;
        y0 = static_cast<int32_t>(std::min({c.p[0].y, c.p[1].y, c.p[2].y, c.p[3].y})) + 10;
        y1 = static_cast<int32_t>(std::max({c.p[0].y, c.p[1].y, c.p[2].y, c.p[3].y})) - 10;
        clean.resize(page.pixels.size());
        for (size_t i = 0; i < clean.size(); ++i)
            clean[i] = page.pixels[i] < 128 ? 1 : 0;
        broken = clean;
        Break(broken.data(), 1);
    }

    // Inverts the symbol's inside, whose white is `white`.
    void Break(uint8_t* pixels, uint8_t white) const
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                uint8_t& v = pixels[static_cast<size_t>(y) * page.width + x];
                v = v == 0 ? white : 0;
            }
    }

    // Scans the binary image with the grey page `grey`; the symbols read.
    int Scan(const std::vector<uint8_t>& binary, std::vector<uint8_t>& grey, ScanReadState* pState) const
    {
        std::vector<uint8_t> bits = binary;
        ImageBuffer image{page.width, page.width, page.height, 1, 8, bits.data()};
        ImageBuffer greyImage{page.width, page.width, page.height, 1, 8, grey.data()};
        ScanConfig config;
        std::memset(&config, 0, sizeof(config));
        config.dataMatrix = 1;
        config.flags[SYMBOLOGY_DATAMATRIX] = 1;
        BarcodeResultList list;
        std::vector<BarcodeResult> items(BARCODE_RESULT_CAPACITY);
        list.count = 0;
        list.items = items.data();
        EXPECT_EQ(ScanRows(&image, 3, &list, &config, nullptr, nullptr, 0, &greyImage, pState), SCAN_OK);
        for (int32_t i = 0; i < list.count; ++i)
            EXPECT_STREQ(items[static_cast<size_t>(i)].text, "GREY MEMORY");
        return list.count;
    }
};

TEST(DataMatrixGreyMemory, AnLThatFailedOnTheGreyPageIsNotReadThereAgain)
{
    GreyOnlySymbol s;
    std::vector<uint8_t> grey = s.page.pixels;
    ASSERT_EQ(s.Scan(s.broken, grey, nullptr), 1) << "the grey page reads the symbol";
    ASSERT_EQ(s.Scan(s.clean, grey, nullptr), 1);

    // The first scan's grey page is broken too: nothing reads, and the L's
    // tried are kept.
    ReadState state;
    s.Break(grey.data(), 255);
    EXPECT_EQ(s.Scan(s.broken, grey, &state), 0);
    const auto* pMemory = static_cast<const DataMatrixGreyMemory*>(state.locator[SCAN_LOCATOR_DATAMATRIX]);
    ASSERT_TRUE(pMemory);
    EXPECT_GT(pMemory->count, 0);
    // The reading on the grey page depends on the page and the corners
    // alone, and a read's page does not change: shown here by mending the
    // page behind the memory's back, the L is not read on it again.
    std::copy(s.page.pixels.begin(), s.page.pixels.end(), grey.begin());
    EXPECT_EQ(s.Scan(s.broken, grey, &state), 0);
    // What the memory keeps is the grey reading alone: a later pass whose
    // threshold gives a whole binary image reads the symbol.
    s.Break(grey.data(), 255);
    EXPECT_EQ(s.Scan(s.clean, grey, &state), 1);
    // Another grey page (the median-smoothed one) is read afresh.
    std::vector<uint8_t> other = s.page.pixels;
    EXPECT_EQ(s.Scan(s.broken, other, &state), 1);
}

}  // namespace
