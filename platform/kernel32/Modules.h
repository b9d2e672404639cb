// Loaded modules. Internal.
#pragma once

#include "windef.h"

namespace kw {
// True when the address lies inside the module (its own code or data).
bool ModuleContains(HMODULE hModule, const void* address);
// The module's symbol, only when the module itself defines it.
void* ModuleOwnSymbol(HMODULE hModule, const char* name);
}  // namespace kw
