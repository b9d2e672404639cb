// readerset: reads a generated set of symbols with the crop engine's reader
// (as kw-readbarcodes reads a page, every symbology on) and with Debian's
// zxing-cpp side by side, and prints per symbology and family of conditions
// the share each read, wrong texts, false symbols, duplicate reports and the
// time each takes per image. A text counts as read when it is what the
// reading program prints: kw-readbarcodes' text for the engine, zxing-cpp's
// text for zxing-cpp. The comparison counts each reader over the symbologies
// both read (zxing-cpp reads no Han Xin: Han Xin is reported for the engine
// alone), single images and pages apart.
#define ZX_USE_UTF8 1   // zxing-cpp hands its texts over as UTF-8
#include <ZXing/ReadBarcode.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PageReader.h"
#include "ResidentSize.h"
#include "ResultText.h"
#include "SetImages.h"

namespace {

using readerset::Content;
using readerset::DrawnSymbol;
using readerset::Family;
using readerset::SetImage;
using readerset::Symbology;

constexpr int kSymbologies = static_cast<int>(Symbology::Count);
constexpr int kFamilies = static_cast<int>(Family::Count);

// What one reader said about one image.
struct Found {
    std::string symbology;   // our key ("qr", ...), or "" for any other symbology
    std::string text;        // UTF-8, as the reading program prints it
    std::string bytes;       // zxing-cpp's bytes, for binary data (the engine: empty)
};

struct Tally {
    int symbols = 0, read = 0, wrong = 0, falseSymbols = 0, duplicates = 0;

    void Add(const Tally& t)
    {
        symbols += t.symbols, read += t.read, wrong += t.wrong;
        falseSymbols += t.falseSymbols, duplicates += t.duplicates;
    }
};

struct Row {
    int images = 0;
    Tally engine, peer;
    double engineMs = 0, peerMs = 0;

