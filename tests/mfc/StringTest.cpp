// The framework's reference-counted UTF-16 string.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>

namespace {

// Builds the comparison string from GetString and GetLength, so the check uses the stored length
// rather than stopping at the first null.
std::u16string S(const CString& s) { return std::u16string(s.GetString(), static_cast<size_t>(s.GetLength())); }

TEST(CString, CopiesShareTheTextUntilOneChanges)
{
    CString a(u"label");
    CString b = a;
    // Equal pointers show one shared buffer; MakeUpper on b must copy before writing, so a stays
    // "label".
    EXPECT_EQ(a.GetString(), b.GetString());  // one shared text
    b.MakeUpper();
    EXPECT_EQ(S(a), u"label");
    EXPECT_EQ(S(b), u"LABEL");
    CString c = a;
    // GetBuffer on a shared text must hand c its own copy, so writing through it leaves a
    // unchanged.
    c.GetBuffer()[0] = u'L';
    c.ReleaseBuffer();
    EXPECT_EQ(S(a), u"label");
    EXPECT_EQ(S(c), u"Label");
    c.SetAt(1, u'A');
    EXPECT_EQ(S(c), u"LAbel");
    CString moved = std::move(c);
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(S(moved), u"LAbel");
}

TEST(CString, PartsOfItselfAndOtherEdits)
{
    CString s(u"ab");
    s += s;
    EXPECT_EQ(S(s), u"abab");
    // The appended pointer reads "bab" from inside s's own buffer, so it must be read before the
    // buffer grows: "abab" + "bab" = "ababbab".
    s += s.GetString() + 1;  // a pointer into its own text
    EXPECT_EQ(S(s), u"ababbab");
    // Assigning from offset 2 of itself gives "abbab".
    s = s.GetString() + 2;
    EXPECT_EQ(S(s), u"abbab");

    EXPECT_EQ(S(s.Mid(1, 2)), u"bb");
    // Mid clamps to the end: from 4, ten characters of "abbab" give "b"; Mid(9) and Left(-1) give
    // empty results.
    EXPECT_EQ(S(s.Mid(4, 10)), u"b");
    EXPECT_EQ(S(s.Mid(9)), u"");
    EXPECT_EQ(S(s.Left(-1)), u"");
    EXPECT_EQ(S(s.Right(2)), u"ab");
    EXPECT_EQ(s.Find(u'b'), 1);
    EXPECT_EQ(s.Find(u"ab", 1), 3);
    EXPECT_EQ(s.Find(u'x'), -1);
    EXPECT_EQ(s.ReverseFind(u'a'), 3);
    // Index 5 equals the length of "abbab", so the terminator 0 is returned.
    EXPECT_EQ(s.GetAt(5), 0);  // beyond the end

    CString t(u"  a.b.c \t\r\n");
    t.Trim();
    EXPECT_EQ(S(t), u"a.b.c");
    EXPECT_EQ(t.Replace(u'.', u','), 2);
    EXPECT_EQ(S(t), u"a,b,c");
    EXPECT_EQ(t.Replace(u",", u" + "), 2);
    EXPECT_EQ(S(t), u"a + b + c");
    EXPECT_EQ(t.Remove(u' '), 4);
    EXPECT_EQ(S(t), u"a+b+c");
    // "a+b+c" becomes "axy+b+c", then deleting index 0 leaves "xy+b+c".
    t.Insert(1, u"xy");
    t.Delete(0, 1);
    EXPECT_EQ(S(t), u"xy+b+c");

    EXPECT_EQ(CString(u"2x4").CompareNoCase(u"2X4"), 0);
    EXPECT_NE(CString(u"2x4").Compare(u"2X4"), 0);
    EXPECT_TRUE(CString(u"a") < CString(u"b"));
    EXPECT_EQ(S(CString(u'-', 3)), u"---");
    EXPECT_EQ(S(CString(u"abcdef", 3)), u"abc");
}

TEST(CString, FormatFollowsTheWideRules)
{
    CString s;
    const CString name(u"Width");
    s.Format(u"Invalid value for \"%s\". \"%s\" must be between \"%s\" and \"%s\".", name.GetString(),
             name.GetString(), u"20.0", u"112.0");
    EXPECT_EQ(S(s), u"Invalid value for \"Width\". \"Width\" must be between \"20.0\" and \"112.0\".");
    // %lf is accepted as a double, 4.656 rounds to 4.66 at two places, and %c takes a UTF-16
    // character.
    s.Format(u"%.1lf|%.2f|%d|%c", 118.04, 4.656, -15, u'x');
    EXPECT_EQ(S(s), u"118.0|4.66|-15|x");
    s.AppendFormat(u"%s", u"!");
    EXPECT_EQ(S(s), u"118.0|4.66|-15|x!");
    // A long result is not cut.
    const std::u16string many(5000, u'n');
    s.Format(u"<%s>", many.c_str());
    // 5000 characters plus the two brackets give 5002.
    EXPECT_EQ(s.GetLength(), 5002);
}

}  // namespace
