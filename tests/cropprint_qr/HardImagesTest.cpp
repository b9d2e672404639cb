// Symbols of the generated reader set under hard conditions, read through
// the whole reader: each is read once with its text.
#include <gtest/gtest.h>

#include <string>

#include "PageReader.h"
#include "SetImages.h"
#include "reader/BarcodeReader.h"

namespace {

using readerset::Family;
using readerset::Symbology;

struct HardCase {
    Symbology symbology;
    Family family;
    uint32_t seed;
    int index;
    const char* description;
};

void ExpectReadOnce(const HardCase& c)
{
    std::vector<readerset::Content> contents;
    for (int i = 0; i < static_cast<int>(readerset::Content::Count); ++i)
        contents.push_back(static_cast<readerset::Content>(i));
    const readerset::SetImage img = readerset::MakeSetImage(c.symbology, c.family, c.seed, c.index, contents, {300});
    const std::string what = std::string(readerset::SymbologyKey(c.symbology)) + " " + readerset::FamilyKey(c.family) +
                             " seed " + std::to_string(c.seed) + " #" + std::to_string(c.index);
    ASSERT_EQ(img.symbols.size(), 1u) << what;
    ASSERT_EQ(img.description, c.description) << what;
    fixtures::PageReader r({SYMBOLOGY_QR, SYMBOLOGY_DATAMATRIX, SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT});
    ASSERT_EQ(r.Read(img.page, static_cast<uint32_t>(img.dpi)), 0) << what;
    ASSERT_EQ(r.list.count, 1) << what << ": " << img.description;
    EXPECT_EQ(std::string(r.list.items[0].text), readerset::RecordText(img.symbols[0])) << what;
}

// Lit from one side down to a quarter or a third of white at the other: the
// paper at the dim end is as dark as the ink at either fixed threshold.
TEST(HardImages, UnevenLightIsReadAgainstTheLight)
{
    const HardCase cases[] = {
        {Symbology::Qr, Family::Light, 7, 8, "module 6.25 angle 90.0 light down to 0.27 towards 312"},
        {Symbology::Qr, Family::Light, 99, 5, "module 7.80 angle 0.0 light down to 0.25 towards 301"},
        {Symbology::Qr, Family::Light, 99, 17, "module 3.34 angle 180.0 light down to 0.28 towards 13"},
        {Symbology::Pdf417, Family::Light, 7, 12, "module 3.07 angle 90.0 light down to 0.36 towards 265"},
        {Symbology::Pdf417, Family::Light, 99, 9, "module 4.58 angle 180.0 light down to 0.28 towards 116"},
        {Symbology::DataMatrix, Family::Light, 7, 9, "module 3.20 angle 90.0 light down to 0.26 towards 240"},
    };
    for (const HardCase& c : cases)
        ExpectReadOnce(c);
}

// Sprinkled with 2 to 8 % of lone black and white pixels: the specks break
// finder patterns and codeword elements at every threshold; the image
// smoothed by a median reads.
TEST(HardImages, SaltAndPepperIsReadOnceSmoothed)
{
    const HardCase cases[] = {
        {Symbology::Qr, Family::SaltPepper, 7, 1, "module 4.44 angle 270.0 salt and pepper 0.071"},
        {Symbology::Qr, Family::SaltPepper, 99, 3, "module 4.51 angle 90.0 salt and pepper 0.023"},
        {Symbology::Pdf417, Family::SaltPepper, 7, 4, "module 7.64 angle 0.0 salt and pepper 0.024"},
        {Symbology::Pdf417, Family::SaltPepper, 7, 7, "module 5.39 angle 90.0 salt and pepper 0.060"},
    };
    for (const HardCase& c : cases)
        ExpectReadOnce(c);
}

}  // namespace
