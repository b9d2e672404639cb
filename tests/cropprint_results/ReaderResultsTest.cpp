// Reads the benchmark pages under every option set the reader takes
// (symbology sets, extra thresholds, scan modes, a region, 1-bit input,
// resampling above 300 dpi) and the label finders of both modes, and
// compares a digest of every complete result record with the one kept in
// ReaderResults.txt. Faster reading must give the same records bit for bit.
//
// KW_READER_DUMP=<folder> writes, besides running the comparison, every
// record as text to <folder>/<case>.txt and the digest lines to
// <folder>/results.txt; ReaderResults.txt is those lines, sorted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BarcodeFixtures.h"
#include "HanXinFixtures.h"
#include "LabelArt.h"
#include "MatrixFixtures.h"
#include "QrFixtures.h"
#include "LabelSheet.h"
#include "StackedFixtures.h"
#include "engine/EngineAlloc.h"
#include "finder/CropDetector.h"
#include "reader/BarcodeReader.h"

namespace {

// FNV-1a, 64 bits.
struct Digest {
    // Starts from the standard 64-bit FNV offset basis; each byte is XORed in, then multiplied by
    // the FNV prime, so byte order changes the digest.
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <typename T>
    void Value(const T& v) { Add(&v, sizeof(v)); }
    // Hashes the characters and the terminating zero, so the zero separates neighbouring strings:
    // "ab" then "c" differs from "a" then "bc".
    void Text(const char* s, size_t cap) { Add(s, strnlen(s, cap) + 1); }
};

// Null when the variable is unset or empty, so an empty KW_READER_DUMP turns dumping off.
const char* DumpFolder()
{
    const char* p = std::getenv("KW_READER_DUMP");
    return p && *p ? p : nullptr;
}

const std::map<std::string, std::string>& Expected()
{
    // Loaded once, on the first call, from whitespace-separated name/value pairs; a repeated name
    // keeps its last value, and an unreadable file gives an empty map, so every Check then fails.
    static const std::map<std::string, std::string> expected = [] {
        std::map<std::string, std::string> m;
        std::ifstream in(KW_READER_RESULTS);
        std::string name, value;
        while (in >> name >> value)
            m[name] = value;
        return m;
    }();
    return expected;
}

// Compares one case's digest line with the kept one, and writes the dump
// when asked to.
void Check(const std::string& name, int rc, int count, uint64_t digest, const std::string& text)
{
    char value[64];
    // The kept value is rc/count/digest in 16 hex digits: rc 0, count 3 and digest 0x1a give
    // "0/3/000000000000001a".
    std::snprintf(value, sizeof(value), "%d/%d/%016llx", rc, count, static_cast<unsigned long long>(digest));
    // The dump is written before the comparison, so a mismatching case is dumped too; results.txt
    // is appended to, so lines from a reused folder accumulate.
    if (const char* folder = DumpFolder()) {
        std::ofstream(std::string(folder) + "/" + name + ".txt") << text;
        std::ofstream(std::string(folder) + "/results.txt", std::ios::app) << name << ' ' << value << '\n';
    }
    const auto it = Expected().find(name);
    // An ASSERT here returns only from Check, not from the calling test.
    ASSERT_NE(it, Expected().end()) << "no kept result for " << name;
    EXPECT_EQ(it->second, value) << name << " gave:\n" << text;
}

// The same fields go into the digest and the text line, in the same order, so the text shows what
// the digest covers.
void DescribeResult(const BarcodeResult& r, Digest* d, std::ostringstream* os)
{
    d->Value(r.box);
    d->Value(r.angle);
    d->Value(r.symbology);
    d->Text(r.text, sizeof(r.text));
    d->Text(r.secondText, sizeof(r.secondText));
    d->Value(r.codabarStart);
    d->Value(r.codabarStop);
    d->Value(r.moduleWidth);
    d->Value(r.endOvershoot);
    d->Value(r.antiAliased);
    d->Value(r.rescaled);
    char line[256];
    // %.17g prints the doubles with enough digits to tell apart any two that differ.
    std::snprintf(line, sizeof(line), "%d %d %d %d %.17g %d %u %u %.17g %d %u %u ", r.box.x, r.box.y, r.box.width,
                  r.box.height, r.angle, r.symbology, r.codabarStart, r.codabarStop, r.moduleWidth, r.endOvershoot,
                  r.antiAliased, r.rescaled);
    *os << line << '[' << r.text << "] [" << r.secondText << "]\n";
}

using Codes = std::initializer_list<int>;

struct Reading {
    const fixtures::Page* page;
    DetectOptions options;
    bool packed = false;
};

void ReadAndCheck(const std::string& name, const Reading& reading)
{
    const fixtures::Page& page = *reading.page;
    std::vector<uint8_t> bits;
    // For grey input the stride is the width, one byte a pixel; const_cast only because ImageInfo
    // holds a non-const pointer.
    ImageInfo image{const_cast<uint8_t*>(page.pixels.data()), static_cast<uint32_t>(page.width),
                    static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height), IMAGE_FORMAT_GREY8, 1};
    if (reading.packed) {
        // One bit a pixel, set bits white.
        const uint32_t stride = (static_cast<uint32_t>(page.width) + 7) / 8;
        bits.assign(static_cast<size_t>(stride) * page.height, 0);
        for (int32_t y = 0; y < page.height; ++y)
            for (int32_t x = 0; x < page.width; ++x)
                if (page.pixels[static_cast<size_t>(y) * page.width + x] >= 128)
                    bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        image = ImageInfo{bits.data(), static_cast<uint32_t>(page.width), stride, static_cast<uint32_t>(page.height),
                          IMAGE_FORMAT_PACKED1, 1};
    }
    // The result buffer holds BARCODE_RESULT_CAPACITY records; count starts at 0 and is set by
    // ReadBarcodes.
    BarcodeResultList list{0, static_cast<BarcodeResult*>(EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY))};
    ASSERT_NE(list.items, nullptr);
    const int rc = ReadBarcodes(&image, &reading.options, &list);
    Digest d;
    std::ostringstream os;
    os << "rc " << rc << " count " << list.count << '\n';
    for (int32_t i = 0; i < list.count; ++i)
        DescribeResult(list.items[i], &d, &os);
    // Freed before Check, so a failing ASSERT in Check cannot skip the free.
    EngineFree(list.items);
    Check(name, rc, list.count, d.h, os.str());
}

