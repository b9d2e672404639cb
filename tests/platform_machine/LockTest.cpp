// The machine lock across threads and processes.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "machine/Machine.h"

namespace {

class MachineLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kw-machine-lock-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = tmpl;
        kw::SetMachineFolderOverride(m_folder.c_str());
    }
    void TearDown() override
    {
        kw::SetMachineFolderOverride(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    std::string m_folder;
};

// True when fd becomes readable within ms milliseconds.
bool ReadableWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// A lock taken again by the thread that holds it (the platform calling back
// into a plug-in that calls the platform) keeps the file lock, and so does
// every lock taken after it: a writer in another process waits.
TEST_F(MachineLockTest, NestedLockLeavesTheNextLockExclusive)
{
    int go[2], taken[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(taken), 0);
    pid_t pid = fork();
    if (pid == 0) {
        char c;
        if (read(go[0], &c, 1) != 1) _exit(2);
        kw::MachineLock writer("registry");
        _exit(write(taken[1], "t", 1) == 1 ? 0 : 3);
    }
    {
        kw::MachineLock outer("registry");
        kw::MachineLock inner("registry");
    }
    {
        kw::MachineLock again("registry");
        ASSERT_EQ(write(go[1], "g", 1), 1);
        EXPECT_FALSE(ReadableWithin(taken[0], 300)) << "the other process took the lock while this one held it";
    }
    EXPECT_TRUE(ReadableWithin(taken[0], 10000)) << "the other process never got the lock";
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {go[0], go[1], taken[0], taken[1]}) close(fd);
}

}  // namespace
