// One row scan of a grey page with chosen locators, for tests that look at
// a locator's after-row step. Header only: the tests that use it link the
// engine and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "PageReader.h"
#include "reader/BarcodeReader.h"
#include "reader/RowScan.h"

namespace fixtures {

// One row scan of the page thresholded at 128 with the given locators,
// appending to results (which may already hold records); the result of
// ScanRows.
inline int ScanPageRows(const Page& page, const ScanConfig& config, BarcodeResultList* results)
{
    std::vector<uint8_t> pixels(page.pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = page.pixels[i] < 128 ? 1 : 0;
    ImageBuffer image{page.width, page.width, page.height, 1, 8, pixels.data()};
    return ScanRows(&image, 3, results, &config);
}

// A symbol the locator finds but the decoder refuses records a decoder
// failure; with the result list full, no symbol may even be tried.
inline void ExpectNoSymbolTriedWithAFullList(const Page& page, const ScanConfig& config)
{
    PageReader r(std::initializer_list<int>{});
    g_nDecoderError = 0;
    EXPECT_EQ(ScanPageRows(page, config, &r.list), 0);
    EXPECT_NE(g_nDecoderError, 0) << "the symbol is not tried with room in the list";
    g_nDecoderError = 0;
    r.list.count = static_cast<int32_t>(BARCODE_RESULT_CAPACITY);
    EXPECT_EQ(ScanPageRows(page, config, &r.list), 0);
    EXPECT_EQ(g_nDecoderError, 0) << "a symbol was tried with a full list";
    EXPECT_EQ(r.list.count, static_cast<int32_t>(BARCODE_RESULT_CAPACITY));
}

}  // namespace fixtures