DetectOptions OptionsFor(const fixtures::Page& page, Codes codes)
{
    DetectOptions o;
    // Zeroing the whole struct leaves every unset option at zero; symbologies is a table of flags
    // indexed by the codes.
    std::memset(&o, 0, sizeof(o));
    for (int c : codes)
        o.symbologies[c] = 1;
    o.dpi = 300;
    o.maxResults = 100;
    o.roi = {0, 0, page.width, page.height};
    return o;
}

// The sets are index lists into DetectOptions::symbologies; kLinearQr, kLinearDataMatrix and
// kLinearQrHanXin each add to kLinear.
const Codes kLinear = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13};
const Codes kLinearQr = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13};
const Codes kLinearDataMatrix = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 13};
const Codes kLinearQrHanXin = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14};
const Codes kStacked = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 15};
const Codes kEvery = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// What the mode B finder asks for: everything but Han Xin.
const Codes kModeB = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};

// The page with its own symbology set, then every other option set with
// that set where it applies.
void ReadUnderEveryOptionSet(const std::string& name, const fixtures::Page& page, Codes own)
{
    // Each variant starts from the page's own options and changes one thing.
    const DetectOptions base = OptionsFor(page, own);
    struct Variant {
        const char* suffix;
        DetectOptions options;
        bool packed;
    };
    std::vector<Variant> variants;
    auto with = [&](const char* suffix, auto change, bool packed = false) {
        DetectOptions o = base;
        change(o);
        variants.push_back({suffix, o, packed});
    };
    // The first three variants replace the whole options, not just the symbology set.
    with("every", [&](DetectOptions& o) { o = OptionsFor(page, kEvery); });
    with("modeB", [&](DetectOptions& o) { o = OptionsFor(page, kModeB); });
    with("linear", [&](DetectOptions& o) { o = OptionsFor(page, kLinear); });
    with("extra1", [](DetectOptions& o) { o.extraThresholds = 1; });
    with("extra3", [](DetectOptions& o) { o.extraThresholds = 3; });
    with("scan1", [](DetectOptions& o) { o.scanMode = 1; });
    with("scan2", [](DetectOptions& o) { o.scanMode = 2; });
    // The region cuts 97 and 211 pixels off the left and top and 150 and 333 off the right and
    // bottom: a 1200x1000 page gives {97, 211, 953, 456}; pages must be larger than 247x544.
    with("region", [&](DetectOptions& o) { o.roi = {97, 211, page.width - 247, page.height - 544}; });
    with("dpi600", [](DetectOptions& o) { o.dpi = 600; });
    with("dpi450", [](DetectOptions& o) { o.dpi = 450; });
    // Same options as the base, only the input converted to one bit a pixel.
    with("packed", [](DetectOptions&) {}, true);
    with("packed600", [](DetectOptions& o) { o.dpi = 600; }, true);
    with("packedRegion", [&](DetectOptions& o) { o.roi = {97, 211, page.width - 247, page.height - 544}; }, true);
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.suffix);
        // The case name, such as "qr0.extra1", is the key looked up in ReaderResults.txt.
        ReadAndCheck(name + "." + v.suffix, {&page, v.options, v.packed});
    }
}

