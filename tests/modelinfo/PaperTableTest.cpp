// The paper table the library builds while it is loaded: which printers and
// media it takes, and the sizes in tenths and dots of every paper.
#include <platform_test.h>

#include <string>

#include "ModelInfoFixture.h"

namespace {

const std::string kHK94Library = "qwhk94tf6";

TEST_F(ModelInfoTest, LoadsOnlyWithAPrinterOfItsModel)
{
    {
        ModelLibrary library(BuiltLibrary(kHK94Library));
        EXPECT_FALSE(library.Loaded()) << "no printer at all";
        EXPECT_EQ(library.LoadError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    }
    AddPrinter(u"Office", kPX120);
    {
        ModelLibrary library(BuiltLibrary(kHK94Library));
        EXPECT_FALSE(library.Loaded()) << "only a printer of another model";
    }
    AddPrinter(u"Labels", kHK94);
    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    DWORD dwCount = 0;
    library.Papers(MakeDevMode(203, 203), &dwCount);
    EXPECT_EQ(dwCount, 0u) << "no medium is a paper of the printer yet";
}

// 101.6 x 152.4 mm with 1.4 mm side margins on the 203-dpi build: dots are
// whole millimetres x 203 / 25.4, truncated.
TEST_F(ModelInfoTest, ExampleMediumGivesItsDotValues)
{
    AddPrinter(u"Labels", kHK94);
    StoreMedium(u"Labels", u"Ship", Medium(0, 1016, 1524, 14, 14));
    AddForm(u"Labels", u"Ship");
    const WORD wPaperNumber = PaperNumber(u"Labels", u"Ship");
    ASSERT_NE(wPaperNumber, 0);

    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    for (bool edge : {false, true}) {
        SCOPED_TRACE(edge ? "edge flag set" : "edge flag clear");
        DWORD dwCount = 0;
        std::vector<BYTE> p = library.Papers(MakeDevMode(203, 203, edge), &dwCount);
        ASSERT_EQ(dwCount, 1u);
        EXPECT_EQ(U16(p, 0), wPaperNumber);
        EXPECT_EQ(U16(p, 2), 1214);
        EXPECT_EQ(U16(p, 4), 1524);
        EXPECT_EQ(U16(p, 6), 0);
        EXPECT_EQ(U16(p, 8), 1214);
        EXPECT_EQ(U16(p, 10), 0);
        EXPECT_EQ(Text(p, 12), "Ship");
        EXPECT_EQ(Text(p, 62), "Ship");
        EXPECT_EQ(U16(p, 112), 807);
        EXPECT_EQ(U16(p, 114), 1016);
        EXPECT_EQ(U16(p, 116), edge ? 17 : 7);
        EXPECT_EQ(U16(p, 118), 783);
        EXPECT_EQ(U16(p, 120), 988);
        EXPECT_EQ(U16(p, 122), 1524);
        EXPECT_EQ(U32(p, 124), 16u);
        EXPECT_EQ(U16(p, 128), wPaperNumber);
        EXPECT_EQ(p[130], 1);
        for (size_t i = 131; i < p.size(); ++i) EXPECT_EQ(p[i], 0xCD) << "byte " << i << " was written";
    }
}

// Per medium: length dots (2), top or bottom dots (6, flag clear / set),
// printable length dots (8) and tenths (122), paper flags (124).
struct LengthCase {
    const char* what;
    StoredValues values;
    const WCHAR* missingValue;
    uint16_t lengthDots, topClear, bottomSet, printableDots, printableTenths;
    uint32_t flags;
};

TEST_F(ModelInfoTest, LengthsAndKindsFollowTheStoredMedium)
{
    const LengthCase cases[] = {
        // type 3: kind 74, paper flags 0; 2 mm top and 3 mm bottom margins
        {"continuous", Medium(3, 1016, 1524, 0, 0, 20, 30), nullptr, 1214, 15, 25, 1174, 1474, 0},
        // a missing mmTopMargin reads as 0
        {"no top margin", Medium(3, 1016, 1524, 0, 0, 20, 30), u"mmTopMargin", 1214, 0, 24, 1190, 1494, 0},
        {"fixed length", Medium(2, 1016, 1524, 0, 0, 20, 30), nullptr, 1214, 15, 25, 1174, 1474, 16},
        // nothing printable: the length less twice the top margin, and its tenths
        // from those dots (39 x 254 / 203)
        {"no printable length", Medium(0, 1016, 50, 0, 0, 0, 50), nullptr, 39, 0, 0, 39, 48, 16},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlatTest_ResetMachine();
        AddPrinter(u"Labels", kHK94);
        StoredValues values = c.values;
        if (c.missingValue) values.erase(c.missingValue);
        StoreMedium(u"Labels", u"M", values);
        AddForm(u"Labels", u"M");
        ModelLibrary library(BuiltLibrary(kHK94Library));
        ASSERT_TRUE(library.Loaded());
        for (bool edge : {false, true}) {
            DWORD dwCount = 0;
            std::vector<BYTE> p = library.Papers(MakeDevMode(203, 203, edge), &dwCount);
            ASSERT_EQ(dwCount, 1u);
            EXPECT_EQ(U16(p, 2), c.lengthDots);
            EXPECT_EQ(U16(p, 6), edge ? c.bottomSet : c.topClear) << (edge ? "flag set" : "flag clear");
            EXPECT_EQ(U16(p, 8), c.printableDots);
            EXPECT_EQ(U16(p, 122), c.printableTenths);
            EXPECT_EQ(U32(p, 124), c.flags);
        }
    }
}

// The table holds the media of every printer of the model that the query
// printer (the last one enumerated) lists as papers, each name once, with the
// values of the first printer that holds it.
TEST_F(ModelInfoTest, MediaOfSeveralPrintersAreListedOnceFromTheFirst)
{
    AddPrinter(u"Alpha", kHK94);
    AddPrinter(u"Beta", kHK94);
    AddPrinter(u"Gamma", kPX120);
    StoreMedium(u"Alpha", u"Shared", Medium(0, 1016, 1524));
    StoreMedium(u"Beta", u"Shared", Medium(0, 508, 1016));
    StoreMedium(u"Beta", u"BetaOnly", Medium(0, 762, 1016));
    StoreMedium(u"Alpha", u"NoPaper", Medium(0, 1016, 1016));
    StoreMedium(u"Gamma", u"OtherModel", Medium(0, 1016, 1016));
    for (const char16_t* name : {u"Shared", u"BetaOnly", u"OtherModel"}) AddForm(u"Beta", name);
    AddForm(u"Alpha", u"NoPaper");  // a paper of Alpha, not of the query printer

    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    DWORD dwCount = 0;
    std::vector<BYTE> p = library.Papers(MakeDevMode(203, 203), &dwCount);
    ASSERT_EQ(dwCount, 2u);
    EXPECT_EQ(Text(p, 12), "Shared") << "Alpha's media come first";
    EXPECT_EQ(U16(p, 114), 1016) << "Alpha's values win";
    EXPECT_EQ(U16(p, 0), PaperNumber(u"Beta", u"Shared"));
    EXPECT_EQ(Text(p, 138 + 12), "BetaOnly");
    EXPECT_EQ(U16(p, 138 + 114), 762);
    EXPECT_EQ(U16(p, 138 + 0), PaperNumber(u"Beta", u"BetaOnly"));
}

// A connection to another machine's printer stands for the model by the
// driver name: the store of a local printer of that name is read.
TEST_F(ModelInfoTest, AConnectionReadsTheLocalPrinterNamedLikeTheDriver)
{
    ASSERT_TRUE(PlatTest_AddPrinterConnection(kSharedPrinter, kPrintServer, kHK94));
    {
        ModelLibrary library(BuiltLibrary(kHK94Library));
        ASSERT_TRUE(library.Loaded()) << "a connection is a printer of the model";
        DWORD dwCount = 0;
        library.Papers(MakeDevMode(203, 203), &dwCount);
        EXPECT_EQ(dwCount, 0u);
    }
    AddPrinter(kHK94, kPX120);
    StoreMedium(kHK94, u"Remote", Medium(0, 1016, 1524));
    AddForm(kSharedPrinter, u"Remote");
    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    DWORD dwCount = 0;
    std::vector<BYTE> p = library.Papers(MakeDevMode(203, 203), &dwCount);
    ASSERT_EQ(dwCount, 1u);
    EXPECT_EQ(Text(p, 12), "Remote");
    EXPECT_EQ(U16(p, 112), 807);
}

// Paper lists are sized from the spooler's counts: a medium named like the
// 300th form of a printer is still found.
TEST_F(ModelInfoTest, PrinterWithManyPapersIsReadCompletely)
{
    AddPrinter(u"Labels", kHK94);
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Labels", &hPrinter, nullptr));
    for (int i = 0; i < 300; ++i) {
        std::u16string name = u"Form";
        for (char c : std::to_string(1000 + i)) name.push_back(static_cast<char16_t>(c));
        FORM_INFO_1W form = {};
        form.pName = name.data();
        form.Size = {101600, 152400};
        form.ImageableArea = {0, 0, 101600, 152400};
        ASSERT_TRUE(AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form)));
    }
    ClosePrinter(hPrinter);
    StoreMedium(u"Labels", u"Form1299", Medium(0, 1016, 1524));
    const WORD wPaperNumber = PaperNumber(u"Labels", u"Form1299");
    ASSERT_GT(wPaperNumber, 256);

    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    DWORD dwCount = 0;
    std::vector<BYTE> p = library.Papers(MakeDevMode(203, 203), &dwCount);
    ASSERT_EQ(dwCount, 1u);
    EXPECT_EQ(U16(p, 0), wPaperNumber);
    EXPECT_EQ(Text(p, 12), "Form1299");
}

