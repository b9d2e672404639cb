// The checks of pages read with PageReader: every placed symbol read once,
// inside its box, and nothing else; and images of the generated reader set
// read as their one symbol.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "PageReader.h"
#include "SetImages.h"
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

// An image of the generated reader set at 300 dpi, with what it shows.
struct SetImageCase {
    readerset::Family family;
    uint32_t seed;
    int index;
    const char* description;
};

// A generated image is held by what it shows as well as by its place in the
// set: a change of the generator that draws another image under the same
// seed and index stops the test instead of quietly testing something else.
#define KW_ASSERT_SET_IMAGE(img, expected, what) \
    ASSERT_EQ((img).description, std::string(expected)) << (what) << ": the generator drew another image"

// What the check of set images does after an image that does not read as
// exactly one symbol: go on with the next image, or stop.
enum class OnWrongCount { GoOn, Stop };

// Each image of `symbology` in the set, its contents drawn from `contents`,
// read by a reader of the `codes` symbologies, gives its one symbol, once,
// with its text.
inline void ExpectEachSetImageReadOnce(readerset::Symbology symbology, std::initializer_list<int> codes,
                                       const std::vector<SetImageCase>& cases,
                                       const std::vector<readerset::Content>& contents, OnWrongCount onWrongCount)
{
    for (const SetImageCase& c : cases) {
        const readerset::SetImage img = readerset::MakeSetImage(symbology, c.family, c.seed, c.index, contents, {300});
        ASSERT_EQ(img.symbols.size(), 1u);
        const std::string what = std::string(readerset::FamilyKey(c.family)) + " seed " + std::to_string(c.seed) +
                                 " #" + std::to_string(c.index) + ": " + img.description;
        KW_ASSERT_SET_IMAGE(img, c.description, what);
        PageReader r(codes);
        ASSERT_EQ(r.Read(img.page, 300), 0);
        if (onWrongCount == OnWrongCount::Stop) {
            ASSERT_EQ(r.list.count, 1) << what;
        } else {
            EXPECT_EQ(r.list.count, 1) << what;
            if (r.list.count != 1)
                continue;
        }
        EXPECT_EQ(std::string(r.list.items[0].text), img.symbols[0].bytes) << what;
    }
}

}  // namespace fixtures
