// Mode A end to end on drawn sheets: one crop per label, in column-major
// order, each holding only its own label's barcode.

#include <gtest/gtest.h>

#include <vector>

#include "LabelSheet.h"

namespace {

TEST(SheetCrops, OneCropPerLabelHoldingOnlyItsOwnBarcode)
{
    const sheet::Layout cases[] = {
        {300, 2, 5, sheet::Kind::Code128},
        {203, 3, 8, sheet::Kind::Code128},
        {203, 2, 5, sheet::Kind::Ean13},
        {300, 3, 8, sheet::Kind::Ean13},
    };
    for (const sheet::Layout& layout : cases) {
        SCOPED_TRACE(std::to_string(layout.columns) + "x" + std::to_string(layout.rows) + " at " +
                     std::to_string(layout.dpi) + (layout.kind == sheet::Kind::Ean13 ? " EAN-13" : " Code 128"));
        const int count = layout.columns * layout.rows;
        sheet::Sheet s = sheet::MakeSheet(layout, 1, count);
        ImageInfo page = s.page.Info();
        CropDetector detector;
        std::vector<CropRect> crops;
        ASSERT_EQ(detector.DetectLabelCrops(&page, &crops), 0);
        ASSERT_EQ(crops.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const CropRect& c = crops[i];
            const std::vector<std::string> texts =
                sheet::ReadTexts(s.page.bits.data() + c.byteOffset, static_cast<int32_t>(c.width),
                                 static_cast<int32_t>(c.height), s.page.stride);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], s.texts[i]);
            // The text block under the barcode belongs to the label.
            const uint32_t y = c.byteOffset / static_cast<uint32_t>(s.page.stride);
            EXPECT_GT(y + c.height, static_cast<uint32_t>(layout.dpi / 10 + layout.dpi / 2 + layout.dpi / 10));
        }
    }
}

TEST(SheetCrops, Ean13SheetWithACodeBeginningWithZeroIsOneSymbology)
{
    // Five EAN-13 labels and, in the last cell, one whose code begins with
    // 0, which the reader reports as UPC-A: the sheet still gives six crops.
    const sheet::Layout layout{300, 2, 3, sheet::Kind::Ean13};
    sheet::Sheet s = sheet::MakeSheet(layout, 1, 5);
    const int32_t cellW = s.page.width / layout.columns, cellH = sheet::UsableRows(300) / layout.rows;
    const int32_t margin = 30;
    ASSERT_GT(sheet::DrawBarcode(s.page, sheet::Kind::Ean13, "012345678905", cellW + margin, 2 * cellH + margin, 3,
                                 150),
              0);
    ImageInfo page = s.page.Info();
    CropDetector detector;
    std::vector<CropRect> crops;
    ASSERT_EQ(detector.DetectLabelCrops(&page, &crops), 0);
    EXPECT_EQ(crops.size(), 6u);
}

TEST(SheetCrops, MixedSymbologiesGiveNothing)
{
    // A Code 128 label among EAN-13 labels.
    sheet::Sheet s = sheet::MakeSheet({203, 2, 3, sheet::Kind::Ean13}, 1, 5);
    sheet::DrawBarcode(s.page, sheet::Kind::Code128, "MIXED01", 839 + 20, 2 * 744 + 20, 2, 100);
    ImageInfo page = s.page.Info();
    CropDetector detector;
    std::vector<CropRect> crops;
    EXPECT_EQ(detector.DetectLabelCrops(&page, &crops), 4);
    EXPECT_TRUE(crops.empty());
}

}  // namespace
