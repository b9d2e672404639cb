// Reading the media store: records, built-in media, the printers of a driver,
// the Forms key search and the nearest continuous medium.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <platform_test.h>

#include "MediaFixture.h"
#include "MediaStore.h"
#include "SpoolerForms.h"

namespace {

std::vector<std::u16string> Names(const NameList& list)
{
    std::vector<std::u16string> out;
    for (DWORD i = 0; i < list.dwCount; ++i)
        out.emplace_back(list.ppszNames[i]);
    return out;
}

}  // namespace

// Every field comes from its own value; codes take the low byte, lengths are
// signed tenths; the sensor's upper bytes and the reserved bytes stay as the
// caller had them.
TEST_F(MediaTest, ReadMediaRecordFillsEveryField)
{
    AddPrinter(u"P", kHK94);
    MediaValues v = {};
    v[V_TYPE] = 0x103;
    v[V_METHOD] = 2;
    v[V_WIDTH] = 1016;
    v[V_LENGTH] = 1524;
    v[V_RIGHT] = 14;
    v[V_LEFT] = 15;
    v[V_TOP] = 20;
    v[V_BOTTOM] = 30;
    v[V_SENSOR] = 0x201;
    v[V_GAP] = 25;
    v[V_GAP_OFFSET] = static_cast<DWORD>(-15);
    v[V_MARK] = 35;
    v[V_MARK_OFFSET] = static_cast<DWORD>(-7);
    StoreMedium(u"P", u"Shelf", v);

    LabelMediaRecord r = Patterned();
    ASSERT_TRUE(ReadMediaRecord(FormsKeyOf(u"P").c_str(), kHK94, u"Shelf", &r));
    EXPECT_EQ(std::u16string(r.szMediaName), u"Shelf");
    EXPECT_EQ(r.byMediaType, 3);
    EXPECT_EQ(r.byMediaMethod, 2);
    EXPECT_EQ(r.abyReserved[0], 0xAB);
    EXPECT_EQ(r.fMediaWidth, 101.6f);
    EXPECT_EQ(r.fMediaLength, 152.4f);
    EXPECT_EQ(r.fMarginRight, 1.4f);
    EXPECT_EQ(r.fMarginLeft, 1.5f);
    EXPECT_EQ(r.fMarginTop, 2.0f);
    EXPECT_EQ(r.fMarginBottom, 3.0f);
    EXPECT_EQ(r.dwMediaSensorSetting, 0xABABAB01u);
    EXPECT_EQ(r.fGapHeight, 2.5f);
    EXPECT_EQ(r.fGapOffset, -1.5f);
    EXPECT_EQ(r.fMarkHeight, 3.5f);
    EXPECT_EQ(r.fMarkOffset, -0.7f);

    // Inches: each length through the two-decimal conversion, sign kept.
    LabelMediaRecord inch = Patterned();
    ASSERT_TRUE(ReadMediaRecord(FormsKeyOf(u"P").c_str(), kHK94, u"Shelf", &inch, MEDIA_UNIT_INCH));
    EXPECT_EQ(inch.fMediaWidth, 4.0f);
    EXPECT_EQ(inch.fMediaLength, 6.0f);
    EXPECT_EQ(inch.fGapOffset, -0.06f);
    EXPECT_EQ(inch.fMarginTop, 0.08f);
}

// A medium lacking any one value, or holding one longer than 4 bytes, is not
// read and the record keeps every byte it had.
TEST_F(MediaTest, ReadMediaRecordIsAllOrNothing)
{
    AddPrinter(u"P", kHK94);
    const std::u16string forms = FormsKeyOf(u"P");
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i) {
        SCOPED_TRACE(ToUtf8(MediaValueNames[i]));
        const std::u16string missing = u"Missing" + Narrow16(std::to_string(i).c_str());
        StoreMedium(u"P", missing, DefaultValues());
        DeleteValue(u"P", missing, MediaValueNames[i]);

        const std::u16string longer = u"Long" + Narrow16(std::to_string(i).c_str());
        StoreMedium(u"P", longer, DefaultValues());
        const char16_t text[] = u"1016";
        SetRawValue(u"P", longer, MediaValueNames[i], REG_SZ, text, sizeof(text));

        for (const std::u16string& name : {missing, longer}) {
            LabelMediaRecord r = Patterned();
            const LabelMediaRecord before = r;
            EXPECT_FALSE(ReadMediaRecord(forms.c_str(), kHK94, name.c_str(), &r));
            EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);
        }
    }
    LabelMediaRecord r = Patterned();
    EXPECT_FALSE(ReadMediaRecord(forms.c_str(), kHK94, u"NoSuchMedium", &r));
}

