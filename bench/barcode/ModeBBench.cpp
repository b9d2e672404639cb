// Crop print mode B on an A4 page at 300 dpi holding two shipping labels:
// reading, orientation, splitting and fitting to a 4-inch label (no
// shrinking) and to a 65-mm one (symbols shrunk by whole modules).
#include <benchmark/benchmark.h>

#include <vector>

#include "LabelArt.h"
#include "finder/CropDetector.h"

namespace {

struct ShippingPage {
    std::vector<uint8_t> bits;
    ImageInfo info{};
};

const ShippingPage& Page()
{
    static ShippingPage page = [] {
        ShippingPage p;
        const fixtures::Page drawn = fixtures::MakeShippingPage(2, nullptr);
        p.bits = drawn.pixels;
        p.info = ImageInfo{p.bits.data(), static_cast<uint32_t>(drawn.width), static_cast<uint32_t>(drawn.width),
                           static_cast<uint32_t>(drawn.height), IMAGE_FORMAT_GREY8, 1};
        return p;
    }();
    return page;
}

void BM_ModeBShippingPage(benchmark::State& state)
{
    const ImageInfo info = Page().info;
    const uint32_t labelWidth = static_cast<uint32_t>(state.range(0));
    size_t labels = 0;
    for (auto _ : state) {
        CropDetector detector;
        std::vector<LabelImage> out;
        if (detector.DetectLabelImages(&info, labelWidth, &out, 0) != DETECT_OK) {
            state.SkipWithError("the shipping page gave no labels");
            return;
        }
        labels = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["labels"] = static_cast<double>(labels);
}

}  // namespace

BENCHMARK(BM_ModeBShippingPage)->Arg(1200)->Arg(767)->Unit(benchmark::kMillisecond);
