#include "machine/Folder.h"

#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "machine/FileIo.h"
#include "machine/Lock.h"

namespace kw {

namespace {

std::mutex g_folderMutex;
std::string g_override;
bool g_hasOverride = false;
std::atomic<uint64_t> g_generation{1};
std::string g_preparedFor;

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
    std::lock_guard<std::mutex> lock(g_folderMutex);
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
        // State files a killed process was writing aside.
        RemoveLeftoversOfEndedProcesses(root);
        g_preparedFor = root;
        g_generation++;
    }
    generation = g_generation.load();
    return root;
}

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
    }
    MachineFolder();
}

}  // namespace kw