// A value shorter than 4 bytes reads into a cleared buffer, not on top of the
// previous value's bytes.
TEST_F(MediaTest, ShortValueReadsIntoClearedBuffer)
{
    AddPrinter(u"P", kHK94);
    MediaValues v = DefaultValues();
    v[V_METHOD] = 0xABCD0001;  // the value read just before the width
    StoreMedium(u"P", u"Short", v);
    const BYTE width500[2] = {0xF4, 0x01};
    SetRawValue(u"P", u"Short", u"mmLabelWidth", REG_BINARY, width500, sizeof(width500));

    LabelMediaRecord r = {};
    ASSERT_TRUE(ReadMediaRecord(FormsKeyOf(u"P").c_str(), kHK94, u"Short", &r));
    EXPECT_EQ(r.fMediaWidth, 50.0f);
    EXPECT_EQ(r.byMediaMethod, 1);
}

// The four built-in media come from the code, never from the registry; only
// MV-510B and MV-520W get 1.4 mm side margins.
TEST_F(MediaTest, BuiltInMediaHaveFixedDefaults)
{
    struct Case {
        const WCHAR* driver;
        const WCHAR* name;
        float width, length, side;
    };
    const Case cases[] = {
        {kMV510B, u"2X4", 50.8f, 101.6f, 1.4f},
        {kMV520W, u"4X4", 101.6f, 101.6f, 1.4f},
        {kMV610B, u"2X4", 50.8f, 101.6f, 0.0f},
        {kMV620W, u"6X8", 152.4f, 203.2f, 0.0f},
        {kHK94, u"4X6", 101.6f, 152.4f, 0.0f},
        {u"No such model", u"2X4", 50.8f, 101.6f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.driver) + " " + ToUtf8(c.name));
        LabelMediaRecord r = Patterned();
        GetBuiltInMediaDefaults(c.driver, c.name, &r);
        EXPECT_EQ(std::u16string(r.szMediaName), c.name);
        EXPECT_EQ(r.byMediaType, 0);
        EXPECT_EQ(r.byMediaMethod, 0);
        EXPECT_EQ(r.fMediaWidth, c.width);
        EXPECT_EQ(r.fMediaLength, c.length);
        EXPECT_EQ(r.fMarginLeft, c.side);
        EXPECT_EQ(r.fMarginRight, c.side);
        EXPECT_EQ(r.fMarginTop, 0.0f);
        EXPECT_EQ(r.fMarginBottom, 0.0f);
        EXPECT_EQ(r.dwMediaSensorSetting & 0xFF, 0u);
        EXPECT_EQ(r.fGapHeight, 3.0f);
        EXPECT_EQ(r.fGapOffset, 0.0f);
        EXPECT_EQ(r.fMarkHeight, 3.0f);
        EXPECT_EQ(r.fMarkOffset, 0.0f);
    }

    // Not built-in: lower case, trailing blank, another name.
    for (const WCHAR* name : {u"2x4", u"4X6 ", u"4X", u""}) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_FALSE(IsBuiltInMediaName(name));
        LabelMediaRecord r = Patterned();
        const LabelMediaRecord before = r;
        GetBuiltInMediaDefaults(kHK94, name, &r);
        EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);
        // The UI plug-in's version answers "4X4" for any other name.
        GetBuiltInMediaDefaults(kHK94, name, &r, BUILTIN_FALLBACK_4X4);
        EXPECT_EQ(std::u16string(r.szMediaName), u"4X4");
        EXPECT_EQ(r.fMediaLength, 101.6f);
    }

    // A stored "4X6" with other values reads as the built-in medium.
    AddPrinter(u"P", kMV510B);
    MediaValues v = DefaultValues(3, 999, 888);
    v[V_SENSOR] = 1;
    v[V_GAP] = 77;
    StoreMedium(u"P", u"4X6", v);
    LabelMediaRecord r = {};
    ASSERT_TRUE(ReadMediaRecord(FormsKeyOf(u"P").c_str(), kMV510B, u"4X6", &r));
    EXPECT_EQ(r.byMediaType, 0);
    EXPECT_EQ(r.fMediaWidth, 101.6f);
    EXPECT_EQ(r.fMediaLength, 152.4f);
    EXPECT_EQ(r.fMarginLeft, 1.4f);
    EXPECT_EQ(r.fGapHeight, 3.0f);
    EXPECT_EQ(r.dwMediaSensorSetting & 0xFF, 0u);
}

