/*
 * Tests CropDetector's argument checks for its two page modes, its barcode path under allocation
 * failure, and how it takes over label images from finder records. Each case builds a fresh
 * detector, and the constructor clears g_ErrorHistory, so the codes found afterwards come from
 * that detector's calls. Adopted records move into the detector's m_vLabelImages, which owns their
 * pixels, while the caller gets copies that share those pixels but hold their own bar lists. A
 * failed adoption must empty the detector's list and strip every adopted copy from the caller's
 * list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "finder/CropDetector.h"
#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"

namespace {

struct PageCase {
    const char* name;
    uint32_t width, height, stride, format, bytesPerPixel;
    bool nullPixels;
    // Return codes: 4 is what an accepted white page gives, 5 a refused argument.
    int expectedA;
    uint32_t pointA;  // argument failure point of mode A, 0 when accepted
    int expectedB;
    uint32_t pointB;
};

// A white page (nothing to find) is accepted by the checks and then gives 4.
const PageCase kPageCases[] = {
    {"smallest page", 100, 100, 100, 6, 1, false, 4, 0, 4, 0},
    {"format 1", 100, 100, 100, 1, 1, false, 4, 0, 4, 0},
    {"width 99", 99, 100, 100, 6, 1, false, 5, 9, 5, 33},
    {"height 99", 100, 99, 100, 6, 1, false, 5, 9, 5, 33},
    {"stride 99", 99, 100, 99, 6, 1, false, 5, 9, 5, 33},
    {"stride below width", 150, 100, 120, 6, 1, false, 5, 9, 5, 33},
    {"colour page", 100, 100, 300, 6, 3, false, 5, 9, 4, 0},
    {"two bytes per pixel", 100, 100, 200, 6, 2, false, 5, 9, 5, 31},
    {"packed 1-bit format", 100, 100, 100, 7, 1, false, 5, 7, 5, 29},
    {"no pixels", 100, 100, 100, 6, 1, true, 5, 5, 5, 24},
};

// Searches every kept slot, not only the newest, so a code is found even if others were pushed
// after it.
bool HistoryHolds(int32_t code)
{
    for (uint32_t i = 0; i < g_ErrorHistory.count; ++i)
        if (g_ErrorHistory.codes[i] == code)
            return true;
    return false;
}

TEST(CropDetectorArguments, BothModesCheckThePageBeforeReading)
{
    for (const PageCase& c : kPageCases) {
        SCOPED_TRACE(c.name);
        // 255 everywhere gives a white page with nothing to find.
        std::vector<uint8_t> pixels(static_cast<size_t>(c.stride) * c.height, 255);
        ImageInfo page{c.nullPixels ? nullptr : pixels.data(), c.width, c.stride, c.height, c.format,
                       c.bytesPerPixel};

        CropDetector detectorA;
        // A record already held by the caller; it must come back unchanged whether the page is
        // refused or simply has nothing on it.
        std::vector<CropRect> crops(1, CropRect{7, 8, 9});
        EXPECT_EQ(detectorA.DetectLabelCrops(&page, &crops), c.expectedA);
        ASSERT_EQ(crops.size(), 1u);  // what the caller held stays
        EXPECT_EQ(crops[0].byteOffset, 7u);
        if (c.pointA) {
            EXPECT_TRUE(HistoryHolds(FailureCode(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, c.pointA)));
        }

        CropDetector detectorB;
        std::vector<LabelImage> labels(1);
        EXPECT_EQ(detectorB.DetectLabelImages(&page, 100, &labels, 0), c.expectedB);
        EXPECT_EQ(labels.size(), 1u);
        // Neither a refused nor an empty page leaves a label owned by the detector.
        EXPECT_TRUE(detectorB.m_vLabelImages.empty());
        if (c.pointB) {
            // A refused argument is the only failure recorded.
            EXPECT_EQ(g_ErrorHistory.count, 1u);
            EXPECT_TRUE(HistoryHolds(FailureCode(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, c.pointB)));
        }
    }
}

TEST(CropDetectorArguments, ModeBChecksWidthListAndDpiFlag)
{
    std::vector<uint8_t> pixels(100 * 100, 255);
    ImageInfo page{pixels.data(), 100, 100, 100, 6, 1};
    std::vector<LabelImage> labels;
    // Each case changes one argument of an accepted call: a zero label width, a null list, or a
    // DPI flag other than 0 or 1.
    struct Case {
        uint32_t labelWidth;
        bool nullList;
        uint32_t bNot300Dpi;
        int expected;
        uint32_t point;
    } cases[] = {
        {0, false, 0, 5, 25},
        {100, true, 0, 5, 27},
        {100, false, 2, 5, 32},
        {100, false, 1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        CropDetector detector;
        EXPECT_EQ(detector.DetectLabelImages(&page, c.labelWidth, c.nullList ? nullptr : &labels,
                                             c.bNot300Dpi),
                  c.expected);
        if (c.point) {
            EXPECT_EQ(g_ErrorHistory.count, 1u);
            EXPECT_EQ(g_ErrorHistory.codes[0], FailureCode(ERRCAT_BAD_ARGUMENT, ERRMOD_DETECTOR, c.point));
        }
    }
    // No case added a label to the caller's list.
    EXPECT_TRUE(labels.empty());
}

TEST(CropDetectorBarcodes, NoRoomForResultsGivesOutOfMemory)
{
    std::vector<uint8_t> pixels(100 * 100, 255);
    ImageInfo page{pixels.data(), 100, 100, 100, 6, 1};
    // Starts from zeroed options with only these fields set: the whole 100 × 100 page as region,
    // 300 DPI, up to 100 results and symbology slot 2 switched on.
    DetectOptions options{};
    options.roi = {0, 0, 100, 100};
    options.dpi = 300;
    options.maxResults = 100;
    options.symbologies[2] = 1;
    // A stale count of 5 with no items lets the test see that the call resets it.
    BarcodeResultList results{5, nullptr};

    CropDetector detector;
    // The first allocation fails, and the call records it as FailureCode(ERRCAT_NO_MEMORY,
    // ERRMOD_DETECTOR, 1), which ErrorHistoryTest gives as -10777001.
    EngineAlloc_FailAfter(1);
    EXPECT_EQ(detector.DetectBarcodes(&page, &options, &results), DETECT_NO_MEMORY);
    EngineAlloc_FailAfter(-1);
    // On failure the list is emptied instead of keeping the stale count.
    EXPECT_EQ(results.count, 0);
    EXPECT_EQ(results.items, nullptr);
    ASSERT_EQ(g_ErrorHistory.count, 1u);
    EXPECT_EQ(g_ErrorHistory.codes[0], -10777001);
}

// --- ownership of label images ----------------------------------------------

// Five finder records as the mode-B finder leaves them; `count` hold pixels.
struct FinderRecords {
    LabelImage records[5];
    // Records past count stay default-constructed.
    explicit FinderRecords(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            LabelImage& r = records[i];
            r.width = 10 + i;
            // Width rounded up to a multiple of 4: widths 10, 11 and 12 all give stride 12.
            r.stride = (r.width + 3) & ~3u;
            r.height = 3;
            r.format = 6;
            r.bytesPerPixel = 1;
            // Odd records are anti-aliased and even ones rescaled, so each copied flag can be
            // checked.
            r.antiAliased = i % 2;
            r.rescaled = 1 - i % 2;
            r.pixels = static_cast<uint8_t*>(EngineAlloc(r.stride * r.height));
            // The fill byte 0x40 + i identifies each record's buffer.
            std::memset(r.pixels, static_cast<int>(0x40 + i), r.stride * r.height);
            r.vstBarLocationList.push_back(BarLocation{static_cast<int32_t>(i), 2, 3, 4});
        }
    }
    ~FinderRecords()
    {
        for (LabelImage& r : records)
            EngineFree(r.pixels);  // only what the detector failed to release
    }
};

TEST(CropDetectorLabels, CopiesShareThePixelsTheDetectorOwns)
{
    std::vector<LabelImage> labels;
    {
        CropDetector detector;
        FinderRecords finder(3);
        // 5 is the length of the record array and 3 the number of records in use.
        ASSERT_EQ(detector.AdoptFinderLabels(finder.records, 5, 3, &labels), DETECT_OK);
        for (const LabelImage& r : finder.records) {
            EXPECT_EQ(r.pixels, nullptr);  // finder buffers released
            EXPECT_TRUE(r.vstBarLocationList.empty());
        }
        ASSERT_EQ(labels.size(), 3u);
        ASSERT_EQ(detector.m_vLabelImages.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            const LabelImage& l = labels[i];
            // The caller's copy points at the same pixel buffer as the detector's record.
            EXPECT_EQ(l.pixels, detector.m_vLabelImages[i].pixels);
            EXPECT_EQ(l.width, 10 + i);
            EXPECT_EQ(l.stride, (l.width + 3) & ~3u);
            EXPECT_EQ(l.antiAliased, i % 2);
            EXPECT_EQ(l.rescaled, 1 - i % 2);
            // Checking the last byte shows the whole buffer came across.
            EXPECT_EQ(l.pixels[l.stride * l.height - 1], 0x40 + i);
            ASSERT_EQ(l.vstBarLocationList.size(), 1u);
            EXPECT_EQ(l.vstBarLocationList[0].x, static_cast<int32_t>(i));
        }
        // Each copy owns its own barcode list.
        labels[0].vstBarLocationList.clear();
        EXPECT_EQ(detector.m_vLabelImages[0].vstBarLocationList.size(), 1u);

        detector.FreeLabelImages();  // the destructor must not release them again
        // FreeLabelImages releases the pixels and nulls them but keeps the entries.
        for (const LabelImage& own : detector.m_vLabelImages)
            EXPECT_EQ(own.pixels, nullptr);
        EXPECT_EQ(detector.m_vLabelImages.size(), 3u);
    }
}

TEST(CropDetectorLabels, NoLabelSurvivesAnAllocationFailure)
{
    // Fail each allocation of the copy in turn; the run without failure ends the loop.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        CropDetector detector;
        std::vector<LabelImage> labels(1);  // the caller's own record stays
        labels[0].width = 77;

        // Two labels are adopted without failure first, so a later failure must drop these as
        // well.
        FinderRecords earlier(2);
        ASSERT_EQ(detector.AdoptFinderLabels(earlier.records, 5, 2, &labels), DETECT_OK);
        // Cleared so that codes[0] is the first failure of the adoption below.
        ClearErrorHistory();

        FinderRecords finder(4);
        EngineAlloc_FailAfter(n);
        const int rc = detector.AdoptFinderLabels(finder.records, 5, 4, &labels);
        EngineAlloc_FailAfter(-1);
        // The finder's buffers are released whether or not the adoption succeeded.
        for (const LabelImage& r : finder.records)
            EXPECT_EQ(r.pixels, nullptr);
        if (rc == DETECT_OK) {
            // 1 caller record + 2 earlier labels + 4 new ones.
            EXPECT_EQ(labels.size(), 7u);
            // The first n that succeeds is one past the adoption's allocation count, which must be
            // at least four.
            EXPECT_GT(n, 4);
            break;
        }
        ASSERT_EQ(rc, DETECT_NO_MEMORY);
        // A failure empties the detector's list, the two earlier labels included.
        EXPECT_TRUE(detector.m_vLabelImages.empty());
        ASSERT_EQ(labels.size(), 1u);
        // The caller's own record survives untouched while the earlier copies are removed.
        EXPECT_EQ(labels[0].width, 77u);
        EXPECT_EQ(g_ErrorHistory.codes[0], FailureCode(ERRCAT_NO_MEMORY, ERRMOD_DETECTOR, 35));
        // Ends the loop if the adoption keeps failing.
        ASSERT_LT(n, 20);
    }
}

}  // namespace
