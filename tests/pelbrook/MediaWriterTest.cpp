// The media store as the media manager writes, deletes and reads it, and the
// forms it registers.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "MediaItem.h"
#include "PelbrookFixture.h"

namespace {

MediaItem Medium(const WCHAR* name, BYTE type = 0)
{
    MediaItem item;
    item.strMediaName = name;
    item.byMediaType = type;
    item.byMediaMethod = 2;
    item.fMediaWidth = 101.6f;
    item.fMediaLength = 50.8f;
    item.fMarginRight = -1.0f;
    item.fMarginLeft = 0.05f;
    item.fMarginTop = 2.0f;
    item.fMarginBottom = 0.04f;
    item.byMediaSensorSetting = 1;
    item.fGapHeight = 3.0f;
    item.fGapOffset = -1.5f;
    item.fMarkHeight = 0.15f;
    item.fMarkOffset = 2.0f;
    return item;
}

TEST(MediaStoreValues, LengthsAreHalfUpTenthsAndNegativeOnesZero)
{
    const std::pair<float, DWORD> tenths[] = {
        {101.6f, 1016}, {50.8f, 508}, {0.05f, 1}, {0.04f, 0}, {-1.0f, 0}, {16.3f, 163}, {2539.7f, 25397},
    };
    for (const auto& [mm, stored] : tenths)
        EXPECT_EQ(MillimetresToTenths(mm), stored) << mm;
    EXPECT_EQ(SignedMillimetresToTenths(-1.5f), static_cast<DWORD>(-15));
    EXPECT_EQ(SignedMillimetresToTenths(2.0f), 20u);
    EXPECT_EQ(SignedMillimetresToTenths(-2539.7f), static_cast<DWORD>(-25397));
}

TEST_F(PelbrookTest, ValuesAreWrittenByNameInOrderInTenths)
{
    AddPrinter(u"P", kPX120);
    WriteMediaOnAllPrinters(Medium(u"Shelf label"), kPX120);
    const auto stored = Stored(u"P", u"Shelf label");
    ASSERT_TRUE(stored);
    // type, method, width, length, right, left, top, bottom, sensor, gap,
    // gap offset, mark, mark offset: top and bottom only for type 3.
    const StoredValues expected = {0, 2, 1016, 508, 0, 1, 0, 0, 1, 30, static_cast<DWORD>(-15), 2, 20};
    EXPECT_EQ(*stored, expected);

    const std::u16string key =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData\\Forms\\Shelf label";
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &hKey), ERROR_SUCCESS);
    const char16_t* const names[] = {
        u"numLabelMediaType", u"numLabelMediaMethod", u"mmLabelWidth",          u"mmLabelLength", u"mmRightMargin",
        u"mmLeftMargin",      u"mmTopMargin",         u"mmBottomMargin",        u"numMediaSensorSetting",
        u"mmGapHeight",       u"mmGapOffset",         u"mmMarkHeight",          u"mmMarkOffset",
    };
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        DWORD cch = 64, type = 0;
        if (RegEnumValueW(hKey, i, name, &cch, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
            EXPECT_EQ(i, 13u);
            break;
        }
        ASSERT_LT(i, 13u);
        EXPECT_EQ(std::u16string(name), std::u16string(names[i]));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    }
    RegCloseKey(hKey);

    // The same medium as type 3 keeps its top and bottom margins.
    WriteMediaOnAllPrinters(Medium(u"Shelf label", 3), kPX120);
    EXPECT_EQ((*Stored(u"P", u"Shelf label"))[6], 20u);
    EXPECT_EQ((*Stored(u"P", u"Shelf label"))[7], 0u);
}

TEST_F(PelbrookTest, WritesReachEveryLocalPrinterOfTheDriverAndNoOther)
{
    AddPrinter(u"A", kPX120);
    AddPrinter(u"B", kHK94);
    AddPrinter(u"C", kPX120);
    ASSERT_TRUE(PlatTest_AddPrinterConnection(kSharedPrinter, kPrintServer, kPX120));
    WriteMediaOnAllPrinters(Medium(u"Box"), kPX120);
    EXPECT_TRUE(Stored(u"A", u"Box"));
    EXPECT_TRUE(Stored(u"C", u"Box"));
    EXPECT_FALSE(Stored(u"B", u"Box"));
    // A driver name is compared exactly.
    WriteMediaOnAllPrinters(Medium(u"Other"), u"quenwick px-120 (203 dpi)");
    EXPECT_FALSE(Stored(u"A", u"Other"));

    // Names that cannot be a key of their own write nothing.
    WriteMediaOnAllPrinters(Medium(u"Box\\Lid"), kPX120);
    WriteMediaOnAllPrinters(Medium(u""), kPX120);
    EXPECT_EQ(StoredNames(u"A"), std::vector<std::u16string>{u"Box"});
    EXPECT_FALSE(Stored(u"A", u"Box\\Lid"));
}

