// The check that every placed symbol of a page read with PageReader was
// read once, inside its box, and nothing else.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "PageReader.h"
#include "reader/BarcodeReader.h"

namespace fixtures {

// The linear symbologies' codes.
inline constexpr std::initializer_list<int> kLinearCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13};

// Every placed symbol read once with its text, inside its box, and nothing else.
inline void ExpectExactly(const PageReader& r, const std::vector<PlacedSymbol>& placed, const std::string& what)
{
    std::vector<bool> found(placed.size(), false);
    for (int32_t i = 0; i < r.list.count; ++i) {
        const BarcodeResult& res = r.list.items[i];
        bool bMatch = false;
        for (size_t k = 0; k < placed.size() && !bMatch; ++k) {
            const auto& s = placed[k];
            if (!found[k] && s.name == SymbologyName(res.symbology) && s.text == res.text && BoxHolds(res, s.cx, s.cy))
                found[k] = bMatch = true;
        }
        EXPECT_TRUE(bMatch) << what << ": phantom " << SymbologyName(res.symbology) << " \"" << res.text << "\" at "
                            << res.box.x << "," << res.box.y;
    }
    for (size_t k = 0; k < placed.size(); ++k)
        EXPECT_TRUE(found[k]) << what << ": missed " << placed[k].name << " \"" << placed[k].text << "\" at "
                              << placed[k].cx << "," << placed[k].cy;
}

}  // namespace fixtures
