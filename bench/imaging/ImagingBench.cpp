// Halftoning, the 180-degree turn and the graphic coders on an A4 page at
// 300 dpi (2480 x 3508) and a 4 x 6 inch label at 203 dpi (812 x 1218), each
// with label-like content (text and barcodes, mostly white) and with noise;
// the coders also on whole A4 pages at 600 dpi.  Error diffusion runs beside
// leptonica's pixDitherToBinary on the same pages, with the ratio of the two.
#include "GraphicEncode.h"
#include "Halftone.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

struct PageSize {
    uint32_t width, height;
};
constexpr PageSize kA4{2480, 3508};
constexpr PageSize kLabel{812, 1218};

PageSize SizeOf(int64_t which) { return which == 0 ? kA4 : kLabel; }
const char* NameOf(int64_t which) { return which == 0 ? "A4-300dpi" : "4x6-203dpi"; }

// 8-bit page: white, a frame, lines of small glyphs, a barcode, a grey
// gradient box (a logo); or uniform noise.
std::vector<uint8_t> GreyPage(PageSize p, bool noise)
{
    std::mt19937 gen(42);
    std::vector<uint8_t> px(size_t(p.width) * p.height, 255);
    if (noise) {
        for (auto& b : px) b = static_cast<uint8_t>(gen());
        return px;
    }
    auto dot = [&](uint32_t x, uint32_t y, uint8_t v) {
        if (x < p.width && y < p.height) px[size_t(y) * p.width + x] = v;
    };
    const uint32_t unit = p.width / 400 + 1;   // glyph dot size
    for (uint32_t x = 20; x + 20 < p.width; ++x)
        for (uint32_t t = 0; t < 4; ++t) {
            dot(x, 20 + t, 0);
            dot(x, p.height - 21 - t, 0);
        }
    for (uint32_t line = 0; line < 12; ++line) {
        const uint32_t y0 = 60 + line * unit * 10;
        for (uint32_t gx = 40; gx + 6 * unit < p.width * 2 / 3; gx += 7 * unit) {
            if (gen() % 8 == 0) continue;
            for (uint32_t k = 0; k < 35; ++k)
                if (gen() & 1)
                    for (uint32_t dy = 0; dy < unit; ++dy)
                        for (uint32_t dx = 0; dx < unit; ++dx) dot(gx + (k % 5) * unit + dx, y0 + (k / 5) * unit + dy, 0);
        }
    }
    const uint32_t by0 = p.height / 3, by1 = p.height / 3 + p.height / 4;
    for (uint32_t x = 60; x + 60 < p.width;) {
        const uint32_t bar = (1 + gen() % 4) * unit, space = (1 + gen() % 4) * unit;
        for (uint32_t y = by0; y < by1; ++y)
            for (uint32_t k = 0; k < bar; ++k) dot(x + k, y, 0);
        x += bar + space;
    }
    const uint32_t gy0 = p.height * 3 / 4, gx0 = p.width / 2;
    for (uint32_t y = gy0; y < gy0 + p.height / 8; ++y)
        for (uint32_t x = gx0; x < gx0 + p.width / 3; ++x) dot(x, y, static_cast<uint8_t>((x - gx0) * 255 / (p.width / 3)));
    return px;
}

// The 1-bit label as sent to the printer: the thresholded page, inverted.
std::vector<uint8_t> PrinterImage(PageSize p, bool noise)
{
    const auto grey = GreyPage(p, noise);
    std::vector<uint8_t> out(size_t(HalftoneOutputStride(p.width)) * p.height);
    ThresholdHalftone(grey.data(), out.data(), static_cast<WORD>(p.width), p.width, static_cast<WORD>(p.height), 128);
    for (auto& b : out) b = static_cast<uint8_t>(~b);
    return out;
}