    void Add(const Row& r)
    {
        images += r.images;
        engine.Add(r.engine), peer.Add(r.peer);
        engineMs += r.engineMs, peerMs += r.peerMs;
    }
};

// zxing-cpp 1.4 reads every symbology of the set but Han Xin.
bool Compared(Symbology s)
{
    return s != Symbology::HanXin;
}

// Whether a result holds the symbol's data: the text the symbol was drawn
// from (UTF-8; GS1 element strings with their separators). Binary data has no
// characters: its bytes printed as they are or as Latin-1, or zxing-cpp's
// bytes, count.
bool Holds(const Found& f, const DrawnSymbol& d)
{
    if (f.text == d.bytes)
        return true;
    return d.content == Content::Binary && (f.text == BytesAsUtf8(d.bytes.c_str(), false) || (!f.bytes.empty() && f.bytes == d.bytes));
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

// Reads the image `repeat` times; *pMs is the shortest read: a single image
// takes a few milliseconds, where one read on a shared machine says little.
template <typename Read>
void TimeReads(Read read, int repeat, double* pMs)
{
    for (int k = 0; k < repeat; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        read();
        const double ms = MsSince(t0);
        *pMs = k ? std::min(*pMs, ms) : ms;
    }
}

// The engine's results with the texts kw-readbarcodes prints (UTF-8, a Han
// Xin text converted from the Chinese thread locale's code page).
std::vector<Found> ReadWithEngine(fixtures::PageReader& reader, const SetImage& img, int repeat, double* pMs)
{
    SetThreadLocale(kChineseLocale);
    TimeReads([&] { reader.Read(img.page, static_cast<uint32_t>(img.dpi)); }, repeat, pMs);
    std::vector<Found> found;
    for (int32_t i = 0; i < reader.list.count; ++i)
        found.push_back({EngineKey(reader[i].symbology), PrintableText(reader[i]), {}});
    return found;
}

// zxing-cpp's defaults, its linear formats alone when asked. On the label
// sheets it reads without its downscaled passes: with them zxing-cpp 1.4
// stops the process on sheets of 3 and 4 pixel modules (an assertion in its
// merging of results); without them it reads faster, not slower.
ZXing::DecodeHints PeerHints(Family f, bool linearOnly)
{
    ZXing::DecodeHints hints;
    if (linearOnly)
        hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    if (f == Family::LinearPage)
        hints.setTryDownscale(false);
    return hints;
}

ZXing::Results PeerRead(const SetImage& img, const ZXing::DecodeHints& hints)
{
    const ZXing::ImageView view(img.page.pixels.data(), img.page.width, img.page.height, ZXing::ImageFormat::Lum);
    return ZXing::ReadBarcodes(view, hints);
}

std::vector<Found> ReadWithPeer(const SetImage& img, const ZXing::DecodeHints& hints, int repeat, double* pMs)
{
    ZXing::Results results;
    TimeReads([&] { results = PeerRead(img, hints); }, repeat, pMs);
    std::vector<Found> found;
    for (const ZXing::Result& r : results) {
        if (!r.isValid())
            continue;
        const ZXing::ByteArray& b = r.bytes();
        found.push_back({PeerKey(r.format()), r.text(), std::string(b.begin(), b.end())});
    }
    return found;
}

// How far one read of the family's first page raises the resident size
// (MB), measured in a child process that draws the page and reads it once: a
// process that has read pages before keeps their memory and would show no
// raise. -1 when it cannot be measured.
template <typename Read>
double PeakOfFirstPage(const std::vector<Symbology>& symbologies, Family f, uint32_t seed,
                       const std::vector<Content>& contents, const std::vector<int>& dpis, Read readPage)
{
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double raise = -1, peak = -1;
        for (Symbology s : symbologies) {
            const SetImage img = readerset::MakeSetImage(s, f, seed, 0, contents, dpis);
            if (!img.symbols.empty()) {
                benchsupport::MeasurePeak([&] { readPage(img); }, &raise, &peak);
                break;
            }
        }
        const ssize_t n = write(fds[1], &raise, sizeof raise);
        _exit(n == sizeof raise ? 0 : 1);
    }
    close(fds[1]);
    double raise = -1;
    if (pid < 0 || read(fds[0], &raise, sizeof raise) != sizeof raise)
        raise = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return raise;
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

// "family=share,..." into floors[family] (percent; -1 where none is given).
bool ParseFloors(const char* arg, std::vector<double>* floors)
{
    floors->assign(kFamilies, -1.0);
    std::string list = arg;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, end - start);
        const size_t eq = item.find('=');
        std::vector<Family> family;
        if (eq == std::string::npos || !ParseList<Family>(item.substr(0, eq).c_str(), kFamilies, readerset::FamilyKey, &family))
            return false;
        char* stop = nullptr;
        const double share = std::strtod(item.c_str() + eq + 1, &stop);
        if (stop == item.c_str() + eq + 1 || *stop || share < 0 || share > 100)
            return false;
        (*floors)[static_cast<size_t>(family[0])] = share;
        start = end + 1;
    }
    return true;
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
                 "                 [--count N] [--seed N] [--repeat N] [--floors LIST] [--verbose] [--dump DIR]\n"
                 "  draws a generated set of symbols and reads every image with the crop engine and\n"
                 "  with zxing-cpp (both with every symbology they read; with their linear ones alone\n"
                 "  when --symbologies names linear ones alone). A symbol counts as read when the\n"
                 "  text printed for it is the one it holds (kw-readbarcodes' text for the engine).\n"
                 "  Prints per symbology and family the share of symbols each read, wrong texts,\n"
                 "  false symbols, duplicate reports and the time per image: proj ms and zx ms are\n"
                 "  the mean over the family's images of each image's shortest read, ratio is the\n"
                 "  engine's total of those over zxing-cpp's. Then per family, and for single images\n"
                 "  and pages apart (a share over their symbols and a mean over their families),\n"
                 "  the same over the symbologies both read; Han Xin, which zxing-cpp does not read,\n"
                 "  for the engine alone; and the peak memory of reading each family's first page\n"
                 "  zxing-cpp reads the label sheets (linearpage) without its downscaled passes, on\n"
                 "  which zxing-cpp 1.4 stops the process there\n"
                 "  --symbologies  %s (default all;\n"
                 "                 code128 is drawn on linearpage alone, the others on every other family)\n"
                 "  --families     %s (default all)\n"
                 "  --contents     %s (default all;\n"
                 "                 gs1 element strings are drawn by the gs1 family and on the text pages)\n"
                 "  --dpis         resolutions of the a4 pages, of 203,300,600 (default all)\n"
                 "  --count N      images per symbology and family, 1 to 100000 (default 40)\n"
                 "  --seed N       seed of the set (default 1)\n"
                 "  --repeat N     reads of every image by each reader, 1 to 100 (default 1)\n"
                 "  --floors LIST  family=share,... : the least share (percent) of a family's symbols of\n"
                 "                 every symbology run that the engine must read\n"
                 "  --verbose      one line per image\n"
                 "  --dump DIR     writes every image the engine misreads or reads less of than zxing-cpp\n"
                 "                 (Han Xin: misses a symbol of) as a PGM into DIR (which must exist)\n"
                 "  exits with 1 when the engine reads a symbol with a wrong text or reads less of a\n"
                 "  family than its floor\n",
                 Keys<Symbology>(kSymbologies, readerset::SymbologyKey).c_str(),
                 Keys<Family>(kFamilies, readerset::FamilyKey).c_str(),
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

const char* Kind(Family f)
{
    return readerset::IsPage(f) ? "page" : "single";
}

// One line of the comparison: shares, wrong texts, false symbols, duplicates
// and times of a row; zxing-cpp's figures as "-" where it reads nothing of it.
void PrintRow(const char* symbol, const char* family, const Row& row, bool peer)
{
    char peerShare[16], times[48] = "";
    std::snprintf(peerShare, sizeof peerShare, "%7.1f", Share(row.peer.read, row.peer.symbols));
    if (!peer)
        std::snprintf(peerShare, sizeof peerShare, "%7s", "-");
    if (row.images)
        std::snprintf(times, sizeof times, " %9.1f %9.1f %6.2f", row.engineMs / row.images, row.peerMs / row.images,
                      row.peerMs > 0 ? row.engineMs / row.peerMs : 0.0);
    std::printf("%-8s %-12s %6d %7.1f %s %6d %6d %6d %6d %6d %6d%s\n", symbol, family, row.engine.symbols,
                Share(row.engine.read, row.engine.symbols), peerShare, row.engine.wrong, row.peer.wrong,
                row.engine.falseSymbols, row.peer.falseSymbols, row.engine.duplicates, row.peer.duplicates, times);
}

void PrintHeader(const char* first, const char* second)
{
    std::printf("%-8s %-12s %6s %7s %7s %6s %6s %6s %6s %6s %6s %9s %9s %6s\n", first, second, "syms", "proj%", "zx%",
                "pWrong", "zWrong", "pFalse", "zFalse", "pDup", "zDup", "proj ms", "zx ms", "ratio");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Symbology> symbologies;
    std::vector<Family> families;
    std::vector<Content> contents;
    for (int i = 0; i < kSymbologies; ++i) symbologies.push_back(static_cast<Symbology>(i));
    for (int i = 0; i < kFamilies; ++i) families.push_back(static_cast<Family>(i));
    for (int i = 0; i < static_cast<int>(Content::Count); ++i) contents.push_back(static_cast<Content>(i));
    std::vector<int> dpis = {203, 300, 600};
    std::vector<double> floors(kFamilies, -1.0);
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
            if (!ParseList<Symbology>(value, kSymbologies, readerset::SymbologyKey, &symbologies))
                return Fail(std::string("--symbologies takes a list of ") +
                            Keys<Symbology>(kSymbologies, readerset::SymbologyKey));
        } else if (arg == "--families") {
            if (!ParseList<Family>(value, kFamilies, readerset::FamilyKey, &families))
                return Fail(std::string("--families takes a list of ") + Keys<Family>(kFamilies, readerset::FamilyKey));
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
        } else if (arg == "--floors") {
            if (!ParseFloors(value, &floors))
                return Fail("--floors takes a list of family=share, the share a percentage");
        } else if (arg == "--dump") {
            dump = value;
        } else {
            return Fail("unknown option " + arg);
        }
    }
    for (int f = 0; f < kFamilies; ++f)
        if (floors[static_cast<size_t>(f)] >= 0 &&
            std::find(families.begin(), families.end(), static_cast<Family>(f)) == families.end())
            return Fail(std::string("--floors names the family ") + readerset::FamilyKey(static_cast<Family>(f)) +
                        ", which is not run");

    // Every symbology each reader reads, or its linear ones alone when only
    // linear symbologies are asked for.
    const bool linearOnly = std::all_of(symbologies.begin(), symbologies.end(), readerset::IsLinear);
    fixtures::PageReader reader({SYMBOLOGY_CODE39, SYMBOLOGY_ITF, SYMBOLOGY_CODE128, SYMBOLOGY_GS1_128,
                                 SYMBOLOGY_CODABAR, SYMBOLOGY_UPC_A, SYMBOLOGY_UPC_E, SYMBOLOGY_EAN8, SYMBOLOGY_EAN13,
                                 SYMBOLOGY_CODE93, SYMBOLOGY_QR, SYMBOLOGY_DATAMATRIX, SYMBOLOGY_PDF417,
                                 SYMBOLOGY_PDF417_ALT, SYMBOLOGY_HANXIN, SYMBOLOGY_MAXICODE});
    if (!reader.list.items)
        return Fail("out of memory");
    if (linearOnly)
        for (int c : {SYMBOLOGY_QR, SYMBOLOGY_DATAMATRIX, SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT, SYMBOLOGY_HANXIN,
                      SYMBOLOGY_MAXICODE})
            reader.options.symbologies[c] = 0;
    std::printf("readerset: seed %ld, %ld images per symbology and family, each read %ld times (shortest kept)%s\n",
                seed, count, repeat, linearOnly ? ", linear symbologies alone" : "");
    PrintHeader("symbol", "family");
    std::vector<std::vector<Row>> rows(kSymbologies, std::vector<Row>(kFamilies));
    // Peak memory of reading each page family's first page, engine and
    // zxing-cpp, before this process reads anything.
    std::vector<double> engineMB(kFamilies, -1.0), peerMB(kFamilies, -1.0);
    for (Family f : families) {
        if (!readerset::IsPage(f))
            continue;
        const ZXing::DecodeHints hints = PeerHints(f, linearOnly);
        engineMB[static_cast<size_t>(f)] = PeakOfFirstPage(
            symbologies, f, static_cast<uint32_t>(seed), contents, dpis,
            [&](const SetImage& img) { reader.Read(img.page, static_cast<uint32_t>(img.dpi)); });
        peerMB[static_cast<size_t>(f)] = PeakOfFirstPage(symbologies, f, static_cast<uint32_t>(seed), contents, dpis,
                                                         [&](const SetImage& img) { PeerRead(img, hints); });
    }
    int wrongTotal = 0;
    for (Symbology s : symbologies) {
        for (Family f : families) {
            Row& row = rows[static_cast<size_t>(s)][static_cast<size_t>(f)];
            const ZXing::DecodeHints hints = PeerHints(f, linearOnly);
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
                row.engine.Add(e);
                row.peer.Add(p);
                // Where zxing-cpp reads nothing of the symbology, every
                // symbol the engine misses counts.
                const int yardstick = Compared(s) ? p.read : static_cast<int>(img.symbols.size());
                const bool worse = e.read < yardstick || e.wrong || e.falseSymbols || e.duplicates;
                if (verbose)
                    std::printf("  %s %s #%d %s %s: engine %d/%zu%s, zxing %d/%zu, %.1f / %.1f ms\n",
                                readerset::SymbologyKey(s), readerset::FamilyKey(f), i,
                                readerset::ContentKey(img.symbols[0].content), img.description.c_str(), e.read,
                                img.symbols.size(), e.wrong ? " WRONG" : "", p.read, img.symbols.size(), engineMs,
                                peerMs);
                if (verbose && (e.wrong || e.duplicates || e.falseSymbols))
                    for (const Found& found : engineFound)
                        std::printf("    engine %s \"%s\"\n", found.symbology.c_str(), found.text.c_str());
                if (!dump.empty() && worse) {
                    const std::string path = dump + "/" + readerset::SymbologyKey(s) + "-" +
                                             readerset::FamilyKey(f) + "-" + std::to_string(i) + ".pgm";
                    if (!fixtures::WritePgm(img.page, path)) {
                        std::fprintf(stderr, "readerset: cannot write %s: does the folder exist?\n", path.c_str());
                        return 1;
                    }
                }
            }
            wrongTotal += row.engine.wrong;
            if (row.images)
                PrintRow(readerset::SymbologyKey(s), readerset::FamilyKey(f), row, Compared(s));
            std::fflush(stdout);
        }
    }

    // Per family over the symbologies both read, then single images and
    // pages apart: the share over their symbols, the mean of their families'
    // shares, and the time as the ratio of the sums.
    std::printf("\nper family, symbologies both read (Han Xin apart):\n");
    PrintHeader("kind", "family");
    Row kinds[2], hanXin[2];
    double meanEngine[2] = {0, 0}, meanPeer[2] = {0, 0};
    int familiesOf[2] = {0, 0};
    for (Family f : families) {
        Row family;
        for (Symbology s : symbologies)
            if (Compared(s))
                family.Add(rows[static_cast<size_t>(s)][static_cast<size_t>(f)]);
            else
                hanXin[readerset::IsPage(f)].Add(rows[static_cast<size_t>(s)][static_cast<size_t>(f)]);
        if (!family.images)
            continue;
        PrintRow(Kind(f), readerset::FamilyKey(f), family, true);
        const int k = readerset::IsPage(f);
        kinds[k].Add(family);
        meanEngine[k] += Share(family.engine.read, family.engine.symbols);
        meanPeer[k] += Share(family.peer.read, family.peer.symbols);
        ++familiesOf[k];
    }
    for (int k = 0; k < 2; ++k) {
        if (!kinds[k].images)
            continue;
        const Row& r = kinds[k];
        std::printf("%s, symbologies both read: engine %.1f %% of %d symbols, zxing-cpp %.1f %%; mean over %d "
                    "families engine %.1f %%, zxing-cpp %.1f %%; wrong %d / %d, false %d / %d, duplicates %d / %d; "
                    "time engine %.0f ms, zxing-cpp %.0f ms, ratio %.2f\n",
                    k ? "pages" : "single images", Share(r.engine.read, r.engine.symbols), r.engine.symbols,
                    Share(r.peer.read, r.peer.symbols), familiesOf[k], meanEngine[k] / familiesOf[k],
                    meanPeer[k] / familiesOf[k], r.engine.wrong, r.peer.wrong, r.engine.falseSymbols,
                    r.peer.falseSymbols, r.engine.duplicates, r.peer.duplicates, r.engineMs, r.peerMs,
                    r.peerMs > 0 ? r.engineMs / r.peerMs : 0.0);
    }
    for (int k = 0; k < 2; ++k)
        if (hanXin[k].images)
            std::printf("Han Xin %s, engine alone: %.1f %% of %d symbols; wrong %d, false %d, duplicates %d; "
                        "%.1f ms per image\n",
                        k ? "pages" : "single images", Share(hanXin[k].engine.read, hanXin[k].engine.symbols),
                        hanXin[k].engine.symbols, hanXin[k].engine.wrong, hanXin[k].engine.falseSymbols,
                        hanXin[k].engine.duplicates, hanXin[k].engineMs / hanXin[k].images);
    for (Family f : families)
        if (readerset::IsPage(f))
            std::printf("peak memory of reading the first %s page: engine +%.1f MB, zxing-cpp +%.1f MB\n",
                        readerset::FamilyKey(f), engineMB[static_cast<size_t>(f)], peerMB[static_cast<size_t>(f)]);

    int status = 0;
    if (wrongTotal) {
        // A wrong text is the worst result a reader can give.
        std::fprintf(stderr, "readerset: the engine read %d symbols with a wrong text (--verbose shows them)\n",
                     wrongTotal);
        status = 1;
    }
    for (Family f : families) {
        const double floor = floors[static_cast<size_t>(f)];
        if (floor < 0)
            continue;
        Row all;
        for (Symbology s : symbologies) all.Add(rows[static_cast<size_t>(s)][static_cast<size_t>(f)]);
        const double share = Share(all.engine.read, all.engine.symbols);
        if (share < floor) {
            std::fprintf(stderr, "readerset: the engine read %.1f %% of the %d symbols of %s, below its floor of %.1f %%\n",
                         share, all.engine.symbols, readerset::FamilyKey(f), floor);
            status = 1;
        }
    }
    return status;
}
