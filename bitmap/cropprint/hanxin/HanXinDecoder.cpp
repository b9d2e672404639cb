#include "hanxin/HanXinDecoder.h"

#include <windows.h>

#include <cmath>
#include <cstring>

#include "common2d/BitReader.h"
#include "common2d/TextCharsets.h"
#include "common2d/GreyBox.h"
#include "common2d/ReedSolomon.h"
#include "engine/EngineAlloc.h"
#include "common2d/FinderGeometry.h"

namespace {

// Failure points of the decoder.
enum : int32_t {
    kMatrixNoMemory = 301,
    kGridNoMemory = 303,
    kCodewordsNoMemory = 305,
    kFinderWidths = 307,
    kFunctionInfo = 309,
    kVersionRange = 311,
    kVersionAgain = 313,
    kSegmentNoMemory = 315,
    kGreyNoMemory = 317,
    kModeUnknown = 501,
    kSegmentOverrun = 503,
    kGbToWide = 505,
    kWideToAnsi = 507,
    kUtf8Invalid = 509,
};

// Mode indicator of an ECI designator.
constexpr uint32_t kModeEci = 8;

enum : size_t {
    kCodewordArea = 7828,   // data or EC codewords of the largest symbol, with room to spare
};

constexpr double kHalfPi = 1.57079632679485;
constexpr double kQuarterPi = 0.785398163397425;
constexpr double kThreeQuarterPi = 2.3561944901922747;

void HanXinError(int32_t nCategory, int32_t nPoint)
{
    SetDecoderError(nCategory, DECMOD_HANXIN, nPoint);
}

double Distance(const GridPoint& a, const GridPoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

GridPoint Along(const GridPoint& p, double r, double a)
{
    return GridPoint{p.x + r * std::cos(a), p.y + r * std::sin(a)};
}

// ---------------------------------------------------------------------------
// Finder refinement on the binary image.

// The pixel at the truncated position: 1 dark, 0 light, -1 outside.
int PixelAt(const DecoderImage& b, double x, double y)
{
    if (!(x >= 0.0 && y >= 0.0 && x < b.width && y < b.height))
        return -1;
    return b.pixels[static_cast<size_t>(static_cast<int32_t>(y)) * b.width + static_cast<int32_t>(x)] ? 1 : 0;
}

// Walks from c along (dx, dy) in half-pixel steps while the distance is below
// the limit and the pixels are dark; *pEnd is the last dark point (c itself
// when the first pixel is light). false when the walk leaves the image.
bool WalkDark(const DecoderImage& b, const GridPoint& c, double dx, double dy, double dLimit, GridPoint* pEnd)
{
    *pEnd = c;
    for (double d = 0.0; d < dLimit; d += 0.5) {
        const GridPoint p{c.x + d * dx, c.y + d * dy};
        const int v = PixelAt(b, p.x, p.y);
        if (v < 0)
            return false;
        if (v == 0)
            break;
        *pEnd = p;
    }
    return true;
}

// Walks from c along (dx, dy) in half-pixel steps from dStart, counting
// changes of colour from dark, until the nChanges-th change or the limit;
// *pnPassed counts the samples passed. false when the walk leaves the image.
bool WalkChanges(const DecoderImage& b, const GridPoint& c, double dx, double dy, double dStart, double dLimit,
                 int nChanges, int32_t* pnPassed)
{
    int colour = 1, changes = 0;
    int32_t passed = 0;
    for (double d = dStart; d < dLimit; d += 0.5) {
        const int v = PixelAt(b, c.x + d * dx, c.y + d * dy);
        if (v < 0)
            return false;
        if (v != colour) {
            colour = v;
            if (++changes >= nChanges)
                break;
        }
        ++passed;
    }
    *pnPassed = passed;
    return true;
}

// Centres one finder on its dark block and measures its width: along u the
// walk crosses a changes forward and 6 - a backward, across b and 6 - b, so
// that both walks together span the pattern from its block to its outer arm.
void RefineHanXinFinder(const DecoderImage& b, GridPoint* pCentre, double dAngle, double* pdWidth, int a, int bb)
{
    const double ux = std::cos(dAngle), uy = std::sin(dAngle);
    const double vx = std::cos(dAngle + kHalfPi), vy = std::sin(dAngle + kHalfPi);
    const double w = *pdWidth;
    const GridPoint p = *pCentre;
    GridPoint f, r, d, u;
    if (!WalkDark(b, p, ux, uy, w, &f) || !WalkDark(b, p, -ux, -uy, w, &r) || !WalkDark(b, p, vx, vy, w, &d) ||
        !WalkDark(b, p, -vx, -vy, w, &u))
        return;
    const GridPoint c{(f.x + r.x) / 2.0 + ((d.x + u.x) / 2.0 - p.x), (f.y + r.y) / 2.0 + ((d.y + u.y) / 2.0 - p.y)};
    *pCentre = c;

    int32_t n1 = 0, n2 = 0;
    if (!WalkChanges(b, c, ux, uy, 0.5, w, a, &n1) || !WalkChanges(b, c, -ux, -uy, 0.5, w, 6 - a, &n2))
        return;
    const double along = 0.5 + 0.5 * (n1 + n2);
    if (!WalkChanges(b, c, vx, vy, 0.0, along, bb, &n1) || !WalkChanges(b, c, -vx, -vy, 0.0, along, 6 - bb, &n2))
        return;
    const double across = 0.5 + 0.5 * (n1 + n2);
    *pdWidth = across < along ? across : along;
}

// ---------------------------------------------------------------------------
// Module matrix

struct Matrix {
    ModuleMatrix* m;
    uint8_t& At(int32_t row, int32_t col) { return m->pixels[static_cast<size_t>(row) * m->stride + col]; }
    uint8_t At(int32_t row, int32_t col) const { return m->pixels[static_cast<size_t>(row) * m->stride + col]; }
};

void MarkRect(ModuleMatrix* pMatrix, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int32_t n = pMatrix->width;
    const int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int32_t x1 = x + w > n ? n : x + w, y1 = y + h > pMatrix->height ? pMatrix->height : y + h;
    for (int32_t r = y0; r < y1; ++r)
        for (int32_t c = x0; c < x1; ++c)
            pMatrix->pixels[static_cast<size_t>(r) * pMatrix->stride + c] = HANXIN_FUNCTION;
}

// The seven 4-bit symbols of one copy of the function information, read
// from the given module positions (row, column), corrected. false when the
// copy cannot be corrected.
bool ReadFunctionCopy(const Matrix& q, const int32_t (*pos)[2], uint8_t s[7])
{
    for (int k = 0; k < 7; ++k) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t* p = pos[4 * k + i];
            v = (v << 1) | (q.At(p[0], p[1]) == 1 ? 1u : 0u);
        }
        s[k] = static_cast<uint8_t>(v);
    }
    return RsDecode(s, 3, 4, 1, RS_POLY_GF16) == 0;
}

