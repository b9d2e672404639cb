// readerset: reads a generated set of two-dimensional symbols with the crop
// engine's reader (as kw-readbarcodes reads a page) and with Debian's
// zxing-cpp side by side, and prints per symbology and
// family of conditions the share each read, wrong texts, false symbols,
// duplicate reports and the time each takes per image: on A4 pages and on
// the single-symbol images of every other family.
#define ZX_USE_UTF8 1   // zxing-cpp hands its texts over as UTF-8
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageReader.h"
#include "ResultText.h"
#include "SetImages.h"

namespace {

using readerset::Content;
using readerset::DrawnSymbol;
using readerset::Family;
using readerset::SetImage;
using readerset::Symbology;

// What one reader said about one image.
struct Found {
    std::string symbology;   // our key ("qr", ...), or "" for any other symbology
    std::string text;        // UTF-8, as kw-readbarcodes prints it (zxing: as returned)
    std::string bytes;       // the raw bytes: zxing's, or the engine's text as its decoder returned it
};

struct Tally {
    int symbols = 0, read = 0, wrong = 0, falseSymbols = 0, duplicates = 0;
};

struct Row {
    int images = 0;
    Tally engine, peer;
    double engineMs = 0, peerMs = 0;
};

// Latin-1 bytes of a UTF-8 text, or "" when it holds a character beyond Latin-1.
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

// UTF-8 of bytes taken as Latin-1.
std::string Utf8OfLatin1(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Whether a result holds the symbol's data: its UTF-8 text, its Latin-1
// bytes (printed or raw: a Han Xin text is printed from its ANSI code page,
// which does not hold the Latin-1 bytes of its binary segments), or (binary
// data) the bytes themselves or their Latin-1 reading.
bool Holds(const Found& f, const DrawnSymbol& d)
{
    if (d.content == Content::Binary)
        return f.text == d.bytes || f.bytes == d.bytes || f.text == Utf8OfLatin1(d.bytes);
    if (f.text == d.bytes)
        return true;
    const std::string latin1 = Latin1Of(d.bytes);
    return !latin1.empty() && latin1 != d.bytes && (f.text == latin1 || f.bytes == latin1);
}

void Score(const std::vector<Found>& found, const SetImage& img, Symbology s, Tally* t)
{
    const std::string key = readerset::SymbologyKey(s);
    const std::string family = s == Symbology::DataMatrixRect ? "dm" : key;
    std::vector<bool> seen(img.symbols.size(), false);
    t->symbols += static_cast<int>(img.symbols.size());
    for (const Found& f : found) {
        if (f.symbology != family) {
            ++t->falseSymbols;
            continue;
        }
        // A page may hold two symbols of the same data: a result counts for
        // the first of them not yet read, and is a duplicate only when every
        // symbol of its data was read already.
        bool matched = false, again = false;
        for (size_t k = 0; k < img.symbols.size() && !matched; ++k) {
            if (!Holds(f, img.symbols[k]))
                continue;
            again = again || seen[k];
            if (!seen[k])
                seen[k] = matched = true, ++t->read;
        }
        if (!matched)
            ++(again ? t->duplicates : t->wrong);
    }
}

std::string EngineKey(int32_t code)
{
    switch (code) {
    case SYMBOLOGY_QR: return "qr";
    case SYMBOLOGY_DATAMATRIX: return "dm";
    case SYMBOLOGY_PDF417:
    case SYMBOLOGY_PDF417_ALT: return "pdf417";
    case SYMBOLOGY_HANXIN: return "hanxin";
    case SYMBOLOGY_CODE128: return "code128";
    default: return "";
    }
}

std::string PeerKey(ZXing::BarcodeFormat f)
{
    switch (f) {
    case ZXing::BarcodeFormat::QRCode: return "qr";
    case ZXing::BarcodeFormat::DataMatrix: return "dm";
    case ZXing::BarcodeFormat::PDF417: return "pdf417";
    case ZXing::BarcodeFormat::Code128: return "code128";
    default: return "";
    }
}

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Every symbology the engine reads, as kw-readbarcodes enables them; the
// texts in UTF-8 as kw-readbarcodes prints them. The image is read `repeat`
// times and *pMs is the shortest read: a single image takes a few
// milliseconds, where one read on a shared machine says little.
std::vector<Found> ReadWithEngine(fixtures::PageReader& reader, const SetImage& img, int repeat, double* pMs)
{
    SetThreadLocale(kChineseLocale);
    for (int k = 0; k < repeat; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        reader.Read(img.page, static_cast<uint32_t>(img.dpi));
        const double ms = MsSince(t0);
        *pMs = k ? std::min(*pMs, ms) : ms;
    }
    std::vector<Found> found;
    for (int32_t i = 0; i < reader.list.count; ++i)
        found.push_back({EngineKey(reader[i].symbology), PrintableText(reader[i]), reader[i].text});
    return found;
}

std::vector<Found> ReadWithPeer(const SetImage& img, const ZXing::DecodeHints& hints, int repeat, double* pMs)
{
    const ZXing::ImageView view(img.page.pixels.data(), img.page.width, img.page.height, ZXing::ImageFormat::Lum);
    ZXing::Results results;
    for (int k = 0; k < repeat; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        results = ZXing::ReadBarcodes(view, hints);
        const double ms = MsSince(t0);
        *pMs = k ? std::min(*pMs, ms) : ms;
    }
    std::vector<Found> found;
    for (const ZXing::Result& r : results) {
        if (!r.isValid())
            continue;
        const ZXing::ByteArray& b = r.bytes();
        found.push_back({PeerKey(r.format()), r.text(), std::string(b.begin(), b.end())});
    }
    return found;
}

template <typename E>
bool ParseList(const char* arg, int count, const char* (*key)(E), std::vector<E>* out)
{
    out->clear();
    std::string list = arg;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, end - start);
        bool ok = false;
        for (int i = 0; i < count && !ok; ++i)
            if (item == key(static_cast<E>(i)))
                out->push_back(static_cast<E>(i)), ok = true;
        if (!ok)
            return false;
        start = end + 1;
    }
    return !out->empty();
}

