// Page collection without a machine: expected rows and the page settings file.

#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "PageCollect.h"
#include "PageFixtures.h"
#include "TestPrinters.h"

namespace {

// For form 3 the count follows from the page size, after subtracting the margins on the page's
// long axis. At 300 dpi, 150 mm less 2 mm and 3 mm leaves 145 mm, which gives 1712.6 truncated to
// 1712. In landscape the width counts: 50.8 mm less 1.4 mm twice is 48 mm, and 566.9 truncates to
// 566.
TEST(ExpectedPageRows, FixedFormsAndComputedForms)
{
    struct Case {
        SHORT orientation;
        WORD form;
        DWORD dpi;
        LONG left, top, right, bottom, width, length;
        INT rows;
    } cases[] = {
        {1, 1, 203, 0, 0, 0, 0, 215900, 279400, 2114},   // Letter portrait
        {2, 1, 203, 0, 0, 0, 0, 215900, 279400, 1607},
        {1, 1, 300, 0, 0, 0, 0, 215900, 279400, 3125},
        {2, 1, 600, 0, 0, 0, 0, 215900, 279400, 4750},
        {1, 9, 203, 0, 0, 0, 0, 210000, 297000, 2233},   // A4
        {2, 9, 300, 0, 0, 0, 0, 210000, 297000, 2275},   // A4 landscape at 300 dpi
        {0, 9, 300, 0, 0, 0, 0, 210000, 297000, 2275},   // any orientation but 1 is landscape
        {1, 9, 600, 0, 0, 0, 0, 210000, 297000, 6600},
        {1, 3, 203, 0, 0, 0, 0, 101600, 152400, 1218},   // 4X6 label
        {2, 3, 203, 0, 0, 0, 0, 101600, 152400, 812},
        {1, 3, 300, 0, 2000, 0, 3000, 100000, 150000, 1712},  // 145 mm of rows
        {2, 3, 300, 1400, 0, 1400, 0, 50800, 101600, 566},    // 48 mm across
        {1, 3, 203, 0, 0, 0, 0, 101600, 0, 0},
        // A resolution from outside: the count stops at the ends of INT.
        {1, 3, 0xFFFFFFFF, 0, 0, 0, 0, 101600, 152400, INT_MAX},
        {1, 3, 0xFFFFFFFF, 0, 300000, 0, 0, 101600, 152400, INT_MIN},
    };
    for (const Case& c : cases) {
        // A dpi of 0xFFFFFFFF makes the count overflow INT. It saturates at INT_MAX, and it
        // becomes INT_MIN when a top margin longer than the page makes it negative.
        EXPECT_EQ(ExpectedPageRows(c.orientation, c.form, c.dpi, c.left, c.top, c.right, c.bottom, c.width, c.length),
                  c.rows)
            << "form " << c.form << " orientation " << c.orientation << " dpi " << c.dpi;
    }
}

// Values such as 0x11223344 have distinct bytes, so each memcmp checks byte order as well as
// position.
TEST(PageSettingsFile, FieldsAtTheirOffsets)
{
    OEMDEV live{};
    live.nModelIndex = 0x11223344;
    live.byGraphicFormat = 2;
    live.dwCutInterval = 0x01020304;
    live.nContrast = -7;
    live.dwScaleY = 1500;
    SetText(live.szLogDirectory, u"C:\\logs");
    strcpy(live.szLastSizeCommand, "SIZE 1.0 mm, 2.0 mm");
    SetText(live.szDriverName, kHK80);
    live.dwDpi = 203;
    live.fMaxLength = 2000.0f;
    live.Media.byMediaType = 3;
    live.Media.fMarginBottom = 1.5f;
    live.Media.dwMediaSensorSetting = 0x12345601;
    live.Media.fMarkOffset = -2.5f;
    DEVMODEW pub{};
    SetText(pub.dmFormName, u"4X6");
    pub.dmPaperWidth = 1016;
    pub.dmPaperLength = 1524;
    pub.dmCopies = 3;

    // The buffer is prefilled with 0xEE, so any byte the builder skips is caught by the final
    // loop.
    std::vector<BYTE> file(PAGE_SETTINGS_FILE_SIZE, 0xEE);
    BuildPageSettings(&live, &pub, file.data());
    auto at = [&](size_t off, const void* p, size_t n) { return memcmp(file.data() + off, p, n) == 0; };
    EXPECT_TRUE(at(0, &live.nModelIndex, 4));
    EXPECT_EQ(file[7], 2);
    EXPECT_TRUE(at(10, &live.dwCutInterval, 4));
    EXPECT_TRUE(at(23, &live.nContrast, 4));
    EXPECT_TRUE(at(573, &live.dwScaleY, 4));
    EXPECT_TRUE(at(1097, live.szLogDirectory, 520));
    EXPECT_TRUE(at(4223, live.szLastSizeCommand, 260));
    EXPECT_TRUE(at(5523, live.szDriverName, 520));
    EXPECT_TRUE(at(6043, &live.dwDpi, 4));
    EXPECT_TRUE(at(6063, &live.fMaxLength, 4));
    EXPECT_EQ(file[6587], 3);
    EXPECT_TRUE(at(6609, &live.Media.fMarginBottom, 4));
    // Only the low byte of the sensor setting is stored, which is why the read-back below yields
    // 0x01 instead of 0x12345601.
    EXPECT_EQ(file[6613], 0x01) << "low byte of the sensor setting";
    EXPECT_TRUE(at(6626, &live.Media.fMarkOffset, 4));
    EXPECT_TRUE(at(6630, pub.dmFormName, 64));
    EXPECT_TRUE(at(6694, &pub.dmPaperWidth, 2));
    EXPECT_TRUE(at(6696, &pub.dmPaperLength, 2));
    EXPECT_TRUE(at(6698, &pub.dmCopies, 2));
    for (BYTE b : file) ASSERT_NE(b, 0xEE) << "every byte is written";

    OEMDEV page{};
    DEVMODEW pagePub{};
    // Reading the file back must restore what was written, including the negative contrast and
    // float values.
    ASSERT_TRUE(ParsePageSettings(file.data(), PAGE_SETTINGS_FILE_SIZE, &page, &pagePub));
    EXPECT_EQ(page.nModelIndex, live.nModelIndex);
    EXPECT_EQ(page.nContrast, -7);
    EXPECT_EQ(page.dwScaleY, 1500u);
    EXPECT_STREQ(page.szLastSizeCommand, "SIZE 1.0 mm, 2.0 mm");
    EXPECT_EQ(page.Media.dwMediaSensorSetting, 0x01u);
    EXPECT_EQ(page.Media.fMarkOffset, -2.5f);
    EXPECT_EQ(0, memcmp(page.szDriverName, live.szDriverName, sizeof live.szDriverName));
    EXPECT_EQ(pagePub.dmCopies, 3);
    EXPECT_EQ(pagePub.dmPaperLength, 1524);
    EXPECT_EQ(pagePub.dmFormName[0], u'4');
}

// The buffer holds one byte more than the file size, so 6701 is readable memory. Every length
// other than the exact size is refused, including 0 and -1.
TEST(PageSettingsFile, OnlyTheExactSizeIsRead)
{
    std::vector<BYTE> file(PAGE_SETTINGS_FILE_SIZE + 1, 0x41);
    for (LONG len : {0L, 6699L, 6701L, -1L}) {
        OEMDEV page{};
        DEVMODEW pub{};
        EXPECT_FALSE(ParsePageSettings(file.data(), len, &page, &pub)) << len;
        // A refused read leaves the output structures as they were zeroed.
        EXPECT_EQ(page.nModelIndex, 0u) << "nothing read";
    }
}

}  // namespace
