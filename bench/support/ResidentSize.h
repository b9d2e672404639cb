// Resident size of the benchmark process, from /proc/self: how far one piece
// of work raises it above what the process already holds.
#pragma once

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchsupport {

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"), or -1.
inline long StatusKilobytes(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// Runs `work` once with the peak reset first; *pRaiseMB is how far the peak
// rose above the resident size before, *pPeakMB the peak itself (both -1
// when /proc cannot tell).  Free memory that the process keeps for reuse is
// handed back first, so that the raise is what the work itself needs.
template <typename Work>
void MeasurePeak(Work work, double* pRaiseMB, double* pPeakMB)
{
    malloc_trim(0);
    const long before = StatusKilobytes("VmRSS");
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    work();
    const long peak = StatusKilobytes("VmHWM");
    *pRaiseMB = before >= 0 && peak >= 0 ? static_cast<double>(peak - before) / 1024.0 : -1.0;
    *pPeakMB = peak >= 0 ? static_cast<double>(peak) / 1024.0 : -1.0;
}

}  // namespace benchsupport
