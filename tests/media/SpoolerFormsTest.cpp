// Spooler forms of the media: the form computation, registration, lookup and
// the end-of-job synchronisation, against the machine's spooler.
#include <cstring>
#include <string>
#include <vector>

#include "MediaFixture.h"
#include "MediaStore.h"
#include "SpoolerForms.h"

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

// Every form of the printer with that name (ignoring case), in list order.
std::vector<FormValues> FormsNamed(HANDLE h, const WCHAR* name)
{
    std::vector<FormValues> out;
    FORM_INFO_1W* forms = nullptr;
    DWORD count = 0;
    if (!EnumSpoolerForms(h, &forms, &count))
        return out;
    for (DWORD i = 0; i < count; ++i) {
        if (MediaNamesEqual(forms[i].pName, name) == 0)
            out.push_back(ValuesOf(forms[i]));
    }
    HeapFree(GetProcessHeap(), 0, forms);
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
