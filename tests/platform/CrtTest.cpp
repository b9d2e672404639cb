/*
 * Checks that the platform's C runtime, strsafe and code page functions follow Windows rules. It
 * covers wide printf formats, the error results and buffer contents of bounded copies, number
 * parsing and case folding, and single-byte and double-byte code page conversion, including sizes,
 * default characters and too-small buffers. It also checks that CP_THREAD_ACP tracks each thread's
 * own locale.
 */
#include <gtest/gtest.h>

#include <thread>

#include <windows.h>

namespace {

// Wraps a buffer in a u16string so that EXPECT_EQ compares contents rather than pointers.
std::u16string W(const WCHAR* s) { return std::u16string(s); }

TEST(CrtTest, WidePrintfFollowsWindowsRules)
{
    struct Case {
        const char* what;
        std::u16string expected;
        // Each case writes into a 64-character buffer and returns the count from swprintf_s, which
        // must equal the expected text's length without the terminator.
        std::function<int(WCHAR*, size_t)> run;
    };
    const Case cases[] = {
        {"%s is wide", u"[HK-94]", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"[%s]", u"HK-94"); }},
        {"%S and %hs are narrow", u"a-b", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%S-%hs", "a", "b"); }},
        {"widths and zero fill", u"2024_0305", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%d_%02d%02d", 2024, 3, 5); }},
        {"fixed decimals use a point", u"16.3 mm", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%.1f mm", 16.3); }},
        {"left-aligned text", u"ab  |", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%-4s|", u"ab"); }},
        {"64-bit and hex", u"-5 ff", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%I64d %x", (long long)-5, 255u); }},
        {"percent and char", u"%c", [](WCHAR* b, size_t n) { return swprintf_s(b, n, u"%%%c", (int)u'c'); }},
    };
    for (const Case& c : cases) {
        WCHAR buf[64];
        EXPECT_EQ(c.run(buf, 64), (int)c.expected.size()) << c.what;
        EXPECT_EQ(W(buf), c.expected) << c.what;
    }
    // A text that does not fit empties the buffer.
    WCHAR small[4] = u"xyz";
    // On overflow, swprintf_s returns -1 and empties the buffer. With _TRUNCATE, _snwprintf_s also
    // returns -1 but keeps 3 characters plus the terminator.
    EXPECT_EQ(swprintf_s(small, 4, u"%s", u"long"), -1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(_snwprintf_s(small, 4, _TRUNCATE, u"%s", u"long"), -1);
    EXPECT_EQ(W(small), u"lon");
}

TEST(CrtTest, BoundedCopiesTerminate)
{
    WCHAR buf[5];
    EXPECT_EQ(wcscpy_s(buf, u"abcd"), 0);
    // The destination of 5 holds 4 characters and a terminator. abcde needs 6, so the copy fails
    // with ERANGE and leaves an empty string.
    EXPECT_EQ(wcscpy_s(buf, u"abcde"), ERANGE);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(wcsncpy_s(buf, 5, u"abcdefgh", _TRUNCATE), STRUNCATE);
    EXPECT_EQ(W(buf), u"abcd");
    EXPECT_EQ(wcscpy_s(buf, u"ab"), 0);
    // ab plus cde needs 6 characters, one more than the buffer holds.
    EXPECT_EQ(wcscat_s(buf, u"cde"), ERANGE);

    // Unlike wcscpy_s, the strsafe calls keep the truncated text while reporting the short buffer.
    EXPECT_EQ(StringCchCopyW(buf, 5, u"abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(W(buf), u"abcd");
    EXPECT_EQ(StringCchPrintfW(buf, 5, u"%d", 12345), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(W(buf), u"1234");
    EXPECT_EQ(StringCchCopyW(buf, 0, u"a"), STRSAFE_E_INVALID_PARAMETER);
    char a[4];
    EXPECT_EQ(StringCbCopyA(a, sizeof a, "abc"), S_OK);
    // StringCbCopyA counts bytes: abcd needs 5 bytes, but the buffer has 4.
    EXPECT_EQ(StringCbCopyA(a, sizeof a, "abcd"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(a, "abc");
}

TEST(CrtTest, NumbersAndCase)
{
    // _wtoi skips leading blanks and stops at the first non-digit.
    EXPECT_EQ(_wtoi(u"  -42x"), -42);
    EXPECT_DOUBLE_EQ(_wtof(u"12.5"), 12.5);
    EXPECT_DOUBLE_EQ(_wtof(u"abc"), 0.0);
    // The comma ends the number, since the decimal separator here is a point; the result is 12.
    EXPECT_DOUBLE_EQ(_wtof(u"12,5"), 12.0);
    WCHAR* end = nullptr;
    // In base 16, wcstol accepts the 0x prefix, and end points at the first character it did not
    // use.
    EXPECT_EQ(wcstol(u"0x1F rest", &end, 16), 31);
    EXPECT_EQ(W(end), u" rest");
    WCHAR num[12];
    EXPECT_EQ(_itow_s(-305, num, 12, 10), 0);
    EXPECT_EQ(W(num), u"-305");

    WCHAR up[] = u"4x6 étiquette";
    EXPECT_EQ(_wcsupr_s(up, _countof(up)), 0);
    EXPECT_EQ(W(up), u"4X6 ÉTIQUETTE");
    EXPECT_EQ(_wcsicmp(u"Letter", u"LETTER"), 0);
    EXPECT_LT(_wcsicmp(u"a", u"B"), 0);
    EXPECT_EQ(lstrcmpiW(u"Ä", u"ä"), 0);
}

TEST(CrtTest, CodePageConversion)
{
    char out[16];
    int n = WideCharToMultiByte(CP_ACP, 0, u"Größe €", -1, out, sizeof out, nullptr, nullptr);
    // Seven characters and the terminator give 8 bytes, one byte per character in this code page.
    EXPECT_EQ(n, 8);
    EXPECT_STREQ(out, "Gr\xF6\xDF" "e \x80");
    BOOL usedDefault = FALSE;
    n = WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", 1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(out[0], '?');
    // A character the code page lacks becomes ? and sets usedDefault.
    EXPECT_TRUE(usedDefault);
    // Three bytes cannot hold the 6 characters and terminator, so the call returns 0.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdef", -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);

    WCHAR w[16];
    n = MultiByteToWideChar(CP_ACP, 0, "\x80 5", -1, w, 16);
    // Three characters plus the terminator give 4.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(W(w), u"€ 5");
    // A null buffer with size 0 asks only for the needed count: two UTF-8 bytes give one
    // character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9", 2, nullptr, 0), 1);
}

TEST(CrtTest, DoubleByteCodePages)
{
    WCHAR w[16];
    // Shift-JIS: a kanji, a Greek letter and a single-byte letter.
    int n = MultiByteToWideChar(932, 0, "\x88\x9F\x83\xBF" "A", 5, w, 16);
    // The first four bytes form two pairs and the last is single, so 5 bytes give 3 characters.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::u16string(w, 3), u"\u4E9C\u03B1A");
    // GB18030: two-byte and four-byte sequences.
    n = MultiByteToWideChar(54936, 0, "\xD6\xD0\x81\x30\x81\x30", 6, w, 16);
    // One two-byte and one four-byte sequence give 2 characters.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(std::u16string(w, 2), u"\u4E2D\u0080");
    // An invalid pair fails when asked to, else becomes the default character.
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x81\x20", 2, w, 16), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
    n = MultiByteToWideChar(932, 0, "\x85\x40" "B", 3, w, 16);
    // Without MB_ERR_INVALID_CHARS the pair converts as one character, so 3 bytes give 2.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(std::u16string(w, 2), u"\u30FB" "B");
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x88\x9F", 2, w, 0), 1);

    char out[16];
    BOOL usedDefault = FALSE;
    n = WideCharToMultiByte(932, 0, u"\u4E9C\u03B1\uAC00", 3, out, sizeof out, nullptr, &usedDefault);
    // Two double-byte characters plus the one-byte ? for the unmappable character give 5 bytes.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(out, 5), "\x88\x9F\x83\xBF?");
    EXPECT_TRUE(usedDefault);
    n = WideCharToMultiByte(54936, 0, u"\u4E2D", -1, out, sizeof out, nullptr, nullptr);
    // Two bytes plus the terminator give 3.
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(out, "\xD6\xD0");
    // The two characters need 4 bytes, but only 3 are given.
    EXPECT_EQ(WideCharToMultiByte(54936, 0, u"\u4E2D\u4E2D", 2, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

// CP_THREAD_ACP follows the calling thread's locale: 1252 until it is set,
// 936 for a Chinese one, 932 for a Japanese one; other threads keep theirs.
TEST(CrtTest, ThreadCodePageFollowsTheThreadLocale)
{
    char out[16];
    const auto toThreadAcp = [&](const char16_t* text) {
        const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, out, sizeof out, nullptr, nullptr);
        // n counts the terminator, so n - 1 bytes are the converted text; a failure shows as
        // <failed>.
        return n > 0 ? std::string(out, static_cast<size_t>(n - 1)) : std::string("<failed>");
    };
    EXPECT_EQ(GetThreadLocale(), 0x0409u);
    EXPECT_EQ(toThreadAcp(u"\u4E2D\u00E9"), "?\xE9");
    ASSERT_TRUE(SetThreadLocale(0x0804));
    EXPECT_EQ(GetThreadLocale(), 0x0804u);
    EXPECT_EQ(toThreadAcp(u"\u4E2D\u00B1"), "\xD6\xD0\xA1\xC0");
    WCHAR w[4];
    ASSERT_EQ(MultiByteToWideChar(CP_THREAD_ACP, 0, "\xD6\xD0", 2, w, 4), 1);
    EXPECT_EQ(w[0], u'\u4E2D');
    std::string other;
    // A new thread starts with the default locale, not this thread's, so the character becomes ?.
    std::thread([&] { other = toThreadAcp(u"\u4E2D"); }).join();
    EXPECT_EQ(other, "?");
    ASSERT_TRUE(SetThreadLocale(0x0411));
    EXPECT_EQ(toThreadAcp(u"\u4E9C"), "\x88\x9F");
    // Restores the starting locale so that later tests on this thread begin as this one did.
    SetThreadLocale(0x0409);
}

}  // namespace
