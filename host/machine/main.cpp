// kw-machine: makes and inspects the stand-in Windows machine named by
// KW_MACHINE (default $HOME/.kw-machine).
#include <cstdio>
#include <cstring>

#include "MachineCommand.h"
#include "ModelTables.h"
#include "Utf8Text.h"

MachineCommand::MachineCommand(const char* pszName, const char* pszHelp, int (*pfnRun)(int argc, char** argv))
    : name(pszName), help(pszHelp), run(pfnRun)
{
    All().push_back(this);
}

std::vector<const MachineCommand*>& MachineCommand::All()
{
    static std::vector<const MachineCommand*> commands;
    return commands;
}

const MachineCommand* MachineCommand::Find(const char* pszName)
{
    for (const MachineCommand* pCommand : All()) {
        if (std::strcmp(pCommand->name, pszName) == 0) return pCommand;
    }
    return nullptr;
}

void PrintDriverNames(FILE* f)
{
    std::fprintf(f, "Driver names (DRIVERNAME), one per model:\n");
    for (const ModelLimitsRow& row : ModelLimitsTable) std::fprintf(f, "  %s\n", Utf16ToUtf8(row.szModelName).c_str());
}

static void Usage(FILE* f)
{
    std::fprintf(f, "usage: kw-machine COMMAND [ARGS]\n"
                    "The machine is the folder named by KW_MACHINE (default $HOME/.kw-machine).\n"
                    "Commands:\n");
    for (const MachineCommand* pCommand : MachineCommand::All())
        std::fprintf(f, "  %-14s %s\n", pCommand->name, pCommand->help);
    PrintDriverNames(f);
}

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const MachineCommand* pCommand = MachineCommand::Find(argv[1]);
    if (pCommand == nullptr) {
        std::fprintf(stderr, "kw-machine: unknown command %s\n", argv[1]);
        Usage(stderr);
        return 2;
    }
    return pCommand->run(argc - 1, argv + 1);
}
