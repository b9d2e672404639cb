// The host tools' text conversion: well-formed text, and the two ways of
// taking malformed UTF-8 (the job runner replaces, the machine tool stops).
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