// ---------------------------------------------------------------------------
// Bit stream

// Text 2 of text mode: values 0 to 61 to bytes.
char TextTwo(uint32_t v)
{
    if (v <= 27)
        return static_cast<char>(v);
    if (v <= 43)
        return static_cast<char>(v - 28 + 32);
    if (v <= 50)
        return static_cast<char>(v - 44 + 58);
    if (v <= 56)
        return static_cast<char>(v - 51 + 91);
    return static_cast<char>(v - 57 + 123);
}

const char kTextOne[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Where decoded text goes: the result's text, bounded, always terminated.
struct TextOut {
    char* text;
    int32_t len;
    int32_t cap;   // characters, without the closing zero

    bool Put(char c)
    {
        if (len >= cap)
            return false;
        text[len++] = c;
        text[len] = '\0';
        return true;
    }
};

// A segment of modes 4 to 7 collects its GB18030 bytes here before they are
// converted and appended to the text.
struct ByteSegment {
    char* bytes;
    int32_t len;
    int32_t cap;

    bool Put2(uint32_t code)
    {
        if (len + 2 > cap)
            return false;
        bytes[len++] = static_cast<char>(code >> 8);
        bytes[len++] = static_cast<char>(code & 0xFF);
        return true;
    }
};

// The form the decoded text takes: the thread's ANSI code page, or UTF-8
// when that code page cannot hold every character of the symbol.
enum class TextForm { Ansi, Utf8 };

// Returned inside the decoder when the ANSI code page lacks a character, so
// that the symbol is decoded again into UTF-8.
constexpr int kNotHeldInAnsi = 2;

// Converts the bytes of a segment from the code page to the text's form and
// appends them to the text. UTF-8 bytes must be valid UTF-8. 0,
// kNotHeldInAnsi when the ANSI code page lacks a character (nothing is
// appended), -3 when the text has no room, -4 when a conversion fails.
int ConvertSegment(const ByteSegment& seg, UINT nCodePage, TextForm form, WCHAR* pWide, char* pConverted,
                   TextOut* pOut)
{
    if (seg.len == 0)
        return 0;
    const DWORD dwFlags = nCodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int nWide = MultiByteToWideChar(nCodePage, dwFlags, seg.bytes, seg.len, pWide, seg.len);
    if (nWide <= 0) {
        HanXinError(DECERR_CODE_PAGE, kGbToWide);
        return -4;
    }
    const int cbConverted = 2 * seg.cap;
    if (nCodePage == CP_UTF8) {
        // Only bytes that come back unchanged from UTF-16 are UTF-8 text.
        const int nBack = WideCharToMultiByte(CP_UTF8, 0, pWide, nWide, pConverted, cbConverted, nullptr, nullptr);
        if (nBack != seg.len || std::memcmp(pConverted, seg.bytes, static_cast<size_t>(seg.len)) != 0) {
            HanXinError(DECERR_CODE_PAGE, kUtf8Invalid);
            return -4;
        }
    }
    BOOL bLost = FALSE;
    const int nOut = form == TextForm::Utf8
                         ? WideCharToMultiByte(CP_UTF8, 0, pWide, nWide, pConverted, cbConverted, nullptr, nullptr)
                         : WideCharToMultiByte(CP_THREAD_ACP, 0, pWide, nWide, pConverted, cbConverted, nullptr,
                                               &bLost);
    if (nOut <= 0) {
        HanXinError(DECERR_CODE_PAGE, kWideToAnsi);
        return -4;
    }
    if (bLost)
        return kNotHeldInAnsi;
    if (nOut > pOut->cap - pOut->len) {
        HanXinError(DECERR_NOT_DECODABLE, kSegmentOverrun);
        return -3;
    }
    std::memcpy(pOut->text + pOut->len, pConverted, static_cast<size_t>(nOut));
    pOut->len += nOut;
    pOut->text[pOut->len] = '\0';
    return 0;
}

// After a segment: true when only a terminator and padding are left.
bool OnlyPaddingLeft(const BitReader& r)
{
    if (r.Remaining() < 4)
        return true;
    int32_t pos = ((r.pos + 4) + 7) & ~7;
    for (; pos + 8 <= r.bits; pos += 8) {
        const uint8_t b = r.data[pos >> 3];
        if (b != 0xEC && b != 0x11)
            return false;
    }
    return true;
}

// Numeric mode: 10-bit groups of three digits; the group after the last one
// tells how many digits the last one holds.
bool DecodeNumeric(BitReader& r, TextOut* pOut)
{
    if (r.Remaining() < 10)
        return true;
    uint32_t g = r.Read(10);
    while (r.Remaining() >= 10) {
        const uint32_t x = r.Read(10);
        if (x >= 1021) {
            const uint32_t digits = x - 1020;
            bool ok = true;
            if (digits == 3)
                ok = pOut->Put(static_cast<char>('0' + (g / 100) % 10));
            if (digits >= 2)
                ok = ok && pOut->Put(static_cast<char>('0' + (g / 10) % 10));
            return ok && pOut->Put(static_cast<char>('0' + g % 10));
        }
        if (!pOut->Put(static_cast<char>('0' + (g / 100) % 10)) || !pOut->Put(static_cast<char>('0' + (g / 10) % 10)) ||
            !pOut->Put(static_cast<char>('0' + g % 10)))
            return false;
        g = x;
    }
    return true;
}

bool DecodeText(BitReader& r, TextOut* pOut)
{
    bool bTwo = false;
    while (r.Remaining() >= 6) {
        const uint32_t v = r.Read(6);
        if (v == 63)
            break;
        if (v == 62) {
            bTwo = !bTwo;
            continue;
        }
        if (!pOut->Put(bTwo ? TextTwo(v) : kTextOne[v]))
            return false;
    }
    return true;
}

bool DecodeBinary(BitReader& r, TextOut* pOut)
{
    if (r.Remaining() < 13)
        return true;
    const uint32_t count = r.Read(13);
    for (uint32_t i = 0; i < count && r.Remaining() >= 8; ++i)
        if (!pOut->Put(static_cast<char>(r.Read(8))))
            return false;
    return true;
}

// Binary mode whose bytes an ECI designator declared to be text of another
// code page: collected for conversion.
bool DecodeBinaryBytes(BitReader& r, ByteSegment* pSeg)
{
    if (r.Remaining() < 13)
        return true;
    const uint32_t count = r.Read(13);
    for (uint32_t i = 0; i < count && r.Remaining() >= 8; ++i) {
        if (pSeg->len >= pSeg->cap)
            return false;
        pSeg->bytes[pSeg->len++] = static_cast<char>(r.Read(8));
    }
    return true;
}

// The code page of the bytes of binary mode under an ECI designator; 0 for
// bytes passed on as they are.
UINT EciCodePage(int32_t nEci)
{
    return nEci == 26 ? CP_UTF8 : 0;
}

// Modes 4 to 7 into GB18030 bytes. false when the segment outgrows its buffer.
bool DecodeRegion(BitReader& r, bool bRegion2, ByteSegment* pSeg)
{
    while (r.Remaining() >= 12) {
        const uint32_t v = r.Read(12);
        if (v == 4095)
            break;
        if (v == 4094) {
            bRegion2 = !bRegion2;
            continue;
        }
        if (!pSeg->Put2(HanXinRegionCode(v, bRegion2)))
            return false;
    }
    return true;
}

bool DecodeDoubleByte(BitReader& r, ByteSegment* pSeg)
{
    while (r.Remaining() >= 15) {
        const uint32_t v = r.Read(15);
        if (v == 32767)
            break;
        uint32_t second = 0x40 + v % 190;
        if (v % 190 >= 63)
            ++second;
        if (!pSeg->Put2(((0x81 + v / 190) << 8) | (second & 0xFF)))
            return false;
    }
    return true;
}

bool DecodeFourByte(BitReader& r, ByteSegment* pSeg)
{
    if (r.Remaining() < 21)
        return true;
    const uint32_t v = r.Read(21);
    return pSeg->Put2(((0x81 + v / 12600) << 8) | (0x30 + (v % 12600) / 1260)) &&
           pSeg->Put2(((0x81 + (v % 1260) / 10) << 8) | (0x30 + v % 10));
}

// ---------------------------------------------------------------------------

// Samples the N x N matrix of the version from the refined finders.
// 0, -6 when a corner lies outside the image, 1 out of memory.
int SampleHanXin(const HanXinRequest& req, const GridPoint points[4], double dWidth, int nVersion,
                 EngineBuffer<uint8_t>* pModules, ModuleMatrix* pMatrix)
{
    const int32_t N = HanXinSize(nVersion);
    CornerQuad corners;
    HanXinCorners(points, dWidth, &corners);
    for (const GridPoint& p : corners.p)
        if (!(p.x >= 0.0 && p.x < req.image.width && p.y >= 0.0 && p.y < req.image.height))
            return -6;
    // The matrix of an earlier size goes before the new one is allocated.
    pModules->reset();
    *pModules = AllocEngineBuffer<uint8_t>(static_cast<size_t>(N) * N);
    if (!*pModules) {
        HanXinError(DECERR_NO_MEMORY, kMatrixNoMemory);
        return 1;
    }
    const EngineBuffer<GridPoint> gridPoints = AllocEngineBuffer<GridPoint>(static_cast<size_t>(N) * N);
    if (!gridPoints) {
        HanXinError(DECERR_NO_MEMORY, kGridNoMemory);
        return 1;
    }
    ModuleGrid grid{static_cast<uint32_t>(N), static_cast<uint32_t>(N), gridPoints.get()};
    *pMatrix = ModuleMatrix{pModules->get(), N, N, N};
    BuildModuleGrid(&corners, static_cast<uint32_t>(N), static_cast<uint32_t>(N), &grid, static_cast<uint32_t>(N * N));
    SampleModuleGrid(&req.image, &grid, pMatrix);
    return 0;
}

// Everything after the function information: unmask, collect the data
// modules, de-interleave, correct and decode.
int DecodeModules(ModuleMatrix* pMatrix, const HanXinFunctionInfo& info, DecoderResult* pResult)
{
    HanXinBlocks blocks;
    if (!LookUpHanXinBlocks(info.version, info.level, &blocks))
        return -8;
    UnmaskHanXin(pMatrix, info.mask);
    MarkHanXinFunctionModules(pMatrix, info.version);
    // The data modules, one byte per bit, gathered in place at the front of
    // the matrix (the write position never passes the read position).
    uint8_t* bits = pMatrix->pixels;
    int32_t nBits = 0;
    const size_t cells = static_cast<size_t>(pMatrix->width) * pMatrix->height;
    for (size_t i = 0; i < cells; ++i)
        if (bits[i] != HANXIN_FUNCTION)
            bits[nBits++] = bits[i] == 1 ? 1 : 0;
    if (nBits < 8 * blocks.total)
        return -8;
    const EngineBuffer<uint8_t> codewords = AllocEngineBuffer<uint8_t>(2 * kCodewordArea);
    if (!codewords) {
        HanXinError(DECERR_NO_MEMORY, kCodewordsNoMemory);
        return 1;
    }
    uint8_t* data = codewords.get();
    uint8_t* ec = data + kCodewordArea;
    DeinterleaveHanXinCodewords(bits, blocks, data, ec);
    const int rc = CorrectHanXinBlocks(blocks, data, ec);
    if (rc != 0)
        return rc;
    int32_t nData = 0;
    for (const HanXinBlockGroup& g : blocks.group)
        nData += g.blocks * g.dataPerBlock;
    return DecodeHanXinData(data, 8 * nData, pResult);
}

int DecodeHanXin(const HanXinRequest& req, DecoderResult* pResult)
{
    GridPoint points[4] = {req.points[0], req.points[1], req.points[2], req.points[3]};
    double width = req.finderWidth;
    if (RefineHanXinFinders(&req.image, points, &width) != 0)
        return -6;
    int version = EstimateHanXinVersion(points, width);
    // An estimate above the largest version may still be one, so the
    // function information is read at the largest size to tell.
    if (version <= 0)
        return 0;
    if (version > HANXIN_MAX_VERSION)
        version = HANXIN_MAX_VERSION;

    EngineBuffer<uint8_t> modules;
    ModuleMatrix matrix{};
    HanXinFunctionInfo info{};
    int rc = SampleHanXin(req, points, width, version, &modules, &matrix);
    if (rc == 0) {
        rc = ReadHanXinFunctionInfo(&matrix, &info);
        if (rc == -8 && info.version != 0) {
            // The estimate was off: sample again at the size the symbol tells.
            version = info.version;
            rc = SampleHanXin(req, points, width, version, &modules, &matrix);
            if (rc == 0) {
                rc = ReadHanXinFunctionInfo(&matrix, &info);
                if (rc == -8)
                    HanXinError(DECERR_NOT_DECODABLE, kVersionAgain);
            }
        } else if (rc == -8) {
            HanXinError(DECERR_NOT_DECODABLE, kVersionRange);
        } else if (rc == -6) {
            HanXinError(DECERR_NOT_DECODABLE, kFunctionInfo);
        }
    }
    if (rc == 0)
        rc = DecodeModules(&matrix, info, pResult);
    return rc;
}

// Pixels around the symbol's corners read from the grey page.
constexpr int32_t kGreyMargin = 3;

// A symbol the pass's binary image does not read is read once more from the
// grey page, binarised at thresholds of its own: ink spread by printing and
// scanning fills the light modules under a page-wide threshold, and grey
// paper darkens them. The first failure stays the answer when none reads.
int DecodeHanXinOnGrey(const HanXinRequest& req, int nFirst, DecoderResult* pResult)
{
    CornerQuad corners;
    HanXinCorners(req.points, req.finderWidth, &corners);
    GreyBox box;
    const double module = req.finderWidth / 7.0;
    if (!(module > 0.0) || !GreyBoxAround(req.grey, &corners, static_cast<int32_t>(module) + kGreyMargin, &box))
        return nFirst;
    // A box wider than the largest symbol belongs to no symbol.
    const double largest = (HanXinSize(HANXIN_MAX_VERSION) + 4) * module * 1.5;
    if (box.Width() > largest || box.Height() > largest)
        return nFirst;
    int32_t ink = 0, paper = 0;
    if (!GreyInkAndPaper(req.grey, box, kGreyInkShare, kGreyPaperShare, &ink, &paper))
        return nFirst;
    const EngineBuffer<uint8_t> binary =
        AllocEngineBuffer<uint8_t>(static_cast<size_t>(box.Width()) * static_cast<size_t>(box.Height()));
    if (!binary) {
        HanXinError(DECERR_NO_MEMORY, kGreyNoMemory);
        return 1;
    }
    HanXinRequest boxed;
    boxed.image = DecoderImage{binary.get(), box.Width(), box.Height(), 1, DECODER_FORMAT_BINARY};
    for (int k = 0; k < 4; ++k)
        boxed.points[k] = GridPoint{req.points[k].x - box.x0, req.points[k].y - box.y0};
    boxed.finderWidth = req.finderWidth;
    int32_t thresholds[kGreyThresholdCount];
    const int count = GreyThresholds(ink, paper, thresholds);
    for (int i = 0; i < count; ++i) {
        BinariseGreyBox(req.grey, box, thresholds[i], binary.get());
        pResult->text[0] = '\0';
        const int rc = DecodeHanXin(boxed, pResult);
        if (rc == 1 || rc == -1 || (rc == 0 && pResult->text[0] != '\0'))
            return rc;
    }
    pResult->text[0] = '\0';
    return nFirst;
}

}  // namespace

