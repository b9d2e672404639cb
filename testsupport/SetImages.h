// The generated reader set: two-dimensional symbols drawn by libzint's module
// matrices under the conditions documents put them in (sizes, turns, tilts,
// blur, noise, low contrast, perspective, print and scan, GS1 element
// strings), alone and on A4 pages (symbols alone, or among lines of text,
// clean, skewed or scanned), and A4 sheets of product labels that carry
// Code 128 symbols. The same seed gives the same images on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"

namespace readerset {

// Code 128 is drawn only on the sheets of product labels (LinearPage); the
// two-dimensional symbologies on every other family.
enum class Symbology { Qr, DataMatrix, DataMatrixRect, Pdf417, HanXin, Code128, Count };
// Keystone: one edge of the upright symbol 2 to 10 % shorter than the one
// opposite; Light: lighting that falls off across the image to 25 to 55 % of
// white; Spread: ink spread or eroded by a tenth to a quarter of a module at
// every edge; SaltPepper: single pixels turned black or white.
enum class Family {
    Clean, Small, Turn, Tilt, Blur, Noise, Grey, Perspective, PrintScan, A4,
    Keystone, Light, Spread, SaltPepper,
    Gs1,          // single symbols holding GS1 element strings
    TextPage,     // A4 pages at 300 dpi with lines of text among the symbols
    TextSkew,     // the same, the whole page turned by a few degrees
    TextScan,     // the same, printed and scanned
    LinearPage,   // A4 sheets at 300 dpi of eight product labels, each with a Code 128
    Count
};
// GS1 element strings are drawn by the GS1 family and on the text pages
// alone (where the symbology takes them), so that a list of every content
// kind gives the other families the images they always had.
enum class Content { Digits, Text, Binary, Latin1, Utf8, Kanji, Chinese, Gs1, Count };

const char* SymbologyKey(Symbology s);
const char* FamilyKey(Family f);
const char* ContentKey(Content c);

// Whether the family's images are whole pages of several symbols.
bool IsPage(Family f);
// Whether the symbology is a linear one.
bool IsLinear(Symbology s);

// One symbol drawn into an image: the bytes it holds and the text a reader
// must return for it (UTF-8).
struct DrawnSymbol {
    Symbology symbology = Symbology::Qr;
    Content content = Content::Text;
    std::string bytes;   // the text a reader must print: what zint encoded (UTF-8 unless binary); for
                         // GS1 the element strings, a byte 0x1D after a field of variable length
                         // that another follows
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
// refused every content tried, or when the symbology is not drawn under the
// family. A4 pages hold several symbols and take their resolution from `dpis`
// (203, 300, 600); the text pages and label sheets are at 300 dpi.
SetImage MakeSetImage(Symbology s, Family f, uint32_t seed, int index, const std::vector<Content>& contents,
                      const std::vector<int>& dpis);

// Conditions the set draws symbols under, for tests that draw their own:
// a separable Gaussian blur; Gaussian noise of sigma grey levels (state: the
// set's random state); ink spread (dark grows by `radius` pixels at every
// edge) or, for a negative radius, erosion.
void Blur(fixtures::Page& page, double sigma);
void AddNoise(fixtures::Page& page, double sigma, uint32_t& state);
void SpreadInk(fixtures::Page& page, double radius);

// The Latin-1 bytes of a UTF-8 text, as a reader returns a Latin-1 content
// without a character-set mark; "" when the text holds a character beyond
// Latin-1.
std::string Latin1Of(const std::string& utf8);

}  // namespace readerset
