// Share modes of open files, held against every process of the machine:
// which opens a held file refuses, deleting and renaming a held file, and
// handles that go away with their process or their CloseHandle.
#include <memory>
#include <string>

#include "HeldElsewhere.h"
#include "MachineFixture.h"

namespace {

using kwtest::HeldElsewhere;

// Short names for the three share flags, so each row of the table below reads as R | W | D.
const DWORD R = FILE_SHARE_READ, W = FILE_SHARE_WRITE, D = FILE_SHARE_DELETE;

// Each test starts from the machine that MachineTest::SetUp prepares, plus a new C:\Shared folder
// for all of its files. The ASSERT fails the test if CreateDirectoryW refuses, and that includes
// the folder already existing.
class SharingTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        ASSERT_TRUE(CreateDirectoryW(u"C:\\Shared", nullptr));
    }
    // Creates or truncates path with no sharing and writes text without its terminating zero. The
    // result reports whether the open and WriteFile succeeded, not how many bytes went out.
    static bool WriteText(const WCHAR* path, const char* text)
    {
        HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        DWORD n = 0;
        const BOOL ok = WriteFile(h, text, (DWORD)strlen(text), &n, nullptr);
        CloseHandle(h);
        return ok;
    }
    // Shares all three kinds so it can read a file that another handle holds, as long as the
    // holder shares reading. It returns at most the first 64 bytes, or "<cannot open>", so a
    // refused open shows up as a mismatched string in EXPECT_EQ.
    static std::string ReadText(const WCHAR* path)
    {
        HANDLE h = CreateFileW(path, GENERIC_READ, R | W | D, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "<cannot open>";
        char buf[64];
        DWORD n = 0;
        ReadFile(h, buf, sizeof buf, &n, nullptr);
        CloseHandle(h);
        return std::string(buf, n);
    }
    static bool Exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
};

// Each pair of an open handle and a new open, the handle held by another
// process and by this one: the new open is refused with a sharing violation
// exactly when one side's access is not in the other side's share mode.
TEST_F(SharingTest, OpensAreRefusedWhereShareModesDisagree)
{
    // One case is the handle opened first (heldAccess, heldShare), then the open tried second,
    // with opens saying whether the second succeeds. Example: a reader sharing only R meets a
    // writer sharing R | W; it is refused, because GENERIC_WRITE is not in R, even though the
    // reader's read is in the writer's share.
    struct Pair {
        const char* what;
        DWORD heldAccess, heldShare;
        DWORD access, share, flags;
        bool opens;
    };
    const Pair pairs[] = {
        {"readers sharing reading", GENERIC_READ, R, GENERIC_READ, R, 0, true},
        {"a writer where only reading is shared", GENERIC_READ, R, GENERIC_WRITE, R | W, 0, false},
        {"a writer that does not share reading with a reader", GENERIC_READ, R | W, GENERIC_WRITE, W, 0, false},
        {"a writer and a reader sharing both", GENERIC_READ, R | W, FILE_GENERIC_WRITE, R | W, 0, true},
        {"a reader that does not share writing with a writer", GENERIC_WRITE, R | W | D, GENERIC_READ, R, 0, false},
        {"append access is writing", FILE_APPEND_DATA, R, FILE_GENERIC_READ, R, 0, false},
        {"attribute access meets no share mode", GENERIC_READ | GENERIC_WRITE, 0, FILE_READ_ATTRIBUTES, 0, 0, true},
        {"an attribute handle holds against nobody", FILE_READ_ATTRIBUTES, 0, GENERIC_ALL, 0, 0, true},
        {"deleting where deletion is not shared", GENERIC_READ, R | W, DELETE, R | W | D, 0, false},
        {"deleting where deletion is shared", GENERIC_READ, R | W | D, DELETE, R | W | D, 0, true},
        {"a reader that does not share deletion with a deleter", DELETE, R | W | D, GENERIC_READ, R | W, 0, false},
        {"delete on close is deleting", GENERIC_READ, R | W, GENERIC_READ, R | W | D, FILE_FLAG_DELETE_ON_CLOSE,
         false},
        {"all access against a reader sharing everything", GENERIC_READ, R | W | D, GENERIC_ALL, R | W | D, 0, true},
        {"all access not sharing reading", GENERIC_READ, R | W | D, GENERIC_ALL, W | D, 0, false},
    };
    // The whole table runs twice, first with the handle held by HeldElsewhere and then by this
    // process, so the rule is shown for both holders.
    for (bool elsewhere : {true, false}) {
        int index = 0;
        for (const Pair& p : pairs) {
            SCOPED_TRACE(std::string(p.what) + (elsewhere ? ", held by another process" : ", held here"));
            // Each pair gets its own file, fa.bin through fn.bin by index. The second pass reuses
            // the same names, and WriteText's CREATE_ALWAYS must succeed on them, so the first
            // pass's holders must have let go.
            const std::u16string path = u"C:\\Shared\\f" + std::u16string(1, (char16_t)(u'a' + index++)) + u".bin";
            ASSERT_TRUE(WriteText(path.c_str(), "kept"));
            std::unique_ptr<HeldElsewhere> other;
            HANDLE here = INVALID_HANDLE_VALUE;
            if (elsewhere) {
                other = std::make_unique<HeldElsewhere>(path.c_str(), p.heldAccess, p.heldShare);
                ASSERT_TRUE(other->Opened());
            } else {
                here = CreateFileW(path.c_str(), p.heldAccess, p.heldShare, nullptr, OPEN_EXISTING, 0, nullptr);
                ASSERT_NE(here, INVALID_HANDLE_VALUE);
            }
            // Cleared so that the error streamed after a failed EXPECT_NE, or compared after a
            // refusal, comes from this CreateFileW and not from an earlier call.
            SetLastError(ERROR_SUCCESS);
            HANDLE h = CreateFileW(path.c_str(), p.access, p.share, nullptr, OPEN_EXISTING, p.flags, nullptr);
            if (p.opens) {
                EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
            } else {
                EXPECT_EQ(h, INVALID_HANDLE_VALUE);
                EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
            }
            // Both handles close before the next pair. The HeldElsewhere in other is destroyed
            // when the unique_ptr leaves scope at the end of the iteration.
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            if (here != INVALID_HANDLE_VALUE) CloseHandle(here);
        }
    }
}