// ---------------------------------------------------------------------------

int RefineHanXinFinders(const DecoderImage* pImage, GridPoint points[4], double* pdWidth)
{
    CornerQuad corners;
    HanXinCorners(points, *pdWidth, &corners);
    const double theta = std::atan2(corners.p[0].x - corners.p[2].x, corners.p[2].y - corners.p[0].y);
    static const int kCounts[4][2] = {{5, 1}, {1, 1}, {5, 5}, {5, 1}};
    double w[4];
    for (int k = 0; k < 4; ++k) {
        w[k] = *pdWidth;
        RefineHanXinFinder(*pImage, &points[k], theta, &w[k], kCounts[k][0], kCounts[k][1]);
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if (std::fabs(w[i] - w[j]) > 5.0) {
                HanXinError(DECERR_NOT_DECODABLE, kFinderWidths);
                return -6;
            }
        }
    }
    *pdWidth = static_cast<int32_t>((w[0] + w[1] + w[2] + w[3]) * 0.25);
    return 0;
}

int EstimateHanXinVersion(const GridPoint points[4], double dWidth)
{
    const double module = dWidth / 7.0;
    if (!(module > 0.0))
        return 0;
    const double d1 = Distance(points[1], points[0]) + dWidth * 11.0 / 7.0;
    const double d2 = Distance(points[2], points[0]) + dWidth * 11.0 / 7.0;
    const double v = ((d1 < d2 ? d1 : d2) / module - 23.0) * 0.5 + 1.5;
    // Kept within int range; anything outside 1 to 84 is refused or clamped anyway.
    if (!(v > -1000.0))
        return -1000;
    if (v > 1000.0)
        return 1000;
    return static_cast<int>(v);
}

