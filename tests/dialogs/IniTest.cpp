// Initialisation files as Windows keeps them: where writes go, what reads
// find, the encodings, and numbers.
#include <fstream>
#include <sstream>

#include <crt_wide.h>

#include "DialogFixture.h"

namespace dlgtest {
namespace {

// Each IniTest reads and writes this one file; its folder is made in SetUp.
const WCHAR kFile[] = u"C:\\Ini\\test.ini";

class IniTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The fixture gives each test a fresh machine, so the folder does not exist yet and
        // creating it must succeed.
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Ini", nullptr));
    }
    // Host path of kFile, so the test can put and read raw bytes around the profile functions.
    static std::string Host()
    {
        char host[4096];
        EXPECT_TRUE(PlatTest_ToHostPath(kFile, host, sizeof host));
        return host;
    }
    // Binary mode writes "\r\n" exactly as given, so the bytes the profile functions see are the
    // case's bytes.
    static void Put(const std::string& bytes) { std::ofstream(Host(), std::ios::binary) << bytes; }
    static std::string Bytes()
    {
        std::ifstream in(Host(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::u16string Get(const WCHAR* section, const WCHAR* key, const WCHAR* def = u"<none>")
    {
        WCHAR buf[64];
        GetPrivateProfileStringW(section, key, def, buf, 64, kFile);
        return buf;
    }
};

// A null value deletes the key and a null key deletes the section, as the cases below expect.
struct WriteCase {
    const char* name;
    const char* before;
    const WCHAR* section;
    const WCHAR* key;
    const WCHAR* value;
    const char* after;
};

TEST_F(IniTest, WritesGoWhereReadingFindsThem)
{
    // In "new key after the section's last line", y goes right after x=1, before the blank line
    // that precedes [B]; in the delete cases both [A] and [a] are touched while [B] stays.
    const WriteCase cases[] = {
        {"replaced in place", "[A]\r\nx=1\r\ny=2\r\n", u"A", u"x", u"9", "[A]\r\nx=9\r\ny=2\r\n"},
        {"names ignore case", "[Alpha]\r\nKey=1\r\n", u"ALPHA", u"key", u"2", "[Alpha]\r\nKey=2\r\n"},
        {"new key after the section's last line", "[A]\r\nx=1\r\n\r\n[B]\r\nz=3\r\n", u"A", u"y", u"2",
         "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n"},
        {"new section at the end", "[A]\r\nx=1\r\n", u"C", u"k", u"v", "[A]\r\nx=1\r\n[C]\r\nk=v\r\n"},
        {"first of repeated sections", "[A]\r\nx=1\r\n[a]\r\ny=2\r\n", u"A", u"y", u"5", "[A]\r\nx=1\r\n[a]\r\ny=5\r\n"},
        {"key deleted from every section of the name", "[A]\r\nx=1\r\n[B]\r\nx=5\r\n[a]\r\nx=2\r\ny=3\r\n", u"A", u"x",
         nullptr, "[A]\r\n[B]\r\nx=5\r\n[a]\r\ny=3\r\n"},
        {"every section of the name deleted", "[A]\r\nx=1\r\n[B]\r\nx=5\r\n[a]\r\ny=3\r\n", u"a", nullptr, nullptr,
         "[B]\r\nx=5\r\n"},
        {"missing key deleted", "[A]\r\nx=1\r\n", u"A", u"q", nullptr, "[A]\r\nx=1\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        EXPECT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, kFile));
        EXPECT_EQ(Bytes(), c.after);
        // Reading back must agree with the write: the new value, or the default once the key is
        // deleted; section deletes have no key to read.
        if (c.key) {
            EXPECT_EQ(Get(c.section, c.key), c.value ? c.value : u"<none>");
        }
    }
}

TEST_F(IniTest, ReadsTrimAndDropOnePairOfQuotes)
{
    // "  Key  =   \"  spaced  \"  " is trimmed to the quoted part and one pair of quotes is
    // dropped, keeping the inner spaces; the unmatched quote of r stays; later sits in a second
    // section [s] yet is found under "S".
    Put("[S]\r\n  Key  =   \"  spaced  \"  \r\nq='x'\r\nr=\"open\r\nlong=abcdef\r\n[s]\r\nlater=1\r\n");
    EXPECT_EQ(Get(u"s", u"KEY"), u"  spaced  ");
    EXPECT_EQ(Get(u"S", u"q"), u"x");
    EXPECT_EQ(Get(u"S", u"r"), u"\"open");
    EXPECT_EQ(Get(u"S", u"later"), u"1");
    // The default is trimmed too: "def  " comes back as "def".
    EXPECT_EQ(Get(u"S", u"none", u"def  "), u"def");
    WCHAR small[4];
    // A 4-character buffer holds 3 characters and the terminator, so 3 is returned.
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"long", u"", small, 4, kFile), 3u);
    EXPECT_EQ(std::u16string(small), u"abc");
    WCHAR keys[64];
    // A null key lists the key names of [S] and [s], each ending in a null: Key 4, q 2, r 2, long
    // 5, later 6, giving n = 19.
    DWORD n = GetPrivateProfileStringW(u"S", nullptr, u"", keys, 64, kFile);
    EXPECT_EQ(std::u16string(keys, n), std::u16string(u"Key\0q\0r\0long\0later\0", 19));
}

// Every read sees the file as it is now, even when another program rewrote
// it in place a moment ago with as many bytes, or removed it.
TEST_F(IniTest, ReadsSeeChangesMadeByOthersAtOnce)
{
    Put("[A]\r\nx=1\r\n");
    EXPECT_EQ(Get(u"A", u"x"), u"1");
    for (const char* value : {"2", "3"}) {
        // Each rewrite has as many bytes as the one before, so only the content differs.
        Put(std::string("[A]\r\nx=") + value + "\r\n");
        EXPECT_EQ(Get(u"A", u"x"), std::u16string(1, static_cast<char16_t>(value[0])));
    }
    Put("[B]\r\nx=3\r\n");
    // Section A is gone, so the default comes back.
    EXPECT_EQ(Get(u"A", u"x"), u"<none>");
    // Once the file is removed every read gives the default.
    ASSERT_TRUE(DeleteFileW(kFile));
    EXPECT_EQ(Get(u"B", u"x"), u"<none>");
}

TEST_F(IniTest, IntegersAsWindowsReadsThem)
{
    // tail=12abc reads the leading 12, 0x1F reads as hex 31, "  +8" as 8, and abc as 0, while
    // empty and missing give the default 77.
    Put("[N]\r\nneg=-15\r\ntail=12abc\r\nempty=\r\nhex=0x1F\r\nplus=  +8\r\nword=abc\r\n");
    const struct {
        const WCHAR* key;
        INT expected;
    } cases[] = {{u"neg", -15}, {u"tail", 12}, {u"missing", 77}, {u"empty", 77},
                 {u"hex", 31},  {u"plus", 8},  {u"word", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + 4));
        EXPECT_EQ((INT)GetPrivateProfileIntW(u"N", c.key, 77, kFile), c.expected);
    }
}

TEST_F(IniTest, FileKeepsItsEncoding)
{
    // An empty UTF-16 file made by the run-time stays UTF-16.
    FILE* f = nullptr;
    // The "ccs=UTF-16LE" mode writes the FF FE byte-order mark on opening, so the closed file is
    // those 2 bytes.
    ASSERT_EQ(_wfopen_s(&f, kFile, u"w, ccs=UTF-16LE"), 0);
    fclose(f);
    EXPECT_EQ(Bytes(), std::string("\xFF\xFE", 2));
    ASSERT_TRUE(WritePrivateProfileStringW(u"P", u"Name", u"a\u00FFb\u4E2D", kFile));
    const char16_t expected[] = u"\uFEFF[P]\r\nName=a\u00FFb\u4E2D\r\n";
    EXPECT_EQ(Bytes(), std::string(reinterpret_cast<const char*>(expected), sizeof expected - 2));
    EXPECT_EQ(Get(u"P", u"Name"), u"a\u00FFb\u4E2D");

    // A new file is written in the system code page: what it cannot hold
    // becomes "?".
    DeleteFileW(kFile);
    ASSERT_TRUE(WritePrivateProfileStringW(u"P", u"Name", u"a\u00FFb\u4E2D", kFile));
    // 0xFF stands for the ÿ held by the code page, while the Chinese character becomes "?"; the
    // literal is split so that b is not read as another hex digit.
    EXPECT_EQ(Bytes(), "[P]\r\nName=a\xFF" "b?\r\n");
    EXPECT_EQ(Get(u"P", u"Name"), u"a\u00FFb?");
}

TEST_F(IniTest, FailedWritesSayWhy)
{
    // The folder does not exist, so nothing is created and the error is ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(WritePrivateProfileStringW(u"P", u"k", u"v", u"C:\\Missing\\a.ini"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    Put("[P]\r\nk=1\r\n");
    ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_READONLY));
    // A read-only file refuses the write with ERROR_ACCESS_DENIED and keeps its old value, 1.
    EXPECT_FALSE(WritePrivateProfileStringW(u"P", u"k", u"2", kFile));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get(u"P", u"k"), u"1");
    SetFileAttributesW(kFile, FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace dlgtest