TEST_F(ModelInfoTest, TableStaysAsBuiltUntilTheLibraryIsLoadedAgain)
{
    AddPrinter(u"Labels", kHK94);
    StoreMedium(u"Labels", u"First", Medium(0, 1016, 1524));
    AddForm(u"Labels", u"First");
    const std::vector<BYTE> devMode = MakeDevMode(203, 203);

    ModelLibrary library(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(library.Query(0x101, nullptr, &devMode), 1u);
    StoreMedium(u"Labels", u"Second", Medium(0, 508, 1016));
    AddForm(u"Labels", u"Second");
    StoreMedium(u"Labels", u"First", Medium(0, 508, 508));
    DWORD dwCount = 0;
    std::vector<BYTE> p = library.Papers(devMode, &dwCount);
    EXPECT_EQ(dwCount, 1u);
    EXPECT_EQ(U16(p, 114), 1016);
    library.Unload();

    ModelLibrary reloaded(BuiltLibrary(kHK94Library));
    ASSERT_TRUE(reloaded.Loaded());
    p = reloaded.Papers(devMode, &dwCount);
    ASSERT_EQ(dwCount, 2u);
    EXPECT_EQ(U16(p, 114), 508);
}

// An allocation failure while the table is made leaves it empty; the library
// still loads.
TEST_F(ModelInfoTest, AllocationFailureLeavesTheTableEmpty)
{
    AddPrinter(u"Labels", kHK94);
    StoreMedium(u"Labels", u"M", Medium(0, 1016, 1524));
    AddForm(u"Labels", u"M");
    const std::vector<BYTE> devMode = MakeDevMode(203, 203);
    for (int nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        PlatTest_FailAllocation(nth);
        ModelLibrary library(BuiltLibrary(kHK94Library));
        PlatTest_FailAllocation(0);
        ASSERT_TRUE(library.Loaded());
        EXPECT_EQ(library.Query(0x101, nullptr, &devMode), 0u);
        EXPECT_EQ(library.Query(0x117, nullptr, &devMode), 0u);
    }
    ModelLibrary library(BuiltLibrary(kHK94Library));
    EXPECT_EQ(library.Query(0x101, nullptr, &devMode), 1u);
}

}  // namespace