void HanXinCorners(const GridPoint points[4], double dWidth, CornerQuad* pCorners)
{
    // The six distances, rounded, in the order that settles ties.
    static const int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    double d[6];
    int longest = 0, shortest = 0;
    for (int k = 0; k < 6; ++k) {
        d[k] = std::trunc(Distance(points[kPairs[k][0]], points[kPairs[k][1]]) + 0.5) + 1.0;
        if (d[k] > d[longest])
            longest = k;
        if (d[k] < d[shortest])
            shortest = k;
    }
    const int e0 = kPairs[longest][0], e1 = kPairs[longest][1];
    const int s0 = kPairs[shortest][0], s1 = kPairs[shortest][1];
    int corner = -1;
    if (e0 == s0 || e0 == s1)
        corner = e0;
    else if (e1 == s0 || e1 == s1)
        corner = e1;
    GridPoint C, n1, n2;
    if (corner < 0) {
        C = points[0];
        n1 = points[1];
        n2 = points[2];
    } else {
        C = points[corner];
        const int other = corner == e0 ? e1 : e0;
        int k = 0;
        GridPoint n[2];
        for (int i = 0; i < 4; ++i)
            if (i != corner && i != other)
                n[k++] = points[i];
        n1 = n[0];
        n2 = n[1];
    }
    GridPoint P, Q;
    OrderQrFinders(&n1, &n2, &C, &P, &Q);
    const double theta = std::atan2(C.x - P.x, P.y - C.y);
    const double r = 11.0 / 14.0 * std::sqrt(2.0 * dWidth * dWidth);
    const GridPoint c1 = Along(C, r, theta - kThreeQuarterPi);
    const GridPoint c3 = Along(Q, r, theta - kQuarterPi);
    const GridPoint c0 = Along(P, r, theta + kThreeQuarterPi);
    pCorners->p[0] = c0;
    pCorners->p[1] = c1;
    pCorners->p[2] = GridPoint{c3.x - (c1.x - c0.x), c3.y - (c1.y - c0.y)};
    pCorners->p[3] = c3;
}

