// The input of a fuzz target written as a file of the machine's drive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <platform_test.h>

// A target whose machine, plug-in or input file cannot be set up has nothing
// to run on: it stops the process, so that a run over its corpus fails loudly
// instead of passing without having tried a single input.
[[noreturn]] inline void FuzzSetUpFailed(const char* pszWhat)
{
    std::fprintf(stderr, "fuzz target set-up failed: %s\n", pszWhat);
    std::abort();
}

inline const WCHAR kFuzzSettingsFile[] = u"C:\\Users\\Fuzz\\Documents\\settings.dat";

// Writes the input; a file that cannot be written ends the process.
inline void WriteFuzzFile(const WCHAR* pszPath, const uint8_t* data, size_t size)
{
    char hostPath[4096];
    if (!PlatTest_ToHostPath(pszPath, hostPath, sizeof hostPath)) FuzzSetUpFailed("the input file has no host path");
    FILE* f = std::fopen(hostPath, "wb");
    if (!f) FuzzSetUpFailed("the input file cannot be made");
    const bool bWritten = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !bWritten) FuzzSetUpFailed("the input file cannot be written");
}
