/*
 * Clock calls: local and UTC wall-clock time as SYSTEMTIME, a monotonic millisecond tick, sleeping
 * and ids. A test call can pin the local time, guarded by g_clockMutex; only GetLocalTime returns
 * the pinned value, while GetSystemTime always reads the real clock.
 */
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "platform_test.h"
#include "winbase.h"

namespace {
std::mutex g_clockMutex;
bool g_fixed = false;
SYSTEMTIME g_fixedTime;

// struct tm counts years from 1900 and months from 0; microseconds are cut down to whole
// milliseconds.
void Fill(SYSTEMTIME* st, const struct tm& t, long usec)
{
    st->wYear = (WORD)(t.tm_year + 1900);
    st->wMonth = (WORD)(t.tm_mon + 1);
    st->wDayOfWeek = (WORD)t.tm_wday;
    st->wDay = (WORD)t.tm_mday;
    st->wHour = (WORD)t.tm_hour;
    st->wMinute = (WORD)t.tm_min;
    st->wSecond = (WORD)t.tm_sec;
    st->wMilliseconds = (WORD)(usec / 1000);
}
}  // namespace

extern "C" {

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        if (g_fixed) {
            *lpSystemTime = g_fixedTime;
            return;
        }
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    localtime_r(&tv.tv_sec, &t);
    Fill(lpSystemTime, t, tv.tv_usec);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    gmtime_r(&tv.tv_sec, &t);
    Fill(lpSystemTime, t, tv.tv_usec);
}

ULONGLONG GetTickCount64()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (ULONGLONG)ts.tv_sec * 1000 + (ULONGLONG)ts.tv_nsec / 1000000;
}

// Truncation to 32 bits wraps after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return (DWORD)GetTickCount64(); }

void Sleep(DWORD dwMilliseconds)
{
    struct timespec ts = {(time_t)(dwMilliseconds / 1000), (long)(dwMilliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the time still left into ts, so the loop sleeps only the
    // remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

DWORD GetCurrentProcessId() { return (DWORD)getpid(); }
DWORD GetCurrentThreadId() { return (DWORD)gettid(); }

void PlatTest_SetLocalTime(const SYSTEMTIME* time)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // A null time removes the pin.
    g_fixed = time != nullptr;
    if (time) g_fixedTime = *time;
}

}  // extern "C"
