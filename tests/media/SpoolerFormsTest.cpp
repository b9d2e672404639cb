// Spooler forms of the media: the form computation, registration, lookup and
// the end-of-job synchronisation, against the machine's spooler.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "MediaFixture.h"
#include "MediaStore.h"
#include "SpoolerForms.h"
#include "platform_test.h"

namespace {

struct FormValues {
    LONG cx, cy, left, top, right, bottom;
    bool operator==(const FormValues&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FormValues& f)
{
    return os << f.cx << "x" << f.cy << " [" << f.left << "," << f.top << "," << f.right << ","
              << f.bottom << "]";
}

FormValues ValuesOf(const FORM_INFO_1W& form)
{
    return {form.Size.cx, form.Size.cy, form.ImageableArea.left, form.ImageableArea.top,
            form.ImageableArea.right, form.ImageableArea.bottom};
}

LabelMediaRecord Medium(const WCHAR* name, BYTE type, float width, float length, float left = 0,
                        float right = 0, float top = 0, float bottom = 0)
{
    LabelMediaRecord r = {};
    std::u16string(name).copy(r.szMediaName, LABEL_MEDIA_NAME_LEN - 1);
    r.byMediaType = type;
    r.fMediaWidth = width;
    r.fMediaLength = length;
    r.fMarginLeft = left;
    r.fMarginRight = right;
    r.fMarginTop = top;
    r.fMarginBottom = bottom;
    return r;
}

struct NamedForm {
    std::u16string name;
    FormValues values;
    bool operator==(const NamedForm&) const = default;
};

std::ostream& operator<<(std::ostream& os, const NamedForm& f) { return os << ToUtf8(f.name) << " " << f.values; }

std::vector<NamedForm> AllForms(HANDLE h)
{
    std::vector<NamedForm> out;
    FORM_INFO_1W* forms = nullptr;
    DWORD count = 0;
    if (!EnumSpoolerForms(h, &forms, &count))
        return out;
    for (DWORD i = 0; i < count; ++i)
        out.push_back({forms[i].pName, ValuesOf(forms[i])});
    HeapFree(GetProcessHeap(), 0, forms);
    return out;
}

// Every form of the printer with that name (ignoring case), in list order.
std::vector<FormValues> FormsNamed(HANDLE h, const WCHAR* name)
{
    std::vector<FormValues> out;
    for (const NamedForm& form : AllForms(h))
        if (MediaNamesEqual(form.name.c_str(), name) == 0)
            out.push_back(form.values);
    return out;
}

template <typename Printer>
BOOL Register(Printer printer, const WCHAR* formName, LabelMediaRecord medium)
{
    return AddOrSetSpoolerForm(printer, formName, &medium);
}

}  // namespace

// Products with 1000 in single precision, truncated; top and bottom margins
// only for continuous media of variable length.
TEST(SpoolerFormComputation, MediumToForm)
{
    struct Case {
        LabelMediaRecord medium;
        FormValues form;
    };
    const Case cases[] = {
        {Medium(u"a", 0, 50.8f, 101.6f, 1.4f, 1.4f), {50800, 101600, 1400, 0, 49400, 101600}},
        {Medium(u"b", 3, 100.0f, 150.0f, 0, 0, 2.0f, 3.0f), {100000, 150000, 0, 2000, 100000, 147000}},
        {Medium(u"c", 2, 100.0f, 150.0f, 0, 0, 2.0f, 3.0f), {100000, 150000, 0, 0, 100000, 150000}},
        {Medium(u"d", 1, 16.3f, 32.1f), {16299, 32099, 0, 0, 16299, 32099}},
        {Medium(u"e", 3, 64.2f, 50.8f, 16.3f, 32.1f, 64.2f, 16.3f), {64199, 50800, 16299, 64199, 32100, 34501}},
        // Extreme numbers saturate instead of wrapping the imageable edges.
        {Medium(u"f", 0, 3.0e6f, 50.0f, 0, -1.0e7f), {INT32_MAX, 50000, 0, 0, INT32_MAX, 50000}},
        {Medium(u"g", 3, -3.0e6f, 50.0f, 0, 3.0e6f, 0, -3.0e6f), {INT32_MIN, 50000, 0, 0, INT32_MIN, INT32_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.medium.szMediaName));
        LabelMediaRecord medium = c.medium;
        FORM_INFO_1W form = {};
        form.Flags = 7;
        MakeSpoolerForm(&medium, &form);
        EXPECT_EQ(form.Flags, 0u);
        EXPECT_EQ(std::u16string(form.pName), std::u16string(c.medium.szMediaName));
        EXPECT_EQ(ValuesOf(form), c.form);
    }
    // Stored tenths read back as 16.3 mm give 16299 micrometres, not 16300.
    EXPECT_EQ(MillimetresToMicrometres(static_cast<float>(163 / 10.0)), 16299);
    EXPECT_EQ(MillimetresToMicrometres(-1.5f), -1500);
    EXPECT_EQ(MillimetresToMicrometres(1.0e9f), INT32_MAX);
}

// A name in another letter case finds the form; a built-in name is always
// offered to AddFormW, which fails quietly, and SetFormW still updates it.
TEST_F(MediaTest, AddThenSetRegistration)
{
    AddPrinter(u"P", kHK94);
    HANDLE h = Open(u"P");

    EXPECT_FALSE(SpoolerFormExists(h, u"label1"));
    EXPECT_TRUE(Register(h, u"LABEL1", Medium(u"LABEL1", 0, 50.8f, 101.6f)));
    EXPECT_TRUE(SpoolerFormExists(h, u"label1"));
    // An existing form takes the medium's new size.
    EXPECT_TRUE(Register(h, u"label1", Medium(u"LABEL1", 0, 60.0f, 101.6f)));
    EXPECT_EQ(FormsNamed(h, u"LABEL1"), (std::vector<FormValues>{{60000, 101600, 0, 0, 60000, 101600}}));

    EXPECT_TRUE(Register(h, u"4X6", Medium(u"4X6", 0, 101.6f, 152.4f)));
    EXPECT_FALSE(SpoolerFormExists(h, u"4X6"));
    EXPECT_TRUE(Register(h, u"4X6", Medium(u"4X6", 0, 101.6f, 152.4f, 1.4f, 1.4f)));
    EXPECT_EQ(FormsNamed(h, u"4X6"), (std::vector<FormValues>{{101600, 152400, 1400, 0, 100200, 152400}}));

    EXPECT_FALSE(SpoolerFormExists(nullptr, u"LABEL1"));
    ClosePrinter(h);

    // The media manager's version opens the printer by name.
    EXPECT_TRUE(Register(u"P", u"ByName", Medium(u"ByName", 0, 20.0f, 30.0f)));
    EXPECT_FALSE(Register(u"NoSuchPrinter", u"ByName", Medium(u"ByName", 0, 20.0f, 30.0f)));
    h = Open(u"P");
    EXPECT_EQ(FormsNamed(h, u"ByName").size(), 1u);
    ClosePrinter(h);
}

// The 1-based position in the printer's list, the size and the margins.
TEST_F(MediaTest, GetFormSizeLooksUpByName)
{
    AddPrinter(u"P", kHK94);
    HANDLE h = Open(u"P");
    Register(h, u"Tag", Medium(u"Tag", 3, 50.8f, 101.6f, 1.4f, 2.0f, 0.5f, 3.0f));

    FORM_INFO_1W* forms = nullptr;
    DWORD count = 0;
    ASSERT_TRUE(EnumSpoolerForms(h, &forms, &count));
    ASSERT_GE(count, 9u);
    const std::u16string third = forms[2].pName;
    HeapFree(GetProcessHeap(), 0, forms);

    struct Case {
        std::u16string name;
        WORD index;
    };
    const Case cases[] = {{u"letter", 1}, {u"A4", 9}, {third, 3}, {u"TAG", static_cast<WORD>(count)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        WORD index = 0;
        RECTL margins = {-1, -1, -1, -1};
        SIZEL size = {-1, -1};
        ASSERT_TRUE(GetFormSize(h, c.name.c_str(), &index, &margins, &size));
        EXPECT_EQ(index, c.index);
        EXPECT_GT(size.cx, 0);
    }

    WORD index = 0;
    RECTL margins = {};
    SIZEL size = {};
    ASSERT_TRUE(GetFormSize(h, u"Tag", &index, &margins, &size));
    EXPECT_EQ(size.cx, 50800);
    EXPECT_EQ(size.cy, 101600);
    EXPECT_EQ(margins.left, 1400);
    EXPECT_EQ(margins.top, 500);
    EXPECT_EQ(margins.right, 2000);
    EXPECT_EQ(margins.bottom, 3000);

    // Failures leave every output as it was.
    index = 77;
    margins = {1, 2, 3, 4};
    size = {5, 6};
    EXPECT_FALSE(GetFormSize(h, u"Missing", &index, &margins, &size));
    EXPECT_FALSE(GetFormSize(h, nullptr, &index, &margins, &size));
    EXPECT_FALSE(GetFormSize(h, u"Tag", &index, nullptr, &size));
    EXPECT_FALSE(GetFormSize(nullptr, u"Tag", &index, &margins, &size));
    EXPECT_EQ(index, 77);
    EXPECT_EQ(margins.left, 1);
    EXPECT_EQ(margins.bottom, 4);
    EXPECT_EQ(size.cx, 5);
    ClosePrinter(h);
}

// At the end of a job on P, every medium of the driver's printers becomes a
// form on P: those only Q holds too, the last printer's values win, built-in
// names get their fixed sizes, and another driver's media stay out.
TEST_F(MediaTest, SyncDriverFormsRegistersMediaOfEveryPrinter)
{
    AddPrinter(u"P", kHK94);
    AddPrinter(u"Q", kHK94);
    AddPrinter(u"R", kPX120);
    StoreMedium(u"P", u"Shared", DefaultValues(0, 500, 1000));
    StoreMedium(u"Q", u"Shared", DefaultValues(0, 700, 1000));
    StoreMedium(u"Q", u"OnlyQ", DefaultValues(3, 600, 800));
    StoreMedium(u"P", u"4X6", DefaultValues(0, 10, 10));
    StoreMedium(u"R", u"OtherDriver", DefaultValues());
    StoreMedium(u"P", u"Broken", DefaultValues());
    DeleteValue(u"P", u"Broken", u"mmGapHeight");

    HANDLE hP = Open(u"P");
    SyncDriverForms(hP);
    EXPECT_EQ(FormsNamed(hP, u"Shared"), (std::vector<FormValues>{{70000, 100000, 0, 0, 70000, 100000}}));
    EXPECT_EQ(FormsNamed(hP, u"OnlyQ"), (std::vector<FormValues>{{60000, 80000, 0, 0, 60000, 80000}}));
    EXPECT_EQ(FormsNamed(hP, u"4X6"), (std::vector<FormValues>{{101600, 152400, 0, 0, 101600, 152400}}));
    EXPECT_TRUE(FormsNamed(hP, u"OtherDriver").empty());
    EXPECT_TRUE(FormsNamed(hP, u"Broken").empty());
    ClosePrinter(hP);

    // Forms are per printer: Q got nothing.
    HANDLE hQ = Open(u"Q");
    EXPECT_TRUE(FormsNamed(hQ, u"OnlyQ").empty());
    ClosePrinter(hQ);
}

namespace {

// Registration as the media are walked: every printer of the driver in turn,
// every readable medium registered as it is met.
void RegisterPrinterByPrinter(HANDLE hPrinter, const WCHAR* driver)
{
    NameList printers = {};
    ASSERT_TRUE(GetPrintersOfDriver(driver, &printers));
    for (DWORD p = 0; p < printers.dwCount; ++p) {
        WCHAR formsKey[MAX_PATH];
        ASSERT_TRUE(BuildFormsKeyPath(printers.ppszNames[p], formsKey));
        NameList media = {};
        ListPrinterMediaNames(printers.ppszNames[p], &media);
        for (DWORD i = 0; i < media.dwCount; ++i) {
            LabelMediaRecord record = {};
            if (ReadMediaRecord(formsKey, driver, media.ppszNames[i], &record))
                AddOrSetSpoolerForm(hPrinter, media.ppszNames[i], &record);
        }
        FreeNameList(&media);
    }
    FreeNameList(&printers);
}

}  // namespace

// The end-of-job registration reads only the records that decide each form
// and skips forms that already match; the printer must end with the same
// forms, in the same order, names and values, as when every medium of every
// printer is registered in turn.
TEST_F(MediaTest, SyncDriverFormsEndsAsRegisteringEveryMediumInTurn)
{
    auto scenario = [] {
        AddPrinter(u"P", kHK94);
        AddPrinter(u"Q", kHK94);
        AddPrinter(u"R", kPX120);
        AddPrinter(u"S", kHK94);
        StoreMedium(u"P", u"Shared", DefaultValues(0, 500, 1000));
        StoreMedium(u"Q", u"Shared", DefaultValues(0, 700, 1000));
        StoreMedium(u"P", u"spelled", DefaultValues(0, 510, 1000));
        StoreMedium(u"S", u"SPELLED", DefaultValues(3, 520, 1000));   // other spelling, last values
        StoreMedium(u"P", u"Zed", DefaultValues());                   // unreadable here: added later
        DeleteValue(u"P", u"Zed", u"mmMarkOffset");
        StoreMedium(u"Q", u"Zed", DefaultValues(1, 530, 900));
        StoreMedium(u"Q", u"Alpha", DefaultValues(2, 540, 900));
        StoreMedium(u"P", u"LastBroken", DefaultValues(0, 550, 900));
        StoreMedium(u"S", u"LastBroken", DefaultValues(0, 560, 900));
        DeleteValue(u"S", u"LastBroken", u"mmLabelWidth");
        StoreMedium(u"S", u"Kept", DefaultValues(0, 570, 900));
        StoreMedium(u"Q", u"Stale", DefaultValues(0, 580, 900));
        StoreMedium(u"P", u"4X6", DefaultValues(0, 10, 10));
        StoreMedium(u"R", u"OtherDriver", DefaultValues());
        HANDLE h = Open(u"P");
        // Forms from an earlier job: one as stored, one since changed.
        Register(h, u"Kept", Medium(u"Kept", 0, 57.0f, 90.0f));
        Register(h, u"Stale", Medium(u"Stale", 0, 1.0f, 1.0f));
        return h;
    };

    HANDLE h = scenario();
    RegisterPrinterByPrinter(h, kHK94);
    const std::vector<NamedForm> expected = AllForms(h);
    ClosePrinter(h);

    SetUp();
    h = scenario();
    SyncDriverForms(h);
    EXPECT_EQ(AllForms(h), expected);
    ClosePrinter(h);
}

// A job on a machine whose forms already match its media writes nothing to
// the spooler's state; a medium changed since is written.
TEST_F(MediaTest, SyncDriverFormsWritesOnlyChangedForms)
{
    AddPrinter(u"P", kHK94);
    AddPrinter(u"Q", kHK94);
    for (int i = 0; i < 20; ++i) {
        const std::u16string name = u"Medium " + Narrow16(std::to_string(i).c_str());
        StoreMedium(u"P", name, DefaultValues(i % 4, 400 + i, 900));
        StoreMedium(u"Q", name, DefaultValues(i % 4, 400 + i, 900));
    }
    HANDLE h = Open(u"P");
    SyncDriverForms(h);
    const std::string folder = PlatTest_MachineFolder();
    auto stateFiles = [&] {
        std::string out;
        for (const char* name : {"/spooler.snap", "/spooler.jrn"}) {
            struct stat st{};
            if (stat((folder + name).c_str(), &st) == 0)
                out += std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                       std::to_string(st.st_mtim.tv_nsec) + " ";
        }
        return out;
    };
    const std::string before = stateFiles();
    ASSERT_FALSE(before.empty());
    SyncDriverForms(h);
    EXPECT_EQ(stateFiles(), before);

    StoreMedium(u"Q", u"Medium 7", DefaultValues(0, 650, 900));
    SyncDriverForms(h);
    EXPECT_NE(stateFiles(), before);
    EXPECT_EQ(FormsNamed(h, u"Medium 7"), (std::vector<FormValues>{{65000, 90000, 0, 0, 65000, 90000}}));
    ClosePrinter(h);
}
