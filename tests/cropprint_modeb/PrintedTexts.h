// What the engine reads on each label the printer stand-in decoded from a
// spool stream, sorted.
#pragma once

#include <string>
#include <vector>

#include "LabelCheck.h"
#include "ModeBFixture.h"

inline std::vector<std::vector<std::string>> PrintedTexts(const std::vector<kwprinter::PrintRun>& runs)
{
    std::vector<std::vector<std::string>> out;
    for (const kwprinter::PrintRun& run : runs) {
        const uint32_t w = run.stride * 8, h = run.rows;
        std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 255);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (PrintedDot(run, static_cast<LONG>(x), static_cast<LONG>(y))) grey[static_cast<size_t>(y) * w + x] = 0;
        out.push_back(modeb::Sorted(modeb::ReadTexts(grey.data(), w, h, w)));
    }
    return out;
}
