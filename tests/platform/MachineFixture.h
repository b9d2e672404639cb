// Every test runs on a machine folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <platform_test.h>
#include <windows.h>

#include "MachineSetUp.h"

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeMachineFolder(m_scratch, "kw-platform-test-"));
        m_folder = m_scratch.Path();
    }
    void TearDown() override
    {
        PlatTest_FailAllocation(0);
        PlatTest_DenyRegistryWrites(FALSE);
        PlatTest_DenySpoolerWrites(FALSE);
        PlatTest_SetSpoolWriteLimit(-1);
        m_scratch.Remove();
    }
    // Runs body in a child process (another process of the same machine);
    // its exit status is the number of failed checks.
    static int InChild(const std::function<int()>& body)
    {
        pid_t pid = fork();
        if (pid == 0) _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    // Adds a local printer of a driver; its handle, or null.
    static HANDLE AddLocalPrinter(const WCHAR* name, const WCHAR* driver = u"HK-94")
    {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(name);
        info.pDriverName = const_cast<LPWSTR>(driver);
        info.pPortName = const_cast<LPWSTR>(u"USB001");
        return AddPrinterW(nullptr, 2, (LPBYTE)&info);
    }
    ScratchFolder m_scratch;
    std::string m_folder;
};

inline std::u16string W(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }
