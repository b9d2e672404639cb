// A symbol's own threshold on the grey page: the box around its corners is
// measured for the grey of its ink and of its paper and binarised between
// them. For symbols whose ink spread or grey paper a page-wide threshold
// closes or opens, so that the pass's binary image does not read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common2d/GridSampling.h"

// A box of pixels, both ends included.
struct GreyBox {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
    int32_t Width() const { return x1 - x0 + 1; }
    int32_t Height() const { return y1 - y0 + 1; }
};

// The ink and the paper of a symbol: the levels below which these shares of
// its box's pixels lie.
constexpr double kGreyInkShare = 0.03, kGreyPaperShare = 0.95;

// The thresholds a symbol's box is binarised at, as fractions of the way
// from its ink to its paper: the middle first; then nearer the ink, which
// opens light modules closed by ink spread and blur; then nearer the paper,
// which keeps thin dark modules.
constexpr int kGreyThresholdCount = 3;

// The thresholds between the ink and the paper in the order they are tried,
// one that equals the one before it left out; returns how many.
int GreyThresholds(int32_t nInk, int32_t nPaper, int32_t pnThresholds[kGreyThresholdCount]);

// The box around the corners, nMargin pixels wider on every side, cut to the
// image. false when it holds no pixel of the image.
bool GreyBoxAround(const DecoderImage* pGrey, const CornerQuad* pCorners, int32_t nMargin, GreyBox* pBox);

// The grey of the box's ink and paper: the levels below which the given
// shares of its pixels lie. false when the box holds a single grey (paper
// not above ink). pHistogram, when given, gets the box's count of pixels
// of every grey (256 counts).
bool GreyInkAndPaper(const DecoderImage* pGrey, const GreyBox& box, double dInkShare, double dPaperShare,
                     int32_t* pnInk, int32_t* pnPaper, int32_t* pHistogram = nullptr);

// The box binarised at the threshold into pOut (its width by its height,
// row pitch its width, 1 for a pixel darker than the threshold).
void BinariseGreyBox(const DecoderImage* pGrey, const GreyBox& box, int32_t nThreshold, uint8_t* pOut);

// A binary image (nonzero dark) read at the grey image's coordinates: the
// pixel that lies at (x, y) of the grey image is origin[x * stepX + y *
// stepY]. A quarter or half turn of the grey image walks backwards or
// across rows.
struct BinaryOnGrey {
    const uint8_t* origin;
    ptrdiff_t stepX;
    ptrdiff_t stepY;
};

// Which of the thresholds from nLow to nHigh binarise the box (a pixel
// darker than the threshold dark) exactly as the binary image shows it:
// those above *pnFrom and up to *pnTo (none when *pnTo <= *pnFrom). The box
// is read only until none of them can.
void ThresholdsMatchingBinary(const DecoderImage* pGrey, const GreyBox& box, const BinaryOnGrey& binary,
                              int32_t nLow, int32_t nHigh, int32_t* pnFrom, int32_t* pnTo);
