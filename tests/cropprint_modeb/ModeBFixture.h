// Small helpers of the mode-B engine tests: grey images the engine takes,
// hand-made barcode lists, and reading a label image back.
#pragma once

#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BarcodeFixtures.h"
#include "EngineTexts.h"
#include "LabelArt.h"
#include "engine/EngineAlloc.h"
#include "finder/CropDetector.h"
#include "reader/BarcodeReader.h"

namespace modeb {

// An 8-bit grey image with rows padded to 4 bytes, 255 white.
struct Grey {
    uint32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;

    Grey(uint32_t w, uint32_t h) : width(w), height(h), stride((w + 3) / 4 * 4), bits(static_cast<size_t>(stride) * h, 255) {}
    explicit Grey(const fixtures::Page& page) : Grey(static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height))
    {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) At(x, y) = page.pixels[static_cast<size_t>(y) * width + x];
    }
    uint8_t& At(uint32_t x, uint32_t y) { return bits[static_cast<size_t>(y) * stride + x]; }
    void Fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t level = 0)
    {
        for (uint32_t j = y; j < y + h && j < height; ++j)
            for (uint32_t i = x; i < x + w && i < width; ++i) At(i, j) = level;
    }
    ImageInfo Info() { return ImageInfo{bits.data(), width, stride, height, IMAGE_FORMAT_GREY8, 1}; }
};

// A barcode list the engine owns (EngineCalloc), released with the object.
struct Barcodes {
    BarcodeResultList list{0, nullptr};

    explicit Barcodes(int32_t capacity)
    {
        list.items = static_cast<BarcodeResult*>(EngineCalloc(static_cast<size_t>(capacity), sizeof(BarcodeResult)));
    }
    ~Barcodes() { EngineFree(list.items); }
    Barcodes(const Barcodes&) = delete;
    Barcodes& operator=(const Barcodes&) = delete;

    BarcodeResult& Add(int32_t symbology, BarLocation box, double angle, double moduleWidth = 3.0)
    {
        BarcodeResult& b = list.items[list.count++];
        b.symbology = symbology;
        b.box = box;
        b.angle = angle;
        b.moduleWidth = moduleWidth;
        return b;
    }
    BarcodeResult& operator[](int32_t i) { return list.items[i]; }
};

// Every image the engine hands back is released by the test.
struct OwnedImage {
    ImageInfo image{};
    ~OwnedImage() { EngineFree(image.pixels); }
    uint8_t At(uint32_t x, uint32_t y) const { return image.pixels[static_cast<size_t>(y) * image.stride + x]; }
};

// The texts of every barcode the engine reads in an image, 2D symbols included.
inline std::vector<std::string> ReadTexts(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride)
{
    return fixtures::ReadEngineTexts(pixels, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                     static_cast<int32_t>(stride), true);
}

inline std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// What the engine reads on one drawn label of the page, sorted; the label's
// own Code 128 is among it.
inline std::vector<std::string> LabelTexts(const fixtures::Page& page, const fixtures::DrawnLabel& label)
{
    const uint8_t* corner = &page.pixels[static_cast<size_t>(label.y) * page.width + label.x];
    std::vector<std::string> texts = Sorted(ReadTexts(corner, static_cast<uint32_t>(label.width),
                                                      static_cast<uint32_t>(label.height),
                                                      static_cast<uint32_t>(page.width)));
    EXPECT_NE(std::find(texts.begin(), texts.end(), label.linearTexts[0]), texts.end());
    return texts;
}

}  // namespace modeb