// The Forms key of the first printer key, in registry order, that belongs to
// a local printer of the driver and holds the medium.
TEST_F(MediaTest, FindMediaFormsKeyTakesFirstPrinterOfDriver)
{
    AddPrinter(u"Bravo", kHK94);
    AddPrinter(u"Alpha", kHK94);
    AddPrinter(u"Aardvark", kPX120);  // another driver, sorts first
    PlatTest_AddPrinterConnection(u"Aaron", kPrintServer, kHK94);  // not a local printer
    for (const char16_t* printer : {u"Bravo", u"Alpha", u"Aardvark", u"Aaron", u"Aa-no-printer"})
        StoreMedium(printer, u"A", DefaultValues());
    StoreMedium(u"Bravo", u"B", DefaultValues());
    StoreMedium(u"Aardvark", u"C", DefaultValues());
    StoreMedium(u"Aaron", u"D", DefaultValues());

    struct Case {
        const WCHAR* medium;
        const WCHAR* printer;  // nullptr: not found
    };
    const Case cases[] = {
        {u"A", u"Alpha"}, {u"a", u"Alpha"}, {u"B", u"Bravo"},
        {u"C", nullptr},  {u"D", nullptr},  {u"Z", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.medium));
        WCHAR path[MAX_PATH] = u"unchanged";
        const BOOL found = FindMediaFormsKey(kHK94, c.medium, path);
        if (c.printer != nullptr) {
            EXPECT_TRUE(found);
            EXPECT_EQ(std::u16string(path), FormsKeyOf(c.printer));
        } else {
            EXPECT_FALSE(found);
            EXPECT_EQ(std::u16string(path), u"unchanged");
        }
    }
}

// A medium name with a backslash would name a key below another medium, and a
// path that does not fit would be cut to another key's name: both refused.
TEST_F(MediaTest, UnsafeNamesAndOverlongPathsAreRefused)
{
    AddPrinter(u"P", kHK94);
    StoreMedium(u"P", u"Dir\\A", DefaultValues());
    WCHAR path[MAX_PATH] = u"unchanged";
    EXPECT_FALSE(FindMediaFormsKey(kHK94, u"Dir\\A", path));
    EXPECT_EQ(std::u16string(path), u"unchanged");
    LabelMediaRecord r = Patterned();
    EXPECT_FALSE(ReadMediaRecord(FormsKeyOf(u"P").c_str(), kHK94, u"Dir\\A", &r));
    EXPECT_EQ(r.byMediaType, 0xAB);

    WCHAR out[MAX_PATH] = u"unchanged";
    const std::u16string longPrinter(200, u'p');
    EXPECT_FALSE(BuildFormsKeyPath(longPrinter.c_str(), out));
    const std::u16string forms = FormsKeyOf(std::u16string(180, u'p'));  // 252 characters
    EXPECT_TRUE(BuildMediaKeyPath(forms.c_str(), u"abcdef", out));       // 259: fits
    EXPECT_EQ(std::u16string(out), forms + u"\\abcdef");
    std::memcpy(out, u"unchanged", sizeof(u"unchanged"));
    EXPECT_FALSE(BuildMediaKeyPath(forms.c_str(), u"abcdefg", out));      // 260: does not
    EXPECT_EQ(std::u16string(out), u"unchanged");
}

