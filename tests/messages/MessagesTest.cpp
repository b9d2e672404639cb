// User messages: texts from the resource library in the driver folder, the
// joined and numbered message, and what reaches the console session.
#include <string>

#include <gtest/gtest.h>

#include "PluginMachine.h"
#include "Messages.h"
#include "OemPdev.h"
#include "TestPrinters.h"

namespace {

// All messages in these tests go out under this one title, so each console check can build its
// expected title from kTitle.
constexpr const auto& kTitle = kHK85;

// Attaches the plug-in's entry routine as a host would, in a machine with
// or without the resource library.
class Messages : public ::testing::Test {
protected:
    // With the library, the driver file is installed into the driver folder; without it, only the
    // folder is prepared, so the entry routine attaches with no library to find. Console messages
    // are cleared after the attach so that index 0 in Console is the test's own first message.
    void Attach(bool bWithResourceLibrary)
    {
        if (bWithResourceLibrary) PluginMachine::InstallDriverFile("KWMD37Ar.so");
        else PluginMachine::DriverFolder();
        // The running test program's handle is passed as the plug-in's own module, and later
        // checks compare g_process.hResourceModule against it.
        m_hOwn = GetModuleHandleW(nullptr);
        ASSERT_TRUE(DllMain(m_hOwn, DLL_PROCESS_ATTACH, nullptr));
        PlatTest_ClearConsoleMessages();
    }
    void TearDown() override
    {
        // Every test in this fixture attaches first, so detaching here must release whatever
        // resource module the attach chose and leave the handle null.
        DllMain(m_hOwn, DLL_PROCESS_DETACH, nullptr);
        EXPECT_EQ(g_process.hResourceModule, nullptr);
    }

    // Returns one recorded message as title|text, so a single comparison covers both parts. The
    // buffers are zero-filled, so a failed read compares as an empty title and text rather than
    // leftover data.
    std::u16string Console(int index)
    {
        WCHAR szTitle[300] = {}, szText[300] = {};
        EXPECT_TRUE(PlatTest_GetConsoleMessage(index, szTitle, 300, szText, 300));
        return std::u16string(szTitle) + u"|" + szText;
    }

