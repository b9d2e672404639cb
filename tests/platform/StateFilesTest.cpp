// The machine's state files under damage: what a reader still takes, what
// it reports, and what is kept aside.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "MachineFixture.h"

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::u16string KeyPath(const std::string& name)
{
    std::u16string path = u"SOFTWARE\\Damage\\";
    for (char c : name) path += (char16_t)c;
    return path;
}

class StateFilesTest : public MachineTest {
protected:
    // Four keys in the snapshot, each in a block of its own (a large value
    // apiece), and four more in the journal, one change per block.
    void BuildState()
    {
        for (int i = 1; i <= 4; ++i) {
            const std::string name = "S" + std::to_string(i);
            Put(name, u"Data", std::string(1600, (char)i));
            PutNumber(name);
        }
        Put("Bulk", u"Data", std::string(40000, 'b'));  // the journal is compacted here
        for (int i = 1; i <= 4; ++i) PutNumber("J" + std::to_string(i));
        ASSERT_LT(ReadBytes(m_folder + "/registry.jrn").size(), 4000u) << "the S keys are in the snapshot";
    }
    void Put(const std::string& key, const char16_t* value, const std::string& data, DWORD type = REG_BINARY)
    {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(k, value, 0, type, (const BYTE*)data.data(), (DWORD)data.size()), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    void PutNumber(const std::string& key)
    {
        const DWORD v = Expected(key);
        Put(key, u"N", std::string((const char*)&v, 4), REG_DWORD);
    }
    static DWORD Expected(const std::string& name) { return (name[0] == 'S' ? 0 : 10) + (DWORD)(name[1] - '0'); }

    // In another process: every key's "N" is its value, or missing for the
    // lost ones (never another value). The first reader then writes a key of
    // its own, which the next one reads.
    int ReadInChild(const std::set<std::string>& lost, const std::string& stderrPath, bool write)
    {
        std::string folder = m_folder;
        return InChild([&] {
            if (!freopen(stderrPath.c_str(), "w", stderr)) return 50;
            setvbuf(stderr, nullptr, _IONBF, 0);
            PlatTest_SetMachineFolder(folder.c_str());
            int bad = 0;
            for (const char* name : {"S1", "S2", "S3", "S4", "J1", "J2", "J3", "J4", "After"}) {
                if (write && std::string(name) == "After") continue;
                DWORD v = 0, cb = 4;
                LSTATUS st = RegGetValueW(HKEY_LOCAL_MACHINE, KeyPath(name).c_str(), u"N", RRF_RT_REG_DWORD, nullptr,
                                          &v, &cb);
                DWORD want = std::string(name) == "After" ? 99 : Expected(name);
                if (lost.count(name)) bad += st != ERROR_FILE_NOT_FOUND;
                else bad += st != ERROR_SUCCESS || v != want;
            }
            if (write) {
                HKEY k = nullptr;
                DWORD v = 99;
                bad += RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath("After").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                       nullptr, &k, nullptr) != ERROR_SUCCESS;
                bad += RegSetValueExW(k, u"N", 0, REG_DWORD, (const BYTE*)&v, 4) != ERROR_SUCCESS;
                RegCloseKey(k);
            }
            return bad;
        });
    }
};

// The block of a journal or snapshot that holds the last record of a key.
size_t BlockOf(const std::string& text, const std::string& key)
{
    size_t at = text.rfind("Damage\\" + key + "\n");
    EXPECT_NE(at, std::string::npos) << key;
    return text.rfind("\nB ", at) + 1;
}

