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

// Reads a page; on failure returns false with a reason in *pError.
bool ReadPageImage(const std::string& path, PageImage* pPage, std::string* pError);