int ReadHanXinFunctionInfo(const ModuleMatrix* pMatrix, HanXinFunctionInfo* pInfo)
{
    const int32_t N = pMatrix->width;
    const Matrix q{const_cast<ModuleMatrix*>(pMatrix)};
    // The first copy around the top-left and top-right finders; the second is
    // the first turned half round.
    int32_t first[34][2], second[34][2];
    int k = 0;
    for (int32_t c = 0; c <= 8; ++c, ++k)
        first[k][0] = 8, first[k][1] = c;
    for (int32_t r = 7; r >= 0; --r, ++k)
        first[k][0] = r, first[k][1] = 8;
    for (int32_t r = 0; r <= 8; ++r, ++k)
        first[k][0] = r, first[k][1] = N - 9;
    for (int32_t c = N - 8; c <= N - 1; ++c, ++k)
        first[k][0] = 8, first[k][1] = c;
    for (int i = 0; i < 34; ++i) {
        second[i][0] = N - 1 - first[i][0];
        second[i][1] = N - 1 - first[i][1];
    }
    uint8_t s[7];
    if (!ReadFunctionCopy(q, first, s) && !ReadFunctionCopy(q, second, s))
        return -6;
    const int version = s[0] * 16 + s[1] - 20;
    pInfo->level = (s[2] >> 2) & 3;
    pInfo->mask = s[2] & 3;
    if (version < HANXIN_MIN_VERSION || version > HANXIN_MAX_VERSION) {
        pInfo->version = 0;
        return -8;
    }
    pInfo->version = version;
    return HanXinSize(version) == N ? 0 : -8;
}