    PluginMachine m_machine;
    HMODULE m_hOwn = nullptr;
};

TEST_F(Messages, TextsComeFromTheResourceLibrary)
{
    Attach(true);
    // With the library present, texts must be served from a module other than the test program
    // itself.
    EXPECT_NE(g_process.hResourceModule, m_hOwn);
    const struct {
        UINT id;
        const char16_t* text;
    } cases[] = {
        {74, u"No barcodes were detected in the document."},
        {76, u"Page %d and later of print job was cancelled. "},
        {80, u"No further pages will be printed. "},
        {81, u"Install a wider type of media, and then try to print again from page %d."},
        {82, u"Select a media size supported by your printer."},
    };
    // Each text is checked against its expected wording and then handed back through
    // FreeResourceString before the next id is loaded.
    for (const auto& c : cases) {
        LPWSTR pszText = LoadResourceString(c.id);
        ASSERT_NE(pszText, nullptr) << c.id;
        EXPECT_EQ(std::u16string(pszText), c.text);
        FreeResourceString(pszText);
    }
    // Ids 73 and 83, on either side of the ids used here, give null rather than an empty text.
    EXPECT_EQ(LoadResourceString(73), nullptr);
    EXPECT_EQ(LoadResourceString(83), nullptr);
    // Freeing null must be accepted without effect.
    FreeResourceString(nullptr);
}

TEST_F(Messages, JoinedTextsCarryThePageNumberInBothPlaces)
{
    Attach(true);
    // The texts are joined in order with no separator, and every %d takes the page number; for
    // example, page 12 gives "...on page 12.Page 12 and later...", with no space at the join.
    const UINT status1[] = {77, 76, 78};
    SendUserMessage(kTitle, status1, 3, 12);
    const UINT status3[] = {79, 80, 81};
    SendUserMessage(kTitle, status3, 3, 2);
    const UINT status4[] = {74};
    // Page 0 with a text that has no %d leaves the text unchanged.
    SendUserMessage(kTitle, status4, 1, 0);
    ASSERT_EQ(PlatTest_ConsoleMessageCount(), 3);
    EXPECT_EQ(Console(0), std::u16string(kTitle) +
                              u"|A barcode larger than the paper size was detected on page 12.Page 12 and later of "
                              u"print job was cancelled. Adjust the barcode size and/or paper size.");
    EXPECT_EQ(Console(1), std::u16string(kTitle) +
                              u"|Cannot crop and print the barcode on page 2.No further pages will be printed. "
                              u"Install a wider type of media, and then try to print again from page 2.");
    EXPECT_EQ(Console(2), std::u16string(kTitle) + u"|No barcodes were detected in the document.");
}

TEST_F(Messages, MissingResourceLibrarySendsNothing)
{
    Attach(false);
    // Without the library, lookups fall back to the plug-in's own module and return null, so
    // SendUserMessage drops the message instead of sending an empty text.
    EXPECT_EQ(g_process.hResourceModule, m_hOwn);
    EXPECT_EQ(LoadResourceString(82), nullptr);
    const UINT ids[] = {82};
    SendUserMessage(kTitle, ids, 1, 1);
    EXPECT_EQ(PlatTest_ConsoleMessageCount(), 0);
}

TEST_F(Messages, ConsoleMessageNeedsTitleAndText)
{
    Attach(false);
    // A null title or a null text each stop the send on their own.
    SendConsoleMessage(nullptr, u"text");
    SendConsoleMessage(kTitle, nullptr);
    EXPECT_EQ(PlatTest_ConsoleMessageCount(), 0);

    // An unterminated title is sent as its 260 characters, no more.
    WCHAR szTitle[MESSAGE_TEXT_LEN + 8];
    // The X at index MESSAGE_TEXT_LEN and the missing terminator mean the title only comes out as
    // all T's if the copy stops at MESSAGE_TEXT_LEN.
    for (auto& ch : szTitle) ch = u'T';
    szTitle[MESSAGE_TEXT_LEN] = u'X';
    SendConsoleMessage(szTitle, u"Select a media size supported by your printer.");
    ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1);
    // The receiving buffers are larger than the source title, so any overrun past MESSAGE_TEXT_LEN
    // would show up in the comparison.
    WCHAR szGotTitle[400] = {}, szGotText[400] = {};
    ASSERT_TRUE(PlatTest_GetConsoleMessage(0, szGotTitle, 400, szGotText, 400));
    EXPECT_EQ(std::u16string(szGotTitle), std::u16string(MESSAGE_TEXT_LEN, u'T'));
    EXPECT_EQ(std::u16string(szGotText), u"Select a media size supported by your printer.");
}

TEST(UserMessageText, NothingButThePageNumberIsInterpreted)
{
    struct Case {
        std::vector<const char16_t*> texts;
        int page;
        std::u16string expected;
    };
    const std::u16string long200(200, u'a');
    // Traced cases: null texts are skipped and a negative page keeps its sign ("only -3"); "%d%d"
    // with page 10 gives "1010", and a trailing "%" is kept. Two 200-character texts are cut to
    // 259 characters, leaving room in MESSAGE_TEXT_LEN for the terminator. The returned count
    // always equals the length of the result.
    const Case cases[] = {
        {{u"page %d, %s %n %x %"}, 7, u"page 7, %s %n %x %"},
        {{nullptr, u"only %d", nullptr}, -3, u"only -3"},
        {{u"%d%d", u"%"}, 10, u"1010%"},
        {{u"%", u"d"}, 4, u"4"},  // a "%d" made by the join is a page place too
        {{long200.c_str(), long200.c_str()}, 1, std::u16string(259, u'a')},
    };
    for (const Case& c : cases) {
        WCHAR szOut[MESSAGE_TEXT_LEN];
        UINT cch = BuildUserMessage(szOut, MESSAGE_TEXT_LEN, c.texts.data(), static_cast<UINT>(c.texts.size()), c.page);
        EXPECT_EQ(std::u16string(szOut), c.expected);
        EXPECT_EQ(cch, c.expected.size());
    }
    // When every text is null, the result is 0 and a terminator is still written at index 0 over
    // the 'x' fill.
    WCHAR szOut[4] = {u'x', u'x', u'x', u'x'};
    const char16_t* none[] = {nullptr};
    EXPECT_EQ(BuildUserMessage(szOut, 4, none, 1, 1), 0u);
    EXPECT_EQ(szOut[0], 0);
}

}  // namespace
