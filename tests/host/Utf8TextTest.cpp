// The host tools' text conversion: well-formed text, and the two ways of
// taking malformed UTF-8 (the job runner replaces, the machine tool stops);
// and the text of a barcode result as the reading programs print it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ResultText.h"
#include "Utf8Text.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string text;
    std::u16string replaced;  // Utf8Malformed::Replace
    std::u16string stopped;   // Utf8Malformed::StopAtCut
};

TEST(Utf8Text, ConvertsAndTakesMalformedTextAsTheModeSays)
{
    const Utf8Case cases[] = {
        {"ascii and two, three, four bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600",
         u"a\u00E9\u20AC\U0001F600"},
        {"sequence cut by the end", "ab\xE2\x82", u"ab\uFFFD\uFFFD", u"ab"},
        {"stray continuation byte", "\x80" "abc", u"\uFFFDabc", u"\U000218A3"},
        {"byte that starts nothing", "\xFF" "x", u"\uFFFDx", u""},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.text, Utf8Malformed::Replace), c.replaced) << c.name;
        EXPECT_EQ(Utf8ToUtf16(c.text, Utf8Malformed::StopAtCut), c.stopped) << c.name;
    }
}

TEST(Utf8Text, BackToUtf8WithinTheLimit)
{
    const char16_t text[] = u"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(Utf16ToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A surrogate pair cut by the limit: the high half is written alone.
    EXPECT_EQ(Utf16ToUtf8(text, 4), "a\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD");
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

// A result's text in UTF-8 by its character set: every byte of ISO/IEC
// 8859-1 and binary data is one character, code pages are converted (the
// thread's ANSI one under the locale the text was read with), bytes that are
// not valid in their code page and texts of several sets keep their
// well-formed UTF-8 and read the other bytes as ISO/IEC 8859-1.
TEST(PrintableText, ConvertsByTheCharacterSet)
{
    struct Case {
        uint8_t charset;
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {TEXT_CHARSET_LATIN1, "Pi\xF1" "ata", "Pi\xC3\xB1" "ata"},
        {TEXT_CHARSET_LATIN1, "\x01\x80\xFF", "\x01\xC2\x80\xC3\xBF"},
        {TEXT_CHARSET_UTF8, "caf\xC3\xA9", "caf\xC3\xA9"},
        {TEXT_CHARSET_BYTES, "01095011015300033712\x1D" "400", "01095011015300033712\x1D" "400"},
        {TEXT_CHARSET_MIXED, "\xE9\xE4\xBA\x8D", "\xC3\xA9\xE4\xBA\x8D"},
        {TEXT_CHARSET_THREAD_ANSI, "\xB2\xE8 1", "\xE8\x8C\xB6 1"},
        {TEXT_CHARSET_GB18030, "\xB2\xE8", "\xE8\x8C\xB6"},
        {TEXT_CHARSET_SHIFT_JIS, "\x83\xBF", "\xCE\xB1"},
        {TEXT_CHARSET_CP1252, "\x80 5", "\xE2\x82\xAC 5"},
        {TEXT_CHARSET_SHIFT_JIS, "x\x83", "x\xC2\x83"},
    };
    ASSERT_TRUE(SetThreadLocale(kChineseLocale));
    for (const Case& c : cases) {
        BarcodeResult r{};
        std::strcpy(r.text, c.text);
        r.textCharset = c.charset;
        EXPECT_EQ(PrintableText(r), c.printed) << c.text;
    }
    SetThreadLocale(0x0409);
}

// The text field of a result line: texts without control characters as
// they are, any other in quotes with every control character escaped, so
// that the line stays one line and reads back to the same bytes.
TEST(LineFieldText, QuotesAndEscapesControlCharactersOnly)
{
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"ABC-123 Caf\xC3\xA9", "ABC-123 Caf\xC3\xA9"},
        {"C:\\path \"x\"", "C:\\path \"x\""},
        {"", ""},
        {"0101234567890128" "10AB\x1D" "3710", "\"0101234567890128" "10AB\\x1D" "3710\""},
        {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
        {std::string("[)>\x1E" "06\x1D" "1P\\X\x1E\x04", 13), "\"[)>\\x1E06\\x1D1P\\\\X\\x1E\\x04\""},
        {std::string("\x00\x7F", 2), "\"\\x00\\x7F\""},
        {"x\xC2\x85y\xC2\xA0", "\"x\\u0085y\xC2\xA0\""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},
    };
    for (const auto& c : cases) {
        const std::string printed = LineFieldText(c.text);
        EXPECT_EQ(printed, c.printed) << c.text;
        EXPECT_EQ(printed.find_first_of("\t\n\r"), std::string::npos) << c.text;
    }
}

}  // namespace