void UnmaskHanXin(ModuleMatrix* pMatrix, int nMask)
{
    if (nMask == 0)
        return;
    Matrix q{pMatrix};
    for (int32_t i = 1; i <= pMatrix->height; ++i) {
        for (int32_t j = 1; j <= pMatrix->width; ++j) {
            bool bCovered;
            switch (nMask) {
            case 1: bCovered = (i + j) % 2 == 0; break;
            case 2: bCovered = ((i + j) % 3 + j % 3) % 2 == 0; break;
            default: bCovered = ((i % j) + (j % i) + (i % 3) + (j % 3)) % 2 == 0; break;
            }
            if (bCovered) {
                uint8_t& m = q.At(i - 1, j - 1);
                m = static_cast<uint8_t>(m ? 0 : 1);
            }
        }
    }
}

void MarkHanXinAlignment(ModuleMatrix* pMatrix, const HanXinAlignment& row)
{
    const int32_t N = row.size, r = row.first, m = row.interval, n = row.count;
    auto mark = [&](int32_t x, int32_t y, int32_t w, int32_t h) { MarkRect(pMatrix, x, y, w, h); };
    int32_t t;
    // Horizontal bars of the first column band.
    for (t = n % 2; t <= n; t += 2)
        mark(0, m * t, r, 2);
    // Inner column bands.
    for (int32_t c = 1; c <= n - 1; ++c) {
        for (t = (n + c) % 2; t <= n; t += 2)
            mark(r + (c - 1) * m, m * t, m, 2);
        if (t == n + 1)
            mark(r + (c - 1) * m, N - 1, m, 1);
    }
    // Last column band.
    for (t = 2; t <= n; t += 2)
        mark(r + (n - 1) * m, m * t, m, 2);
    if (t == n + 1)
        mark(r + (n - 1) * m, N - 1, m, 1);
    // Vertical bars of the row bands.
    for (int32_t q = 0; q <= n - 1; ++q) {
        for (t = (n + q + 1) % 2; t <= n; t += 2) {
            if (t == 0)
                mark(0, m * q, 1, m + 2);
            else
                mark(r + (t - 1) * m - 2, m * q, 2, m + 2);
        }
        if (t == n + 1 && q > 0)
            mark(N - 2, m * q, 2, m);
    }
    // Last row band.
    for (t = 1; t <= n; t += 2)
        mark(r + (t - 1) * m - 2, m * n, 2, r);
    if (t == n + 1)
        mark(N - 2, m * n, 2, m);
    // Assistant blocks along the edges.
    for (t = 1; t <= n; t += 2) {
        if (n % 2 == 0) {
            mark(0, m * t - 1, 2, 3);
            mark(N - 2, m * t - 1, 2, 3);
            mark(m * t + r - 2, 0, 3, 2);
            mark(m * t + r - 2, N - 2, 3, 2);
        } else {
            if (t < n)
                mark(0, (t + 1) * m - 1, 2, 3);
            mark(N - 2, m * t - 1, 2, 3);
            mark((t - 1) * m + r - 2, 0, 3, 2);
            if (t < n)
                mark(m * t + r - 2, N - 2, 3, 2);
        }
    }
}

void MarkHanXinFunctionModules(ModuleMatrix* pMatrix, int nVersion)
{
    const int32_t N = pMatrix->width;
    MarkRect(pMatrix, 0, 0, 9, 9);
    MarkRect(pMatrix, N - 9, 0, 9, 9);
    MarkRect(pMatrix, 0, N - 9, 9, 9);
    MarkRect(pMatrix, N - 9, N - 9, 9, 9);
    if (const HanXinAlignment* row = HanXinAlignmentRow(nVersion))
        MarkHanXinAlignment(pMatrix, *row);
}

void DeinterleaveHanXinCodewords(const uint8_t* pBits, const HanXinBlocks& blocks, uint8_t* pData, uint8_t* pEc)
{
    // The bit sequence fills the columns of a 13-column table one after the
    // other; read row by row it gives the codewords in block order, which
    // pass through pData.
    const int32_t T = blocks.total, q = T / 13, e = T % 13;
    int32_t bit = 0;
    for (int32_t col = 0; col < 13; ++col) {
        const int32_t rows = col < e ? q + 1 : q;
        for (int32_t row = 0; row < rows; ++row) {
            uint32_t v = 0;
            for (int i = 0; i < 8; ++i)
                v = (v << 1) | pBits[bit++];
            pData[row * 13 + col] = static_cast<uint8_t>(v);
        }
    }
    // Each block's data codewords move to the front of pData (never past
    // the read position), its EC codewords to pEc.
    int32_t pos = 0, dataOut = 0, ecOut = 0;
    for (const HanXinBlockGroup& g : blocks.group) {
        for (int32_t b = 0; b < g.blocks; ++b) {
            for (int32_t i = 0; i < g.dataPerBlock; ++i)
                pData[dataOut++] = pData[pos++];
            for (int32_t i = 0; i < g.ecPerBlock; ++i)
                pEc[ecOut++] = pData[pos++];
        }
    }
}

