// Input pages of the runner: 8-bit grey images (PGM, binary "P5" or plain
// "P2") and 1-bit images (binary PBM, "P4"), held as DIB rows (stride padded
// to 4 bytes), top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PageImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 8;  // 8 (grey levels, 0 black) or 1 (0 black, 1 white)
    uint32_t stride = 0;        // bytes per row, padded to 4
    std::vector<uint8_t> bits;  // height * stride bytes, top row first
};

// Reads a page; on failure returns false with a reason in *pError. The size
// the header claims is checked against the file before anything is
// allocated for it.
bool ReadPageImage(const std::string& path, PageImage* pPage, std::string* pError);

// What FitPageToArea did to a page.
enum class PageFit { AsIs, Padded, Shrunk, Clipped };

// Makes the page exactly width x height, as the printing host renders the
// printable area of the form: a smaller page is placed at the top left of a
// white page; a page wider or taller than the area is shrunk to fit it
// (aspect kept, each new pixel the mean of the pixels it covers, anchored at
// the top left) or, with bClip, cut to the area; then padded with white.
PageFit FitPageToArea(PageImage* pPage, uint32_t width, uint32_t height, bool bClip);