// Only local printers of exactly this driver, in enumeration order; each
// printer's media in registry order, all of them.
TEST_F(MediaTest, PrintersAndMediaOfADriver)
{
    AddPrinter(u"Q", kHK94);
    AddPrinter(u"P", kHK94);
    AddPrinter(u"R", kPX120);
    AddPrinter(u"S", kHK94OtherCase);
    NameList printers = {};
    ASSERT_TRUE(GetPrintersOfDriver(kHK94, &printers));
    EXPECT_EQ(Names(printers), (std::vector<std::u16string>{u"P", u"Q"}));
    FreeNameList(&printers);
    EXPECT_EQ(printers.dwCount, 0u);
    EXPECT_EQ(printers.ppszNames, nullptr);

    ASSERT_TRUE(GetPrintersOfDriver(u"No such driver", &printers));
    EXPECT_EQ(printers.dwCount, 0u);

    // Listing needs only the keys, not their values.
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "M%03d", i);
        const std::u16string path = FormsKeyOf(u"P") + u"\\" + Narrow16(name);
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    NameList media = {};
    ListPrinterMediaNames(u"P", &media);
    ASSERT_EQ(media.dwCount, 300u);
    EXPECT_EQ(std::u16string(media.ppszNames[0]), u"M000");
    EXPECT_EQ(std::u16string(media.ppszNames[299]), u"M299");
    FreeNameList(&media);

    // The union over the driver's printers keeps the first spelling met.
    StoreMedium(u"Q", u"m000", DefaultValues());
    StoreMedium(u"Q", u"OnlyQ", DefaultValues());
    StoreMedium(u"R", u"OnlyR", DefaultValues());
    ASSERT_TRUE(ListDriverMediaNames(kHK94, &media));
    const std::vector<std::u16string> all = Names(media);
    FreeNameList(&media);
    ASSERT_EQ(all.size(), 301u);
    EXPECT_EQ(all.front(), u"M000");
    EXPECT_EQ(all.back(), u"OnlyQ");
}

// Running out of memory while the printer list grows is reported, not
// passed off as "no printers".
TEST_F(MediaTest, GetPrintersOfDriverReportsAllocationFailure)
{
    AddPrinter(u"P", kHK94);
    NameList printers = {};
    PlatTest_FailAllocation(1);
    EXPECT_FALSE(GetPrintersOfDriver(kHK94, &printers));
    PlatTest_FailAllocation(0);
    FreeNameList(&printers);
}

TEST_F(MediaTest, NearestContinuousMedium)
{
    AddPrinter(u"P", kHK94);
    StoreMedium(u"P", u"A98", DefaultValues(3, 980));
    StoreMedium(u"P", u"B102", DefaultValues(3, 1020));
    StoreMedium(u"P", u"C100", DefaultValues(2, 1000));  // right width, wrong type
    HANDLE h = Open(u"P");

    struct Case {
        SHORT paperWidth;
        const WCHAR* chosen;
    };
    const Case cases[] = {{1000, u"A98"}, {1001, u"B102"}, {999, u"A98"}, {3000, u"B102"}, {-5, u"A98"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paperWidth);
        LabelMediaRecord r = Patterned();
        EXPECT_TRUE(FindNearestContinuousMedia(h, c.paperWidth, &r));
        EXPECT_EQ(std::u16string(r.szMediaName), c.chosen);
        EXPECT_EQ(r.byMediaType, 3);
    }
    EXPECT_FALSE(FindNearestContinuousMedia(nullptr, 1000, nullptr));
    ClosePrinter(h);

    // No type-3 medium: false and the record untouched.
    AddPrinter(u"Q", kHK94);
    StoreMedium(u"Q", u"C100", DefaultValues(2, 1000));
    h = Open(u"Q");
    LabelMediaRecord r = Patterned();
    const LabelMediaRecord before = r;
    EXPECT_FALSE(FindNearestContinuousMedia(h, 1000, &r));
    EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);
    ClosePrinter(h);

    // A medium that fails to read makes the answer false, yet the chosen
    // medium is in the record.
    AddPrinter(u"R", kHK94);
    StoreMedium(u"R", u"A98", DefaultValues(3, 980));
    StoreMedium(u"R", u"Broken", DefaultValues(3, 1000));
    DeleteValue(u"R", u"Broken", u"mmMarkOffset");
    h = Open(u"R");
    r = Patterned();
    EXPECT_FALSE(FindNearestContinuousMedia(h, 1000, &r));
    EXPECT_EQ(std::u16string(r.szMediaName), u"A98");
    ClosePrinter(h);
}

