// The private settings block as bytes, and the dmMediaType mapping.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "OemDev.h"
#include "TestPrinters.h"

namespace {

const char16_t kUnknown[] = u"Some Other Printer";

// A block as another build writes it: values placed at their byte offsets,
// little-endian, read back through the structure.
TEST(OemDevLayout, BytesAtTheFormatOffsetsReadAsTheirFields)
{
    std::vector<unsigned char> bytes(OEMDEV_SIZE, 0);
    auto put32 = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put32(0, 7196);
    std::memcpy(&bytes[4], "TFSM", 4);
    put32(36, static_cast<uint32_t>(-254));   // nFeedOffset
    float fMaxWidth = 172.7f;
    std::memcpy(&bytes[4784], &fMaxWidth, 4);
    bytes[5316] = 3;                           // byMediaType
    float fGapOffset = -1.5f;
    std::memcpy(&bytes[5352], &fGapOffset, 4);
    std::memcpy(&bytes[5372], "SIZE 101.6 mm,152.4 mm", 23);  // 8-bit text
    bytes[4252] = 'Q';                         // szDriverName, UTF-16LE
    bytes[4253] = 0;
    put32(7192, 3);                            // dwPendingCopies, the last field

    OEMDEV dev;
    std::memcpy(&dev, bytes.data(), sizeof(dev));
    EXPECT_EQ(dev.dwSize, 7196u);
    EXPECT_EQ(dev.dwSignature, OEMDEV_SIGNATURE);
    EXPECT_EQ(dev.nFeedOffset, -254);
    EXPECT_EQ(dev.fMaxWidth, 172.7f);
    EXPECT_EQ(dev.Media.byMediaType, 3);
    EXPECT_EQ(dev.Media.fGapOffset, -1.5f);
    EXPECT_STREQ(dev.szLastSizeCommand, "SIZE 101.6 mm,152.4 mm");
    EXPECT_EQ(dev.szDriverName[0], u'Q');
    EXPECT_EQ(dev.dwPendingCopies, 3u);
}

// The name table tools use to set fields must agree with the layout.
TEST(OemDevLayout, FieldTableNamesEveryFieldAtItsOffset)
{
    struct Case {
        const char* name;
        unsigned offset;
        OemDevFieldType type;
    };
    const Case cases[] = {
        {"dwSignature", 4, OEMDEV_FIELD_U32},        {"nModelIndex", 20, OEMDEV_FIELD_U32},
        {"byPostPrintAction", 28, OEMDEV_FIELD_U8},  {"nFeedOffset", 36, OEMDEV_FIELD_I32},
        {"szLabelPaperSize", 72, OEMDEV_FIELD_WTEXT}, {"dwScaleY", 604, OEMDEV_FIELD_U32},
        {"szDriverName", 4252, OEMDEV_FIELD_WTEXT},  {"fMaxLength", 4792, OEMDEV_FIELD_F32},
        {"Media.szMediaName", 4796, OEMDEV_FIELD_WTEXT}, {"fMarkOffset", 5360, OEMDEV_FIELD_F32},
        {"szLastSizeCommand", 5372, OEMDEV_FIELD_ATEXT}, {"dwPendingCopies", 7192, OEMDEV_FIELD_U32},
    };
    for (const Case& c : cases) {
        const OemDevField* pField = FindOemDevField(c.name);
        ASSERT_NE(pField, nullptr) << c.name;
        EXPECT_EQ(pField->uOffset, c.offset) << c.name;
        EXPECT_EQ(pField->eType, c.type) << c.name;
    }
    EXPECT_EQ(FindOemDevField("bypostprintaction"), nullptr);
    EXPECT_EQ(FindOemDevField("padding"), nullptr);

    // Fields are listed in block order, none overlapping the next.
    unsigned cFields = 0;
    const OemDevField* pFields = GetOemDevFields(&cFields);
    ASSERT_GT(cFields, 60u);
    for (unsigned i = 1; i < cFields; ++i) EXPECT_LT(pFields[i - 1].uOffset, pFields[i].uOffset) << pFields[i].pszName;
}

TEST(MediaTypeMapping, ToTheSettings)
{
    struct Case {
        const char16_t* driver;
        DWORD dmMediaType;
        BOOL changed;
        BYTE action;
        BYTE occurrence;
    };
    // The user's settings before: action 2 (Tear), occurrence 3.
    const Case cases[] = {
        {kPX120, 257, TRUE, 4, 0},    {kHK84, 257, TRUE, 5, 0},    {kUnknown, 257, TRUE, 5, 0},
        {kPX120, 260, TRUE, 4, 2},    {kHK84, 260, TRUE, 5, 2},    {kPX120, 258, TRUE, 1, 3},
        {kHK84, 258, TRUE, 1, 3},     {kHK84, 259, FALSE, 2, 3},   {kHK84, 1, FALSE, 2, 3},
        {kMV510B, 257, FALSE, 2, 3},   {kMV510B, 258, FALSE, 2, 3},  {kMV510B, 260, FALSE, 2, 3},
    };
    for (const Case& c : cases) {
        BYTE action = 2, occurrence = 3;
        EXPECT_EQ(ApplyMediaTypeToSettings(c.dmMediaType, c.driver, &action, &occurrence), c.changed)
            << c.dmMediaType;
        EXPECT_EQ(action, c.action) << c.dmMediaType;
        EXPECT_EQ(occurrence, c.occurrence) << c.dmMediaType;
    }
}

TEST(MediaTypeMapping, FromTheSettings)
{
    struct Case {
        const char16_t* driver;
        BYTE action;
        BYTE occurrence;
        DWORD dmMediaType;
    };
    const Case cases[] = {
        {kPX120, 4, 0, 257}, {kPX120, 4, 2, 260}, {kPX120, 4, 1, 1}, {kPX120, 4, 3, 1},
        {kPX120, 5, 0, 1},   // Partial cut is not Cut on PX
        {kHK84, 5, 0, 257},  {kHK84, 5, 2, 260},  {kHK84, 4, 0, 1},  // Peel on HK
        {kHK84, 1, 0, 258},  {kHK84, 1, 3, 258},  {kHK84, 0, 0, 1},  {kHK84, 2, 0, 1},
    };
    for (const Case& c : cases) {
        DWORD dmMediaType = 999;
        EXPECT_TRUE(MediaTypeFromSettings(c.driver, c.action, c.occurrence, &dmMediaType));
        EXPECT_EQ(dmMediaType, c.dmMediaType) << int(c.action) << "/" << int(c.occurrence);
    }
    DWORD dmMediaType = 999;
    EXPECT_FALSE(MediaTypeFromSettings(kMV510B, 1, 0, &dmMediaType));
    EXPECT_EQ(dmMediaType, 999u);
}

// A driver name read from a block that is not terminated within its 260
// characters matches no model and is not read past its end.
TEST(MediaTypeMapping, UnterminatedDriverNameIsNoModel)
{
    OEMDEV dev;
    std::memset(&dev, 0xFF, sizeof(dev));
    for (auto& ch : dev.szDriverName) ch = u'M';
    BYTE action = 2, occurrence = 3;
    EXPECT_TRUE(ApplyMediaTypeToSettings(257, dev.szDriverName, &action, &occurrence));
    EXPECT_EQ(action, 5);  // HK class: neither PX nor MV
}

}  // namespace