void Halftone(benchmark::State& state, BYTE mode)
{
    const PageSize p = SizeOf(state.range(0));
    const bool noise = state.range(1) != 0;
    const auto page = GreyPage(p, noise);
    std::vector<uint8_t> out(size_t(HalftoneOutputStride(p.width)) * p.height);
    HalftoneSource src{page.data(), static_cast<WORD>(p.width), static_cast<WORD>(p.height), p.width, mode};
    for (auto _ : state) {
        HalftonePage(&src, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(NameOf(state.range(0))) + (noise ? " noise" : " label"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

void BM_Threshold(benchmark::State& s) { Halftone(s, HALFTONE_THRESHOLD); }
void BM_OrderedDither(benchmark::State& s) { Halftone(s, HALFTONE_ORDERED_DITHER); }
void BM_ErrorDiffusion(benchmark::State& s) { Halftone(s, HALFTONE_ERROR_DIFFUSION); }

// The same 8-bit page as a leptonica image.
PIX* LeptonicaPage(const std::vector<uint8_t>& px, PageSize p)
{
    PIX* pix = pixCreate(static_cast<l_int32>(p.width), static_cast<l_int32>(p.height), 8);
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (uint32_t y = 0; y < p.height; ++y) {
        l_uint32* line = data + size_t(y) * wpl;
        for (uint32_t x = 0; x < p.width; ++x) SET_DATA_BYTE(line, x, px[size_t(y) * p.width + x]);
    }
    return pix;
}

// Both error diffusions on the same page in every iteration; the reported
// time is ours, the counters give each one's best time and ours over
// leptonica's. Each side makes its output image inside its own timed region
// (leptonica makes and zeroes its image in the call) and frees it outside.
void BM_ErrorDiffusionVsLeptonica(benchmark::State& state)
{
    const PageSize p = SizeOf(state.range(0));
    const bool noise = state.range(1) != 0;
    const auto page = GreyPage(p, noise);
    const size_t outBytes = size_t(HalftoneOutputStride(p.width)) * p.height;
    HalftoneSource src{page.data(), static_cast<WORD>(p.width), static_cast<WORD>(p.height), p.width,
                       HALFTONE_ERROR_DIFFUSION};
    PIX* pix = LeptonicaPage(page, p);
    using Clock = std::chrono::steady_clock;
    double oursBest = 1e30, theirsBest = 1e30;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::vector<uint8_t> out(outBytes);
        HalftonePage(&src, out.data());
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        PIX* bin = pixDitherToBinary(pix);
        benchmark::DoNotOptimize(bin);
        const auto t2 = Clock::now();
        pixDestroy(&bin);
        const double ours = std::chrono::duration<double>(t1 - t0).count();
        const double theirs = std::chrono::duration<double>(t2 - t1).count();
        oursBest = std::min(oursBest, ours);
        theirsBest = std::min(theirsBest, theirs);
        state.SetIterationTime(ours);
    }
    pixDestroy(&pix);
    state.counters["ours_ms"] = oursBest * 1e3;
    state.counters["leptonica_ms"] = theirsBest * 1e3;
    state.counters["ratio"] = oursBest / theirsBest;
    state.SetLabel(std::string(NameOf(state.range(0))) + (noise ? " noise" : " label") + ", best times");
}

void BM_RotateImage180(benchmark::State& state)
{
    const PageSize p = SizeOf(state.range(0));
    auto img = PrinterImage(p, state.range(1) != 0);
    const DWORD stride = HalftoneOutputStride(p.width);
    const BYTE* shift = GetShiftTable(8 - int(p.width % 8));
    for (auto _ : state) {
        RotateImage180(img.data(), p.width, stride, p.height, shift, GetBitReverseTable());
        benchmark::DoNotOptimize(img.data());
    }
    state.SetLabel(std::string(NameOf(state.range(0))) + (state.range(1) ? " noise" : " label"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.size()));
}

void Coder(benchmark::State& state, BYTE* (*coder)(const BYTE*, DWORD, DWORD*))
{
    const PageSize p = SizeOf(state.range(0));
    const auto img = PrinterImage(p, state.range(1) != 0);
    DWORD coded = 0;
    for (auto _ : state) {
        BYTE* out = coder(img.data(), static_cast<DWORD>(img.size()), &coded);
        benchmark::DoNotOptimize(out);
        FreeGraphicData(out);
    }
    state.SetLabel(std::string(NameOf(state.range(0))) + (state.range(1) ? " noise" : " label") + ", " +
                   std::to_string(img.size()) + " -> " + std::to_string(coded) + " bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.size()));
}

void BM_RleEncode(benchmark::State& s) { Coder(s, RleEncode); }
void BM_LzssEncode(benchmark::State& s) { Coder(s, LzssEncode); }

// A4 at 600 dpi (4960 x 7016, 4.35 MB as 1 bit), ordered-dithered and
// inverted as the page-out sends it: 0 the page-out benchmark's page (text
// rows, bars, a grey panel, diagonal lines), 1 an even grey (a periodic
// halftone pattern), 2 blank (one long run).
std::vector<uint8_t> A4At600(int64_t content)
{
    const uint32_t w = 4960, h = 7016;
    std::vector<uint8_t> grey(size_t(w) * h, content == 1 ? 170 : 255);
    if (content == 0)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t& px = grey[size_t(y) * w + x];
                if (y % (h / 12) < h / 60 && (x / 7) % 3 != 0) px = 0;
                else if (y > h / 2 && y < h / 2 + h / 8 && (x * 13 / w) % 2 == 0) px = 0;
                else if (y > 3 * h / 4 && x < w / 2) px = 170;
                else if ((x + y) % 211 == 0) px = 0;
            }
    std::vector<uint8_t> out(size_t(HalftoneOutputStride(w)) * h);
    HalftoneSource src{grey.data(), static_cast<WORD>(w), static_cast<WORD>(h), w, HALFTONE_ORDERED_DITHER};
    HalftonePage(&src, out.data());
    for (auto& b : out) b = static_cast<uint8_t>(~b);
    return out;
}

void Coder600(benchmark::State& state, BYTE* (*coder)(const BYTE*, DWORD, DWORD*))
{
    const auto img = A4At600(state.range(0));
    DWORD coded = 0;
    for (auto _ : state) {
        BYTE* out = coder(img.data(), static_cast<DWORD>(img.size()), &coded);
        benchmark::DoNotOptimize(out);
        FreeGraphicData(out);
    }
    static const char* const kContent[] = {"page-out page", "even grey", "blank"};
    state.SetLabel(std::string("A4-600dpi ") + kContent[state.range(0)] + ", " + std::to_string(img.size()) + " -> " +
                   std::to_string(coded) + " bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.size()));
}

void BM_RleEncode600(benchmark::State& s) { Coder600(s, RleEncode); }
void BM_LzssEncode600(benchmark::State& s) { Coder600(s, LzssEncode); }

// Arguments: page (0 A4, 1 label), content (0 label-like, 1 noise).
void Pages(benchmark::internal::Benchmark* b)
{
    for (int page : {0, 1})
        for (int noise : {0, 1}) b->Args({page, noise});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Threshold)->Apply(Pages);
BENCHMARK(BM_OrderedDither)->Apply(Pages);
BENCHMARK(BM_ErrorDiffusion)->Apply(Pages);
BENCHMARK(BM_ErrorDiffusionVsLeptonica)->Apply(Pages)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_RotateImage180)->Apply(Pages);
BENCHMARK(BM_RleEncode)->Apply(Pages);
BENCHMARK(BM_LzssEncode)->Apply(Pages);
BENCHMARK(BM_RleEncode600)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncode600)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
