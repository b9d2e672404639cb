#include "PageImage.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace {

// Reads the next header number, skipping blanks and comments.
bool ReadHeaderNumber(const std::vector<uint8_t>& data, size_t* pPos, uint32_t* pValue)
{
    size_t pos = *pPos;
    for (;;) {
        while (pos < data.size() && std::isspace(data[pos])) ++pos;
        if (pos < data.size() && data[pos] == '#') {
            while (pos < data.size() && data[pos] != '\n') ++pos;
            continue;
        }
        break;
    }
    if (pos >= data.size() || !std::isdigit(data[pos])) return false;
    uint64_t value = 0;
    while (pos < data.size() && std::isdigit(data[pos])) {
        value = value * 10 + (data[pos] - '0');
        if (value > 1000000) return false;
        ++pos;
    }
    *pPos = pos;
    *pValue = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool ReadPageImage(const std::string& path, PageImage* pPage, std::string* pError)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *pError = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '4' && data[1] != '2')) {
        *pError = path + ": not a PGM (P5 or P2) or PBM (P4) image";
        return false;
    }
    const bool bBitmap = data[1] == '4';
    const bool bPlain = data[1] == '2';
    size_t pos = 2;
    uint32_t width = 0, height = 0, maxval = 1;
    if (!ReadHeaderNumber(data, &pos, &width) || !ReadHeaderNumber(data, &pos, &height) ||
        (!bBitmap && !ReadHeaderNumber(data, &pos, &maxval))) {
        *pError = path + ": bad image header";
        return false;
    }
    if (width == 0 || height == 0 || maxval == 0 || maxval > 255) {
        *pError = path + ": only 8-bit grey or 1-bit images of a non-zero size are accepted";
        return false;
    }
    if (!bPlain) ++pos;  // the single blank after the header of a binary image

    PageImage page;
    page.width = width;
    page.height = height;
    page.bitsPerPixel = bBitmap ? 1 : 8;
    const uint32_t rowBytes = bBitmap ? (width + 7) / 8 : width;
    page.stride = (rowBytes + 3) & ~3u;
    if (bPlain) {
        // Plain PGM: the grey levels as decimal numbers.
        std::vector<uint8_t> levels;
        levels.reserve(static_cast<size_t>(width) * height);
        for (uint64_t i = 0; i < static_cast<uint64_t>(width) * height; ++i) {
            uint32_t level = 0;
            if (!ReadHeaderNumber(data, &pos, &level) || level > maxval) {
                *pError = path + ": image data is short or out of range";
                return false;
            }
            levels.push_back(static_cast<uint8_t>(level));
        }
        data.swap(levels);
        pos = 0;
    }
    if (pos > data.size() || data.size() - pos < static_cast<uint64_t>(rowBytes) * height) {
        *pError = path + ": image data is short";
        return false;
    }
    page.bits.assign(static_cast<size_t>(page.stride) * height, 0xFF);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pSrc = &data[pos + static_cast<size_t>(y) * rowBytes];
        uint8_t* pDst = &page.bits[static_cast<size_t>(y) * page.stride];
        for (uint32_t x = 0; x < rowBytes; ++x) {
            if (bBitmap) {
                // PBM: 1 is black; the DIB's colour table is black, white.
                pDst[x] = static_cast<uint8_t>(~pSrc[x]);
            } else {
                pDst[x] = static_cast<uint8_t>(maxval == 255 ? pSrc[x] : pSrc[x] * 255u / maxval);
            }
        }
    }
    *pPage = std::move(page);
    return true;
}
