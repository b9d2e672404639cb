// The generated reader set: two-dimensional symbols drawn by libzint's module
// matrices under the conditions documents put them in (sizes, turns, tilts,
// blur, noise, low contrast, perspective, print and scan), alone and on A4
// pages. The same seed gives the same images on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"

namespace readerset {

enum class Symbology { Qr, DataMatrix, DataMatrixRect, Pdf417, HanXin, Count };
// Keystone: one edge of the upright symbol 2 to 10 % shorter than the one
// opposite; Light: lighting that falls off across the image to 25 to 55 % of
// white; Spread: ink spread or eroded by a tenth to a quarter of a module at
// every edge; SaltPepper: single pixels turned black or white.
enum class Family {
    Clean, Small, Turn, Tilt, Blur, Noise, Grey, Perspective, PrintScan, A4,
    Keystone, Light, Spread, SaltPepper, Count
};
enum class Content { Digits, Text, Binary, Latin1, Utf8, Kanji, Chinese, Count };

const char* SymbologyKey(Symbology s);
const char* FamilyKey(Family f);
const char* ContentKey(Content c);

// One symbol drawn into an image: the bytes it holds and the text a reader
// must return for it (UTF-8).
struct DrawnSymbol {
    Symbology symbology = Symbology::Qr;
    Content content = Content::Text;
    std::string bytes;   // what zint encoded (UTF-8 unless binary)
    double moduleSize = 0;
    double angle = 0;
};

// The text the engine's result record holds for the symbol: its bytes, with
// Latin-1 contents as Latin-1 bytes.
std::string RecordText(const DrawnSymbol& s);

struct SetImage {
    fixtures::Page page;
    int dpi = 300;
    std::vector<DrawnSymbol> symbols;
    std::string description;   // module size, angle, conditions
};

// Image `index` of the symbology under the family; empty symbols when zint
// refused every content tried. A4 pages hold several symbols and take their
// resolution from `dpis` (203, 300, 600).
SetImage MakeSetImage(Symbology s, Family f, uint32_t seed, int index, const std::vector<Content>& contents,
                      const std::vector<int>& dpis);

}  // namespace readerset
