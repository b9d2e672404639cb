/*
 * Places a symbol from its finder patterns. IsQrFinderTriple must run before ComputeQrFrame, which
 * takes its corner index and leg; ComputeQrFrame then orders the two other finders with
 * OrderQrFinders and derives the centre, side and angle. MeasureQrFinder turns a track's traced
 * middle bar into one finder's centre and size.
 */
#include "common2d/FinderGeometry.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Distance(const GridPoint& a, const GridPoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// One further from zero; 0 stays 0.
int32_t AwayFromZero(int32_t v)
{
    return v > 0 ? v + 1 : (v < 0 ? v - 1 : 0);
}

// Quadrant code of c relative to q (y grows downwards).
int Quadrant(const GridPoint& c, const GridPoint& q)
{
    // Codes 0 and 2 have c at or left of q, 1 and 3 right of it; 0 and 1 have c below q (larger
    // y).
    if (c.x <= q.x)
        return c.y > q.y ? 0 : 2;
    return c.y > q.y ? 1 : 3;
}

}  // namespace

void OrderQrFinders(const GridPoint* pA, const GridPoint* pB, const GridPoint* pC, GridPoint* pBottomLeft,
                    GridPoint* pTopRight)
{
    const GridPoint& A = *pA;
    const GridPoint& B = *pB;
    const GridPoint& C = *pC;
    const int qA = Quadrant(C, A), qB = Quadrant(C, B);
    const double slope = std::fabs((A.y - C.y) / (A.x - C.x));
    const bool bSteep = !(slope < 1.0);
    bool bA;   // A is the bottom-left finder
    // Case is 4 times C's quadrant from A plus its quadrant from B; e.g. C left of and below A (0)
    // but right of and below B (1) gives case 1, so A is bottom-left.
    switch (qA * 4 + qB) {
    case 0: bA = !(B.y > A.y); break;
    case 1: bA = true; break;
    case 2: bA = false; break;
    case 3: bA = bSteep; break;
    case 4: bA = false; break;
    case 5: bA = B.y > A.y; break;
    case 6: bA = !bSteep; break;
    case 7: bA = true; break;
    case 8: bA = true; break;
    case 9: bA = !bSteep; break;
    case 10: bA = B.x > A.x; break;
    case 11: bA = false; break;
    case 12: bA = bSteep; break;
    case 13: bA = false; break;
    case 14: bA = true; break;
    default: bA = B.x > A.x; break;
    }
    *pBottomLeft = bA ? A : B;
    *pTopRight = bA ? B : A;
}

int MeasureQrFinder(const ScanContext* pContext, const BarTrack* pTrack, QrFinder* pFinder)
{
    TracePoint a, b;
    if (TraceBar(pTrack, pContext->image, 0.25, static_cast<int32_t>(0.14 * pTrack->width), &a, &b) != 0)
        return 1;
    const double dx = AwayFromZero(a.x - b.x), dy = AwayFromZero(a.y - b.y);
    pFinder->x = (a.x + b.x) / 2.0;
    pFinder->y = (a.y + b.y) / 2.0;
    // Each difference grows by one so that both end pixels count: ends 10 pixels apart across and
    // level give dx 11, dy 0, size 11.5.
    pFinder->size = std::sqrt(dx * dx + dy * dy) + 0.5;
    return 0;
}

int IsQrFinderTriple(const GridPoint centres[3], int* pnCorner, double* pdLeg)
{
    const double ab = Distance(centres[0], centres[1]);
    const double bc = Distance(centres[1], centres[2]);
    const double ac = Distance(centres[0], centres[2]);
    // The two most nearly equal sides meet at the corner finder.
    const double eA = std::fabs(ab - ac), eB = std::fabs(ab - bc), eC = std::fabs(ac - bc);
    int corner = 0;
    double e = eA;
    if (eB < e) {
        corner = 1;
        e = eB;
    }
    if (eC < e) {
        corner = 2;
        e = eC;
    }
    // E.g. ab 100, ac 103, bc 143: corner 0 with error 3, tolerance 0.06 * 103 = 6.18, and 3 lies
    // within 6.18 + 5.
    const double tolerance = 0.06 * std::fmax(ab, std::fmin(ac, bc));
    if (e > tolerance + 5.0)
        return 0;
    const double leg = corner == 2 ? bc : ab;
    const double hypotenuse = corner == 0 ? bc : (corner == 1 ? ac : ab);
    // In that example leg ab 100 against hypotenuse bc 143: |141.42 - 143| truncates to 1, within
    // 6.18, so the three form a triple.
    if (std::trunc(std::fabs(std::sqrt(2.0) * leg - hypotenuse)) > tolerance)
        return 0;
    if (pnCorner)
        *pnCorner = corner;
    if (pdLeg)
        *pdLeg = leg;
    return 1;
}

QrFrame ComputeQrFrame(const GridPoint centres[3], int nCorner, double dLeg, double dFinderSize)
{
    const GridPoint& k = centres[nCorner];
    const GridPoint& a = centres[nCorner == 0 ? 1 : 0];
    const GridPoint& b = centres[nCorner == 2 ? 1 : 2];
    GridPoint p, q;
    OrderQrFinders(&a, &b, &k, &p, &q);
    QrFrame f;
    f.angle = std::atan2(k.x - p.x, p.y - k.y) * 180.0 / kPi;
    if (f.angle < 0.0)
        f.angle += 360.0;
    f.centreX = static_cast<int32_t>((p.x + q.x) / 2.0);
    f.centreY = static_cast<int32_t>((p.y + q.y) / 2.0);
    // Seven-sixths of a three-module middle bar is half a finder's seven modules, added at each
    // end of the centre-to-centre leg: leg 100 and size 12 give 128.
    f.side = static_cast<int32_t>(2.0 * 7.0 / 6.0 * dFinderSize + dLeg);
    return f;
}
