// Printer events: label-software registration and default media records.

#include "UiTestSupport.h"

using namespace uitest;

namespace {

// Per-driver keys end in a backslash because the driver name is appended directly. The Wow6432Node
// variants are the 32-bit registry view, and the tests read both views to show that both are
// written.
const std::u16string kDriverKey = u"SOFTWARE\\Quenwick Systems\\Quill-mark\\Driver\\3.0\\";
const std::u16string kDriverKeyWow = u"SOFTWARE\\Wow6432Node\\Quenwick Systems\\Quill-mark\\Driver\\3.0\\";
const std::u16string kSetupKey = u"SOFTWARE\\Quenwick Systems\\Quill-mark\\Driver\\Setup";
const std::u16string kSetupKeyWow = u"SOFTWARE\\Wow6432Node\\Quenwick Systems\\Quill-mark\\Driver\\Setup";

// Only these three values differ between default media. They are in tenths of a millimetre: 508 is
// 50.8 mm and 14 is 1.4 mm.
struct ExpectedMedium {
    const char16_t* name;
    DWORD width, length, side;
};

// Reads every DWORD of the medium's key under the printer's forms key and compares it with the
// default record. The side margin goes into both the left and the right value. The gap and mark
// heights are fixed at 30 (3.0 mm). The sensor setting is 1 and every other value is zero.
// SCOPED_TRACE tags each failure with the full key.
void ExpectDefaultMedium(const std::u16string& printer, const ExpectedMedium& m)
{
    const std::u16string key = FormsKey(printer) + u"\\" + m.name;
    SCOPED_TRACE(Narrow(key));
    struct Value {
        const WCHAR* name;
        long long data;
    };
    const Value values[] = {
        {u"numLabelMediaType", 0}, {u"numLabelMediaMethod", 0}, {u"numMediaSensorSetting", 1},
        {u"mmLabelWidth", m.width}, {u"mmLabelLength", m.length}, {u"mmRightMargin", m.side},
        {u"mmLeftMargin", m.side}, {u"mmTopMargin", 0}, {u"mmBottomMargin", 0}, {u"mmGapHeight", 30},
        {u"mmGapOffset", 0}, {u"mmMarkHeight", 30}, {u"mmMarkOffset", 0},
    };
    for (const Value& v : values)
        EXPECT_EQ(ReadDword(key, v.name), v.data) << Narrow(v.name);
}

class PrinterEventTest : public MachineTest {
protected:
    // The name is copied so the call gets a pointer into a local writable buffer rather than into
    // the caller's literal. A null name is passed on as null so the missing-name path can be
    // reached.
    HRESULT Fire(const WCHAR* printer, INT event)
    {
        std::u16string name = printer ? printer : u"";
        return ui_->PrinterEvent(printer ? name.data() : nullptr, event, 0, 0);
    }
    OemUIRef ui_;
};

// PrinterEvent returns E_NOTIMPL even when it writes, so every effect is checked by reading the
// registry. The native view's Info Dll name differs from the 32-bit view's. ModelID and MiniDriver
// are the same in both.
TEST_F(PrinterEventTest, InitialisingAnHk94Printer)
{
    ASSERT_TRUE(AddPrinter(u"Wide Labels", kHK94));
    EXPECT_EQ(Fire(u"Wide Labels", PRINTER_EVENT_INITIALIZE), E_NOTIMPL);

    const std::u16string native = kDriverKey + kHK94;
    const std::u16string wow = kDriverKeyWow + kHK94;
    EXPECT_EQ(ReadString(native, u"Info Dll"), u"qwhk94tf6.dll");
    EXPECT_EQ(ReadString(wow, u"Info Dll"), u"qwhk94tf.dll");
    for (const auto& key : {native, wow}) {
        EXPECT_EQ(ReadString(key, u"ModelID"), u"qwhk94t");
        EXPECT_EQ(ReadDword(key, u"MiniDriver"), 4);
    }
    // The driver name, not the printer's own name.
    EXPECT_EQ(ReadString(kSetupKey, u"LastInstalledPrinter"), kHK94);
    EXPECT_EQ(ReadString(kSetupKeyWow, u"LastInstalledPrinter"), kHK94);

    // The event writes three default media for HK94. It writes no 6X8 record, even though
    // RegisterBuiltInForms gives HK94 a 6X8 form.
    ExpectDefaultMedium(u"Wide Labels", {u"2X4", 508, 1016, 0});
    ExpectDefaultMedium(u"Wide Labels", {u"4X4", 1016, 1016, 0});
    ExpectDefaultMedium(u"Wide Labels", {u"4X6", 1016, 1524, 0});
    EXPECT_FALSE(KeyExists(FormsKey(u"Wide Labels") + u"\\6X8"));
}

TEST_F(PrinterEventTest, MvModelsGetOnlyTheNarrowMediumWithSideMargins)
{
    ASSERT_TRUE(AddPrinter(u"Narrow", kMV610B));
    EXPECT_EQ(Fire(u"Narrow", PRINTER_EVENT_ADD_CONNECTION), E_NOTIMPL);
    ExpectDefaultMedium(u"Narrow", {u"2X4", 508, 1016, 14});
    EXPECT_FALSE(KeyExists(FormsKey(u"Narrow") + u"\\4X4"));
    EXPECT_FALSE(KeyExists(FormsKey(u"Narrow") + u"\\4X6"));
    EXPECT_EQ(ReadString(kDriverKey + kMV610B, u"Info Dll"), u"qwmv610tf6.dll");
}

// Other events, an unknown printer and a null name all return the same E_NOTIMPL. The absent setup
// key shows that even LastInstalledPrinter is not written on these paths.
TEST_F(PrinterEventTest, OtherEventsAndMissingPrintersWriteNothing)
{
    ASSERT_TRUE(AddPrinter(u"Label", kPX120));
    for (INT event : {PRINTER_EVENT_DELETE, PRINTER_EVENT_DELETE_CONNECTION, PRINTER_EVENT_CACHE_REFRESH, 0}) {
        EXPECT_EQ(Fire(u"Label", event), E_NOTIMPL);
    }
    EXPECT_EQ(Fire(u"No Such Printer", PRINTER_EVENT_INITIALIZE), E_NOTIMPL);
    EXPECT_EQ(Fire(nullptr, PRINTER_EVENT_INITIALIZE), E_NOTIMPL);
    EXPECT_FALSE(KeyExists(kSetupKey));
    EXPECT_FALSE(KeyExists(kDriverKey + kPX120));
    EXPECT_FALSE(KeyExists(FormsKey(u"Label") + u"\\4X6"));
}

// The driver key is still created from the driver name, with MiniDriver and LastInstalledPrinter
// set. Info Dll and ModelID stay unset.
TEST_F(PrinterEventTest, UnknownDriverGetsOnlyTheFixedValues)
{
    const WCHAR driver[] = u"Some Other Driver";
    ASSERT_TRUE(AddPrinter(u"Other", driver));
    EXPECT_EQ(Fire(u"Other", PRINTER_EVENT_INITIALIZE), E_NOTIMPL);
    const std::u16string key = kDriverKey + driver;
    EXPECT_EQ(ReadDword(key, u"MiniDriver"), 4);
    EXPECT_EQ(ReadString(key, u"Info Dll"), u"<missing>");
    EXPECT_EQ(ReadString(key, u"ModelID"), u"<missing>");
    EXPECT_EQ(ReadString(kSetupKey, u"LastInstalledPrinter"), driver);
    // A name of no model is of the HK class: three default media.
    ExpectDefaultMedium(u"Other", {u"4X6", 1016, 1524, 0});
}

// The second INITIALIZE rewrites the whole record. The edited width (500) and media type (3) go
// back to 1016 and 0, because existing values are not kept.
TEST_F(PrinterEventTest, ASecondInitialisationOverwritesUserChanges)
{
    ASSERT_TRUE(AddPrinter(u"Label", kHK80));
    Fire(u"Label", PRINTER_EVENT_INITIALIZE);
    const std::u16string key = FormsKey(u"Label") + u"\\4X6";
    WriteDword(key, u"mmLabelWidth", 500);
    WriteDword(key, u"numLabelMediaType", 3);
    Fire(u"Label", PRINTER_EVENT_INITIALIZE);
    ExpectDefaultMedium(u"Label", {u"4X6", 1016, 1524, 0});
}

// The shared printer is registered under its driver, but no forms key gets a 4X6 medium. The check
// covers the key built from the server name without its first character, and then every printer
// key under Printers. If Printers cannot be opened, the loop check is skipped.
TEST_F(PrinterEventTest, ConnectionByServerPathRegistersButWritesNoMedia)
{
    ASSERT_TRUE(PlatTest_AddPrinterConnection(kSharedPrinter, kPrintServer, kPX120));
    EXPECT_EQ(Fire(kSharedPrinter, PRINTER_EVENT_ADD_CONNECTION), E_NOTIMPL);
    EXPECT_EQ(ReadString(kDriverKey + kPX120, u"Info Dll"), u"qwpx120tf6.dll");
    // No default media anywhere: neither under a key of the connection nor
    // under keys made from the pieces of its server path.
    const std::u16string printers = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
    EXPECT_FALSE(KeyExists(printers + (kPrintServer + 1)));
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, printers.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return;
    WCHAR name[MAX_PATH];
    for (DWORD i = 0;; ++i) {
        // RegEnumKeyExW overwrites cch with the length of the name it read. Without the reset, a
        // short name would shrink the buffer size passed for the next key.
        DWORD cch = MAX_PATH;
        if (RegEnumKeyExW(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        EXPECT_FALSE(KeyExists(FormsKey(name) + u"\\4X6")) << Narrow(name);
    }
    RegCloseKey(h);
}

// fake is a non-null handle value that names no opened key. With it, only the empty or null name
// or text is varied, and each call is expected to refuse.
TEST(RegistryWriters, RefuseEmptyNamesAndTexts)
{
    EXPECT_EQ(GetRegHandle(u""), nullptr);
    EXPECT_EQ(GetRegHandle(nullptr), nullptr);
    HKEY fake = reinterpret_cast<HKEY>(0x10);
    EXPECT_FALSE(SetRegString(fake, u"", u"text"));
    EXPECT_FALSE(SetRegString(fake, u"name", u""));
    EXPECT_FALSE(SetRegString(fake, nullptr, u"text"));
    EXPECT_FALSE(SetRegDword(nullptr, u"name", 1));
    EXPECT_FALSE(SetRegDword(fake, u"", 1));
}

}  // namespace