TEST_F(StateFilesTest, DamageIsReportedKeptAsideAndCutOutOnly)
{
    struct Case {
        const char* what;
        const char* file;
        std::function<void(std::string&)> damage;
        std::set<std::string> lost;
    };
    const Case cases[] = {
        {"a journal block's marker", "registry.jrn", [](std::string& t) { t[BlockOf(t, "J2")] = 'X'; }, {"J2"}},
        {"a digit of a journal value", "registry.jrn",
         [](std::string& t) {
             size_t at = t.find("V\tN\t4\t0E000000", BlockOf(t, "J4"));
             ASSERT_NE(at, std::string::npos);
             t[at + 7] = '7';
         },
         {"J4"}},
        {"the journal's header", "registry.jrn", [](std::string& t) { t[9] = t[9] == '1' ? '2' : '1'; }, {}},
        {"the snapshot's header", "registry.snap", [](std::string& t) { t[9] = t[9] == '1' ? '2' : '1'; }, {}},
        {"a snapshot block", "registry.snap",
         [](std::string& t) {
             size_t at = t.find("Damage\\S2\n");
             ASSERT_NE(at, std::string::npos);
             t[at + 40] = t[at + 40] == '2' ? '3' : '2';
         },
         {"S2"}},
        // A file shorter than the platform wrote it was cut, wherever the
        // cut fell: what it held was acknowledged.
        {"the journal cut inside its last block", "registry.jrn",
         [](std::string& t) { t.resize(BlockOf(t, "J4") + 12); }, {"J4"}},
        {"the journal cut between two blocks", "registry.jrn", [](std::string& t) { t.resize(BlockOf(t, "J4")); },
         {"J4"}},
        {"the snapshot cut between two blocks", "registry.snap", [](std::string& t) { t.resize(BlockOf(t, "S4")); },
         {"S4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatTest_ResetMachine();
        BuildState();
        const std::string file = m_folder + "/" + c.file;
        std::string bytes = ReadBytes(file);
        c.damage(bytes);
        WriteBytes(file, bytes);
        PlatTest_ClearConsoleMessages();

        // The first reader takes what it can and reports the rest; a write of
        // its own keeps every later block.
        const std::string err = m_folder + "/stderr.txt";
        EXPECT_EQ(ReadInChild(c.lost, err, true), 0);
        ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1);
        WCHAR title[64], text[1024];
        ASSERT_TRUE(PlatTest_GetConsoleMessage(0, title, 64, text, 1024));
        EXPECT_EQ(W(title), u"Machine state");
        std::string said = ReadBytes(err);
        EXPECT_NE(said.find(file + " is damaged"), std::string::npos) << said;
        EXPECT_NE(said.find(file + ".damaged-1"), std::string::npos) << said;
        EXPECT_EQ(ReadBytes(file + ".damaged-1"), bytes) << "the damaged file is kept as it was";

        // The state was written anew: the next reader sees the same and
        // nothing more is reported.
        EXPECT_EQ(ReadInChild(c.lost, err, false), 0);
        EXPECT_EQ(PlatTest_ConsoleMessageCount(), 1);
        EXPECT_EQ(ReadBytes(err), "");
    }
}

// A state file removed while the lock file says what it held lost those
// changes: reported as damage, with nothing to keep aside, and the state is
// written anew from the other file. A state file replaced by a folder is
// damage the same way: reported and moved aside once (never a new copy on
// every run), never its changes dropped in silence.
TEST_F(StateFilesTest, RemovedFileOrAFolderInItsPlaceIsReportedAsDamage)
{
    const struct {
        const char* file;
        bool folder;
        std::set<std::string> lost;
        const char* said;
    } cases[] = {
        {"registry.jrn", false, {"J1", "J2", "J3", "J4"}, " is damaged: it is missing"},
        {"registry.snap", false, {"S1", "S2", "S3", "S4"}, " is damaged: it is missing"},
        {"registry.jrn", true, {"J1", "J2", "J3", "J4"}, " is damaged: it is a folder"},
        {"registry.snap", true, {"S1", "S2", "S3", "S4"}, " is damaged: it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.folder ? " replaced by a folder" : " removed"));
        PlatTest_ResetMachine();
        BuildState();
        const std::string file = m_folder + "/" + c.file;
        ASSERT_EQ(std::remove(file.c_str()), 0);
        if (c.folder) {
            ASSERT_TRUE(std::filesystem::create_directory(file));
            WriteBytes(file + "/inside", "kept");
        }
        PlatTest_ClearConsoleMessages();

        const std::string err = m_folder + "/stderr.txt";
        EXPECT_EQ(ReadInChild(c.lost, err, true), 0);
        ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1);
        std::string said = ReadBytes(err);
        EXPECT_NE(said.find(file + c.said), std::string::npos) << said;
        if (c.folder) {
            EXPECT_NE(said.find("moved aside as " + file + ".damaged-1"), std::string::npos) << said;
            EXPECT_EQ(ReadBytes(file + ".damaged-1/inside"), "kept");
        } else {
            EXPECT_FALSE(std::filesystem::exists(file + ".damaged-1"));
        }

        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(ReadInChild(c.lost, err, false), 0);
            EXPECT_EQ(PlatTest_ConsoleMessageCount(), 1);
            EXPECT_EQ(ReadBytes(err), "");
        }
        EXPECT_FALSE(std::filesystem::exists(file + ".damaged-2"));
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
    }
}

