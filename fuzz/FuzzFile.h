// The input of a fuzz target written as a file of the machine's drive.
#pragma once

#include <cstdint>
#include <cstdio>

#include <platform_test.h>

inline const WCHAR kFuzzSettingsFile[] = u"C:\\Users\\Fuzz\\Documents\\settings.dat";

inline bool WriteFuzzFile(const WCHAR* pszPath, const uint8_t* data, size_t size)
{
    char hostPath[4096];
    if (!PlatTest_ToHostPath(pszPath, hostPath, sizeof hostPath)) return false;
    FILE* f = std::fopen(hostPath, "wb");
    if (!f) return false;
    const bool bWritten = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && bWritten;
}