// Pages of one benchmark family: each read with the family's sets, the first
// also under every other option set.
void ReadFamily(const std::string& family, const std::vector<fixtures::Page>& pages,
                std::initializer_list<Codes> sets)
{
    // Names use the page's position and the set's position: the third set on the fourth page is
    // "linear3.set2".
    for (size_t i = 0; i < pages.size(); ++i) {
        int k = 0;
        for (const Codes& codes : sets) {
            const std::string name = family + std::to_string(i) + ".set" + std::to_string(k++);
            SCOPED_TRACE(name);
            ReadAndCheck(name, {&pages[i], OptionsFor(pages[i], codes)});
        }
    }
    // Needs at least one page; the option variants use the family's first set on the first page.
    ReadUnderEveryOptionSet(family + "0", pages[0], *sets.begin());
}

// One page per seed, in seed order; names then carry the position, not the seed: seeds {1, 3, 5,
// 6} give every0 to every3.
template <typename Make>
std::vector<fixtures::Page> MakePages(std::initializer_list<uint32_t> seeds, Make make)
{
    std::vector<fixtures::Page> pages;
    for (uint32_t seed : seeds)
        pages.push_back(make(seed));
    return pages;
}

TEST(ReaderResults, LinearPages)
{
    const auto pages = MakePages({1, 2, 3, 4, 5, 6, 7, 8}, [](uint32_t seed) {
        std::vector<fixtures::PlacedSymbol> placed;
        // The second argument grows with the seed: 11 for seed 1, 18 for seed 8.
        return fixtures::MakeMixedPage(seed, 10 + static_cast<int>(seed), &placed);
    });
    ReadFamily("linear", pages, {kLinear, kLinearQr, kLinearDataMatrix, kLinearQrHanXin});
}

TEST(ReaderResults, QrMixedPages)
{
    const auto pages = MakePages({1, 2, 3, 4, 5, 6, 7, 8}, [](uint32_t seed) {
        std::vector<fixtures::PlacedSymbol> placed;
        return fixtures::MakeMixedQrPage(seed, 300, 6, 8, &placed, 3);
    });
    ReadFamily("qr", pages, {kLinearQr});
}

TEST(ReaderResults, DataMatrixMixedPages)
{
    const auto pages = MakePages({1, 2, 3, 4, 5, 6, 7, 8}, [](uint32_t seed) {
        std::vector<fixtures::PlacedSymbol> placed;
        return fixtures::MakeMixedMatrixPage(seed, 11, fixtures::DataMatrixCatalogue(), &placed);
    });
    ReadFamily("datamatrix", pages, {kLinearDataMatrix});
}

TEST(ReaderResults, HanXinMixedPages)
{
    const auto pages = MakePages({1, 2, 3, 4, 5, 6, 7, 8}, [](uint32_t seed) {
        std::vector<fixtures::PlacedSymbol> placed;
        return fixtures::MakeMixedHanXinPage(seed, 300, 6, 4, 6, &placed);
    });
    ReadFamily("hanxin", pages, {kLinearQrHanXin});
}

