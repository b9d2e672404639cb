// The machine lock across threads and processes.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ScratchFolder.h"
#include "machine/Machine.h"

namespace {

class MachineLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.MakeUnique("kw-machine-lock-"));
        m_folder = m_scratch.Path();
        kw::SetMachineFolderOverride(m_folder.c_str());
    }
    void TearDown() override
    {
        kw::SetMachineFolderOverride(nullptr);
        m_scratch.Remove();
    }
    ScratchFolder m_scratch;
    std::string m_folder;
};

// True when fd becomes readable within ms milliseconds.
bool ReadableWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// Starts another process that asks for the lock "registry" while `hold`
// holds it (hold calls held() with the lock taken): the other process must
// wait until hold returns, and then get the lock.
void ExpectAnotherProcessWaits(const std::function<void(const std::function<void()>& held)>& hold)
{
    int go[2], taken[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(taken), 0);
    pid_t pid = fork();
    if (pid == 0) {
        char c;
        if (read(go[0], &c, 1) != 1) _exit(2);
        kw::MachineLock writer("registry");
        _exit(writer.Held() && write(taken[1], "t", 1) == 1 ? 0 : 3);
    }
    hold([&] {
        ASSERT_EQ(write(go[1], "g", 1), 1);
        EXPECT_FALSE(ReadableWithin(taken[0], 300)) << "the other process took the lock while this one held it";
    });
    EXPECT_TRUE(ReadableWithin(taken[0], 10000)) << "the other process never got the lock";
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {go[0], go[1], taken[0], taken[1]}) close(fd);
}

// A lock taken again by the thread that holds it (the platform calling back
// into a plug-in that calls the platform) keeps the file lock, and so does
// every lock taken after it: a writer in another process waits.
TEST_F(MachineLockTest, NestedLockLeavesTheNextLockExclusive)
{
    {
        kw::MachineLock outer("registry");
        kw::MachineLock inner("registry");
    }
    ExpectAnotherProcessWaits([](const std::function<void()>& held) {
        kw::MachineLock again("registry");
        held();
    });
}

// The lock file a process keeps open still excludes every other process:
// one forked after it was opened (which shares the open file), and one that
// works on the machine after another process reset it (the kept file is no
// longer the one at the path). A deferred lock excludes once taken.
TEST_F(MachineLockTest, ALockFileKeptOpenStillExcludesOthers)
{
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void(const std::function<void()>&)> hold;
    };
    auto takeOnce = [] { kw::MachineLock once("registry"); };
    auto exclusive = [](const std::function<void()>& held) {
        kw::MachineLock lock("registry");
        held();
    };
    const Case cases[] = {
        {"another process forked after the lock file was opened", takeOnce, exclusive},
        {"the machine reset by another process after the lock file was opened",
         [&] {
             takeOnce();
             pid_t pid = fork();
             if (pid == 0) {
                 kw::ResetMachineFolder();
                 _exit(0);
             }
             waitpid(pid, nullptr, 0);
             ASSERT_TRUE(std::filesystem::exists(m_folder + "/drive_c")) << "the machine was made anew";
         },
         exclusive},
        {"a deferred lock, taken", takeOnce,
         [](const std::function<void()>& held) {
             kw::MachineLock lock("registry", kw::MachineLock::Deferred);
             ASSERT_FALSE(lock.Held());
             ASSERT_TRUE(lock.Take());
             held();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ExpectAnotherProcessWaits(c.hold);
    }
}

}  // namespace