TEST_F(StateFilesTest, OlderLayoutIsReadAndRecordsThatDoNotParseAreLeftOut)
{
    WriteBytes(m_folder + "/registry.snap",
               "KWSTATE 1.2.3.4\nK\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Old\nV\tA\t4\t01000000\n");
    WriteBytes(m_folder + "/registry.jrn",
               "KWSTATE 1.2.3.4\n"
               "B\nK\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Old\nV\tA\t4\t01000000\nV\tB\t4\t02000000\nE\n"
               "B\nK\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Old\nV\tA\t4\t01000000\nV\tB\t4\t02000000\nV\tC\t4\t0Z000000\nE\n");
    std::string folder = m_folder;
    EXPECT_EQ(InChild([&] {
                  if (!freopen("/dev/null", "w", stderr)) return 50;
                  PlatTest_SetMachineFolder(folder.c_str());
                  DWORD v = 0, cb = 4;
                  int bad = RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old", u"A", RRF_RT_REG_DWORD, nullptr, &v,
                                         &cb) != ERROR_SUCCESS ||
                            v != 1;
                  bad += RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old", u"B", RRF_RT_REG_DWORD, nullptr, &v, &cb) !=
                             ERROR_SUCCESS ||
                         v != 2;
                  bad += RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Old", u"C", RRF_RT_REG_DWORD, nullptr, &v, &cb) !=
                         ERROR_FILE_NOT_FOUND;
                  return bad;
              }),
              0);
    ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1);
    WCHAR text[1024];
    ASSERT_TRUE(PlatTest_GetConsoleMessage(0, nullptr, 0, text, 1024));
    EXPECT_NE(W(text).find(u"1 record does not parse"), std::u16string::npos);
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/registry.jrn.damaged-1"));
    const std::string snap = ReadBytes(m_folder + "/registry.snap");
    const std::string header = snap.substr(0, snap.find('\n'));
    EXPECT_EQ(std::count(header.begin(), header.end(), ' '), 2) << "written anew in the checked layout: " << header;
}

// A damaged block of the spooler's journal loses the form it holds and no
// other.
TEST_F(StateFilesTest, SpoolerJournalDamageLosesOneForm)
{
    HANDLE h = AddLocalPrinter(u"P");
    ASSERT_NE(h, nullptr);
    for (const WCHAR* name : {u"Form1", u"Form2", u"Form3"}) {
        FORM_INFO_1W f{};
        f.pName = const_cast<LPWSTR>(name);
        f.Size = {50000, 30000};
        f.ImageableArea = {0, 0, 50000, 30000};
        ASSERT_TRUE(AddFormW(h, 1, (LPBYTE)&f));
    }
    ClosePrinter(h);
    const std::string file = m_folder + "/spooler.jrn";
    std::string bytes = ReadBytes(file);
    size_t at = bytes.rfind("\tForm2\t");
    ASSERT_NE(at, std::string::npos);
    bytes[bytes.rfind("\nB ", at) + 1] = 'b';
    WriteBytes(file, bytes);
    PlatTest_ClearConsoleMessages();

    std::string folder = m_folder;
    EXPECT_EQ(InChild([&] {
                  if (!freopen("/dev/null", "w", stderr)) return 50;
                  PlatTest_SetMachineFolder(folder.c_str());
                  HANDLE c = nullptr;
                  if (!OpenPrinterW(u"P", &c, nullptr)) return 1;
                  DWORD needed = 0;
                  int bad = 0;
                  for (const WCHAR* name : {u"Form1", u"Form2", u"Form3"}) {
                      GetFormW(c, const_cast<LPWSTR>(name), 1, nullptr, 0, &needed);
                      const bool found = GetLastError() == ERROR_INSUFFICIENT_BUFFER;
                      bad += found != (W(name) != u"Form2");
                  }
                  ClosePrinter(c);
                  return bad;
              }),
              0);
    EXPECT_EQ(PlatTest_ConsoleMessageCount(), 1);
    EXPECT_EQ(ReadBytes(file + ".damaged-1"), bytes);
}

}  // namespace
