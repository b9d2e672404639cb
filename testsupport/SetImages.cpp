#include "SetImages.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "HanXinFixtures.h"
#include "LabelArt.h"
#include "MatrixFixtures.h"
#include "QrFixtures.h"

namespace readerset {

using fixtures::NextRandom;
using fixtures::Page;

const char* SymbologyKey(Symbology s)
{
    static const char* const kKeys[] = {"qr", "dm", "dmrect", "pdf417", "hanxin", "code128"};
    return kKeys[static_cast<int>(s)];
}

const char* FamilyKey(Family f)
{
    static const char* const kKeys[] = {"clean",    "small",    "turn",       "tilt",     "blur",     "noise",
                                        "grey",     "perspective", "printscan", "a4",     "keystone", "light",
                                        "spread",   "saltpepper", "gs1",      "textpage", "textskew", "textscan",
                                        "linearpage"};
    return kKeys[static_cast<int>(f)];
}

const char* ContentKey(Content c)
{
    static const char* const kKeys[] = {"digits", "text", "binary", "latin1", "utf8", "kanji", "chinese", "gs1"};
    return kKeys[static_cast<int>(c)];
}

bool IsPage(Family f)
{
    return f == Family::A4 || f == Family::TextPage || f == Family::TextSkew || f == Family::TextScan ||
           f == Family::LinearPage;
}

bool IsLinear(Symbology s)
{
    return s == Symbology::Code128;
}

std::string RecordText(const DrawnSymbol& s)
{
    return s.content == Content::Latin1 ? Latin1Of(s.bytes) : s.bytes;
}

namespace {

// A uniform value in [lo, hi).
double Uniform(uint32_t& state, double lo, double hi)
{
    return lo + (hi - lo) * (NextRandom(state) % 1000000u) / 1000000.0;
}

int Pick(uint32_t& state, int n)
{
    return static_cast<int>(NextRandom(state) % static_cast<uint32_t>(n));
}

// A normally distributed value (Box-Muller).
double Gaussian(uint32_t& state)
{
    const double u1 = (NextRandom(state) % 1000000u + 1) / 1000001.0;
    const double u2 = (NextRandom(state) % 1000000u) / 1000000.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// The bytes of a content kind; *pMode gets zint's input mode and *pEci the
// ECI designator to put in the symbol (0: none).
std::string MakeContent(Content c, uint32_t& state, int* pMode, int* pEci)
{
    static const char* const kTexts[] = {"LOT 42-A/7 $9.50", "Ship to: Hall 3, Dock B", "https://example.com/p/4711",
                                         "Qty 500 pcs, batch 2024-117", "SN:AB12-CD34-EF56"};
    static const char* const kLatin1[] = {"Hauptstra\xC3\x9F" "e 5a, K\xC3\xB6ln", "Se\xC3\xB1or Pe\xC3\xB1" "a",
                                          "Lieferung nach M\xC3\xBCnchen", "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e",
                                          "\xC3\x85se \xC3\x98stergaard, Ume\xC3\xA5"};
    static const char* const kUtf8[] = {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE2\x82\xAC 12",
                                        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xE2\x84\x96 7",
                                        "\xC5\x81\xC3\xB3\xC5\xBA 3 \xE2\x80\x93 \xC5\xBDilina"};
    static const char* const kKanji[] = {"\xE5\x93\x81\xE7\x95\xAA\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91\xEF\xBC\x92",
                                         "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE6\xB8\xAF\xE5\x8C\xBA",
                                         "\xE5\x87\xBA\xE8\x8D\xB7\xE6\x97\xA5\xE4\xBB\x98"};
    static const char* const kChinese[] = {"\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xE6\x9D\xA1\xE7\xA0\x81",
                                           "\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82\xE6\x9C\x9D\xE9\x98\xB3\xE5\x8C\xBA",
                                           "\xE8\xB4\xA7\xE7\x89\xA9\xE7\xBC\x96\xE5\x8F\xB7 42"};
    *pMode = UNICODE_MODE;
    *pEci = 0;
    std::string s;
    switch (c) {
    case Content::Digits:
        for (int i = 0, n = 8 + Pick(state, 33); i < n; ++i) s += static_cast<char>('0' + Pick(state, 10));
        return s;
    case Content::Text: return kTexts[Pick(state, 5)];
    case Content::Binary:
        *pMode = DATA_MODE;
        for (int i = 0, n = 6 + Pick(state, 20); i < n; ++i) s += static_cast<char>(1 + Pick(state, 255));
        return s;
    case Content::Latin1: return kLatin1[Pick(state, 5)];
    case Content::Utf8:
        *pEci = 26;
        return kUtf8[Pick(state, 3)];
    case Content::Kanji: return kKanji[Pick(state, 3)];
    case Content::Chinese: return kChinese[Pick(state, 3)];
    default: return s;
    }
}

// A GS1 mod-10 check digit appended to the digits.
std::string WithCheckDigit(const std::string& digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string RandomChars(uint32_t& state, const char* alphabet, int n)
{
    const int size = static_cast<int>(std::char_traits<char>::length(alphabet));
    std::string s;
    for (int i = 0; i < n; ++i) s += alphabet[Pick(state, size)];
    return s;
}

// GS1 element strings: *pZint gets zint's GS1 input ("[01]...[10]..."), and
// the return value is the text a reader gives for them: the element strings
// one after another, a byte 0x1D after each field of variable length that
// another field follows.
std::string MakeGs1(uint32_t& state, std::string* pZint)
{
    static const char* const kLayouts[][4] = {
        {"01", "17", "10", "21"}, {"01", "10", "17", nullptr}, {"01", "3103", "37", "400"},
        {"01", "21", "10", nullptr}, {"01", "37", "400", "17"}, {"00", "400", "37", nullptr},
        {"01", "10", nullptr, nullptr},
    };
    const char* kDigits = "0123456789";
    const char* kChars = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789-";
    const auto& layout = kLayouts[Pick(state, 7)];
    std::string text;
    pZint->clear();
    for (int i = 0; i < 4 && layout[i]; ++i) {
        const std::string ai = layout[i];
        std::string value;
        bool variable = true;
        if (ai == "00" || ai == "01") {
            value = WithCheckDigit(RandomChars(state, kDigits, ai == "00" ? 17 : 13));
            variable = false;
        } else if (ai == "17") {
            char date[8];
            std::snprintf(date, sizeof date, "%02d%02d%02d", 24 + Pick(state, 8), 1 + Pick(state, 12), 1 + Pick(state, 28));
            value = date;
            variable = false;
        } else if (ai == "3103") {
            value = RandomChars(state, kDigits, 6);
            variable = false;
        } else if (ai == "37") {
            value = std::to_string(1 + Pick(state, 4000));
        } else {
            value = RandomChars(state, kChars, ai == "10" ? 3 + Pick(state, 8) : 4 + Pick(state, 10));
        }
        *pZint += "[" + ai + "]" + value;
        text += ai + value;
        if (variable && i + 1 < 4 && layout[i + 1])
            text += '\x1D';
    }
    return text;
}

// The module matrix of the symbology for the bytes (empty when zint refuses).
fixtures::ModuleMatrix Encode(Symbology s, const std::string& bytes, int mode, int eci, uint32_t& state)
{
    fixtures::MatrixSymbol m;
    m.data = bytes;
    m.inputMode = mode;
    m.eci = eci;
    switch (s) {
    case Symbology::Qr:
        m = fixtures::QrSymbol(bytes, 0, 1 + Pick(state, 4), -1, mode);
        m.eci = eci;
        return fixtures::EncodeMatrix(m);
    case Symbology::DataMatrix:
        m.zintSymbology = BARCODE_DATAMATRIX;
        m.option3 = DM_SQUARE;
        return fixtures::EncodeMatrix(m);
    case Symbology::DataMatrixRect: {
        // zint sizes 25 to 30: 8x18, 8x32, 12x26, 12x36, 16x36, 16x48; the
        // first that holds the data from a random start.
        m.zintSymbology = BARCODE_DATAMATRIX;
        for (int size = 25 + Pick(state, 4); size <= 30; ++size) {
            m.option2 = size;
            fixtures::ModuleMatrix matrix = fixtures::EncodeMatrix(m);
            if (!matrix.Empty()) return matrix;
        }
        return {};
    }
    case Symbology::Pdf417:
        m.zintSymbology = Pick(state, 4) == 0 ? BARCODE_PDF417COMP : BARCODE_PDF417;
        m.option2 = 2 + Pick(state, 3);
        return fixtures::EncodeMatrix(m);
    case Symbology::HanXin:
        m = fixtures::HanXinSymbol(bytes, 0, 1 + Pick(state, 4), -1, mode);
        m.eci = eci;
        return fixtures::EncodeMatrix(m);
    default: return {};
    }
}

// GS1 element strings in the symbology, or an empty matrix for a symbology
// that takes none. zint has no GS1 input for PDF417: there the element
// strings are encoded as their bytes, separators included, as GS1 data is
// carried in PDF417 on transport labels.
fixtures::ModuleMatrix EncodeGs1(Symbology s, uint32_t& state, DrawnSymbol* d)
{
    if (s != Symbology::Qr && s != Symbology::DataMatrix && s != Symbology::DataMatrixRect && s != Symbology::Pdf417)
        return {};
    std::string zint;
    const std::string text = MakeGs1(state, &zint);
    fixtures::ModuleMatrix m = s == Symbology::Pdf417 ? Encode(s, text, DATA_MODE, 0, state)
                                                      : Encode(s, zint, GS1_MODE, 0, state);
    if (!m.Empty()) {
        d->symbology = s;
        d->content = Content::Gs1;
        d->bytes = text;
    }
    return m;
}

// A content of the kinds asked for that zint encodes in the symbology; the
// plain text when none does. GS1 element strings are not drawn here.
fixtures::ModuleMatrix EncodeSome(Symbology s, const std::vector<Content>& asked, uint32_t& state, DrawnSymbol* d)
{
    std::vector<Content> contents;
    for (Content c : asked)
        if (c != Content::Gs1) contents.push_back(c);
    if (contents.empty()) contents.push_back(Content::Text);
    for (int attempt = 0; attempt < 6; ++attempt) {
        const Content c = attempt < 5 ? contents[static_cast<size_t>(Pick(state, static_cast<int>(contents.size())))]
                                      : Content::Text;
        int mode = 0, eci = 0;
        const std::string bytes = MakeContent(c, state, &mode, &eci);
        fixtures::ModuleMatrix m = Encode(s, bytes, mode, eci, state);
        if (!m.Empty()) {
            d->symbology = s;
            d->content = c;
            d->bytes = bytes;
            return m;
        }
    }
    return {};
}

}  // namespace

// Separable Gaussian blur of the page.
void Blur(Page& page, double sigma)
{
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(static_cast<size_t>(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[static_cast<size_t>(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& v : k) v /= sum;
    const int32_t w = page.width, h = page.height;
    std::vector<double> tmp(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i) v += k[static_cast<size_t>(i + r)] * page.at(std::clamp(x + i, 0, w - 1), y);
            tmp[static_cast<size_t>(y) * w + x] = v;
        }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i)
                v += k[static_cast<size_t>(i + r)] * tmp[static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w + x];
            page.at(x, y) = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
}

void AddNoise(Page& page, double sigma, uint32_t& state)
{
    for (uint8_t& p : page.pixels) p = static_cast<uint8_t>(std::clamp(std::lround(p + sigma * Gaussian(state)), 0L, 255L));
}

namespace {

// The page mapped through `source` (output pixel centre to source position,
// both relative to the page centre), sampled bilinearly; `outside` is the
// grey of positions off the source page, or -1 to repeat its edge.
template <typename Map>
Page Resample(const Page& src, Map source, int outside)
{
    const double cx = src.width / 2.0, cy = src.height / 2.0;
    auto at = [&](int32_t px, int32_t py) -> double {
        if (outside >= 0 && (px < 0 || py < 0 || px >= src.width || py >= src.height))
            return outside;
        return src.pixels[static_cast<size_t>(std::clamp(py, 0, src.height - 1)) * src.width +
                          std::clamp(px, 0, src.width - 1)];
    };
    Page out(src.width, src.height);
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            double X = x + 0.5 - cx, Y = y + 0.5 - cy;
            source(&X, &Y);
            const double sx = X + cx - 0.5, sy = Y + cy - 0.5;
            const int32_t ix = static_cast<int32_t>(std::floor(sx)), iy = static_cast<int32_t>(std::floor(sy));
            const double fx = sx - ix, fy = sy - iy;
            const double v = (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) +
                             fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
            out.at(x, y) = static_cast<uint8_t>(std::lround(v));
        }
    return out;
}

// The page seen in perspective: a projective map about the centre that makes
// the far edge, in the direction `dir` (radians), `ratio` shorter than the near one.
Page Perspective(const Page& src, double ratio, double dir, double halfSize)
{
    const double g = ratio / (2 * halfSize);
    const double gx = g * std::cos(dir), gy = g * std::sin(dir);
    return Resample(
        src,
        [gx, gy](double* X, double* Y) {
            const double w = 1 - gx * *X - gy * *Y;
            *X /= w, *Y /= w;
        },
        -1);
}

// The page turned clockwise by `degrees` about its centre; what comes in
// from beyond its edges is white paper.
Page TurnBy(const Page& src, double degrees)
{
    const double c = std::cos(degrees * 0.017453292519943295), s = std::sin(degrees * 0.017453292519943295);
    return Resample(
        src,
        [c, s](double* X, double* Y) {
            const double x = *X, y = *Y;
            *X = c * x + s * y, *Y = -s * x + c * y;
        },
        255);
}

// Lighting that falls off linearly across the page in the direction `dir`
// (radians), from white at one side to `low` times white at the other.
void Shade(Page& page, double low, double dir)
{
    const double ux = std::cos(dir), uy = std::sin(dir);
    const double cx = page.width / 2.0, cy = page.height / 2.0;
    const double half = (std::abs(ux) * page.width + std::abs(uy) * page.height) / 2;
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x) {
            const double t = ((x + 0.5 - cx) * ux + (y + 0.5 - cy) * uy) / (2 * half) + 0.5;
            const double gain = 1 - (1 - low) * std::clamp(t, 0.0, 1.0);
            page.at(x, y) = static_cast<uint8_t>(std::lround(page.at(x, y) * gain));
        }
}

}  // namespace

// Ink spread (dark grows by `radius` pixels at every edge) or, for a
// negative radius, erosion: the darkest or lightest pixel within the disc.
void SpreadInk(Page& page, double radius)
{
    const double r = std::abs(radius);
    const int ri = static_cast<int>(std::ceil(r));
    const Page src = page;
    for (int32_t y = 0; y < page.height; ++y)
        for (int32_t x = 0; x < page.width; ++x) {
            uint8_t v = src.pixels[static_cast<size_t>(y) * page.width + x];
            for (int dy = -ri; dy <= ri; ++dy)
                for (int dx = -ri; dx <= ri; ++dx) {
                    if (dx * dx + dy * dy > r * r) continue;
                    const uint8_t q = src.pixels[static_cast<size_t>(std::clamp(y + dy, 0, page.height - 1)) *
                                                     page.width +
                                                 std::clamp(x + dx, 0, page.width - 1)];
                    v = radius > 0 ? std::min(v, q) : std::max(v, q);
                }
            page.at(x, y) = v;
        }
}

namespace {

// Printing then scanning: ink spreads (dark grows by a fraction of a
// module), the scanner's optics blur, its sensor adds noise, and paper and
// ink are not white and black.
void PrintAndScan(Page& page, uint32_t& state)
{
    Blur(page, 0.6);
    const double spread = Uniform(state, 20, 45);
    for (uint8_t& p : page.pixels)
        p = static_cast<uint8_t>(std::clamp(std::lround((p - spread) * 255.0 / (255.0 - spread)), 0L, 255L));
    Blur(page, Uniform(state, 0.8, 1.1));
    const double ink = Uniform(state, 30, 70), paper = Uniform(state, 190, 235);
    for (uint8_t& p : page.pixels) p = static_cast<uint8_t>(std::lround(ink + (paper - ink) * p / 255.0));
    AddNoise(page, Uniform(state, 4, 9), state);
}

std::string Describe(double module, double angle, const char* extra)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "module %.2f angle %.1f%s", module, angle, extra);
    return buf;
}

SetImage MakeSingle(Symbology s, Family f, uint32_t& state, const std::vector<Content>& contents)
{
    SetImage img;
    DrawnSymbol d;
    const fixtures::ModuleMatrix matrix =
        f == Family::Gs1 ? EncodeGs1(s, state, &d) : EncodeSome(s, contents, state, &d);
    if (matrix.Empty()) return img;

    const double quarter = 90.0 * Pick(state, 4);
    fixtures::MatrixPlacement place;
    place.antiAliased = true;
    place.moduleSize = Uniform(state, 3, 8.01);
    place.angle = quarter;
    char extra[96] = "";
    switch (f) {
    case Family::Clean:
        place.moduleSize = 4 + Pick(state, 5);
        place.antiAliased = false;
        break;
    case Family::Small:
        place.moduleSize = 2 + Pick(state, 2);
        place.antiAliased = false;
        break;
    case Family::Turn: place.angle = Uniform(state, 0, 360); break;
    case Family::Tilt: place.angle = quarter + (Pick(state, 2) ? 1 : -1) * Uniform(state, 3, 45); break;
    case Family::Grey:
        place.darkGrey = static_cast<uint8_t>(Uniform(state, 60, 110));
        place.lightGrey = static_cast<uint8_t>(Uniform(state, 150, 200));
        std::snprintf(extra, sizeof extra, " grey %d/%d", place.darkGrey, place.lightGrey);
        break;
    case Family::PrintScan:
        place.moduleSize = 4;
        place.angle = quarter + Uniform(state, -2, 2);
        break;
    case Family::Keystone:
        place.moduleSize = Uniform(state, 3, 4.01);
        place.angle = 0;
        break;
    default: break;
    }
    const double side = (std::max(matrix.width, matrix.height) + 12) * place.moduleSize * 1.5;
    img.page = Page(static_cast<int32_t>(side), static_cast<int32_t>(side));
    std::fill(img.page.pixels.begin(), img.page.pixels.end(), place.lightGrey);
    place.cx = place.cy = side / 2.0;
    fixtures::DrawMatrix(img.page, matrix, place);

    switch (f) {
    case Family::Blur: {
        const double sigma = Uniform(state, 0.7, 1.2);
        Blur(img.page, sigma);
        std::snprintf(extra, sizeof extra, " blur %.2f", sigma);
        break;
    }
    case Family::Noise: {
        const double sigma = Uniform(state, 10, 25);
        AddNoise(img.page, sigma, state);
        std::snprintf(extra, sizeof extra, " noise %.1f", sigma);
        break;
    }
    case Family::Perspective: {
        const double ratio = Uniform(state, 0.01, 0.02), dir = Uniform(state, 0, 6.283185307179586);
        const double half = std::max(matrix.width, matrix.height) * place.moduleSize / 2;
        img.page = Perspective(img.page, ratio, dir, half);
        std::snprintf(extra, sizeof extra, " perspective %.3f towards %.0f", ratio, dir * 57.29577951308232);
        break;
    }
    case Family::PrintScan: PrintAndScan(img.page, state); break;
    case Family::Keystone: {
        // The edge towards `side` is `ratio` shorter than the edge opposite.
        const double ratio = Uniform(state, 0.02, 0.10);
        const int edge = Pick(state, 4);
        const double half = (edge % 2 ? matrix.height : matrix.width) * place.moduleSize / 2;
        img.page = Perspective(img.page, ratio, edge * 1.5707963267948966, half);
        static const char* const kEdges[] = {"right", "bottom", "left", "top"};
        std::snprintf(extra, sizeof extra, " keystone %.3f %s shorter", ratio, kEdges[edge]);
        break;
    }
    case Family::Light: {
        const double low = Uniform(state, 0.25, 0.55), dir = Uniform(state, 0, 6.283185307179586);
        Shade(img.page, low, dir);
        std::snprintf(extra, sizeof extra, " light down to %.2f towards %.0f", low, dir * 57.29577951308232);
        break;
    }
    case Family::Spread: {
        const double share = (Pick(state, 2) ? 1 : -1) * Uniform(state, 0.10, 0.25);
        SpreadInk(img.page, share * place.moduleSize);
        Blur(img.page, 0.5);
        std::snprintf(extra, sizeof extra, " %s %.2f of a module", share > 0 ? "spread" : "erosion", std::abs(share));
        break;
    }
    case Family::SaltPepper: {
        const double share = Uniform(state, 0.02, 0.08);
        for (uint8_t& p : img.page.pixels)
            if (NextRandom(state) % 1000000u < share * 1000000u) p = NextRandom(state) % 2 ? 255 : 0;
        std::snprintf(extra, sizeof extra, " salt and pepper %.3f", share);
        break;
    }
    default: break;
    }
    d.moduleSize = place.moduleSize;
    d.angle = place.angle;
    img.description = Describe(place.moduleSize, place.angle, extra);
    img.symbols.push_back(d);
    return img;
}

// An A4 page with six symbols of the symbology in random cells of a 3 x 6
// grid, each 10 to 20 mil on paper (2 to 4 px at 203 dpi, 3 to 6 at 300,
// 6 to 12 at 600) in a random quarter turn.
SetImage MakeA4(Symbology s, uint32_t& state, const std::vector<Content>& contents, const std::vector<int>& dpis)
{
    SetImage img;
    img.dpi = dpis[static_cast<size_t>(Pick(state, static_cast<int>(dpis.size())))];
    img.page = fixtures::A4Page(img.dpi);
    const double scale = img.dpi / 300.0;
    const std::vector<int> cells = fixtures::ShuffledCells(fixtures::MIXED_PAGE_CELLS, state);
    for (int i = 0; i < 6; ++i) {
        DrawnSymbol d;
        const fixtures::ModuleMatrix matrix = EncodeSome(s, contents, state, &d);
        if (matrix.Empty()) continue;
        double cx, cy, cellW, cellH;
        fixtures::MixedPageCell(cells[static_cast<size_t>(i)], &cx, &cy, &cellW, &cellH);
        fixtures::MatrixPlacement place;
        place.cx = cx * scale;
        place.cy = cy * scale;
        place.angle = 90.0 * Pick(state, 4);
        const double mil = Uniform(state, 10, 20.01);
        place.moduleSize = std::max(2.0, std::round(mil / 1000.0 * img.dpi));
        // Shrunk until it fits its cell, as a label designer would.
        const double room = std::min(cellW, cellH) * scale - 40;
        while (place.moduleSize > 2 && (std::max(matrix.width, matrix.height) + 4) * place.moduleSize > room)
            place.moduleSize -= 1;
        fixtures::DrawMatrix(img.page, matrix, place);
        d.moduleSize = place.moduleSize;
        d.angle = place.angle;
        img.symbols.push_back(d);
    }
    char extra[32];
    std::snprintf(extra, sizeof extra, "A4 at %d dpi", img.dpi);
    img.description = extra;
    return img;
}

// Words of delivery notes and product sheets, for lines of text.
const char* const kWords[] = {"ORDER",   "DELIVERY", "NOTE",  "ITEM",    "QTY",   "BATCH", "INVOICE",  "SHIP",
                              "TO",      "FROM",     "STORE", "PALLET",  "NET",   "WEIGHT", "KG",      "DATE",
                              "REF",     "CUSTOMER", "NO.",   "TOTAL",   "PCS",   "HANDLE", "WITH",    "CARE",
                              "KEEP",    "DRY",      "LOT",   "EXP.",    "CARTON", "OF",    "THE",     "AND",
                              "PACKED",  "BY",       "LINE",  "DOCK",    "HALL",  "UNIT",  "PRICE",    "EUR",
                              "TERMS:",  "NET 30",   "PAGE",  "SEE",     "BELOW", "A",     "IN",       "ON"};

// A line of words and numbers at the font scale, as long as fits `width`.
std::string TextLine(uint32_t& state, int32_t width, int32_t scale)
{
    std::string line;
    for (;;) {
        std::string word = Pick(state, 5) ? std::string(kWords[Pick(state, 48)]) : std::to_string(Pick(state, 100000));
        const std::string next = line.empty() ? word : line + " " + word;
        if (fixtures::TextWidth(next, scale) > width) return line;
        line = next;
    }
}

// Lines of text filling the rectangle, in a font scale of 3 to 5 (letters
// 21 to 35 pixels high, 6 to 10 point at 300 dpi).
void TextBlock(Page& page, uint32_t& state, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t scale = 3 + Pick(state, 3);
    for (int32_t pen = y; pen + 7 * scale <= y + height; pen += 11 * scale)
        fixtures::DrawText(page, TextLine(state, width, scale), x, pen, scale);
}

// An A4 page at 300 dpi: four symbols of the symbology in random cells of the
// 3 x 6 grid, each with a caption line under it, every other cell filled with
// lines of text. One symbol in three holds GS1 element strings where the
// symbology takes them and the contents name them. TextSkew turns the whole
// page by 1 to 4 degrees either way; TextScan turns it by up to 1.5 degrees
// and prints and scans it.
SetImage MakeTextPage(Symbology s, Family f, uint32_t& state, const std::vector<Content>& contents)
{
    SetImage img;
    img.dpi = 300;
    img.page = fixtures::A4Page(img.dpi);
    const bool gs1 = std::find(contents.begin(), contents.end(), Content::Gs1) != contents.end();
    const std::vector<int> cells = fixtures::ShuffledCells(fixtures::MIXED_PAGE_CELLS, state);
    for (size_t i = 0; i < cells.size(); ++i) {
        double cx, cy, cellW, cellH;
        fixtures::MixedPageCell(cells[i], &cx, &cy, &cellW, &cellH);
        const int32_t left = static_cast<int32_t>(cx - cellW / 2) + 40, top = static_cast<int32_t>(cy - cellH / 2) + 30;
        const int32_t width = static_cast<int32_t>(cellW) - 80, height = static_cast<int32_t>(cellH) - 60;
        if (i >= 4) {
            TextBlock(img.page, state, left, top, width, height);
            continue;
        }
        DrawnSymbol d;
        fixtures::ModuleMatrix matrix;
        if (gs1 && Pick(state, 3) == 0) matrix = EncodeGs1(s, state, &d);
        if (matrix.Empty()) matrix = EncodeSome(s, contents, state, &d);
        if (matrix.Empty()) continue;
        fixtures::MatrixPlacement place;
        place.cx = cx;
        place.cy = cy - 25;
        place.angle = 90.0 * Pick(state, 4);
        place.moduleSize = std::round(Uniform(state, 10, 20.01) / 1000.0 * img.dpi);
        const double room = std::min(cellW, cellH) - 90;
        while (place.moduleSize > 2 && (std::max(matrix.width, matrix.height) + 4) * place.moduleSize > room)
            place.moduleSize -= 1;
        fixtures::DrawMatrix(img.page, matrix, place);
        fixtures::DrawText(img.page, TextLine(state, width, 3), left, static_cast<int32_t>(cy + cellH / 2) - 45, 3);
        d.moduleSize = place.moduleSize;
        d.angle = place.angle;
        img.symbols.push_back(d);
    }
    char extra[64] = "";
    double skew = 0;
    if (f == Family::TextSkew)
        skew = (Pick(state, 2) ? 1 : -1) * Uniform(state, 1, 4);
    else if (f == Family::TextScan)
        skew = Uniform(state, -1.5, 1.5);
    if (skew != 0) {
        img.page = TurnBy(img.page, skew);
        for (DrawnSymbol& d : img.symbols) d.angle += skew;
        std::snprintf(extra, sizeof extra, ", turned %.1f", skew);
    }
    if (f == Family::TextScan) {
        PrintAndScan(img.page, state);
        std::snprintf(extra + std::strlen(extra), sizeof extra - std::strlen(extra), ", printed and scanned");
    }
    img.description = std::string("A4 at 300 dpi with text") + extra;
    return img;
}

// An A4 sheet at 300 dpi of eight product labels in two columns, each with
// two lines of text and a Code 128 of 8 to 16 characters (digits or capital
// letters and digits) in modules of 2 to 4 pixels.
SetImage MakeLinearPage(uint32_t& state)
{
    static const char* const kTitles[] = {"BOLT M6X20", "WASHER 8MM", "CABLE 3X1.5", "SEAL RING", "HINGE 40",
                                          "SPRING 12", "FUSE 10A", "GASKET D50"};
    SetImage img;
    img.dpi = 300;
    img.page = fixtures::A4Page(img.dpi);
    const int32_t module = 2 + Pick(state, 3);
    for (int i = 0; i < 8; ++i) {
        DrawnSymbol d;
        d.symbology = Symbology::Code128;
        d.content = Pick(state, 2) ? Content::Digits : Content::Text;
        d.bytes = d.content == Content::Digits ? RandomChars(state, "0123456789", 2 * (5 + Pick(state, 4)))
                                               : RandomChars(state, "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789", 8 + Pick(state, 5));
        fixtures::DrawProductLabel(img.page, kTitles[Pick(state, 8)], d.bytes, 50 + 1240 * (i % 2),
                                   138 + 877 * (i / 2), 1140, 600, module);
        d.moduleSize = module;
        img.symbols.push_back(d);
    }
    char description[64];
    std::snprintf(description, sizeof description, "A4 label sheet at 300 dpi, modules %d", module);
    img.description = description;
    return img;
}

// The family's number in the seed of its images. The GS1 family, the text
// pages and the label sheets draw from numbers of their own, so that their
// images stay the same wherever families are added to the list.
uint32_t FamilyNumber(Family f)
{
    switch (f) {
    case Family::Gs1: return 100;
    case Family::TextPage: return 101;
    case Family::TextSkew: return 102;
    case Family::TextScan: return 103;
    case Family::LinearPage: return 104;
    default: return static_cast<uint32_t>(f);
    }
}

}  // namespace

SetImage MakeSetImage(Symbology s, Family f, uint32_t seed, int index, const std::vector<Content>& contents,
                      const std::vector<int>& dpis)
{
    uint32_t state = seed * 2654435761u ^ (static_cast<uint32_t>(s) * 40503u + FamilyNumber(f) * 977u +
                                           static_cast<uint32_t>(index) * 7919u + 1u);
    for (int i = 0; i < 4; ++i) NextRandom(state);
    if (IsLinear(s) != (f == Family::LinearPage))
        return {};
    switch (f) {
    case Family::A4: return MakeA4(s, state, contents, dpis);
    case Family::TextPage:
    case Family::TextSkew:
    case Family::TextScan: return MakeTextPage(s, f, state, contents);
    case Family::LinearPage: return MakeLinearPage(state);
    default: return MakeSingle(s, f, state, contents);
    }
}

std::string Latin1Of(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            return "";
        }
    }
    return out;
}

}  // namespace readerset