int CorrectHanXinBlocks(const HanXinBlocks& blocks, uint8_t* pData, const uint8_t* pEc)
{
    int32_t dataOffset = 0, ecOffset = 0;
    for (const HanXinBlockGroup& g : blocks.group) {
        for (int32_t b = 0; b < g.blocks; ++b) {
            const int rc = RsDecodeSplit(pData + dataOffset, pEc + ecOffset, g.dataPerBlock, g.ecPerBlock, 1, RS_POLY_HANXIN);
            if (rc != 0)
                return rc;
            dataOffset += g.dataPerBlock;
            ecOffset += g.ecPerBlock;
        }
    }
    return 0;
}

uint16_t HanXinRegionCode(uint32_t v, bool bRegion2)
{
    uint32_t code;
    if (bRegion2) {
        code = v + (v / 94) * 162 + 0xD8A1;
    } else if (v < 3760) {
        code = v + (v / 94) * 162 + 0xB0A1;
    } else if (v < 4042) {
        const uint32_t w = v - 3760;
        code = w + (w / 94) * 162 + 0xA1A1;
    } else if (v < 4074) {
        code = v + 39127;
    } else {
        code = v;
    }
    return static_cast<uint16_t>(code);
}

namespace {

// The segment buffers of one decoding: a segment's bytes, their converted
// form and their UTF-16 form.
struct SegmentArea {
    char* bytes;
    char* converted;
    WCHAR* wide;
    int32_t cap;
};

// How the segments of one decoding are read: binary bytes without an ECI
// designator are GB 18030 in a symbol that also has segments of modes 4 to
// 7 (a text that ISO/IEC 8859-1 could not hold), else ISO/IEC 8859-1. What
// the decoding found is reported back.
struct SegmentReading {
    bool bGbBinary = false;     // in: binary bytes without designator are GB 18030
    bool bSawGb = false;        // out: a segment of modes 4 to 7 was read
    bool bSawBinary = false;    // out: a binary segment without designator was read
    uint8_t charset = TEXT_CHARSET_BYTES;   // out: the text's character set
};

// Decodes the segments of the data into the text in the given form. 0, -3,
// -4, or kNotHeldInAnsi when the ANSI form cannot hold the text.
int DecodeSegments(const uint8_t* pData, int32_t nBits, TextForm form, const SegmentArea& area, TextOut* pOut,
                   SegmentReading* pReading)
{
    pOut->len = 0;
    pOut->text[0] = '\0';
    pReading->charset = TEXT_CHARSET_BYTES;
    const uint8_t convertedCharset = form == TextForm::Utf8 ? TEXT_CHARSET_UTF8 : TEXT_CHARSET_THREAD_ANSI;
    BitReader r{pData, nBits, 0};
    int rc = 0;
    // The code page an ECI designator gave to the bytes of binary mode, and
    // the set of those bytes when they are kept as they are.
    UINT nBinaryCodePage = 0;
    bool bEci = false;
    uint8_t binaryCharset = TEXT_CHARSET_LATIN1;
    while (rc == 0 && r.Remaining() >= 4) {
        const uint32_t mode = r.Read(4);
        if (mode == 0)
            break;
        if (mode == kModeEci) {
            // The designator costs neither the symbol nor text: its value
            // only tells how later bytes are to be read.
            const int32_t eci = ReadEciDesignator(r);
            if (eci < 0) {
                HanXinError(DECERR_NOT_DECODABLE, kSegmentOverrun);
                rc = -3;
                break;
            }
            nBinaryCodePage = EciCodePage(eci);
            binaryCharset = EciTextCharset(eci);
            bEci = true;
            continue;
        }
        ByteSegment seg{area.bytes, 0, area.cap};
        UINT nCodePage = 54936;
        bool ok = true;
        const int32_t start = pOut->len;
        switch (mode) {
        case 1: ok = DecodeNumeric(r, pOut); break;
        case 2: ok = DecodeText(r, pOut); break;
        case 3:
            if (!bEci && pReading->bGbBinary) {
                ok = DecodeBinaryBytes(r, &seg);
            } else if (nBinaryCodePage == 0) {
                pReading->bSawBinary |= !bEci;
                ok = DecodeBinary(r, pOut);
                AddSegmentCharset(&pReading->charset, binaryCharset, pOut->text + start, pOut->len - start);
            } else {
                ok = DecodeBinaryBytes(r, &seg);
                nCodePage = nBinaryCodePage;
            }
            break;
        case 4: ok = DecodeRegion(r, false, &seg); break;
        case 5: ok = DecodeRegion(r, true, &seg); break;
        case 6: ok = DecodeDoubleByte(r, &seg); break;
        case 7: ok = DecodeFourByte(r, &seg); break;
        default:
            HanXinError(DECERR_NOT_DECODABLE, kModeUnknown);
            rc = -3;
            continue;
        }
        pReading->bSawGb |= mode >= 4;
        if (!ok) {
            HanXinError(DECERR_NOT_DECODABLE, kSegmentOverrun);
            rc = -3;
            break;
        }
        if (rc == 0 && seg.len > 0 && mode == 3 && !bEci &&
            MultiByteToWideChar(nCodePage, MB_ERR_INVALID_CHARS, seg.bytes, seg.len, area.wide, seg.len) <= 0) {
            // Binary bytes that are no GB 18030 text are kept as they are.
            if (seg.len > pOut->cap - pOut->len) {
                HanXinError(DECERR_NOT_DECODABLE, kSegmentOverrun);
                rc = -3;
                break;
            }
            std::memcpy(pOut->text + pOut->len, seg.bytes, static_cast<size_t>(seg.len));
            pOut->len += seg.len;
            pOut->text[pOut->len] = '\0';
            AddSegmentCharset(&pReading->charset, TEXT_CHARSET_LATIN1, pOut->text + start, seg.len);
        } else if (rc == 0 && seg.len > 0) {
            rc = ConvertSegment(seg, nCodePage, form, area.wide, area.converted, pOut);
            if (rc == 0)
                AddSegmentCharset(&pReading->charset, convertedCharset, pOut->text + start, pOut->len - start);
        }
        if (rc == 0 && OnlyPaddingLeft(r))
            break;
    }
    return rc;
}

// Decodes the text in the given form, again with binary bytes taken as
// GB 18030 when the symbol turns out to hold segments of modes 4 to 7.
int DecodeSegmentsOfSymbol(const uint8_t* pData, int32_t nBits, TextForm form, const SegmentArea& area,
                           TextOut* pOut, uint8_t* pCharset)
{
    SegmentReading reading;
    int rc = DecodeSegments(pData, nBits, form, area, pOut, &reading);
    if (reading.bSawGb && reading.bSawBinary && rc != -3) {
        reading = SegmentReading{};
        reading.bGbBinary = true;
        rc = DecodeSegments(pData, nBits, form, area, pOut, &reading);
    }
    *pCharset = reading.charset;
    return rc;
}

}  // namespace