// While another process holds a file or folder without sharing deletion,
// it is neither deleted, moved, replaced nor truncated, and keeps what it
// holds; with deletion shared, or once the handle is closed, all of that
// works.
TEST_F(SharingTest, HeldFilesAreNeitherDeletedNorReplaced)
{
    const WCHAR* held = u"C:\\Shared\\held.ini";
    const WCHAR* other = u"C:\\Shared\\other.ini";
    ASSERT_TRUE(WriteText(held, "old"));
    ASSERT_TRUE(WriteText(other, "new"));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Shared\\Folder", nullptr));
    {
        // The file is held for reading and shares only reading, so anything needing write or
        // delete access to it is refused. The folder shares reading and writing but not deletion.
        HeldElsewhere file(held, GENERIC_READ, R);
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
        HeldElsewhere folder(u"C:\\Shared\\Folder", GENERIC_READ, R | W, FILE_FLAG_BACKUP_SEMANTICS);
        ASSERT_TRUE(file.Opened());
        ASSERT_TRUE(folder.Opened());
        struct Refused {
            const char* what;
            std::function<BOOL()> call;
        };
        // Deleting, moving away and being replaced all need delete access to held, and
        // CREATE_ALWAYS needs to write to it; its holder shares neither. Removing the folder needs
        // deletion, which the folder's holder does not share.
        const Refused refused[] = {
            {"delete", [&] { return DeleteFileW(held); }},
            {"move away", [&] { return MoveFileExW(held, u"C:\\Shared\\moved.ini", 0); }},
            {"replace", [&] { return MoveFileExW(other, held, MOVEFILE_REPLACE_EXISTING); }},
            {"remove the folder", [&] { return RemoveDirectoryW(u"C:\\Shared\\Folder"); }},
            {"create anew", [&] {
                 // CREATE_ALWAYS would truncate the existing file. The lambda closes any handle it
                 // got and turns the result into the BOOL the loop expects.
                 HANDLE h = CreateFileW(held, GENERIC_WRITE, R | W, nullptr, CREATE_ALWAYS, 0, nullptr);
                 if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
                 return h != INVALID_HANDLE_VALUE;
             }},
        };
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.what);
            // Reset so the sharing-violation check reflects only this call.
            SetLastError(ERROR_SUCCESS);
            EXPECT_FALSE(r.call());
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
        }
        // After the refusals nothing has changed: held keeps its text, other was not consumed by
        // the refused replace, the folder stands, and no moved.ini appeared.
        EXPECT_EQ(ReadText(held), "old");
        EXPECT_EQ(ReadText(other), "new");
        EXPECT_TRUE(Exists(u"C:\\Shared\\Folder"));
        EXPECT_FALSE(Exists(u"C:\\Shared\\moved.ini"));
    }
    // The holders are gone.
    EXPECT_TRUE(MoveFileExW(other, held, MOVEFILE_REPLACE_EXISTING));
    // The replace that was refused before now succeeds, so held carries other's text.
    EXPECT_EQ(ReadText(held), "new");
    EXPECT_TRUE(RemoveDirectoryW(u"C:\\Shared\\Folder"));

    // A holder that shares deletion does not block DeleteFileW, even while its handle stays open.
    HeldElsewhere sharing(held, GENERIC_READ, R | W | D);
    ASSERT_TRUE(sharing.Opened());
    EXPECT_TRUE(DeleteFileW(held)) << "deletion is shared";
}

// A handle is released by CloseHandle, by the end of its process, and by
// the death of its process.
TEST_F(SharingTest, HandlesGoWithTheirCloseOrTheirProcess)
{
    const WCHAR* path = u"C:\\Shared\\a.bin";
    ASSERT_TRUE(WriteText(path, "a"));
    // Opens with DELETE access and shares everything, so it is refused only while some handle on
    // path leaves out FILE_SHARE_DELETE. That makes it a probe for whether such a handle still
    // exists.
    auto deletable = [&] {
        SetLastError(ERROR_SUCCESS);
        HANDLE h = CreateFileW(path, DELETE, R | W | D, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    };

    // Share mode 0 shares nothing, so the probe must fail until CloseHandle.
    HANDLE h = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(deletable());
    CloseHandle(h);
    EXPECT_TRUE(deletable()) << "closed";

    // The child opens path with no sharing and exits without closing. It returns 0 when the open
    // succeeded, so a result of 0 means the handle existed, and the probe that follows shows the
    // exit released it.
    EXPECT_EQ(InChild([&] {
                  // Left open when the process exits.
                  return CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                         INVALID_HANDLE_VALUE;
              }),
              0);
    EXPECT_TRUE(deletable()) << "its process ended";

    // Held with share mode 0 and released by Kill, not by a close. The final DeleteFileW leaves
    // the folder as the test found it.
    HeldElsewhere killed(path, GENERIC_WRITE, 0);
    ASSERT_TRUE(killed.Opened());
    EXPECT_FALSE(deletable());
    killed.Kill();
    EXPECT_TRUE(deletable()) << "its process was killed";
    EXPECT_TRUE(DeleteFileW(path));
}

}  // namespace
