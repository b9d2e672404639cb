// Reads A4 pages at 300 dpi holding 10 to 18 linear symbols of every
// symbology in all quarter turns, with and without QR Code, Data Matrix or
// Han Xin Code enabled, A4 pages mixing QR symbols (modules of 3 to 6
// pixels), Data Matrix symbols, PDF417 symbols and a MaxiCode, or Han Xin
// symbols with QR ones, with linear ones, and pages with every symbology the
// engine reads, and an A4 page at 600 dpi in 8 and 1 bits per pixel with the
// resident size its first read takes; counts what was read, missed and
// reported without being there.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "reader/BarcodeReader.h"
#include "BarcodeFixtures.h"
#include "HanXinFixtures.h"
#include "MatrixFixtures.h"
#include "PageReader.h"
#include "QrFixtures.h"
#include "ResidentSize.h"
#include "StackedFixtures.h"

namespace {

struct BenchPage {
    fixtures::Page page;
    std::vector<fixtures::PlacedSymbol> placed;
};

const std::vector<BenchPage>& Pages()
{
    static std::vector<BenchPage> pages = [] {
        std::vector<BenchPage> v;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            BenchPage p;
            p.page = fixtures::MakeMixedPage(seed, 10 + static_cast<int>(seed), &p.placed);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return pages;
}

// Six QR symbols and eight linear symbols a page.
const std::vector<BenchPage>& QrPages()
{
    static std::vector<BenchPage> pages = [] {
        std::vector<BenchPage> v;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            BenchPage p;
            p.page = fixtures::MakeMixedQrPage(seed, 300, 6, 8, &p.placed, 3);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return pages;
}

// 11 linear symbols and the 7 Data Matrix symbols of the catalogue a page.
const std::vector<BenchPage>& DataMatrixPages()
{
    static std::vector<BenchPage> pages = [] {
        std::vector<BenchPage> v;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            BenchPage p;
            p.page = fixtures::MakeMixedMatrixPage(seed, 11, fixtures::DataMatrixCatalogue(), &p.placed);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return pages;
}

// Six Han Xin symbols, four QR symbols and six linear symbols a page.
const std::vector<BenchPage>& HanXinPages()
{
    static std::vector<BenchPage> pages = [] {
        std::vector<BenchPage> v;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            BenchPage p;
            p.page = fixtures::MakeMixedHanXinPage(seed, 300, 6, 4, 6, &p.placed);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return pages;
}

struct Tally {
    int read = 0;
    int missed = 0;
    int phantom = 0;
};

Tally Compare(const BenchPage& p, const BarcodeResultList& r)
{
    Tally t;
    std::vector<bool> found(p.placed.size(), false);
    for (int32_t i = 0; i < r.count; ++i) {
        const BarcodeResult& res = r.items[i];
        bool bMatch = false;
        for (size_t k = 0; k < p.placed.size(); ++k) {
            const auto& s = p.placed[k];
            if (found[k] || s.name != SymbologyName(res.symbology) || s.text != res.text)
                continue;
            if (!fixtures::BoxHolds(res, s.cx, s.cy))
                continue;
            found[k] = true;
            bMatch = true;
            break;
        }
        if (!bMatch)
            ++t.phantom;
    }
    for (bool f : found)
        f ? ++t.read : ++t.missed;
    return t;
}

// Reports what the last read found on the page.
void ReportTally(benchmark::State& state, const BenchPage& p, const BarcodeResultList& list)
{
    const Tally t = Compare(p, list);
    state.counters["symbols"] = static_cast<double>(p.placed.size());
    state.counters["read"] = t.read;
    state.counters["missed"] = t.missed;
    state.counters["phantom"] = t.phantom;
}

// Reads one page again and again with the given symbologies enabled.
void ReadPage(benchmark::State& state, const BenchPage& p, std::initializer_list<int> codes)
{
    fixtures::PageReader reader(codes);
    for (auto _ : state) {
        const int rc = reader.Read(p.page);
        benchmark::DoNotOptimize(rc);
    }
    ReportTally(state, p, reader.list);
}

const std::initializer_list<int> kLinear = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13};
const std::initializer_list<int> kLinearQr = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13};
const std::initializer_list<int> kLinearDataMatrix = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 13};
const std::initializer_list<int> kLinearQrHanXin = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14};

// Linear pages, linear symbologies enabled.
void BM_ReadA4Page(benchmark::State& state)
{
    ReadPage(state, Pages()[static_cast<size_t>(state.range(0))], kLinear);
}

// The same linear pages with QR Code enabled as well.
void BM_ReadA4PageQrEnabled(benchmark::State& state)
{
    ReadPage(state, Pages()[static_cast<size_t>(state.range(0))], kLinearQr);
}

// Pages mixing QR and linear symbols, both enabled.
void BM_ReadA4QrMixedPage(benchmark::State& state)
{
    ReadPage(state, QrPages()[static_cast<size_t>(state.range(0))], kLinearQr);
}

// The same linear pages with Data Matrix enabled as well.
void BM_ReadA4PageDataMatrixOn(benchmark::State& state)
{
    ReadPage(state, Pages()[static_cast<size_t>(state.range(0))], kLinearDataMatrix);
}

// Pages mixing Data Matrix and linear symbols, both enabled.
void BM_ReadA4DataMatrixMixedPage(benchmark::State& state)
{
    ReadPage(state, DataMatrixPages()[static_cast<size_t>(state.range(0))], kLinearDataMatrix);
}

// Ten linear symbols, five PDF417 symbols in all quarter turns and a
// MaxiCode on each page.
const std::vector<BenchPage>& StackedPages()
{
    static std::vector<BenchPage> pages = [] {
        std::vector<BenchPage> v;
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            BenchPage p;
            p.page = fixtures::MakeStackedMixedPage(seed, 10, 5, true, &p.placed);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return pages;
}

// Second argument 0: the linear symbologies only (the page's linear-only
// cost); 1: PDF417 and MaxiCode as well.
void BM_ReadA4StackedPage(benchmark::State& state)
{
    const BenchPage& p = StackedPages()[static_cast<size_t>(state.range(0))];
    if (state.range(1) == 0) {
        BenchPage linear{p.page, {}};
        for (const auto& s : p.placed)
            if (s.name != "PDF417" && s.name != "MAXICODE")
                linear.placed.push_back(s);
        ReadPage(state, linear, kLinear);
    } else {
        ReadPage(state, p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 15});
    }
}

// Five linear symbols, four QR symbols, two Han Xin symbols, three PDF417
// symbols, a MaxiCode and three Data Matrix symbols: every symbology the
// engine reads, all enabled.
void BM_ReadA4EverySymbologyPage(benchmark::State& state)
{
    static std::vector<BenchPage> pages = [] {
        std::vector<BenchPage> v;
        for (uint32_t seed : {1u, 3u, 5u, 6u}) {
            BenchPage p;
            p.page = fixtures::MakeEverySymbologyPage(seed, &p.placed);
            v.push_back(std::move(p));
        }
        return v;
    }();
    ReadPage(state, pages[static_cast<size_t>(state.range(0))],
             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
}

// The same linear pages with QR Code and Han Xin Code enabled as well.
void BM_ReadA4PageHanXinEnabled(benchmark::State& state)
{
    ReadPage(state, Pages()[static_cast<size_t>(state.range(0))], kLinearQrHanXin);
}

// Pages mixing Han Xin, QR and linear symbols, all enabled.
void BM_ReadA4HanXinMixedPage(benchmark::State& state)
{
    ReadPage(state, HanXinPages()[static_cast<size_t>(state.range(0))], kLinearQrHanXin);
}

// An A4 page at 600 dpi (6 QR and 8 linear symbols), read as 8-bit grey
// (argument 0) or as 1 bit per pixel (1), linear and QR enabled. The first
// read reports how far it raises the resident size above what the process
// holds (the page itself among it) and the process's peak; run it on its
// own (--benchmark_filter=BM_ReadA4Page600) for the figure of a first read.
void BM_ReadA4Page600(benchmark::State& state)
{
    static BenchPage page = [] {
        BenchPage p;
        p.page = fixtures::MakeMixedQrPage(1, 600, 6, 8, &p.placed);
        return p;
    }();
    const bool bPacked = state.range(0) == 1;
    std::vector<uint8_t> bits;
    const auto W = static_cast<uint32_t>(page.page.width), H = static_cast<uint32_t>(page.page.height);
    ImageInfo image{const_cast<uint8_t*>(page.page.pixels.data()), W, W, H, IMAGE_FORMAT_GREY8, 1};
    if (bPacked) {
        const uint32_t stride = (W + 7) / 8;
        bits.assign(static_cast<size_t>(stride) * H, 0);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                if (page.page.pixels[static_cast<size_t>(y) * W + x] >= 128)
                    bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        image = ImageInfo{bits.data(), W, stride, H, IMAGE_FORMAT_PACKED1, 1};
    }
    fixtures::PageReader reader(kLinearQr);
    reader.options.dpi = 600;
    reader.options.roi = {0, 0, page.page.width, page.page.height};
    auto read = [&] { return ReadBarcodes(&image, &reader.options, &reader.list); };
    double raise = -1.0, peak = -1.0;
    benchsupport::MeasurePeak([&] { read(); }, &raise, &peak);
    state.counters["read_peak_MB"] = raise;
    state.counters["peak_rss_MB"] = peak;
    for (auto _ : state) {
        const int rc = read();
        benchmark::DoNotOptimize(rc);
    }
    ReportTally(state, page, reader.list);
}

}  // namespace

BENCHMARK(BM_ReadA4Page600)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4Page)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4PageQrEnabled)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4QrMixedPage)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4PageDataMatrixOn)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4DataMatrixMixedPage)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4StackedPage)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4EverySymbologyPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4PageHanXinEnabled)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4HanXinMixedPage)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