template <typename E>
std::string Keys(int count, const char* (*key)(E))
{
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string(i ? "," : "") + key(static_cast<E>(i));
    return s;
}

void Usage(FILE* f)
{
    std::fprintf(f,
                 "usage: readerset [--symbologies LIST] [--families LIST] [--contents LIST] [--dpis LIST]\n"
                 "                 [--count N] [--seed N] [--repeat N] [--verbose] [--dump DIR]\n"
                 "  draws a generated set of symbols and reads every image with the crop engine and\n"
                 "  with zxing-cpp; prints per symbology and family the share of symbols each read,\n"
                 "  wrong texts, false symbols, duplicate reports and the time per image: proj ms and\n"
                 "  zx ms are the mean over the family's images of each image's shortest read, ratio\n"
                 "  is the engine's total of those over zxing-cpp's\n"
                 "  --symbologies  %s (default all)\n"
                 "  --families     %s (default all)\n"
                 "  --contents     %s (default all)\n"
                 "  --dpis         resolutions of the A4 pages, of 203,300,600 (default all)\n"
                 "  --count N      images per symbology and family, 1 to 100000 (default 40)\n"
                 "  --seed N       seed of the set (default 1)\n"
                 "  --repeat N     reads of every image by each reader, 1 to 100 (default 1)\n"
                 "  --verbose      one line per image\n"
                 "  --dump DIR     writes every image the engine misreads or reads less of than zxing-cpp\n"
                 "                 (Han Xin: misses a symbol of) as a PGM into DIR (which must exist)\n"
                 "  exits with 1 when the engine reads a symbol with a wrong text\n",
                 Keys<Symbology>(static_cast<int>(Symbology::Count), readerset::SymbologyKey).c_str(),
                 Keys<Family>(static_cast<int>(Family::Count), readerset::FamilyKey).c_str(),
                 Keys<Content>(static_cast<int>(Content::Count), readerset::ContentKey).c_str());
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "readerset: %s\n", message.c_str());
    Usage(stderr);
    return 2;
}

