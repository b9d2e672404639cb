// Reading a spool stream back with the printer stand-in and checking each
// decoded label against the page it came from.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JobFixture.h"
#include "PrinterSim.h"

inline std::vector<kwprinter::PrintRun> ReadBack(const std::string& spool)
{
    kwprinter::StreamResult r =
        kwprinter::ReadCommandStream(reinterpret_cast<const uint8_t*>(spool.data()), spool.size());
    EXPECT_TRUE(r.ok) << r.error << " at " << r.errorOffset;
    return r.runs;
}

inline bool PrintedDot(const kwprinter::PrintRun& run, LONG x, LONG y)
{
    const uint8_t b = run.image[static_cast<size_t>(y) * run.stride + (x >> 3)];
    return ((b >> (7 - (x & 7))) & 1) == 0;
}

// The label the page should give: threshold halftoning, then the turn and the
// quarter turn of the settings; the page fills the label exactly.
inline void ExpectLabel(const kwprinter::PrintRun& run, const GreyImage& page, bool landscape, bool turn,
                 const std::string& what)
{
    const LONG LW = landscape ? page.height : page.width;
    const LONG LH = landscape ? page.width : page.height;
    ASSERT_EQ(run.rows, static_cast<uint32_t>(LH)) << what;
    ASSERT_EQ(run.stride, static_cast<uint32_t>((LW + 31) / 32 * 4)) << what;
    LONG mismatches = 0;
    for (LONG y = 0; y < LH; ++y) {
        for (LONG x = 0; x < LW; ++x) {
            LONG px, py;
            if (!landscape) {
                px = turn ? page.width - 1 - x : x;
                py = turn ? page.height - 1 - y : y;
            } else if (turn) {
                px = y;
                py = page.height - 1 - x;
            } else {
                px = page.width - 1 - y;
                py = x;
            }
            if (PrintedDot(run, x, y) != (page.At(px, py) < 128)) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0) << what;
}

// Pages that differ from each other and have no symmetry.
inline GreyImage LabelPage(LONG w, LONG h, int n)
{
    return GreyImage(w, h, [=](LONG x, LONG y) {
        if (x < 10 + n * 30 && y < 20) return BYTE(0);                   // a block that grows per page
        if ((x + 2 * y + n) % 97 < 9) return BYTE(40);                  // diagonal lines
        if (y > h - 60 && (x / (3 + n)) % 2 == 0) return BYTE(100);     // bars
        if (x > w / 2 && y > h / 2 && y < h / 2 + 80) return BYTE(200);  // light grey, prints white
        return BYTE(255);
    });
}

