/*
 * Loads a binary PGM (P5), plain PGM (P2) or PBM (P4) file into a PageImage with rows padded to
 * four bytes. White is 255 on grey pages and a set bit on 1-bit pages. FitPageToArea then brings
 * such a page to an exact target size: an oversized page is first cropped or shrunk by box
 * averaging, then any shortfall is padded with white. It reports which of these it did. Level and
 * SetLevel read and write one pixel at either depth, so the fitting code works the same way on
 * 1-bit and 8-bit pages.
 */
#include "PageImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Reads the next header number, skipping blanks and comments.
bool ReadHeaderNumber(const std::vector<uint8_t>& data, size_t* pPos, uint32_t* pValue)
{
    // *pPos advances only on success. The same reader also parses a plain PGM's pixel values, not
    // just the header.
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
        // Values are capped at 1000000, so a huge width or height cannot overflow the later size
        // arithmetic.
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
    // maxval stays 1 for PBM, which has none in its header, so this check only restricts grey
    // images.
    if (width == 0 || height == 0 || maxval == 0 || maxval > 255) {
        *pError = path + ": only 8-bit grey or 1-bit images of a non-zero size are accepted";
        return false;
    }
    // A binary image's data begins right after one blank following the header. Plain data needs no
    // skip because ReadHeaderNumber skips blanks itself.
    if (!bPlain) ++pos;  // the single blank after the header of a binary image

    PageImage page;
    page.width = width;
    page.height = height;
    page.bitsPerPixel = bBitmap ? 1 : 8;
    const uint32_t rowBytes = bBitmap ? (width + 7) / 8 : width;
    // Stride rounds up to a multiple of four bytes. An 8-bit width of 10 gets stride 12; a 1-bit
    // width of 10 has 2 row bytes and stride 4.
    page.stride = (rowBytes + 3) & ~3u;
    // The size the header claims must be in the file before anything is
    // allocated for it: a binary image holds its rows byte for byte, a plain
    // one at least a digit and a blank per pixel.
    const uint64_t cbClaimed = bPlain ? static_cast<uint64_t>(width) * height * 2 - 1
                                      : static_cast<uint64_t>(rowBytes) * height;
    const uint64_t cbData = data.size() > pos ? data.size() - pos : 0;
    if (cbData < cbClaimed) {
        *pError = path + ": the header claims " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels, which need " + (bPlain ? "at least " : "") + std::to_string(cbClaimed) +
                  " bytes of image data, but the file holds " + std::to_string(cbData);
        return false;
    }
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
        // After the swap, data holds one byte per pixel starting at 0, so the row copy below
        // treats plain input exactly like binary P5.
        data.swap(levels);
        pos = 0;
    }
    if (pos > data.size() || data.size() - pos < static_cast<uint64_t>(rowBytes) * height) {
        *pError = path + ": image data is short";
        return false;
    }
    // The whole buffer starts at 0xFF and only rowBytes of each row are overwritten, so the stride
    // padding stays white.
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