double Share(int part, int whole)
{
    return whole ? 100.0 * part / whole : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Symbology> symbologies;
    std::vector<Family> families;
    std::vector<Content> contents;
    for (int i = 0; i < static_cast<int>(Symbology::Count); ++i) symbologies.push_back(static_cast<Symbology>(i));
    for (int i = 0; i < static_cast<int>(Family::Count); ++i) families.push_back(static_cast<Family>(i));
    for (int i = 0; i < static_cast<int>(Content::Count); ++i) contents.push_back(static_cast<Content>(i));
    std::vector<int> dpis = {203, 300, 600};
    long count = 40, seed = 1, repeat = 1;
    bool verbose = false;
    std::string dump;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--verbose") {
            verbose = true;
            continue;
        }
        if (i + 1 >= argc)
            return Fail(arg + " needs a value");
        const char* value = argv[++i];
        char* end = nullptr;
        if (arg == "--symbologies") {
            if (!ParseList<Symbology>(value, static_cast<int>(Symbology::Count), readerset::SymbologyKey, &symbologies))
                return Fail(std::string("--symbologies takes a list of ") +
                            Keys<Symbology>(static_cast<int>(Symbology::Count), readerset::SymbologyKey));
        } else if (arg == "--families") {
            if (!ParseList<Family>(value, static_cast<int>(Family::Count), readerset::FamilyKey, &families))
                return Fail(std::string("--families takes a list of ") +
                            Keys<Family>(static_cast<int>(Family::Count), readerset::FamilyKey));
        } else if (arg == "--contents") {
            if (!ParseList<Content>(value, static_cast<int>(Content::Count), readerset::ContentKey, &contents))
                return Fail(std::string("--contents takes a list of ") +
                            Keys<Content>(static_cast<int>(Content::Count), readerset::ContentKey));
        } else if (arg == "--dpis") {
            dpis.clear();
            for (const char* p = value; *p;) {
                const long d = std::strtol(p, &end, 10);
                if (end == p || (d != 203 && d != 300 && d != 600) || (*end && *end != ','))
                    return Fail("--dpis takes a list of 203, 300 and 600");
                dpis.push_back(static_cast<int>(d));
                p = *end ? end + 1 : end;
            }
            if (dpis.empty())
                return Fail("--dpis takes a list of 203, 300 and 600");
        } else if (arg == "--count" || arg == "--seed") {
            long* p = arg == "--count" ? &count : &seed;
            *p = std::strtol(value, &end, 10);
            if (end == value || *end || *p < (arg == "--count" ? 1 : 0) || *p > 100000)
                return Fail(arg + " needs a whole number from " + (arg == "--count" ? "1" : "0") + " to 100000");
        } else if (arg == "--repeat") {
            repeat = std::strtol(value, &end, 10);
            if (end == value || *end || repeat < 1 || repeat > 100)
                return Fail("--repeat needs a whole number from 1 to 100");
        } else if (arg == "--dump") {
            dump = value;
        } else {
            return Fail("unknown option " + arg);
        }
    }

    // Every symbology each reader reads, or its linear ones alone when only
    // linear symbologies are asked for.
    const bool linearOnly = std::all_of(symbologies.begin(), symbologies.end(), readerset::IsLinear);
    fixtures::PageReader reader({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT,
                                 SYMBOLOGY_MAXICODE});
    if (!reader.list.items)
        return Fail("out of memory");
    ZXing::DecodeHints hints;
    if (linearOnly) {
        for (int c : {SYMBOLOGY_QR, SYMBOLOGY_DATAMATRIX, SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT, SYMBOLOGY_HANXIN,
                      SYMBOLOGY_MAXICODE})
            reader.options.symbologies[c] = 0;
        hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    }
    std::printf("%-8s %-12s %6s %7s %7s %6s %6s %6s %6s %6s %6s %9s %9s %6s\n", "symbol", "family", "syms", "proj%",
                "zx%", "pWrong", "zWrong", "pFalse", "zFalse", "pDup", "zDup", "proj ms", "zx ms", "ratio");
    Tally allEngine, allPeer;
    for (Symbology s : symbologies) {
        for (Family f : families) {
            Row row;
            for (int i = 0; i < count; ++i) {
                const SetImage img = readerset::MakeSetImage(s, f, static_cast<uint32_t>(seed), i, contents, dpis);
                if (img.symbols.empty())
                    continue;
                ++row.images;
                double engineMs = 0, peerMs = 0;
                const std::vector<Found> engineFound = ReadWithEngine(reader, img, static_cast<int>(repeat), &engineMs);
                const std::vector<Found> peerFound = ReadWithPeer(img, hints, static_cast<int>(repeat), &peerMs);
                row.engineMs += engineMs;
                row.peerMs += peerMs;
                Tally e, p;
                Score(engineFound, img, s, &e);
                Score(peerFound, img, s, &p);
                for (auto [total, one] : {std::pair{&row.engine, &e}, std::pair{&row.peer, &p}}) {
                    total->symbols += one->symbols, total->read += one->read, total->wrong += one->wrong;
                    total->falseSymbols += one->falseSymbols, total->duplicates += one->duplicates;
                }
                // zxing-cpp reads no Han Xin: there every symbol the engine misses counts.
                const int yardstick = s == Symbology::HanXin ? static_cast<int>(img.symbols.size()) : p.read;
                const bool worse = e.read < yardstick || e.wrong || e.falseSymbols || e.duplicates;
                if (verbose)
                    std::printf("  %s %s #%d %s %s: engine %d/%zu%s, zxing %d/%zu, %.1f / %.1f ms\n",
                                readerset::SymbologyKey(s), readerset::FamilyKey(f), i,
                                readerset::ContentKey(img.symbols[0].content), img.description.c_str(), e.read,
                                img.symbols.size(), e.wrong ? " WRONG" : "", p.read, img.symbols.size(), engineMs,
                                peerMs);
                if (verbose && (e.wrong || e.duplicates || e.falseSymbols))
                    for (const Found& found : engineFound)
                        std::printf("    engine %s \"%s\" for \"%s\"\n", found.symbology.c_str(), found.text.c_str(),
                                    img.symbols[0].bytes.c_str());
                if (!dump.empty() && worse) {
                    const std::string path = dump + "/" + readerset::SymbologyKey(s) + "-" +
                                             readerset::FamilyKey(f) + "-" + std::to_string(i) + ".pgm";
                    if (!fixtures::WritePgm(img.page, path)) {
                        std::fprintf(stderr, "readerset: cannot write %s: does the folder exist?\n", path.c_str());
                        return 1;
                    }
                }
            }
            char times[48] = "";
            if (row.images)
                std::snprintf(times, sizeof times, " %9.1f %9.1f %6.2f", row.engineMs / row.images,
                              row.peerMs / row.images, row.peerMs > 0 ? row.engineMs / row.peerMs : 0.0);
            char peerShare[16];
            if (s != Symbology::HanXin)
                std::snprintf(peerShare, sizeof peerShare, "%7.1f", Share(row.peer.read, row.peer.symbols));
            else
                std::snprintf(peerShare, sizeof peerShare, "%7s", "-");   // zxing-cpp reads no Han Xin
            std::printf("%-8s %-12s %6d %7.1f %s %6d %6d %6d %6d %6d %6d%s\n", readerset::SymbologyKey(s),
                        readerset::FamilyKey(f), row.engine.symbols, Share(row.engine.read, row.engine.symbols),
                        peerShare, row.engine.wrong, row.peer.wrong, row.engine.falseSymbols, row.peer.falseSymbols,
                        row.engine.duplicates, row.peer.duplicates, times);
            std::fflush(stdout);
            allEngine.symbols += row.engine.symbols, allEngine.read += row.engine.read;
            allEngine.wrong += row.engine.wrong;
            allPeer.symbols += row.peer.symbols, allPeer.read += row.peer.read;
        }
    }
    std::printf("all: engine %.1f %% of %d symbols, zxing-cpp %.1f %%\n", Share(allEngine.read, allEngine.symbols),
                allEngine.symbols, Share(allPeer.read, allPeer.symbols));
    if (allEngine.wrong) {
        // A wrong text is the worst result a reader can give.
        std::fprintf(stderr, "readerset: the engine read %d symbols with a wrong text (--verbose shows them)\n",
                     allEngine.wrong);
        return 1;
    }
    return 0;
}
