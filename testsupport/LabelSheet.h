// Sheets of labels drawn for crop print: an A4 sheet at 203 or 300 dpi with
// a grid of identical labels, each a linear barcode drawn by libzint and a
// block of text lines under it.
#pragma once

#include <zint.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EngineTexts.h"
#include "finder/CropDetector.h"

namespace sheet {

// An 8-bit grey page, top row first, rows padded to 4 bytes, 255 white.
struct Grey {
    int32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;

    Grey() = default;
    Grey(int32_t w, int32_t h) : width(w), height(h), stride((w + 3) / 4 * 4), bits(static_cast<size_t>(stride) * h, 255)
    {
    }
    uint8_t& At(int32_t x, int32_t y) { return bits[static_cast<size_t>(y) * stride + x]; }
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t level = 0)
    {
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i) At(i, j) = level;
    }
    ImageInfo Info() { return ImageInfo{bits.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(stride),
                                        static_cast<uint32_t>(height), 6, 1}; }
};

enum class Kind { Code128, Ean13 };

// Draws the symbol with its top-left corner at (x, y); returns its width in
// pixels, 0 when zint refuses the data.
inline int32_t DrawBarcode(Grey& page, Kind kind, const std::string& data, int32_t x, int32_t y, int module,
                           int barHeight)
{
    zint_symbol* s = ZBarcode_Create();
    s->symbology = kind == Kind::Code128 ? BARCODE_CODE128 : BARCODE_EANX;
    s->show_hrt = kind == Kind::Ean13 ? 1 : 0;
    s->whitespace_width = 0;
    s->border_width = 0;
    s->scale = static_cast<float>(module) / 2.0f;
    s->height = static_cast<float>(barHeight) / static_cast<float>(module);
    int32_t width = 0;
    if (ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()), 0) < ZINT_ERROR &&
        s->bitmap) {
        width = s->bitmap_width;
        for (int j = 0; j < s->bitmap_height; ++j)
            for (int i = 0; i < s->bitmap_width; ++i)
                if (s->bitmap[3 * (static_cast<size_t>(j) * s->bitmap_width + i)] < 128 && x + i < page.width &&
                    y + j < page.height)
                    page.At(x + i, y + j) = 0;
    }
    ZBarcode_Delete(s);
    return width;
}

inline std::string Ean13WithCheckDigit(const std::string& twelve)
{
    int sum = 0;
    for (size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 ? 3 : 1);
    return twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
}

struct Layout {
    int dpi = 300;
    int columns = 2;
    int rows = 5;
    Kind kind = Kind::Code128;
};

// Rows of an A4 page the page collection keeps at this resolution.
inline int32_t UsableRows(int dpi) { return dpi == 300 ? 3300 : 2233; }

struct Sheet {
    Grey page;
    std::vector<std::string> texts;  // what each label's barcode reads, column-major
};

// An A4 sheet with `count` labels (at most columns x rows) placed
// column-major, numbered from `first`.
inline Sheet MakeSheet(const Layout& layout, int first, int count)
{
    Sheet out;
    const int32_t w = static_cast<int32_t>(210.0 / 25.4 * layout.dpi);
    const int32_t h = static_cast<int32_t>(297.0 / 25.4 * layout.dpi);
    out.page = Grey(w, h);
    const int32_t cellW = w / layout.columns;
    const int32_t cellH = UsableRows(layout.dpi) / layout.rows;
    const int32_t margin = layout.dpi / 10;
    const int module = layout.dpi >= 300 ? 3 : 2;
    const int barHeight = layout.dpi / 2;
    for (int i = 0; i < count; ++i) {
        const int c = i / layout.rows, r = i % layout.rows;
        const int32_t x = c * cellW + margin, y = r * cellH + margin;
        const int n = first + i;
        std::string data, text;
        if (layout.kind == Kind::Code128) {
            data = "LABEL" + std::string(n < 10 ? "0" : "") + std::to_string(n);
            text = data;
        } else {
            data = "4901234" + std::string(n < 10 ? "0000" : "000") + std::to_string(n);
            text = Ean13WithCheckDigit(data);
        }
        const int32_t bw = DrawBarcode(out.page, layout.kind, data, x, y, module, barHeight);
        // Two lines of text under the barcode.
        const int32_t lineHeight = layout.dpi / 25;
        const int32_t textTop = y + barHeight + (layout.kind == Kind::Ean13 ? layout.dpi / 5 : layout.dpi / 10);
        out.page.Fill(x, textTop, bw * 4 / 5, lineHeight);
        out.page.Fill(x, textTop + 2 * lineHeight, bw / 2, lineHeight);
        out.texts.push_back(text);
    }
    return out;
}

// Texts of the linear barcodes the reader finds in a grey image (padded
// with white so that small images can be read).
inline std::vector<std::string> ReadTexts(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    return fixtures::ReadEngineTexts(pixels, width, height, stride, false);
}

}  // namespace sheet
