/*
 * Gives a symbol its own binarisation on the grey page. GreyBoxAround bounds its corners,
 * GreyInkAndPaper histograms that box for ink and paper levels, GreyThresholds spreads the
 * thresholds to try between them and BinariseGreyBox writes the box at one of them.
 * ThresholdsMatchingBinary instead tells which thresholds would repeat what the binary image
 * already shows. Every step reads the same GreyBox, which must lie inside the image.
 */
#include "common2d/GreyBox.h"

#include <algorithm>
#include <cmath>
#include <iterator>

bool GreyBoxAround(const DecoderImage* pGrey, const CornerQuad* pCorners, int32_t nMargin, GreyBox* pBox)
{
    double minX = pCorners->p[0].x, maxX = minX, minY = pCorners->p[0].y, maxY = minY;
    for (const GridPoint& p : pCorners->p) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Corners far off the image (a wild candidate) give no box.
    const double limit = 4.0 * (static_cast<double>(pGrey->width) + pGrey->height);
    if (!(minX > -limit && minY > -limit && maxX < limit && maxY < limit))
        return false;
    pBox->x0 = std::max(0, static_cast<int32_t>(std::floor(minX)) - nMargin);
    pBox->y0 = std::max(0, static_cast<int32_t>(std::floor(minY)) - nMargin);
    pBox->x1 = std::min(pGrey->width - 1, static_cast<int32_t>(std::ceil(maxX)) + nMargin);
    pBox->y1 = std::min(pGrey->height - 1, static_cast<int32_t>(std::ceil(maxY)) + nMargin);
    // Corners wholly off one side clip to an inverted box, e.g. x0 0 with x1 -8, and give false.
    return pBox->x0 <= pBox->x1 && pBox->y0 <= pBox->y1;
}

bool GreyInkAndPaper(const DecoderImage* pGrey, const GreyBox& box, double dInkShare, double dPaperShare,
                     int32_t* pnInk, int32_t* pnPaper, int32_t* pHistogram)
{
    int32_t histogram[256] = {};
    for (int32_t y = box.y0; y <= box.y1; ++y) {
        const uint8_t* row = pGrey->pixels + static_cast<size_t>(y) * static_cast<size_t>(pGrey->width);
        for (int32_t x = box.x0; x <= box.x1; ++x)
            ++histogram[row[x]];
    }
    const double size = static_cast<double>(box.Width()) * box.Height();
    // The first grey at which more pixels than the share have been counted: of 1000 pixels at
    // share 0.03, the first level with over 30 pixels at or below it.
    auto level = [&histogram, size](double dShare) {
        const double wanted = dShare * size;
        double below = 0.0;
        for (int32_t v = 0; v < 256; ++v) {
            below += histogram[v];
            if (below > wanted)
                return v;
        }
        return 255;
    };
    if (pHistogram)
        std::copy(std::begin(histogram), std::end(histogram), pHistogram);
    *pnInk = level(dInkShare);
    *pnPaper = level(dPaperShare);
    // Both levels are written even when false is returned.
    return *pnPaper > *pnInk;
}

void BinariseGreyBox(const DecoderImage* pGrey, const GreyBox& box, int32_t nThreshold, uint8_t* pOut)
{
    for (int32_t y = box.y0; y <= box.y1; ++y) {
        const uint8_t* row = pGrey->pixels + static_cast<size_t>(y) * static_cast<size_t>(pGrey->width);
        for (int32_t x = box.x0; x <= box.x1; ++x)
            *pOut++ = row[x] < nThreshold ? 1 : 0;
    }
}

void ThresholdsMatchingBinary(const DecoderImage* pGrey, const GreyBox& box, const BinaryOnGrey& binary,
                              int32_t nLow, int32_t nHigh, int32_t* pnFrom, int32_t* pnTo)
{
    // A threshold t binarises the box alike when every pixel the image
    // shows dark is below t and every light one at or above it: t above
    // the lightest dark grey and up to the darkest light one.
    int32_t lightestDark = -1, darkestLight = 256;
    for (int32_t y = box.y0; y <= box.y1; ++y) {
        const uint8_t* row = pGrey->pixels + static_cast<size_t>(y) * static_cast<size_t>(pGrey->width);
        // Where this row of the box starts in the binary image; each further pixel moves stepX.
        ptrdiff_t at = y * binary.stepY + box.x0 * binary.stepX;
        for (int32_t x = box.x0; x <= box.x1; ++x, at += binary.stepX) {
            const int32_t g = row[x];
            if (binary.origin[at] != 0)
                lightestDark = std::max(lightestDark, g);
            else
                darkestLight = std::min(darkestLight, g);
        }
        // The range only narrows: once it holds none of the thresholds
        // asked about, the rest of the box cannot change the answer.
        if (lightestDark >= nHigh || darkestLight < nLow || darkestLight <= lightestDark)
            break;
    }
    *pnFrom = lightestDark;
    *pnTo = darkestLight;
}

int GreyThresholds(int32_t nInk, int32_t nPaper, int32_t pnThresholds[kGreyThresholdCount])
{
    static constexpr double kFractions[kGreyThresholdCount] = {0.5, 0.38, 0.62};
    int count = 0;
    int32_t previous = -1;
    for (const double fraction : kFractions) {
        // Rounded offsets from the ink: ink 20 and paper 220 give 120, 96 and 144; ink 10 and
        // paper 12 give 11 three times, kept once.
        const int32_t threshold = nInk + static_cast<int32_t>(fraction * (nPaper - nInk) + 0.5);
        if (threshold != previous)
            pnThresholds[count++] = threshold;
        previous = threshold;
    }
    // Only the threshold just before is compared when leaving one out.
    return count;
}