TEST_F(PelbrookTest, DeletingReachesEveryPrinterOfTheDriver)
{
    // No printer of the driver: nothing can be deleted.
    EXPECT_FALSE(DeleteMediaOnAllPrinters(kPX120, u"Box"));

    AddPrinter(u"A", kPX120);
    AddPrinter(u"C", kPX120);
    AddPrinter(u"B", kHK94);
    const StoredValues values = {0, 0, 1016, 1524, 0, 0, 0, 0, 0, 30, 0, 30, 0};
    Store(u"C", u"Box", values);
    Store(u"B", u"Box", values);
    EXPECT_TRUE(DeleteMediaOnAllPrinters(kPX120, u"box"));
    EXPECT_FALSE(Stored(u"C", u"Box"));
    EXPECT_TRUE(Stored(u"B", u"Box"));
    EXPECT_FALSE(DeleteMediaOnAllPrinters(kPX120, u"Box"));

    // Everything of the driver goes, the built-in names' default records too.
    for (const WCHAR* name : {u"2X4", u"4X4", u"4X6", u"Tag"})
        Store(u"A", name, values);
    Store(u"C", u"TAG", values);
    Store(u"C", u"Bin", values);
    EXPECT_TRUE(DeleteAllDriverMedia(kPX120));
    EXPECT_TRUE(StoredNames(u"A").empty());
    EXPECT_TRUE(StoredNames(u"C").empty());
    EXPECT_TRUE(Stored(u"B", u"Box"));
    EXPECT_TRUE(DeleteAllDriverMedia(kPX120));  // nothing left to delete
}

TEST_F(PelbrookTest, ReadingGivesTheRunsUnit)
{
    AddPrinter(u"A", kPX120);
    AddPrinter(u"C", kPX120);
    Store(u"A", u"Tag", {1, 1, 1016, 2540, 14, 14, 0, 0, 1, 30, static_cast<DWORD>(-15), 30, 0});
    Store(u"C", u"TAG", {0, 0, 508, 508, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    Store(u"C", u"Broken", {0, 0, 508, 508, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\C\\PrinterDriverData\\Forms\\Broken",
                            0, KEY_ALL_ACCESS, &hKey),
              ERROR_SUCCESS);
    RegDeleteValueW(hKey, u"mmMarkOffset");
    RegCloseKey(hKey);

    CString path;
    FindMediaFormsKey(kPX120, u"tag", path);
    MediaItem item;
    ASSERT_TRUE(ReadMediaRecord(path, kPX120, u"Tag", MEDIA_MANAGER_UNIT_INCH, item));
    EXPECT_EQ(item.fMediaWidth, 4.0f);
    EXPECT_EQ(item.fMediaLength, 10.0f);
    EXPECT_EQ(item.fMarginLeft, 0.06f);
    EXPECT_EQ(item.fGapOffset, -0.06f);
    EXPECT_EQ(item.byMediaSensorSetting, 1);
    // A built-in name gets its fixed values in millimetres whatever the unit.
    ASSERT_TRUE(ReadMediaRecord(u"", kPX120, u"4X6", MEDIA_MANAGER_UNIT_INCH, item));
    EXPECT_EQ(std::u16string(item.strMediaName), u"4X6");
    EXPECT_EQ(item.fMediaWidth, 101.6f);
    EXPECT_EQ(item.fMediaLength, 152.4f);
    // No printer holds the name: the path is empty and the item unchanged.
    FindMediaFormsKey(kPX120, u"Nothing", path);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_FALSE(ReadMediaRecord(path, kPX120, u"Nothing", MEDIA_MANAGER_UNIT_MM, item));
    EXPECT_EQ(std::u16string(item.strMediaName), u"4X6");

    // The driver's media: one entry per name ignoring case, in the first
    // printer's spelling; a medium lacking a value is left out.
    std::vector<MediaItem> media;
    EXPECT_FALSE(LoadDriverMedia(kPX120, 0, media));
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(std::u16string(media[0].strMediaName), u"Tag");
    EXPECT_EQ(media[0].fMediaWidth, 101.6f);
    EXPECT_EQ(media[0].fGapOffset, -1.5f);
}

TEST_F(PelbrookTest, FormsGoToTheNamedPrinterOnly)
{
    AddPrinter(u"A", kPX120);
    AddPrinter(u"C", kPX120);
    MediaItem item = Medium(u"Shelf label", 3);
    item.fMediaWidth = 16.3f;
    ASSERT_TRUE(AddOrSetSpoolerForm(u"A", item.strMediaName, item));
    const auto forms = Forms(u"A");
    ASSERT_TRUE(forms.count(u"Shelf label"));
    const FormSeen& f = forms.at(u"Shelf label");
    EXPECT_EQ(f.cx, 16299);  // 16.3 * 1000 in single precision, truncated
    EXPECT_EQ(f.cy, 50800);
    EXPECT_EQ(f.left, 50);
    EXPECT_EQ(f.top, 2000);
    EXPECT_EQ(f.right, 16299 + 1000);  // a negative right margin is not clipped in the form
    EXPECT_FALSE(Forms(u"C").count(u"Shelf label"));
    EXPECT_FALSE(AddOrSetSpoolerForm(u"Missing", item.strMediaName, item));

    DeleteSpoolerForm(u"A", u"shelf LABEL");
    EXPECT_FALSE(Forms(u"A").count(u"Shelf label"));
}

}  // namespace
