#include "machine/Folder.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "machine/FileIo.h"
#include "machine/Lock.h"

namespace kw {

namespace {

std::mutex g_folderMutex;
std::string g_override;
bool g_hasOverride = false;
std::atomic<uint64_t> g_generation{1};
std::string g_preparedFor;
// The folder whose leftovers were swept last, and by which process (a child
// made by fork is a program of its own and sweeps anew).
std::string g_sweptFor;
pid_t g_sweptPid = 0;

std::vector<void (*)(const std::string&)>& Sweeps()
{
    static auto* sweeps = new std::vector<void (*)(const std::string&)>();
    return *sweeps;
}

// Entries of the machine's window list ("<pid>.<window>") of processes that
// ended, and the copies they were writing aside ("<name>.new.<pid>").
void SweepWindowEntries(const std::string& root)
{
    const std::string folder = root + "/windows";
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (NameOfEndedProcess(name)) unlink((folder + "/" + name).c_str());
    }
    closedir(d);
}

void PrepareTree(const std::string& root)
{
    MakeDirs(root + "/drive_c/Windows/System32/spool/drivers/x64/3");
    MakeDirs(root + "/drive_c/Windows/System32/spool/PRINTERS");
    MakeDirs(root + "/drive_c/Temp");
    MakeDirs(root + "/drive_c/Users/User/Documents");
    MakeDirs(root + "/drive_c/ProgramData");
}

}  // namespace

std::string MachineFolder()
{
    uint64_t generation = 0;
    return MachineFolder(generation);
}

std::string MachineFolder(uint64_t& generation)
{
    std::unique_lock<std::mutex> lock(g_folderMutex);
    std::string root;
    if (g_hasOverride) {
        root = g_override;
    } else if (const char* env = getenv("KW_MACHINE"); env && *env) {
        root = env;
    } else {
        const char* home = getenv("HOME");
        root = std::string(home && *home ? home : "/tmp") + "/.kw-machine";
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root != g_preparedFor) {
        PrepareTree(root);
        g_preparedFor = root;
        g_generation++;
    }
    const bool sweep = root != g_sweptFor || getpid() != g_sweptPid;
    if (sweep) {
        g_sweptFor = root;
        g_sweptPid = getpid();
        // State files a killed process was writing aside, and its windows.
        RemoveLeftoversOfEndedProcesses(root);
        SweepWindowEntries(root);
    }
    generation = g_generation.load();
    lock.unlock();
    // The other sweeps take machine locks, which ask for the folder.
    if (sweep)
        for (auto* s : Sweeps()) s(root);
    return root;
}

void AddLeftoverSweep(void (*sweep)(const std::string& root)) { Sweeps().push_back(sweep); }

uint64_t MachineGeneration()
{
    uint64_t generation = 0;
    MachineFolder(generation);
    return generation;
}

void SetMachineFolderOverride(const char* path)
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        g_hasOverride = path != nullptr;
        g_override = path ? path : "";
        g_preparedFor.clear();
        g_sweptFor.clear();
    }
    MachineFolder();
}

void ResetMachineFolder()
{
    std::string root = MachineFolder();
    if (root.size() > 1) {
        // Other processes that keep what they read of this machine learn
        // that it is gone before its files go.
        MarkMachineChanged(root);
        DIR* d = opendir(root.c_str());
        if (d) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                RemoveTree(root + "/" + e->d_name);
            }
            closedir(d);
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        g_preparedFor.clear();
        g_sweptFor.clear();
    }
    MachineFolder();
}

}  // namespace kw
