// Reads A4 pages at 300 dpi holding 10 to 18 linear symbols of every
// symbology in all quarter turns, read with the linear symbologies only and
// with QR Code or Data Matrix enabled as well, and A4 pages mixing QR symbols
// (modules of 3 to 6 pixels) or Data Matrix symbols with linear ones; counts
// what was read, missed and reported without being there.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "reader/BarcodeReader.h"
#include "BarcodeFixtures.h"
#include "MatrixFixtures.h"
#include "PageReader.h"
#include "QrFixtures.h"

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

// 11 linear symbols and the 7 Data Matrix symbols of the catalogue.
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

// Reads the page with the linear symbologies and the extra codes enabled.
void ReadPage(benchmark::State& state, const BenchPage& p, std::initializer_list<int> extraCodes)
{
    fixtures::PageReader reader(extraCodes);
    for (auto _ : state) {
        const int rc = reader.Read(p.page);
        benchmark::DoNotOptimize(rc);
    }
    const Tally t = Compare(p, reader.list);
    state.counters["symbols"] = static_cast<double>(p.placed.size());
    state.counters["read"] = t.read;
    state.counters["missed"] = t.missed;
    state.counters["phantom"] = t.phantom;
}

// Linear symbols, linear reading only.
void BM_ReadA4Page(benchmark::State& state)
{
    ReadPage(state, Pages()[static_cast<size_t>(state.range(0))], {});
}

// The same linear pages with Data Matrix reading switched on as well.
void BM_ReadA4PageDataMatrixOn(benchmark::State& state)
{
    ReadPage(state, Pages()[static_cast<size_t>(state.range(0))], {SYMBOLOGY_DATAMATRIX});
}

// Linear and Data Matrix symbols on one page.
void BM_ReadA4PageWithDataMatrix(benchmark::State& state)
{
    ReadPage(state, DataMatrixPages()[static_cast<size_t>(state.range(0))], {SYMBOLOGY_DATAMATRIX});
}

// The same linear pages with QR Code enabled as well.
void BM_ReadA4PageQrEnabled(benchmark::State& state)
{
    ReadPage(state, Pages()[static_cast<size_t>(state.range(0))], {SYMBOLOGY_QR});
}

// Pages mixing QR and linear symbols, both enabled.
void BM_ReadA4QrMixedPage(benchmark::State& state)
{
    ReadPage(state, QrPages()[static_cast<size_t>(state.range(0))], {SYMBOLOGY_QR});
}

}  // namespace

BENCHMARK(BM_ReadA4Page)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4PageDataMatrixOn)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4PageWithDataMatrix)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4PageQrEnabled)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadA4QrMixedPage)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
