// The machine folder: the state of one Windows machine kept in one folder.
// Internal to the platform.
#pragma once

#include <cstdint>
#include <string>

namespace kw {

// $KW_MACHINE, or $HOME/.kw-machine; made on first use with its drive tree.
std::string MachineFolder();
// The same, with its generation (see below) read at the same time.
std::string MachineFolder(uint64_t& generation);
// Changes whenever the machine folder is switched or reset, so caches of
// machine state know to reload.
uint64_t MachineGeneration();
void SetMachineFolderOverride(const char* path);
// Runs sweep(root) once in each process for each machine folder it starts
// to use, after the folder is prepared: what processes that were killed left
// there is removed when the next program starts. The platform's parts
// register their sweeps at load.
void AddLeftoverSweep(void (*sweep)(const std::string& root));
void ResetMachineFolder();

}  // namespace kw
