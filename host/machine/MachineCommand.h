// Commands of the machine tool.  A source file adds a command by defining a
// static MachineCommand; main finds it by name:
//
//   static int RunListForms(int argc, char** argv);
//   static MachineCommand s_listForms("list-forms", "PRINTER  list the printer's forms", RunListForms);
//
// run receives the command's own arguments: argv[0] is the command name.
#pragma once

#include <cstdio>
#include <vector>

struct MachineCommand {
    const char* name;
    const char* help;
    int (*run)(int argc, char** argv);

    MachineCommand(const char* pszName, const char* pszHelp, int (*pfnRun)(int argc, char** argv));

    // Every registered command, in registration order.
    static std::vector<const MachineCommand*>& All();
    // The command of that name, or null.
    static const MachineCommand* Find(const char* pszName);
};

// Lists the driver names of the 19 models, one a line, under a heading.
void PrintDriverNames(FILE* f);
