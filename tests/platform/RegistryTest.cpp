/*
 * Tests the platform's registry calls against the machine folder that MachineTest makes for each
 * test: name case, enumeration order, the size protocol, the 32-bit view, access rights and denied
 * writes, cross-process persistence, concurrent writers, a torn journal tail and transacted
 * multi-key writes. Keys are made under HKEY_LOCAL_MACHINE through the Create and SetDword
 * helpers. Forked children (direct or through InChild) call PlatTest_SetMachineFolder on the
 * parent's folder before they read, and they report their failed checks as their exit status,
 * which the parent then expects to be 0.
 */
#include "MachineFixture.h"

namespace {

class RegistryTest : public MachineTest {
protected:
    // Creates the key, or opens it if it already exists, with the rights in sam. A failure is only
    // an EXPECT failure, so the test goes on and later calls receive the null k.
    HKEY Create(const WCHAR* path, REGSAM sam = KEY_ALL_ACCESS)
    {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, sam, nullptr, &k, nullptr), ERROR_SUCCESS);
        return k;
    }
    void SetDword(HKEY k, const WCHAR* name, DWORD v)
    {
        // The size is always 4 bytes, taken from the local copy v; a failure is recorded without
        // stopping the test.
        EXPECT_EQ(RegSetValueExW(k, name, 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_SUCCESS);
    }
};

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndCasePreserving)
{
    HKEY k = Create(u"SOFTWARE\\Acme\\MixedCase");
    SetDword(k, u"ValueOne", 7);
    RegCloseKey(k);

    HKEY k2 = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\ACME\\mixedcase", 0, KEY_READ, &k2), ERROR_SUCCESS);
    DWORD v = 0, cb = 4, type = 0;
    EXPECT_EQ(RegQueryValueExW(k2, u"VALUEONE", nullptr, &type, (BYTE*)&v, &cb), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    // Writing under another case keeps one value with its first spelling.
    RegCloseKey(k2);
    // RegCreateKeyExW on an existing key opens it, so this upper-case path reaches the key made
    // above as "MixedCase".
    k = Create(u"SOFTWARE\\ACME\\MIXEDCASE");
    SetDword(k, u"valueone", 8);
    WCHAR name[32];
    DWORD cch = 32;
    EXPECT_EQ(RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(W(name), u"ValueOne");
    cch = 32;
    // Index 1 giving ERROR_NO_MORE_ITEMS shows that writing "valueone" replaced the value instead
    // of adding a second one.
    EXPECT_EQ(RegEnumValueW(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(k);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\acme", 0, KEY_READ, &parent), ERROR_SUCCESS);
    cch = 32;
    EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(W(name), u"MixedCase");
    // cch comes back as the name's length without its terminator: "MixedCase" is 9 characters.
    EXPECT_EQ(cch, 9u);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, SubkeysEnumerateInSortedOrderUntilNoMoreItems)
{
    // The keys are created out of order and in mixed case, so an order that came from creation
    // order or from plain code-unit comparison would fail the check below.
    for (const WCHAR* n : {u"SOFTWARE\\T\\delta", u"SOFTWARE\\T\\Alpha", u"SOFTWARE\\T\\charlie", u"SOFTWARE\\T\\Bravo"})
        RegCloseKey(Create(n));
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\T", 0, KEY_READ, &k), ERROR_SUCCESS);
    std::vector<std::u16string> names;
    WCHAR name[64];
    DWORD i = 0;
    LSTATUS st;
    // cch is reset on each pass because the call overwrites it with the returned name's length;
    // the loop stops at the first status other than ERROR_SUCCESS.
    for (;; ++i) {
        DWORD cch = 64;
        st = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (st != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    EXPECT_EQ(st, ERROR_NO_MORE_ITEMS);
    // The expected order ignores case: plain UTF-16 order would put "Alpha" and "Bravo" before
    // "charlie" and "delta" anyway, but would put "Delta" before "alpha" if the spelling were
    // flipped.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"Bravo", u"charlie", u"delta"}));
    // A name buffer too small for the name.
    DWORD cch = 5;
    // Room for 5 units holds 4 characters plus the terminator, too few for "Alpha" (5 characters
    // plus terminator).
    EXPECT_EQ(RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(k);
}

// Keys whose paths differ only in a middle part (one medium under several
// printers), read in turn through open handles, each give their own values,
// and a removed one is gone while the others stay.
TEST_F(RegistryTest, KeysThatDifferInTheMiddleOfTheirPathsStayApart)
{
    // The six paths differ only in the P%d part, SOFTWARE\Printers\P0 to P5\Forms\Same.
    const int kPrinters = 6;
    HKEY keys[kPrinters];
    for (int i = 0; i < kPrinters; ++i) {
        WCHAR path[64];
        swprintf_s(path, u"SOFTWARE\\Printers\\P%d\\Forms\\Same", i);
        HKEY k = Create(path);
        SetDword(k, u"N", (DWORD)i);
        RegCloseKey(k);
        // Each key is reopened read-only after its writing handle is closed, and all six handles
        // stay open for the reads below.
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &keys[i]), ERROR_SUCCESS);
    }
    auto number = [&](int i) {
        DWORD v = ~0u, cb = 4;
        LSTATUS st = RegQueryValueExW(keys[i], u"N", nullptr, nullptr, (BYTE*)&v, &cb);
        // A failed read returns the negated status, so it can never be mistaken for a printer
        // index; for example a deleted key gives -ERROR_KEY_DELETED.
        return st == ERROR_SUCCESS ? (LONG)v : -(LONG)st;
    };
    // The index sequence revisits 0, 1 and 5, and runs twice, so a handle that answered with the
    // key read just before it would be caught.
    for (int round = 0; round < 2; ++round)
        for (int i : {0, 1, 0, 2, 3, 4, 5, 1, 5, 0})
            EXPECT_EQ(number(i), i) << "round " << round << ", printer " << i;
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Printers\\P3\\Forms\\Same"), ERROR_SUCCESS);
    // keys[3] is still open after its key is removed; reading through it must give
    // ERROR_KEY_DELETED while the other five keep their values.
    for (int i = 0; i < kPrinters; ++i) EXPECT_EQ(number(i), i == 3 ? -ERROR_KEY_DELETED : i) << "printer " << i;
    for (HKEY k : keys) RegCloseKey(k);
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol)
{
    HKEY k = Create(u"SOFTWARE\\Q");
    const WCHAR text[] = u"a longer text";
    // sizeof text is 14 UTF-16 units (13 characters plus terminator), 28 bytes.
    ASSERT_EQ(RegSetValueExW(k, u"Text", 0, REG_SZ, (const BYTE*)text, sizeof text), ERROR_SUCCESS);

    DWORD cb = 0, type = 0;
    // A null data pointer turns the call into a size query that reports the 28 bytes in cb.
    EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, sizeof text);

    BYTE four[4] = {1, 2, 3, 4};
    cb = 4;
    // A 4-byte buffer is too small: the call fails with ERROR_MORE_DATA and sets cb to the 28
    // bytes needed.
    EXPECT_EQ(RegQueryValueExW(k, u"Text", nullptr, nullptr, four, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, sizeof text);

    cb = 4;
    EXPECT_EQ(RegQueryValueExW(k, u"Missing", nullptr, nullptr, four, &cb), ERROR_FILE_NOT_FOUND);
    HKEY none = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Q\\Nope", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the output handle null.
    EXPECT_EQ(none, nullptr);

    // The 8-bit form converts text values.
    char narrow[32];
    cb = sizeof narrow;
    EXPECT_EQ(RegQueryValueExA(k, "Text", nullptr, &type, (BYTE*)narrow, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(narrow, "a longer text");
    // cb counts the 13 narrow characters plus the terminating NUL, 14 bytes, half the wide size.
    EXPECT_EQ(cb, 14u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ThirtyTwoBitViewLivesUnderWow6432Node)
{
    // KEY_WOW64_32KEY on create places the key under SOFTWARE\Wow6432Node, as the open below
    // shows.
    HKEY k = Create(u"SOFTWARE\\Vendor\\Driver", KEY_WRITE | KEY_WOW64_32KEY);
    SetDword(k, u"MiniDriver", 4);
    RegCloseKey(k);

    HKEY seen = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Vendor\\Driver", 0, KEY_READ, &seen),
              ERROR_SUCCESS);
    RegCloseKey(seen);
    // Without the flag the 64-bit path does not see the key; with it the same path is redirected
    // and found.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\Driver", 0, KEY_READ, &seen), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\Driver", 0, KEY_READ | KEY_WOW64_32KEY, &seen),
              ERROR_SUCCESS);
    RegCloseKey(seen);
}

TEST_F(RegistryTest, AccessRightsAndDeniedWrites)
{
    RegCloseKey(Create(u"SOFTWARE\\R\\Child"));
    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\R", 0, KEY_READ, &ro), ERROR_SUCCESS);
    DWORD v = 1;
    // Setting a value needs write access, which a KEY_READ handle does not have, even though the
    // key itself is writable.
    EXPECT_EQ(RegSetValueExW(ro, u"X", 0, REG_DWORD, (const BYTE*)&v, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(ro);

    // A key with subkeys is not deleted; the tree call deletes it.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\R"), ERROR_ACCESS_DENIED);

    // While writes are denied, every call that needs write access fails: create, open with
    // KEY_WRITE and tree deletion. TearDown clears this flag too, so a failed assertion here does
    // not leak into the next test.
    PlatTest_DenyRegistryWrites(TRUE);
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\R", 0, KEY_WRITE, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\R"), ERROR_ACCESS_DENIED);
    PlatTest_DenyRegistryWrites(FALSE);

    // Once writes are allowed again, the tree call removes SOFTWARE\R together with Child.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\R"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\R", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ChangesPersistAcrossProcesses)
{
    HKEY k = Create(u"SOFTWARE\\Shared");
    SetDword(k, u"FromParent", 11);
    RegCloseKey(k);

    // The child drops every cache and reads the machine from disk, then writes.
    std::string folder = m_folder;
    // The folder is copied into a local string that the child uses to point its machine at the
    // same folder.
    int failures = InChild([&] {
        PlatTest_SetMachineFolder(folder.c_str());
        HKEY c = nullptr;
        // The lower-case path checks that name matching ignores case on a machine the child has
        // just loaded.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\shared", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) return 1;
        DWORD v = 0, cb = 4;
        // bad counts failed checks and becomes the child's exit status through InChild.
        int bad = RegQueryValueExW(c, u"FromParent", nullptr, nullptr, (BYTE*)&v, &cb) != ERROR_SUCCESS || v != 11;
        DWORD w = 22;
        bad += RegSetValueExW(c, u"FromChild", 0, REG_DWORD, (const BYTE*)&w, 4) != ERROR_SUCCESS;
        RegCloseKey(c);
        return bad;
    });
    EXPECT_EQ(failures, 0);

    // The parent's cached tree is stale and must be re-read.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 0, cb = 4;
    EXPECT_EQ(RegQueryValueExW(k, u"FromChild", nullptr, nullptr, (BYTE*)&v, &cb), ERROR_SUCCESS);
    EXPECT_EQ(v, 22u);
    RegCloseKey(k);
}

// Names that are not well-formed UTF-16 (a surrogate without its partner)
// are kept as they are: another process opens them by their name, and
// removing one removes no other.
TEST_F(RegistryTest, NamesKeepEvery16BitUnitAcrossProcesses)
{
    // A lone high surrogate (0xD800) and the replacement character (0xFFFD) name two separate
    // keys; if lone surrogates were replaced when stored, both paths would reach one key and the
    // values 1 and 2 would collide.
    const WCHAR lone[] = {u'S', u'O', u'F', u'T', u'W', u'A', u'R', u'E', u'\\', u'A', 0xD800, 0};
    const WCHAR replaced[] = {u'S', u'O', u'F', u'T', u'W', u'A', u'R', u'E', u'\\', u'A', 0xFFFD, 0};
    // The value name begins with a lone low surrogate, so value names are checked as well as key
    // names.
    const WCHAR loneValue[] = {0xDC01, u'v', 0};
    HKEY k = Create(lone);
    SetDword(k, loneValue, 1);
    RegCloseKey(k);
    k = Create(replaced);
    SetDword(k, u"v", 2);
    RegCloseKey(k);

    std::string folder = m_folder;
    // The first child reads the value by its lone-surrogate name and then deletes that key.
    EXPECT_EQ(InChild([&] {
                  PlatTest_SetMachineFolder(folder.c_str());
                  DWORD v = 0, cb = 4;
                  int bad = RegGetValueW(HKEY_LOCAL_MACHINE, lone, loneValue, RRF_RT_REG_DWORD, nullptr, &v, &cb) !=
                                ERROR_SUCCESS ||
                            v != 1;
                  bad += RegDeleteKeyW(HKEY_LOCAL_MACHINE, lone) != ERROR_SUCCESS;
                  return bad;
              }),
              0);
    EXPECT_EQ(InChild([&] {
                  PlatTest_SetMachineFolder(folder.c_str());
                  HKEY c = nullptr;
                  // The second child must find the deleted key gone, while the key named with
                  // 0xFFFD still holds 2.
                  int bad = RegOpenKeyExW(HKEY_LOCAL_MACHINE, lone, 0, KEY_READ, &c) != ERROR_FILE_NOT_FOUND;
                  DWORD v = 0, cb = 4;
                  bad += RegGetValueW(HKEY_LOCAL_MACHINE, replaced, u"v", RRF_RT_REG_DWORD, nullptr, &v, &cb) !=
                             ERROR_SUCCESS ||
                         v != 2;
                  return bad;
              }),
              0);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    // Four children each create 25 keys named c%d_%02d, so all 100 names are distinct and none is
    // shared.
    const int kChildren = 4, kEach = 25;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            int bad = 0;
            for (int i = 0; i < kEach; ++i) {
                WCHAR path[64];
                swprintf_s(path, u"SOFTWARE\\Many\\c%d_%02d", c, i);
                HKEY k = nullptr;
                bad += RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
                       ERROR_SUCCESS;
                RegCloseKey(k);
            }
            // Each child exits with its count of failed creations.
            _exit(bad);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Many", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD count = 0;
    EXPECT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // A count of exactly 100 subkeys shows that no child's write replaced another's.
    EXPECT_EQ(count, (DWORD)(kChildren * kEach));
    RegCloseKey(k);
}

// A reader kept alive in another process follows small changes and large
// ones (many writes, removals and rewrites) alike, keys listed in order with
// their first spelling and every value as last written.
TEST_F(RegistryTest, ThousandsOfWritesReachAReaderInAnotherProcess)
{
    const int kKeys = 300, kValues = 10;
    auto expectedValue = [](int key, int value) {
        // For example, key 14, value 0 gives 1400 + 50000 = 51400, and key 15, value 3 gives 1503.
        return (DWORD)(key * 100 + value + (key % 7 == 0 && value == 0 ? 50000 : 0));
    };
    // Keys 0, 50, 100, 150, 200 and 250 are removed, leaving 294 keys.
    auto kept = [](int key) { return key % 50 != 0; };

    // toParent carries the child's "ready" bytes and toChild the parent's "go" bytes, so each
    // phase is read only after the parent has finished writing it.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    std::string folder = m_folder;
    HKEY k = Create(u"SOFTWARE\\Bulk");
    SetDword(k, u"Phase", 0);
    RegCloseKey(k);

    pid_t pid = fork();
    if (pid == 0) {
        PlatTest_SetMachineFolder(folder.c_str());
        auto phase = [] {
            DWORD v = 0, cb = 4;
            RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bulk", u"Phase", RRF_RT_REG_DWORD, nullptr, &v, &cb);
            return v;
        };
        // The first read happens before the parent writes anything, so the child holds the tree as
        // it was.
        int bad = phase() != 0;
        char go = 0;
        bad += write(toParent[1], "r", 1) != 1;  // loaded; the parent may write
        bad += read(toChild[0], &go, 1) != 1;
        bad += phase() != 1;
        bad += write(toParent[1], "r", 1) != 1;
        bad += read(toChild[0], &go, 1) != 1;
        bad += phase() != 2;
        HKEY b = nullptr;
        // The key is opened in lower case, and the values are read as "v%d" although they were
        // written as "V%d", so every lookup relies on case-insensitive matching.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\bulk", 0, KEY_READ, &b) != ERROR_SUCCESS) _exit(100);
        int index = 0;
        for (int i = 0; i < kKeys; ++i) {
            if (!kept(i)) continue;
            WCHAR name[32], want[32];
            DWORD cch = 32;
            // The child expects the spelling "Key%03d" from the first pass, even though the second
            // pass used "KEY%03d".
            swprintf_s(want, u"Key%03d", i);
            if (RegEnumKeyExW(b, (DWORD)index++, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                W(name) != W(want)) {
                ++bad;
                continue;
            }
            for (int j = 0; j < kValues; ++j) {
                WCHAR value[8];
                swprintf_s(value, u"v%d", j);
                DWORD v = 0, cb = 4;
                bad += RegGetValueW(b, want, value, RRF_RT_REG_DWORD, nullptr, &v, &cb) != ERROR_SUCCESS ||
                       v != expectedValue(i, j);
            }
        }
        WCHAR name[32];
        DWORD cch = 32;
        // After the last kept key, the next index must report ERROR_NO_MORE_ITEMS, so no removed
        // key is still listed.
        bad += RegEnumKeyExW(b, (DWORD)index, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
        RegCloseKey(b);
        // The exit status is capped at 99 so that it stays below the 100 used for a failed open.
        _exit(bad > 99 ? 99 : bad);
    }
    char ready = 0;
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);

    // A few writes while the child holds the tree.
    k = Create(u"SOFTWARE\\Bulk");
    SetDword(k, u"Phase", 1);
    RegCloseKey(k);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);

    // Thousands more, with keys removed and values rewritten.
    for (int i = 0; i < kKeys; ++i) {
        WCHAR path[48];
        swprintf_s(path, u"SOFTWARE\\Bulk\\Key%03d", i);
        HKEY key = Create(path);
        for (int j = 0; j < kValues; ++j) {
            WCHAR value[8];
            swprintf_s(value, u"V%d", j);
            SetDword(key, value, (DWORD)(i * 100 + j));
        }
        RegCloseKey(key);
    }
    for (int i = 0; i < kKeys; ++i) {
        WCHAR path[48];
        swprintf_s(path, u"SOFTWARE\\BULK\\KEY%03d", i);
        // Key 0 matches both conditions; the removal branch is tested first, so it is deleted and
        // not rewritten.
        if (!kept(i)) {
            EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
        } else if (i % 7 == 0) {
            HKEY key = Create(path);
            // Only the v0 value of keys that are multiples of 7 is rewritten, adding 50000 as
            // expectedValue describes.
            SetDword(key, u"v0", expectedValue(i, 0));
            RegCloseKey(key);
        }
    }
    k = Create(u"SOFTWARE\\Bulk");
    SetDword(k, u"Phase", 2);
    RegCloseKey(k);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// A writer that died half-way through a write leaves nothing of it, and the
// next write goes on from the last whole one.
TEST_F(RegistryTest, WriteCutShortByADeadWriterIsNotSeen)
{
    HKEY k = Create(u"SOFTWARE\\Torn");
    SetDword(k, u"Before", 1);
    {
        // Lines are appended to the journal directly, with nothing after them to close the write
        // they begin, which is how a writer that died mid-write would leave the file.
        FILE* f = fopen((m_folder + "/registry.jrn").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        fputs("B\nK\tHKEY_LOCAL_MACHINE\\SOFTWARE\\Torn\\Half\nV\tX\t4\t01000000\n", f);
        fclose(f);
    }
    std::string folder = m_folder;
    // Each child reloads the folder and expects the key Half never to exist, Before to be present,
    // and After to be absent or 2 depending on after.
    auto childSees = [&](bool after) {
        return InChild([&] {
            PlatTest_SetMachineFolder(folder.c_str());
            HKEY c = nullptr;
            int bad = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Torn\\Half", 0, KEY_READ, &c) != ERROR_FILE_NOT_FOUND;
            DWORD v = 0, cb = 4;
            bad += RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Torn", u"Before", RRF_RT_REG_DWORD, nullptr, &v, &cb) !=
                   ERROR_SUCCESS;
            cb = 4;
            LSTATUS st = RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Torn", u"After", RRF_RT_REG_DWORD, nullptr, &v, &cb);
            bad += after ? (st != ERROR_SUCCESS || v != 2) : st != ERROR_FILE_NOT_FOUND;
            return bad;
        });
    };
    EXPECT_EQ(childSees(false), 0);
    // This write comes after the unfinished lines, so a child can read After only if the platform
    // continues from the last complete write.
    SetDword(k, u"After", 2);
    RegCloseKey(k);
    EXPECT_EQ(childSees(true), 0);
    // Cutting off what a writer did not finish is no damage.
    EXPECT_EQ(PlatTest_ConsoleMessageCount(), 0);
}

// Several keys changed in one transaction: deletions, values replaced whole
// (a key left half-written gets exactly the new values) and keys made with
// their parents; another process sees the result, and a call that cannot
// make every change makes none.
TEST_F(RegistryTest, WriteKeysTransactedChangesAllOrNothing)
{
    // Old gets a subkey so that only tree deletion can remove it; Half gets a Stale value that the
    // replacement must drop.
    RegCloseKey(Create(u"SOFTWARE\\M\\Old\\Sub"));
    HKEY half = Create(u"SOFTWARE\\M\\Half");
    SetDword(half, u"A", 1);
    SetDword(half, u"Stale", 9);
    RegCloseKey(half);

    DWORD one = 1, two = 2, three = 3;
    // Each entry points at a local DWORD holding its data.
    const VALENTW values[] = {
        {const_cast<LPWSTR>(u"A"), 4, reinterpret_cast<DWORD_PTR>(&one), REG_DWORD},
        {const_cast<LPWSTR>(u"B"), 4, reinterpret_cast<DWORD_PTR>(&two), REG_DWORD},
        {const_cast<LPWSTR>(u"C"), 4, reinterpret_cast<DWORD_PTR>(&three), REG_DWORD},
    };
    const VALENTW unnamed[] = {{nullptr, 4, reinterpret_cast<DWORD_PTR>(&one), REG_DWORD}};
    // The good batch deletes Old's tree, deletes a key that does not exist, replaces Half's values
    // with three, and creates New\Deep (parents included) with only its first value. It is applied
    // at the end to check that deleting the missing key does not fail the batch.
    const REG_KEY_WRITE_W good[] = {
        {u"SOFTWARE\\M\\Old", REG_KEY_WRITE_DELETE_TREE, nullptr, 0},
        {u"SOFTWARE\\M\\Missing", REG_KEY_WRITE_DELETE_TREE, nullptr, 0},
        {u"SOFTWARE\\M\\Half", REG_KEY_WRITE_SET_VALUES, values, 3},
        {u"SOFTWARE\\M\\New\\Deep", REG_KEY_WRITE_SET_VALUES, values, 1},
    };
    struct Refused {
        const char* what;
        REG_KEY_WRITE_W last;
        bool denied;
        LSTATUS status;
    };
    const Refused refused[] = {
        {"unknown action", {u"SOFTWARE\\M\\X", 7, nullptr, 0}, false, ERROR_INVALID_PARAMETER},
        {"no key name", {nullptr, REG_KEY_WRITE_DELETE_TREE, nullptr, 0}, false, ERROR_INVALID_PARAMETER},
        {"a value without a name", {u"SOFTWARE\\M\\X", REG_KEY_WRITE_SET_VALUES, unnamed, 1}, false,
         ERROR_INVALID_PARAMETER},
        {"values missing", {u"SOFTWARE\\M\\X", REG_KEY_WRITE_SET_VALUES, nullptr, 2}, false, ERROR_INVALID_PARAMETER},
        {"writes denied", {u"SOFTWARE\\M\\X", REG_KEY_WRITE_DELETE_TREE, nullptr, 0}, true, ERROR_ACCESS_DENIED},
    };
    HKEY k = nullptr;
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        // Each refused batch puts the bad entry fifth, after the four good ones, so a rejection
        // must leave their changes unmade.
        REG_KEY_WRITE_W writes[5] = {good[0], good[1], good[2], good[3], r.last};
        PlatTest_DenyRegistryWrites(r.denied);
        EXPECT_EQ(RegWriteKeysTransactedW(HKEY_LOCAL_MACHINE, writes, 5), r.status);
        PlatTest_DenyRegistryWrites(FALSE);
        // Old\Sub still existing and New still missing show that none of the four earlier entries
        // took effect.
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\M\\Old\\Sub", 0, KEY_READ, &k), ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\M\\New", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    }

    ASSERT_EQ(RegWriteKeysTransactedW(HKEY_LOCAL_MACHINE, good, 4), ERROR_SUCCESS);
    std::string folder = m_folder;
    const int failures = InChild([&] {
        PlatTest_SetMachineFolder(folder.c_str());
        HKEY c = nullptr;
        int bad = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\M\\Old", 0, KEY_READ, &c) != ERROR_FILE_NOT_FOUND;
        DWORD cValues = 0;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\M\\Half", 0, KEY_READ, &c) != ERROR_SUCCESS) return bad + 1;
        bad += RegQueryInfoKeyW(c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cValues, nullptr, nullptr,
                                nullptr, nullptr) != ERROR_SUCCESS || cValues != 3;
        RegCloseKey(c);
        DWORD v = 0, cb = 4;
        bad += RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\M\\Half", u"C", RRF_RT_REG_DWORD, nullptr, &v, &cb) !=
                   ERROR_SUCCESS || v != 3;
        cb = 4;
        bad += RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\M\\New\\Deep", u"A", RRF_RT_REG_DWORD, nullptr, &v, &cb) !=
                   ERROR_SUCCESS || v != 1;
        return bad;
    });
    EXPECT_EQ(failures, 0);
}

}  // namespace