TEST_F(MediaTest, LoadDriverMediaLeavesOutUnreadable)
{
    AddPrinter(u"P", kHK94);
    StoreMedium(u"P", u"Good", DefaultValues(0, 508, 1016));
    StoreMedium(u"P", u"Bad", DefaultValues());
    DeleteValue(u"P", u"Bad", u"numLabelMediaType");
    std::vector<LabelMediaRecord> media;
    EXPECT_FALSE(LoadDriverMedia(kHK94, MEDIA_UNIT_INCH, &media));
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(std::u16string(media[0].szMediaName), u"Good");
    EXPECT_EQ(media[0].fMediaWidth, 2.0f);
    EXPECT_TRUE(MediaExists(kHK94, u"good"));
    EXPECT_TRUE(MediaExists(kHK94, u"6X8"));
    EXPECT_FALSE(MediaExists(kHK94, u"Other"));
}

// A printer or a form added by another process between the size query and
// the call that fills the buffer is listed, not taken for a failure: a medium
// saved meanwhile reaches every printer of the driver, the new one too.
TEST_F(MediaTest, ListsThatGrowBetweenTheTwoCallsAreReadWhole)
{
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        std::function<void()> check;
    };
    AddPrinter(u"P", kHK94);
    AddPrinter(u"Q", kHK94);
    LabelMediaRecord record = {};
    std::memcpy(record.szMediaName, u"Saved", sizeof(u"Saved"));
    const Case cases[] = {
        {"a printer added while a medium is saved on every printer", [] { AddPrinter(u"R", kHK94); },
         [&] {
             WriteMediaOnAllPrinters(&record, kHK94);
             for (const char16_t* printer : {u"P", u"Q", u"R"}) {
                 HKEY hKey = nullptr;
                 EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (FormsKeyOf(printer) + u"\\Saved").c_str(), 0,
                                         KEY_READ, &hKey),
                           ERROR_SUCCESS)
                     << ToUtf8(printer);
                 RegCloseKey(hKey);
             }
         }},
        {"a form added while the forms are listed",
         [] {
             HANDLE h = Open(u"P");
             FORM_INFO_1W form = {};
             form.pName = const_cast<LPWSTR>(u"Added meanwhile");
             form.Size = {50000, 30000};
             form.ImageableArea = {0, 0, 50000, 30000};
             EXPECT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
             ClosePrinter(h);
         },
         [] {
             HANDLE h = Open(u"P");
             FORM_INFO_1W* pForms = nullptr;
             DWORD cForms = 0;
             ASSERT_TRUE(EnumSpoolerForms(h, &pForms, &cForms));
             EXPECT_EQ(std::u16string(pForms[cForms - 1].pName), u"Added meanwhile");
             HeapFree(GetProcessHeap(), 0, pForms);
             ClosePrinter(h);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatTest_OnInsufficientBuffer([](void* context) { (*static_cast<const std::function<void()>*>(context))(); },
                                      const_cast<std::function<void()>*>(&c.meanwhile));
        c.check();
        PlatTest_OnInsufficientBuffer(nullptr, nullptr);
    }
}
