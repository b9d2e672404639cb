// Every program of the machine, run while a hung process holds the
// registry's lock: it waits once, says why it stops, exits non-zero, and
// shows, prints or saves nothing in place of what it could not read or write.
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "HungLockHolder.h"
#include "ProgramRun.h"
#include "ScratchFolder.h"
#include "TestPrinters.h"

namespace {

class HeldLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.MakeUnique("kw-held-lock-"));
        m_machine = m_scratch.Path() + "/machine";
        std::string output;
        ASSERT_EQ(Run("kw-machine' init", &output), 0) << output;
        ASSERT_EQ(Run("kw-machine' add-printer Desk '" + Narrow(kHK94) + "'", &output), 0) << output;
        ASSERT_EQ(Run("kw-mediamanager' --printer Desk new Kept width=100 length=50 left=0 right=0", &output), 0)
            << output;
        std::ofstream(m_scratch.Path() + "/page.pgm", std::ios::binary)
            << "P5\n16 16\n255\n" << std::string(128, '\xff') << std::string(128, '\0');
    }
    void TearDown() override { m_scratch.Remove(); }
    int Run(const std::string& command, std::string* pOutput, unsigned waitMs = 20000)
    {
        return RunProgram("KW_MACHINE='" + m_machine + "' KW_TEST_LOCK_WAIT_MS=" + std::to_string(waitMs) + " '" +
                              std::string(KW_BIN_DIR) + "/" + command,
                          pOutput);
    }
    ScratchFolder m_scratch;
    std::string m_machine;
};

TEST_F(HeldLockTest, EveryProgramFailsAfterOneWait)
{
    // Note: "Desk" is a printer of the machine in each command.
    const std::string page = "'" + m_scratch.Path() + "/page.pgm'";
    struct Case {
        const char* what;
        std::string command;
    };
    const Case cases[] = {
        {"kw-machine list-media", "kw-machine' list-media '" + Narrow(kHK94) + "'"},
        {"kw-mediamanager list", "kw-mediamanager' --printer Desk list"},
        {"kw-mediamanager new", "kw-mediamanager' --printer Desk new Shelf width=100 length=50 left=0 right=0 list"},
        {"kw-runjob", "kw-runjob' --printer Desk --copies 2 --out '" + m_scratch.Path() + "/job.prn' " + page},
        {"kw-preferences --list", "kw-preferences' --printer Desk --list"},
    };
    const unsigned kWaitMs = 2000;
    kwtest::HungLockHolder holder(m_machine + "/registry.lock");
    ASSERT_TRUE(holder.Held());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(Run(c.command, &output, kWaitMs), 0) << output;
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_NE(output.find("registry.lock has been held by another process for more than 2 seconds"),
                  std::string::npos)
            << output;
        // One wait, not one per call.
        EXPECT_LT(waited, std::chrono::milliseconds(kWaitMs * 7 / 4)) << output;
        for (const char* made : {"  saved\n", "\tKept", "built-in", "2X4", "byte(s) written"})
            EXPECT_EQ(output.find(made), std::string::npos) << made << " in:\n" << output;
    }
    holder.Release();
    // Nothing was stored or registered for the medium that was not saved.
    std::string output;
    ASSERT_EQ(Run("kw-machine' list-media '" + Narrow(kHK94) + "'", &output), 0) << output;
    EXPECT_NE(output.find("Desk\tKept"), std::string::npos) << output;
    EXPECT_EQ(output.find("Shelf"), std::string::npos) << output;
    ASSERT_EQ(Run("kw-mediamanager' --printer Desk new Shelf width=100 length=50 left=0 right=0", &output), 0)
        << output;
    EXPECT_NE(output.find("  saved\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Unable"), std::string::npos) << output;
}

}  // namespace