TEST(ReaderResults, StackedPages)
{
    const auto pages = MakePages({1, 2, 3, 4}, [](uint32_t seed) {
        std::vector<fixtures::PlacedSymbol> placed;
        return fixtures::MakeStackedMixedPage(seed, 10, 5, true, &placed);
    });
    ReadFamily("stacked", pages, {kStacked, kLinear});
}

TEST(ReaderResults, EverySymbologyPages)
{
    const auto pages = MakePages({1, 3, 5, 6}, [](uint32_t seed) {
        std::vector<fixtures::PlacedSymbol> placed;
        return fixtures::MakeEverySymbologyPage(seed, &placed);
    });
    ReadFamily("every", pages, {kEvery});
}

// Mode B on the shipping page, at the full label width and shrunk: the
// label images' pixels and barcode boxes.
TEST(ReaderResults, ModeBShippingLabels)
{
    std::vector<fixtures::DrawnLabel> drawnLabels;
    const fixtures::Page drawn = fixtures::MakeShippingPage(2, &drawnLabels);
    // A copy of the pixels, since ImageInfo takes a non-const pointer.
    std::vector<uint8_t> bits = drawn.pixels;
    const ImageInfo info{bits.data(), static_cast<uint32_t>(drawn.width), static_cast<uint32_t>(drawn.width),
                         static_cast<uint32_t>(drawn.height), IMAGE_FORMAT_GREY8, 1};
    // Each width gives its own case, modeB.width1200 and modeB.width767.
    for (uint32_t width : {1200u, 767u}) {
        CropDetector detector;
        std::vector<LabelImage> labels;
        const int rc = detector.DetectLabelImages(&info, width, &labels, 0);
        Digest d;
        std::ostringstream os;
        os << "rc " << rc << " labels " << labels.size() << '\n';
        for (const LabelImage& l : labels) {
            // Each label's whole pixel buffer, stride times height bytes, enters the digest.
            d.Add(l.pixels, static_cast<size_t>(l.stride) * l.height);
            // The fields are hashed as one block in this order, so reordering them changes every
            // kept digest.
            const uint32_t fields[] = {l.width, l.stride, l.height, l.format, l.bytesPerPixel, l.antiAliased, l.rescaled};
            d.Value(fields);
            os << l.width << 'x' << l.height << " stride " << l.stride << " grey " << l.antiAliased << " shrunk "
               << l.rescaled << '\n';
            for (const BarLocation& b : l.vstBarLocationList) {
                d.Value(b);
                os << "  " << b.x << ' ' << b.y << ' ' << b.width << ' ' << b.height << '\n';
            }
        }
        // The count is the number of label images; rc and the digest follow as for the reader
        // cases.
        Check("modeB.width" + std::to_string(width), rc, static_cast<int>(labels.size()), d.h, os.str());
    }
}

// Mode A on a sheet of ten labels: the crops.
TEST(ReaderResults, ModeASheetCrops)
{
    for (sheet::Kind kind : {sheet::Kind::Code128, sheet::Kind::Ean13}) {
        sheet::Layout layout;
        layout.kind = kind;
        sheet::Sheet s = sheet::MakeSheet(layout, 1, 10);
        const ImageInfo info = s.page.Info();
        CropDetector detector;
        std::vector<CropRect> crops;
        const int rc = detector.DetectLabelCrops(&info, &crops);
        Digest d;
        std::ostringstream os;
        os << "rc " << rc << " crops " << crops.size() << '\n';
        for (const CropRect& c : crops) {
            // Each crop rectangle is hashed as raw bytes, while the text line shows its byte
            // offset, width and height.
            d.Value(c);
            os << c.byteOffset << ' ' << c.width << ' ' << c.height << '\n';
        }
        // The case names are modeA.code128 and modeA.ean13.
        Check(std::string("modeA.") + (kind == sheet::Kind::Code128 ? "code128" : "ean13"), rc,
              static_cast<int>(crops.size()), d.h, os.str());
    }
}

}  // namespace
