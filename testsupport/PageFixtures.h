// Small helpers shared by the page-out tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "CommandStream.h"

// Copies a UTF-16 text into a fixed buffer, terminated.
template <size_t N>
void SetText(WCHAR (&dst)[N], const WCHAR* src)
{
    size_t i = 0;
    for (; i + 1 < N && src[i] != 0; ++i) dst[i] = src[i];
    dst[i] = 0;
}

// The header of an 8-bit grey band (or page) of lWidth x lRows, bottom-up
// as the host hands bands over, rows padded to 4 bytes.
inline BITMAPINFOHEADER GreyBandHeader(LONG lWidth, LONG lRows)
{
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = lWidth;
    bih.biHeight = lRows;
    bih.biPlanes = 1;
    bih.biBitCount = 8;
    bih.biSizeImage = static_cast<DWORD>((lWidth + 3) / 4 * 4 * lRows);
    return bih;
}

// A device object whose host procedure table appends every spool write to a
// string.
struct SpoolCapture {
    std::string bytes;
    HOST_DRVPROCS procs{&SpoolCapture::Write};
    DEVOBJ dev{};

    SpoolCapture()
    {
        dev.dwSize = sizeof dev;
        dev.pDrvProcs = &procs;
        Current() = this;
    }
    ~SpoolCapture()
    {
        if (Current() == this) Current() = nullptr;
    }
    PDEVOBJ Device() { return &dev; }

    static SpoolCapture*& Current()
    {
        static SpoolCapture* p = nullptr;
        return p;
    }
    static DWORD Write(PDEVOBJ, PVOID p, DWORD cb)
    {
        if (Current()) Current()->bytes.append(static_cast<const char*>(p), cb);
        return cb;
    }
};

// Splits at CR LF; the text after the last CR LF, if any, is the last line.
inline std::vector<std::string> SplitLines(const std::string& s)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < s.size()) {
        size_t e = s.find("\r\n", pos);
        if (e == std::string::npos) {
            lines.push_back(s.substr(pos));
            break;
        }
        lines.push_back(s.substr(pos, e - pos));
        pos = e + 2;
    }
    return lines;
}
