/*
 * Exercises the print spooler API on a machine where SetUp registers three local printers, two
 * with the HK-94 driver and one with PX-220. Most queries follow the two-call pattern: a first
 * call with no buffer fails with ERROR_INSUFFICIENT_BUFFER and reports needed. A second call with
 * that many bytes then fills fixed structures whose string pointers lead into the same buffer.
 * Forms are checked per printer, in list order and for their errors; printer data is checked in
 * the registry, and jobs in queue order. Persistence is checked by a child process that first
 * points PlatTest_SetMachineFolder at this test's m_folder, so it reads the same machine state.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "MachineFixture.h"

namespace {

class SpoolerTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        AddPrinter(u"Printer P", u"HK-94");
        AddPrinter(u"Another Q", u"HK-94");
        AddPrinter(u"Other", u"PX-220");
    }
    // Only the registration is wanted, so the handle AddLocalPrinter returns is closed at once. On
    // failure the ASSERT_NE leaves only this helper, and SetUp goes on to add the rest.
    static void AddPrinter(const WCHAR* name, const WCHAR* driver)
    {
        HANDLE h = AddLocalPrinter(name, driver);
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
    // Uses EXPECT rather than ASSERT, so a failed open records a failure and returns nullptr
    // instead of ending the test.
    static HANDLE Open(const WCHAR* name)
    {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterW(name, &h, nullptr));
        return h;
    }
    // Returns the printer's form names in the order EnumFormsW gives them. The first call is
    // expected to fail and size the buffer. The names are copied out before buf is freed, because
    // each pName points into buf.
    static std::vector<std::u16string> FormNames(HANDLE h)
    {
        DWORD needed = 0, count = 0;
        EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buf(needed);
        EXPECT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
        std::vector<std::u16string> names;
        for (DWORD i = 0; i < count; ++i) names.push_back(((FORM_INFO_1W*)buf.data())[i].pName);
        return names;
    }
    // Runs body on the printer in another process of the same machine.
    int InChildOnPrinter(const WCHAR* printer, const std::function<int(HANDLE)>& body)
    {
        // The folder is copied out of the fixture so the child can aim its machine at the same
        // directory before opening the printer. The child returns 1 when the open fails, otherwise
        // whatever body returns, and 0 means pass.
        std::string folder = m_folder;
        return InChild([&] {
            PlatTest_SetMachineFolder(folder.c_str());
            HANDLE c = nullptr;
            if (!OpenPrinterW(printer, &c, nullptr)) return 1;
            int bad = body(c);
            ClosePrinter(c);
            return bad;
        });
    }
    // Builds a level-1 form of cx by cy, in thousandths of a millimetre, with the imageable area
    // inset by 1400 on every side. For 101600 by 152400 that gives 1400, 1400, 100200, 151000.
    // Flags stays 0 from value-initialisation, and pName aliases name, so name must outlive the
    // form.
    static FORM_INFO_1W Form(const WCHAR* name, LONG cx, LONG cy)
    {
        FORM_INFO_1W f{};
        f.pName = const_cast<LPWSTR>(name);
        f.Size = {cx, cy};
        f.ImageableArea = {1400, 1400, cx - 1400, cy - 1400};
        return f;
    }
};

TEST_F(SpoolerTest, EnumPrintersTwoCallsPacksStringsInTheBuffer)
{
    ASSERT_TRUE(PlatTest_AddPrinterConnection(u"\\\\server\\Label", u"\\\\server", u"HK-94"));
    // count starts at 7 so the check below shows that the failing call resets it to 0.
    DWORD needed = 0, count = 7;
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(count, 0u);
    // More than three bare structures are needed because the strings are packed after the
    // PRINTER_INFO_2W array in the same buffer.
    ASSERT_GT(needed, 3 * sizeof(PRINTER_INFO_2W));
    std::vector<BYTE> buf(needed);
    // One byte short is still refused, so needed is the least size that works.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed - 1, &needed, &count));
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count));
    // PRINTER_ENUM_LOCAL alone leaves out the \\server\Label connection, so only the three local
    // printers come back.
    ASSERT_EQ(count, 3u);
    auto* p = (PRINTER_INFO_2W*)buf.data();
    // Name order; every string lies inside the caller's buffer.
    EXPECT_EQ(W(p[0].pPrinterName), u"Another Q");
    EXPECT_EQ(W(p[1].pPrinterName), u"Other");
    EXPECT_EQ(W(p[2].pPrinterName), u"Printer P");
    EXPECT_EQ(W(p[1].pDriverName), u"PX-220");
    // A local printer reports no server name.
    EXPECT_EQ(p[2].pServerName, nullptr);
    for (DWORD i = 0; i < count; ++i) {
        EXPECT_GE((BYTE*)p[i].pDriverName, buf.data());
        EXPECT_LT((BYTE*)p[i].pDriverName, buf.data() + needed);
        EXPECT_EQ(p[i].pDevMode->dmSize, sizeof(DEVMODEW));
    }

    // Connections come only with their flag (14 = local, connections, name).
    needed = 0;
    // Only needed matters from this sizing call, so its result is not checked.
    EnumPrintersA(14, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> abuf(needed);
    ASSERT_TRUE(EnumPrintersA(14, nullptr, 4, abuf.data(), needed, &needed, &count));
    // Four entries come back: the three local printers and, after them, the connection, which
    // carries the network attribute.
    ASSERT_EQ(count, 4u);
    auto* a = (PRINTER_INFO_4A*)abuf.data();
    EXPECT_STREQ(a[3].pPrinterName, "\\\\server\\Label");
    EXPECT_STREQ(a[3].pServerName, "\\\\server");
    EXPECT_EQ(a[3].Attributes & PRINTER_ATTRIBUTE_NETWORK, (DWORD)PRINTER_ATTRIBUTE_NETWORK);
}

TEST_F(SpoolerTest, GetPrinterLevelTwoAndDriverDirectory)
{
    // Printer names match regardless of case: "printer p" opens Printer P, and GetPrinterW reports
    // the name as it was registered.
    HANDLE h = Open(u"printer p");
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    auto* info = (PRINTER_INFO_2W*)buf.data();
    EXPECT_EQ(W(info->pPrinterName), u"Printer P");
    EXPECT_EQ(W(info->pDriverName), u"HK-94");
    ClosePrinter(h);

    needed = 0;
    // Level 1 returns a bare string; the first call only sizes it.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
    std::vector<BYTE> dir(needed);
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, dir.data(), needed, &needed));
    EXPECT_EQ(W((WCHAR*)dir.data()), u"C:\\Windows\\System32\\spool\\drivers\\x64");
    // A 260-char buffer holds the path, so the narrow call succeeds in one go.
    char adir[260];
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, (LPBYTE)adir, sizeof adir, &needed));
    EXPECT_STREQ(adir, "C:\\Windows\\System32\\spool\\drivers\\x64");

    HANDLE none = nullptr;
    EXPECT_FALSE(OpenPrinterW(u"No Such Printer", &none, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
}

TEST_F(SpoolerTest, StandardFormsPutLetterFirstAndA4Ninth)
{
    HANDLE h = Open(u"Printer P");
    auto names = FormNames(h);
    ASSERT_GE(names.size(), 9u);
    EXPECT_EQ(names[0], u"Letter");
    EXPECT_EQ(names[8], u"A4");

    // Each DC_PAPERNAMES entry fills a fixed 64-character slot, and 256 slots bound the count the
    // arrays can take.
    WORD papers[256];
    WCHAR paperNames[256][64];
    // With a null output buffer, DeviceCapabilitiesW only returns the count, which must equal the
    // number of forms EnumFormsW lists.
    int n = DeviceCapabilitiesW(u"Printer P", nullptr, DC_PAPERS, nullptr, nullptr);
    ASSERT_EQ(n, (int)names.size());
    ASSERT_EQ(DeviceCapabilitiesW(u"Printer P", nullptr, DC_PAPERS, (LPWSTR)papers, nullptr), n);
    ASSERT_EQ(DeviceCapabilitiesW(u"Printer P", nullptr, DC_PAPERNAMES, (LPWSTR)paperNames, nullptr), n);
    // Paper numbers are DMPAPER codes, 1 for Letter and 9 for A4, matching positions 0 and 8.
    EXPECT_EQ(papers[0], 1);
    EXPECT_EQ(papers[8], 9);
    EXPECT_EQ(W(paperNames[8]), u"A4");
    char narrowNames[256][64];
    ASSERT_EQ(DeviceCapabilitiesA("Printer P", nullptr, DC_PAPERNAMES, (LPSTR)narrowNames, nullptr), n);
    EXPECT_STREQ(narrowNames[0], "Letter");
    POINT sizes[256];
    ASSERT_EQ(DeviceCapabilitiesW(u"Printer P", nullptr, DC_PAPERSIZE, (LPWSTR)sizes, nullptr), n);
    // DC_PAPERSIZE is in tenths of a millimetre, so A4 comes back as 2100 by 2970.
    EXPECT_EQ(sizes[8].x, 2100);
    EXPECT_EQ(sizes[8].y, 2970);
    // An unknown printer gives -1 instead of a count.
    EXPECT_EQ(DeviceCapabilitiesW(u"Nobody", nullptr, DC_PAPERS, nullptr, nullptr), -1);
    ClosePrinter(h);
}

TEST_F(SpoolerTest, FormsBelongToOnePrinterAndKeepListOrder)
{
    HANDLE p = Open(u"Printer P");
    HANDLE q = Open(u"Another Q");
    FORM_INFO_1W f = Form(u"4X6", 101600, 152400);
    ASSERT_TRUE(AddFormW(p, 1, (LPBYTE)&f));
    FORM_INFO_1W g = Form(u"2X4", 50800, 101600);
    ASSERT_TRUE(AddFormW(p, 1, (LPBYTE)&g));
    auto pNames = FormNames(p);
    // Added forms go to the end, in the order they were added.
    EXPECT_EQ(pNames[pNames.size() - 2], u"4X6");
    EXPECT_EQ(pNames.back(), u"2X4");
    auto qNames = FormNames(q);
    EXPECT_EQ(std::count(qNames.begin(), qNames.end(), u"4X6"), 0);
    // Q lists exactly two forms fewer than P, so neither addition reached Q.
    EXPECT_EQ(qNames.size() + 2, pNames.size());
    ClosePrinter(p);
    ClosePrinter(q);
}

TEST_F(SpoolerTest, AddSetGetAndDeleteFormErrors)
{
    HANDLE h = Open(u"Printer P");
    FORM_INFO_1W f = Form(u"4X6", 101600, 152400);
    ASSERT_TRUE(AddFormW(h, 1, (LPBYTE)&f));

    // Names compare without case: 4x6 clashes with the 4X6 just added, and LETTER with the
    // standard Letter. Standard forms can be neither set nor deleted.
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    FORM_INFO_1W lower = Form(u"4x6", 101600, 152400);
    FORM_INFO_1W letter = Form(u"LETTER", 215900, 279400);
    FORM_INFO_1W zero = Form(u"Zero", 0, 100);
    const Case cases[] = {
        {"add an existing name (any case)", [&] { return AddFormW(h, 1, (LPBYTE)&lower); }, ERROR_FILE_EXISTS},
        {"add a standard name", [&] { return AddFormW(h, 1, (LPBYTE)&letter); }, ERROR_FILE_EXISTS},
        {"add a form of no size", [&] { return AddFormW(h, 1, (LPBYTE)&zero); }, ERROR_INVALID_FORM_SIZE},
        {"set a missing name", [&] { return SetFormW(h, u"6X8", 1, (LPBYTE)&f); }, ERROR_INVALID_FORM_NAME},
        {"set a standard form (any case)", [&] { return SetFormW(h, u"letter", 1, (LPBYTE)&f); },
         ERROR_INVALID_PARAMETER},
        {"delete a standard form", [&] { return DeleteFormW(h, u"A4"); }, ERROR_INVALID_PARAMETER},
        {"delete a missing name", [&] { return DeleteFormW(h, u"6X8"); }, ERROR_INVALID_FORM_NAME},
        {"add at level 3", [&] { return AddFormW(h, 3, (LPBYTE)&f); }, ERROR_INVALID_LEVEL},
    };
    for (const Case& c : cases) {
        // Cleared so that a call failing without setting an error cannot pass on a stale value.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    // Set under another case changes the size and keeps the name.
    FORM_INFO_1W bigger = Form(u"ignored", 101600, 160000);
    // "4x6" finds 4X6, and bigger's own name "ignored" is not applied. The stored name stays 4X6
    // while the size and imageable area come from bigger: right is 101600 - 1400 = 100200.
    ASSERT_TRUE(SetFormW(h, u"4x6", 1, (LPBYTE)&bigger));
    DWORD needed = 0;
    EXPECT_FALSE(GetFormW(h, u"4X6", 1, nullptr, 0, &needed));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetFormW(h, u"4X6", 1, buf.data(), needed, &needed));
    auto* got = (FORM_INFO_1W*)buf.data();
    EXPECT_EQ(W(got->pName), u"4X6");
    EXPECT_EQ(got->Size.cy, 160000);
    EXPECT_EQ(got->ImageableArea.right, 101600 - 1400);
    // A form added through AddFormW is marked FORM_USER.
    EXPECT_EQ(got->Flags, (DWORD)FORM_USER);

    // While spooler writes are denied, the change fails with ERROR_ACCESS_DENIED. Writes are
    // allowed again before the DeleteFormW below, which is expected to succeed.
    PlatTest_DenySpoolerWrites(TRUE);
    EXPECT_FALSE(SetFormW(h, u"4X6", 1, (LPBYTE)&bigger));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    PlatTest_DenySpoolerWrites(FALSE);

    ASSERT_TRUE(DeleteFormW(h, u"4X6"));
    auto names = FormNames(h);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"4X6"), 0);
    ClosePrinter(h);
}

// Setting a form to the values it has writes nothing to the machine's
// spooler files; a changed value is written and seen by another process.
TEST_F(SpoolerTest, SetFormWritesOnlyWhatChanges)
{
    HANDLE h = Open(u"Printer P");
    FORM_INFO_1W f = Form(u"Label 50", 50000, 30000);
    ASSERT_TRUE(AddFormW(h, 1, (LPBYTE)&f));
    // Fingerprints spooler.snap and spooler.jrn in m_folder by inode, size and the nanosecond part
    // of the modification time. An absent file adds nothing, so a replace, append or rewrite
    // usually shows as a different string.
    auto stateFiles = [&] {
        std::string out;
        for (const char* name : {"/spooler.snap", "/spooler.jrn"}) {
            struct stat st{};
            if (stat((m_folder + name).c_str(), &st) == 0)
                out += std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                       std::to_string(st.st_mtim.tv_nsec) + " ";
        }
        return out;
    };
    const std::string before = stateFiles();
    // At least one of the two files must exist after AddFormW, or the comparison would prove
    // nothing.
    ASSERT_FALSE(before.empty());
    // Three sets with unchanged values, under a name in other case, must each succeed without
    // touching either file.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SetFormW(h, u"LABEL 50", 1, (LPBYTE)&f));
    EXPECT_EQ(stateFiles(), before);

    FORM_INFO_1W taller = Form(u"Label 50", 50000, 31000);
    // Height going from 30000 to 31000 is a real change, so the files change and a child reading
    // the same folder sees 31000. The child returns 1 if it cannot open the printer, and 2 if the
    // form is missing or has another height.
    ASSERT_TRUE(SetFormW(h, u"Label 50", 1, (LPBYTE)&taller));
    EXPECT_NE(stateFiles(), before);
    ClosePrinter(h);
    std::string folder = m_folder;
    EXPECT_EQ(InChild([&] {
                  PlatTest_SetMachineFolder(folder.c_str());
                  HANDLE c = nullptr;
                  if (!OpenPrinterW(u"Printer P", &c, nullptr)) return 1;
                  DWORD needed = 0;
                  GetFormW(c, u"Label 50", 1, nullptr, 0, &needed);
                  std::vector<BYTE> buf(needed);
                  const BOOL ok = GetFormW(c, u"Label 50", 1, buf.data(), needed, &needed);
                  ClosePrinter(c);
                  return ok && ((FORM_INFO_1W*)buf.data())->Size.cy == 31000 ? 0 : 2;
              }),
              0);
}

TEST_F(SpoolerTest, FormsPersistForAnotherProcess)
{
    HANDLE h = Open(u"Printer P");
    FORM_INFO_1W f = Form(u"Label 50", 50000, 30000);
    ASSERT_TRUE(AddFormW(h, 1, (LPBYTE)&f));
    ClosePrinter(h);
    // The child's last form must be Label 50, which this process added before closing its handle.
    EXPECT_EQ(InChildOnPrinter(u"Printer P", [](HANDLE c) { return FormNames(c).back() == u"Label 50" ? 0 : 2; }),
              0);
}

// A form name that is not well-formed UTF-16 (a surrogate without its
// partner) comes back as it was, and is not taken for U+FFFD.
TEST_F(SpoolerTest, FormNamesKeepEvery16BitUnitAcrossProcesses)
{
    // replaced differs from lone only in holding U+FFFD where lone has the unpaired high
    // surrogate.
    const WCHAR lone[] = {u'F', 0xD83D, u'x', 0};
    const WCHAR replaced[] = {u'F', 0xFFFD, u'x', 0};
    HANDLE h = Open(u"Printer P");
    FORM_INFO_1W f = Form(lone, 50000, 30000);
    ASSERT_TRUE(AddFormW(h, 1, (LPBYTE)&f));
    ClosePrinter(h);
    // The child scores one for each failure. These are: the last form not being the lone-surrogate
    // name, a lookup under the replaced name not failing with ERROR_INVALID_FORM_NAME, and a
    // delete under the exact name failing.
    EXPECT_EQ(InChildOnPrinter(u"Printer P",
                               [&](HANDLE c) {
                                   int bad = FormNames(c).back() != W(lone);
                                   DWORD needed = 0;
                                   GetFormW(c, const_cast<LPWSTR>(replaced), 1, nullptr, 0, &needed);
                                   bad += GetLastError() != ERROR_INVALID_FORM_NAME;
                                   bad += !DeleteFormW(c, const_cast<LPWSTR>(lone));
                                   return bad;
                               }),
              0);
    // The child's delete is seen here too, so the last form is no longer that name.
    h = Open(u"Printer P");
    EXPECT_NE(FormNames(h).back(), W(lone));
    ClosePrinter(h);
}

TEST_F(SpoolerTest, PrinterDataLivesUnderThePrinterKey)
{
    HANDLE h = Open(u"Printer P");
    DWORD v = 3;
    // SetPrinterDataW writes a value straight under PrinterDriverData of the printer's key.
    // SetPrinterDataExW with the key PrinterDriverData\Forms creates that subkey; both are read
    // back through the registry below.
    ASSERT_EQ(SetPrinterDataW(h, u"OEMUI_VALUE", REG_DWORD, (LPBYTE)&v, 4), (DWORD)ERROR_SUCCESS);
    DWORD zero = 0;
    ASSERT_EQ(SetPrinterDataExW(h, u"PrinterDriverData\\Forms", u"AccessFlag", REG_DWORD, (LPBYTE)&zero, 4),
              (DWORD)ERROR_SUCCESS);

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Printer P\\PrinterDriverData", 0,
                            KEY_READ, &k),
              ERROR_SUCCESS);
    DWORD got = 0, cb = 4;
    EXPECT_EQ(RegQueryValueExW(k, u"OEMUI_VALUE", nullptr, nullptr, (BYTE*)&got, &cb), ERROR_SUCCESS);
    EXPECT_EQ(got, 3u);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Printer P\\PrinterDriverData\\Forms",
                            0, KEY_READ, &k),
              ERROR_SUCCESS);
    RegCloseKey(k);

    // Printer data calls return their error instead of setting it. A 2-byte buffer is too small
    // for a DWORD, so the call gives ERROR_MORE_DATA, with needed set to 4; a missing value gives
    // ERROR_FILE_NOT_FOUND.
    DWORD type = 0, needed = 0;
    BYTE small[2];
    EXPECT_EQ(GetPrinterDataW(h, u"OEMUI_VALUE", &type, small, 2, &needed), (DWORD)ERROR_MORE_DATA);
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(GetPrinterDataW(h, u"Missing", &type, small, 2, &needed), (DWORD)ERROR_FILE_NOT_FOUND);

    PlatTest_DenySpoolerWrites(TRUE);
    EXPECT_EQ(SetPrinterDataExW(h, u"PrinterDriverData\\Forms", u"AccessFlag", REG_DWORD, (LPBYTE)&zero, 4),
              (DWORD)ERROR_ACCESS_DENIED);
    ClosePrinter(h);
}

TEST_F(SpoolerTest, JobsCarryTheirDocumentNameWhilePrinting)
{
    HANDLE h = Open(u"Printer P");
    DOC_INFO_1W doc{};
    doc.pDocName = const_cast<LPWSTR>(u"Shipping label.pdf");
    // A nonzero id means the document started and a job was queued.
    DWORD id = StartDocPrinterW(h, 1, (LPBYTE)&doc);
    ASSERT_NE(id, 0u);

    DWORD needed = 0, count = 0;
    // Asks for jobs from position 0, up to 100 of them, at level 1.
    EXPECT_FALSE(EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumJobsW(h, 0, 100, 1, buf.data(), needed, &needed, &count));
    ASSERT_EQ(count, 1u);
    auto* job = (JOB_INFO_1W*)buf.data();
    EXPECT_EQ(job->JobId, id);
    EXPECT_EQ(W(job->pDocument), u"Shipping label.pdf");
    // The printer's only job is printing as soon as StartDocPrinterW returns.
    EXPECT_TRUE(job->Status & JOB_STATUS_PRINTING);

    needed = 0;
    EXPECT_FALSE(GetJobW(h, id, 2, nullptr, 0, &needed));
    std::vector<BYTE> buf2(needed);
    ASSERT_TRUE(GetJobW(h, id, 2, buf2.data(), needed, &needed));
    EXPECT_EQ(W(((JOB_INFO_2W*)buf2.data())->pDriverName), u"HK-94");

    // Short spool writes report the bytes written.
    PlatTest_SetSpoolWriteLimit(3);
    DWORD written = 0;
    char data[] = "0123456789";
    // With the limit at 3, WritePrinter still succeeds but reports 3 of the 10 bytes; -1 lifts the
    // limit again.
    EXPECT_TRUE(WritePrinter(h, data, 10, &written));
    EXPECT_EQ(written, 3u);
    PlatTest_SetSpoolWriteLimit(-1);

    ASSERT_TRUE(EndDocPrinter(h));
    // Once the document has ended the queue is empty, so a null buffer is enough and the call
    // succeeds with count 0.
    EXPECT_TRUE(EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
    ClosePrinter(h);
}

TEST_F(SpoolerTest, APrinterPrintsOneJobAtATimeInQueueOrder)
{
    // Keeps just the PRINTING and SPOOLING bits of a job's status, read at level 1 into a fixed
    // 512-byte buffer.
    const auto status = [](HANDLE h, DWORD id) {
        BYTE buf[512];
        DWORD needed = 0;
        EXPECT_TRUE(GetJobW(h, id, 1, buf, sizeof buf, &needed));
        return ((JOB_INFO_1W*)buf)->Status & (JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING);
    };
    DOC_INFO_1W doc{};
    doc.pDocName = const_cast<LPWSTR>(u"Doc");
    // Three handles to the same printer each start their own document, queuing three jobs in start
    // order.
    HANDLE h[3] = {Open(u"Printer P"), Open(u"Printer P"), Open(u"Printer P")};
    DWORD id[3];
    for (int i = 0; i < 3; ++i) ASSERT_NE(id[i] = StartDocPrinterW(h[i], 1, (LPBYTE)&doc), 0u);
    EXPECT_EQ(status(h[0], id[0]), (DWORD)JOB_STATUS_PRINTING);
    EXPECT_EQ(status(h[0], id[1]), (DWORD)JOB_STATUS_SPOOLING);
    EXPECT_EQ(status(h[0], id[2]), (DWORD)JOB_STATUS_SPOOLING);
    // The job in the middle ends first: the first job still prints.
    ASSERT_TRUE(EndDocPrinter(h[1]));
    EXPECT_EQ(status(h[0], id[0]), (DWORD)JOB_STATUS_PRINTING);
    EXPECT_EQ(status(h[0], id[2]), (DWORD)JOB_STATUS_SPOOLING);
    // Only when the first job ends does id[2], next in line after the already ended id[1], start
    // printing.
    ASSERT_TRUE(EndDocPrinter(h[0]));
    EXPECT_EQ(status(h[0], id[2]), (DWORD)JOB_STATUS_PRINTING);
    ASSERT_TRUE(EndDocPrinter(h[2]));
    for (HANDLE one : h) ClosePrinter(one);
}

TEST_F(SpoolerTest, DeletedPrinterLeavesNoKeyAndNameIsTaken)
{
    PRINTER_INFO_2W info{};
    // The name differs from Printer P only in case, so AddPrinterW refuses it with
    // ERROR_PRINTER_ALREADY_EXISTS.
    info.pPrinterName = const_cast<LPWSTR>(u"printer p");
    info.pDriverName = const_cast<LPWSTR>(u"HK-94");
    info.pPortName = const_cast<LPWSTR>(u"USB001");
    EXPECT_EQ(AddPrinterW(nullptr, 2, (LPBYTE)&info), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINTER_ALREADY_EXISTS);

    HANDLE h = Open(u"Printer P");
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    // Deleting through the handle removes the printer's registry key, so opening the key fails
    // with ERROR_FILE_NOT_FOUND.
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Printer P", 0,
                            KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
}

// Hundreds of form changes on one printer, a printer removed: another
// process sees each printer's forms in the same order with the same sizes.
TEST_F(SpoolerTest, ManyFormChangesReachAnotherProcess)
{
    HANDLE p = Open(u"Printer P");
    // Adds 600 forms, Label 000 to Label 599, form i being 40000 + i wide.
    std::vector<std::u16string> names(600);
    for (size_t i = 0; i < names.size(); ++i) {
        char text[32];
        snprintf(text, sizeof text, "Label %03zu", i);
        names[i].assign(text, text + strlen(text));
        FORM_INFO_1W f = Form(names[i].c_str(), 40000 + (LONG)i, 30000);
        ASSERT_TRUE(AddFormW(p, 1, (LPBYTE)&f));
    }
    // Every fifth form (i = 0, 5, ..., 595) is deleted, 120 in all; the other 480 are resized to
    // 60000 + i by 35000.
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 5 == 0) {
            ASSERT_TRUE(DeleteFormW(p, names[i].data()));
        } else {
            FORM_INFO_1W f = Form(names[i].c_str(), 60000 + (LONG)i, 35000);
            ASSERT_TRUE(SetFormW(p, names[i].data(), 1, (LPBYTE)&f));
        }
    }
    ClosePrinter(p);
    HANDLE q = Open(u"Another Q");
    FORM_INFO_1W f = Form(u"Only Q", 25000, 25000);
    ASSERT_TRUE(AddFormW(q, 1, (LPBYTE)&f));
    ClosePrinter(q);
    HANDLE other = Open(u"Other");
    ASSERT_TRUE(DeletePrinter(other));
    ClosePrinter(other);

    // Lists a printer's forms as "name WxH" strings in enumeration order, or nothing if the
    // printer cannot be opened. Two lists are equal only with the same names, order and sizes.
    auto formsOf = [](const WCHAR* printer) {
        HANDLE h = nullptr;
        std::vector<std::u16string> out;
        if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return out;
        for (const auto& name : FormNames(h)) {
            DWORD needed = 0;
            BYTE buf[512];
            GetFormW(h, const_cast<LPWSTR>(name.c_str()), 1, buf, sizeof buf, &needed);
            const FORM_INFO_1W* info = (const FORM_INFO_1W*)buf;
            char size[32];
            snprintf(size, sizeof size, " %ldx%ld", (long)info->Size.cx, (long)info->Size.cy);
            out.push_back(name + std::u16string(size, size + strlen(size)));
        }
        ClosePrinter(h);
        return out;
    };
    const auto formsP = formsOf(u"Printer P"), formsQ = formsOf(u"Another Q");
    // Printer P ends with the 41 forms it had before plus the 480 survivors. Label 000 was
    // deleted, so index 41 holds Label 001, resized to 60001 by 35000.
    ASSERT_EQ(formsP.size(), 41u + 480u);
    EXPECT_EQ(formsP[41], u"Label 001 60001x35000");
    EXPECT_EQ(formsQ.back(), u"Only Q 25000x25000");
    std::string folder = m_folder;
    // The child's exit code is a bit mask: 1 if Printer P's forms differ, 2 if Another Q's differ,
    // 4 if the deleted Other still opens. A code of 5, for instance, means P differs and Other
    // opens.
    EXPECT_EQ(InChild([&] {
                  PlatTest_SetMachineFolder(folder.c_str());
                  HANDLE gone = nullptr;
                  return (formsOf(u"Printer P") != formsP) + 2 * (formsOf(u"Another Q") != formsQ) +
                         4 * (OpenPrinterW(const_cast<LPWSTR>(u"Other"), &gone, nullptr) != FALSE);
              }),
              0);
}

}  // namespace