namespace {

// Grey level of a pixel: 0 black to 255 white, also for a 1-bit page.
uint8_t Level(const PageImage& page, uint32_t x, uint32_t y)
{
    // The leftmost pixel is bit 7 of each byte. For x = 10 this reads byte 1 with mask 0x20.
    const uint8_t* pRow = &page.bits[static_cast<size_t>(y) * page.stride];
    if (page.bitsPerPixel == 8) return pRow[x];
    return (pRow[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
}

void SetLevel(PageImage* pPage, uint32_t x, uint32_t y, uint8_t level)
{
    uint8_t* pRow = &pPage->bits[static_cast<size_t>(y) * pPage->stride];
    if (pPage->bitsPerPixel == 8) {
        pRow[x] = level;
    } else if (level >= 128) {
        pRow[x / 8] = static_cast<uint8_t>(pRow[x / 8] | (0x80 >> (x % 8)));
    } else {
        pRow[x / 8] = static_cast<uint8_t>(pRow[x / 8] & ~(0x80 >> (x % 8)));
    }
}

// A white page of the given size and depth.
PageImage WhitePage(uint32_t width, uint32_t height, uint32_t bitsPerPixel)
{
    PageImage page;
    page.width = width;
    page.height = height;
    page.bitsPerPixel = bitsPerPixel;
    const uint32_t rowBytes = bitsPerPixel == 1 ? (width + 7) / 8 : width;
    page.stride = (rowBytes + 3) & ~3u;
    page.bits.assign(static_cast<size_t>(page.stride) * height, 0xFF);
    return page;
}

// Source span [*pFrom, *pTo) of destination index i of n over a source of
// size m (m >= n): the spans tile the source.
void Span(uint32_t i, uint32_t n, uint32_t m, uint32_t* pFrom, uint32_t* pTo)
{
    *pFrom = static_cast<uint32_t>(static_cast<uint64_t>(i) * m / n);
    *pTo = std::max(*pFrom + 1, static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * m / n));
}

}  // namespace

PageFit FitPageToArea(PageImage* pPage, uint32_t width, uint32_t height, bool bClip)
{
    PageFit fit = PageFit::AsIs;
    if (pPage->width > width || pPage->height > height) {
        PageImage fitted;
        // Clipping keeps the top-left part of the page that fits the area.
        if (bClip) {
            fitted = WhitePage(std::min(width, pPage->width), std::min(height, pPage->height), pPage->bitsPerPixel);
            for (uint32_t y = 0; y < fitted.height; ++y)
                for (uint32_t x = 0; x < fitted.width; ++x) SetLevel(&fitted, x, y, Level(*pPage, x, y));
            fit = PageFit::Clipped;
        } else {
            // The larger of the two reductions decides; the other side keeps
            // the page's proportions.
            const double scale = std::min(static_cast<double>(width) / pPage->width,
                                          static_cast<double>(height) / pPage->height);
            // The clamp keeps each side at least 1 pixel and never larger than the area, despite
            // truncation and rounding.
            const uint32_t w = std::clamp<uint32_t>(static_cast<uint32_t>(pPage->width * scale), 1, width);
            const uint32_t h = std::clamp<uint32_t>(static_cast<uint32_t>(pPage->height * scale), 1, height);
            fitted = WhitePage(w, h, pPage->bitsPerPixel);
            for (uint32_t y = 0; y < h; ++y) {
                uint32_t y0 = 0, y1 = 0;
                // Each destination row averages a band of source rows. Shrinking 10 rows to 4 uses
                // the bands [0,2), [2,5), [5,7) and [7,10).
                Span(y, h, pPage->height, &y0, &y1);
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t x0 = 0, x1 = 0;
                    Span(x, w, pPage->width, &x0, &x1);
                    uint64_t sum = 0;
                    for (uint32_t sy = y0; sy < y1; ++sy)
                        for (uint32_t sx = x0; sx < x1; ++sx) sum += Level(*pPage, sx, sy);
                    const uint64_t count = static_cast<uint64_t>(y1 - y0) * (x1 - x0);
                    // This is the rounded mean of the source box. On a 1-bit page the mean goes
                    // through SetLevel's threshold at 128.
                    SetLevel(&fitted, x, y, static_cast<uint8_t>((sum + count / 2) / count));
                }
            }
            fit = PageFit::Shrunk;
        }
        *pPage = std::move(fitted);
    }
    // This also runs after a shrink. The shrink keeps the page's proportions, so one side can fall
    // short: the 1000 x 500 example becomes 1000 x 800 with white below, while fit stays Shrunk.
    if (pPage->width < width || pPage->height < height) {
        PageImage padded = WhitePage(width, height, pPage->bitsPerPixel);
        // Only the page's own row bytes are copied; the rest of each padded row keeps the white
        // that WhitePage filled in.
        const uint32_t rowBytes = pPage->bitsPerPixel == 1 ? (pPage->width + 7) / 8 : pPage->width;
        for (uint32_t y = 0; y < pPage->height; ++y)
            std::memcpy(&padded.bits[static_cast<size_t>(y) * padded.stride],
                        &pPage->bits[static_cast<size_t>(y) * pPage->stride], rowBytes);
        // A 1-bit page's last byte holds pixels beyond its width: they were
        // white padding of the input row and stay white.
        if (pPage->bitsPerPixel == 1 && pPage->width % 8 != 0)
            for (uint32_t y = 0; y < pPage->height; ++y)
                padded.bits[static_cast<size_t>(y) * padded.stride + rowBytes - 1] |=
                    static_cast<uint8_t>(0xFF >> (pPage->width % 8));
        *pPage = std::move(padded);
        // Padded is reported only when the page was neither clipped nor shrunk.
        if (fit == PageFit::AsIs) fit = PageFit::Padded;
    }
    return fit;
}