int DecodeHanXinData(const uint8_t* pData, int32_t nBits, DecoderResult* pResult)
{
    TextOut out{pResult->text, 0, static_cast<int32_t>(DECODER_TEXT_SIZE) - 1};
    out.text[0] = '\0';
    pResult->secondText[0] = '\0';
    // Bounded buffers for one segment of modes 4 to 7 or of ECI bytes: its
    // bytes, their converted form and their UTF-16 form.
    const int32_t segCap = static_cast<int32_t>(DECODER_TEXT_SIZE);
    const EngineBuffer<char> segBuffer =
        AllocEngineBuffer<char>(static_cast<size_t>(segCap) * 3 + sizeof(WCHAR) * segCap);
    char* segBytes = segBuffer.get();
    if (!segBytes) {
        HanXinError(DECERR_NO_MEMORY, kSegmentNoMemory);
        return 1;
    }
    const SegmentArea area{segBytes, segBytes + segCap, reinterpret_cast<WCHAR*>(segBytes + 3 * segCap), segCap};
    // The text comes in the thread's ANSI code page and the second text
    // repeats it. A text that code page cannot hold is never given with
    // substitutes: it is decoded again into UTF-8, and the second text stays
    // empty to tell that form.
    pResult->fnc1Position = FNC1_NONE;
    int rc = DecodeSegmentsOfSymbol(pData, nBits, TextForm::Ansi, area, &out, &pResult->textCharset);
    if (rc == 0)
        CopyBounded(pResult->secondText, DECODER_TEXT_SIZE, out.text, static_cast<size_t>(out.len) + 1);
    else if (rc == kNotHeldInAnsi)
        rc = DecodeSegmentsOfSymbol(pData, nBits, TextForm::Utf8, area, &out, &pResult->textCharset);
    if (rc != 0)
        out.text[0] = '\0';
    return rc;
}

int DecodeHanXinModules(ModuleMatrix* pMatrix, DecoderResult* pResult)
{
    const int32_t n = pMatrix->width;
    if (!pMatrix->pixels || n != pMatrix->height || n < HanXinSize(HANXIN_MIN_VERSION) ||
        n > HanXinSize(HANXIN_MAX_VERSION) || (n - 21) % 2 != 0)
        return -8;
    HanXinFunctionInfo info{};
    const int rc = ReadHanXinFunctionInfo(pMatrix, &info);
    return rc != 0 ? rc : DecodeModules(pMatrix, info, pResult);
}

int DecodeHanXinSymbol(const HanXinRequest* pRequest, DecoderResult* pResult)
{
    pResult->formatName[0] = '\0';
    pResult->text[0] = '\0';
    pResult->secondText[0] = '\0';
    int rc = DecodeHanXin(*pRequest, pResult);
    // Only a symbol whose function information read but whose blocks did
    // not is worth the grey page: candidates of no symbol seldom get so far.
    if (rc == RS_UNCORRECTABLE && pRequest->grey)
        rc = DecodeHanXinOnGrey(*pRequest, rc, pResult);
    if (rc != 0) {
        pResult->text[0] = '\0';
        return rc;
    }
    if (pResult->text[0] != '\0')
        std::strcpy(pResult->formatName, "HXCode");
    return 0;
}
