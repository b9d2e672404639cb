// Form lookups, the built-in media as forms, the A4/Letter sheet form and
// the default label medium.

#include "UiTestSupport.h"

#include "UiMedia.h"

using namespace uitest;

namespace {

// Adds nothing to MachineTest. Each test adds its own printer.
class UiMediaTest : public MachineTest {};

// GetFormIndex gives a 1-based position, so forms[4] yields 5. On a miss it returns false and
// writes one past the last position, count + 1. With a null handle there is no list, so the output
// keeps its earlier 33.
TEST_F(UiMediaTest, FormIndexByName)
{
    ASSERT_TRUE(AddPrinter(u"Label", kPX120));
    Printer h(u"Label");
    const std::vector<FormInfo> forms = ListForms(h.get());
    ASSERT_GE(forms.size(), 5u);

    SHORT index = 0;
    EXPECT_TRUE(GetFormIndex(h.get(), forms[4].name.c_str(), &index));
    EXPECT_EQ(index, 5);

    // Names are compared ignoring case.
    std::u16string lower = forms[4].name;
    // ASCII-only lowercasing. It is enough to show that the lookup ignores case.
    for (char16_t& ch : lower)
        if (ch >= u'A' && ch <= u'Z')
            ch = ch - u'A' + u'a';
    index = 0;
    EXPECT_TRUE(GetFormIndex(h.get(), lower.c_str(), &index));
    EXPECT_EQ(index, 5);

    index = 0;
    EXPECT_FALSE(GetFormIndex(h.get(), u"No Such Form", &index));
    EXPECT_EQ(index, static_cast<SHORT>(forms.size() + 1));

    // No forms to look in: the output stays.
    index = 33;
    EXPECT_FALSE(GetFormIndex(nullptr, u"No Such Form", &index));
    EXPECT_EQ(index, 33);
}

// The margins are stored as 10, 20, 30, 40 in tenths of a millimetre. GetFormName returns them
// reordered as 20, 30, 10, 40 and scaled by 100 into thousandths. Positions are 1-based: 0 and
// count + 1 fail, and count is the last valid one. A null margins pointer also fails.
TEST_F(UiMediaTest, FormNameByIndexWithMargins)
{
    ASSERT_TRUE(AddPrinter(u"Label", kPX120));
    StoreMedium(u"Label", u"Margins", {3, 0, 1000, 1500, 10, 20, 30, 40, 0, 30, 0, 30, 0});
    Printer h(u"Label");
    RegisterDriverMediaForms(h.get());
    // FormPosition returns 0 when no form has that name.
    const int position = FormPosition(h.get(), u"Margins");
    ASSERT_NE(position, 0);
    const size_t count = ListForms(h.get()).size();

    WCHAR name[MAX_PATH] = u"old";
    LONG margins[4] = {};
    ASSERT_TRUE(GetFormName(h.get(), static_cast<WORD>(position), name, margins));
    EXPECT_EQ(std::u16string(name), u"Margins");
    EXPECT_EQ(margins[0], 2000);
    EXPECT_EQ(margins[1], 3000);
    EXPECT_EQ(margins[2], 1000);
    EXPECT_EQ(margins[3], 4000);

    EXPECT_FALSE(GetFormName(h.get(), 0, name, margins));
    EXPECT_FALSE(GetFormName(h.get(), static_cast<WORD>(count + 1), name, margins));
    EXPECT_FALSE(GetFormName(h.get(), 1, name, nullptr));
    EXPECT_TRUE(GetFormName(h.get(), static_cast<WORD>(count), name, margins));
}

// Each case gets its own printer, named "BA", "BB" and so on from n, so forms from one model
// cannot satisfy another's check. MV has only 2X4, PX lacks 6X8, and both HK models have all four.
TEST_F(UiMediaTest, BuiltInFormsPerModel)
{
    struct Case {
        const WCHAR* driver;
        std::vector<std::u16string> present;
        std::vector<std::u16string> absent;
    };
    const Case cases[] = {
        {kMV610B, {u"2X4"}, {u"4X4", u"4X6", u"6X8"}},
        {kHK95, {u"2X4", u"4X4", u"4X6", u"6X8"}, {}},
        {kHK94, {u"2X4", u"4X4", u"4X6", u"6X8"}, {}},
        {kPX120, {u"2X4", u"4X4", u"4X6"}, {u"6X8"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::u16string printer = u"B" + std::u16string(1, u'A' + n++);
        ASSERT_TRUE(AddPrinter(printer.c_str(), c.driver));
        Printer h(printer.c_str());
        RegisterBuiltInForms(h.get());
        const std::vector<FormInfo> forms = ListForms(h.get());
        for (const auto& name : c.present)
            EXPECT_NE(FindForm(forms, name), nullptr) << Narrow(c.driver) << " " << Narrow(name);
        for (const auto& name : c.absent)
            EXPECT_EQ(FindForm(forms, name), nullptr) << Narrow(c.driver) << " " << Narrow(name);
    }

    // The built-in records carry the model's side margins.
    ASSERT_TRUE(AddPrinter(u"Narrow", kMV510B));
    Printer h(u"Narrow");
    RegisterBuiltInForms(h.get());
    const std::vector<FormInfo> narrowForms = ListForms(h.get());
    const FormInfo* form = FindForm(narrowForms, u"2X4");
    ASSERT_NE(form, nullptr);
    // Sizes are in thousandths of a millimetre. The MV side margin of 1.4 mm gives a left edge of
    // 1400 and a right edge of 50800 - 1400 = 49400.
    EXPECT_EQ(form->size.cx, 50800);
    EXPECT_EQ(form->size.cy, 101600);
    EXPECT_EQ(form->area.left, 1400);
    EXPECT_EQ(form->area.right, 49400);
}

// AddPageSize with unit 1 adds the inch-named sheet and with unit 0 the millimetre-named one. Each
// form replaces the other. Both are 215.9 mm (8.5 in) by 297 mm, and the whole sheet is the
// printable area. A form that already has the name is left as it is, so the count does not grow.
// Unit 2 and a printer that cannot be opened change nothing.
TEST_F(UiMediaTest, SheetFormFollowsTheUnitAndStaysOnce)
{
    ASSERT_TRUE(AddPrinter(u"Label", kHK85));
    Printer h(u"Label");
    const std::u16string mm = MEDIA_NAME_UI_DEFAULT_A4LETTER_MM;
    const std::u16string inch = MEDIA_NAME_UI_DEFAULT_A4LETTER_INCH;
    EXPECT_EQ(inch, u"8.5\" X 11.69\"");

    AddPageSize(u"Label", 1);
    std::vector<FormInfo> forms = ListForms(h.get());
    const size_t count = forms.size();
    const FormInfo* sheet = FindForm(forms, inch);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(FindForm(forms, mm), nullptr);
    EXPECT_EQ(sheet->size.cx, 215900);
    EXPECT_EQ(sheet->size.cy, 297000);
    EXPECT_EQ(sheet->area.left, 0);
    EXPECT_EQ(sheet->area.top, 0);
    EXPECT_EQ(sheet->area.right, 215900);
    EXPECT_EQ(sheet->area.bottom, 297000);

    // An existing form of that name stays as it is.
    FORM_INFO_1W changed = {};
    std::u16string name = inch;
    changed.pName = name.data();
    changed.Size = {100000, 100000};
    changed.ImageableArea = {0, 0, 100000, 100000};
    ASSERT_TRUE(SetFormW(h.get(), name.c_str(), 1, reinterpret_cast<LPBYTE>(&changed)));
    AddPageSize(u"Label", 1);
    forms = ListForms(h.get());
    EXPECT_EQ(forms.size(), count);
    EXPECT_EQ(FindForm(forms, inch)->size.cx, 100000);

    // Switching the unit swaps the two forms.
    AddPageSize(u"Label", 0);
    forms = ListForms(h.get());
    EXPECT_EQ(FindForm(forms, inch), nullptr);
    ASSERT_NE(FindForm(forms, mm), nullptr);
    EXPECT_EQ(FindForm(forms, mm)->size.cx, 215900);

    // Another unit, or a printer that does not open: nothing.
    AddPageSize(u"Label", 2);
    EXPECT_NE(FormPosition(h.get(), mm), 0);
    AddPageSize(u"No Such Printer", 1);
    // The inch form is still absent, so the call for the missing printer added nothing.
    EXPECT_EQ(FormPosition(h.get(), inch), 0);
}

// In these cases the built-in index counts 2X4, 4X4, 4X6 and 6X8 from 0. MV returns 4X6 as its
// name but index 0 and label 2X4. The last driver name differs from kHK95 and gets the general 4X6
// defaults.
TEST(DefaultMedium, NameAndListIndexPerModel)
{
    struct Case {
        const WCHAR* driver;
        const char16_t* name;
        int index;
        const char16_t* label;
    };
    const Case cases[] = {
        {kMV510B, u"4X6", 0, u"2X4"},  // the MV default label is chosen by the caller
        {kHK94, u"6X8", 3, u"6X8"},
        {kHK95, u"6X8", 3, u"6X8"},
        {kPX120, u"4X6", 2, u"4X6"},
        {kHK80, u"4X6", 2, u"4X6"},
        {u"Quenwick HK-95 (203 dpi)", u"4X6", 2, u"4X6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(GetDefaultMediaName(c.driver)), c.name) << Narrow(c.driver);
        EXPECT_EQ(GetDefaultBuiltInIndex(c.driver), c.index) << Narrow(c.driver);
        EXPECT_EQ(std::u16string(GetDefaultLabelFormName(c.driver)), c.label) << Narrow(c.driver);
    }
}

TEST_F(UiMediaTest, MediaReadInInches)
{
    ASSERT_TRUE(AddPrinter(u"Label", kHK80));
    StoreMedium(u"Label", u"Wide", {0, 0, 1016, 1524, 0, 0, 0, 0, 0, 30, static_cast<DWORD>(-15), 30, 0});
    WCHAR key[MAX_PATH] = {};
    // FindMediaFormsKey fills key with the forms key under which "Wide" is stored.
    ASSERT_TRUE(FindMediaFormsKey(kHK80, u"Wide", key));
    LabelMediaRecord record = {};
    // With the inch unit, stored tenths are first read as millimetres and then converted, rounded
    // to two decimals. For example, 1016 becomes 101.6 mm and then 4.0 in. 30 becomes 3.0 mm and
    // then 0.12 in, and -15 becomes -1.5 mm and then -0.06 in.
    ASSERT_TRUE(ReadMediaRecord(key, kHK80, u"Wide", &record, MEDIA_UNIT_INCH));
    EXPECT_EQ(record.fMediaWidth, 4.0f);
    EXPECT_EQ(record.fMediaLength, 6.0f);
    EXPECT_EQ(record.fGapHeight, 0.12f);
    EXPECT_EQ(record.fGapOffset, -0.06f);

    // Built-in names stay in millimetres.
    ASSERT_TRUE(ReadMediaRecord(key, kHK80, u"4X6", &record, MEDIA_UNIT_INCH));
    EXPECT_EQ(record.fMediaWidth, 101.6f);
    EXPECT_EQ(record.fMediaLength, 152.4f);
}

}  // namespace
