// Names of the printer-code log and record files.

#include <string>

#include <gtest/gtest.h>

#include "PrnRecord.h"

namespace {

std::u16string Str(const WCHAR* s) { return std::u16string(s); }

TEST(PrnRecordNames, RecordFileNamingRules)
{
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 5;
    st.wHour = 7;
    st.wMinute = 8;
    st.wSecond = 9;
    struct Case {
        BOOL overwrite;
        UINT counter;
        const WCHAR* want;
    } cases[] = {
        {TRUE, 0, u"C:\\logs\\report.prn"},
        {TRUE, 3, u"C:\\logs\\report.prn"},
        {FALSE, 0, u"C:\\logs\\report_20240305070809.prn"},
        {FALSE, 1, u"C:\\logs\\report_20240305070809_1.prn"},
        {FALSE, 12, u"C:\\logs\\report_20240305070809_12.prn"},
    };
    for (const Case& c : cases) {
        WCHAR out[MAX_PATH];
        ASSERT_TRUE(BuildRecordFilePath(out, u"C:\\logs", u"report", c.overwrite, &st, c.counter));
        EXPECT_EQ(Str(out), Str(c.want));
    }
    // No document name: the name starts with the underscore and the time.
    WCHAR out[MAX_PATH];
    ASSERT_TRUE(BuildRecordFilePath(out, u"C:\\logs", u"", FALSE, &st, 0));
    EXPECT_EQ(Str(out), u"C:\\logs\\_20240305070809.prn");
}

TEST(PrnRecordNames, NamesThatDoNotFitAreRefused)
{
    SYSTEMTIME st{};
    st.wYear = 2024;
    std::u16string dir = u"C:\\" + std::u16string(100, u'd');
    std::u16string doc(130, u'n');
    WCHAR out[MAX_PATH];
    // 3 + 100 + 1 + 130 + 15 + 4 = 253 characters fit; the counter suffix
    // pushes the name past 259 and it is refused rather than cut.
    ASSERT_TRUE(BuildRecordFilePath(out, dir.c_str(), doc.c_str(), FALSE, &st, 0));
    EXPECT_EQ(Str(out).size(), 253u);
    EXPECT_TRUE(BuildRecordFilePath(out, dir.c_str(), doc.c_str(), FALSE, &st, 99));
    EXPECT_FALSE(BuildRecordFilePath(out, dir.c_str(), doc.c_str(), FALSE, &st, 100000));
    EXPECT_EQ(out[0], 0);

    std::u16string longPrinter(300, u'p');
    EXPECT_FALSE(BuildLogFilePath(out, u"C:\\logs", longPrinter.c_str(), 4242, 1));
}

TEST(PrnRecordNames, FileNamesAreCleaned)
{
    WCHAR doc[] = u"a/b:c?.txt";
    SanitizeFileName(doc, 130);
    EXPECT_EQ(Str(doc), u"a_b_c_.txt");

    WCHAR all[] = u"\"*/:<>?\\|ok";
    SanitizeFileName(all, 130);
    EXPECT_EQ(Str(all), u"_________ok");

    WCHAR part[] = u"a:b:c";
    SanitizeFileName(part, 2);
    EXPECT_EQ(Str(part), u"a_b:c") << "only the first count characters";

    // A printer name never leads the log out of its folder; the process id
    // and a number of the process make the log the job's own.
    WCHAR out[MAX_PATH];
    ASSERT_TRUE(BuildLogFilePath(out, u"C:\\logs", u"\\\\server\\queue", 4242, 17));
    EXPECT_EQ(Str(out), u"C:\\logs\\__server_queue_4242_17.temp");
}

}  // namespace
