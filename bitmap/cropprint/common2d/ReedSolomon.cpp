/*
 * Corrects one Reed-Solomon codeword block in place over GF(16) or GF(256). Field tables are built
 * once per polynomial and shared. A block runs through syndromes, an extended-Euclid key equation,
 * a Chien search for error positions and Forney's error values, all on a scratch copy. The copy
 * goes back into the caller's block only when its syndromes come out zero after correction.
 */
#include "common2d/ReedSolomon.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "engine/DecoderContract.h"

namespace {

// Failure points of the correction.
enum : int32_t {
    kPositionBeforeBlock = 301,
    kLocatorConstantZero = 303,
    kRootCountMismatch = 305,
    kStillInError = 307,
};

// exp[i] = alpha^i for i = 0 .. N-1 (exp[N-1] = 1 again); log[0] = -1.
struct GaloisField {
    int n = 0;
    std::array<int32_t, 256> exp{};
    std::array<int32_t, 256> log{};

    explicit GaloisField(int polynomial)
    {
        // The field size follows from the polynomial: 0x13 gives GF(16), and every other
        // polynomial gives GF(256).
        n = polynomial == RS_POLY_GF16 ? 16 : 256;
        int32_t v = 1;
        for (int i = 0; i < n; ++i) {
            exp[i] = v;
            v <<= 1;
            // On overflow the polynomial is added back and masked into the field. For 0x13, v goes
            // 1, 2, 4, 8, then 16 turns into 15 & (16 ^ 0x13) = 3.
            if (v >= n)
                v = (n - 1) & (v ^ polynomial);
        }
        log.fill(0);
        // The loop stops at n - 2, so exp[n-1] = 1 cannot overwrite log[1] = 0.
        for (int i = 0; i < n - 1; ++i)
            log[exp[i]] = i;
        log[0] = -1;
    }

    int Mul(int a, int b) const { return a == 0 || b == 0 ? 0 : exp[(log[a] + log[b]) % (n - 1)]; }
    // Inv(1) reads exp[n-1], which is why the table keeps that wrapped entry.
    int Inv(int a) const { return a == 0 ? -1 : exp[(n - 1) - log[a]]; }
    // Negative exponents wrap around. In GF(256), Pow(-3) reads exp[252].
    int Pow(int i) const { return exp[((i % (n - 1)) + (n - 1)) % (n - 1)]; }
};

const GaloisField& FieldOf(int polynomial)
{
    switch (polynomial) {
    case RS_POLY_GF16: { static const GaloisField f(RS_POLY_GF16); return f; }
    case RS_POLY_QR: { static const GaloisField f(RS_POLY_QR); return f; }
    case RS_POLY_DATAMATRIX: { static const GaloisField f(RS_POLY_DATAMATRIX); return f; }
    case RS_POLY_HANXIN: { static const GaloisField f(RS_POLY_HANXIN); return f; }
    default: break;
    }
    // Any other polynomial: built once, kept for the process.
    static std::mutex mutex;
    // unique_ptr keeps each field at a fixed address while the map grows, so returned references
    // stay valid. The lock covers both the lookup and the build.
    static std::map<int, std::unique_ptr<GaloisField>> others;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = others[polynomial];
    if (!slot)
        slot = std::make_unique<GaloisField>(polynomial);
    return *slot;
}

// A polynomial of at most 256 coefficients, coefficient i of x^i.
struct Poly {
    int degree = -1;
    int c[256] = {};

    void Fix()
    {
        while (degree >= 0 && c[degree] == 0)
            --degree;
    }
};

int Eval(const GaloisField& f, const Poly& p, int x)
{
    int v = 0;
    for (int i = p.degree; i >= 0; --i)
        v = f.Mul(v, x) ^ p.c[i];
    return v;
}

// Syndromes S_i = R(alpha^(b + i)); true when any is nonzero.
bool Syndromes(const GaloisField& f, const uint8_t* block, int n, int e, int b, Poly* s)
{
    bool any = false;
    s->degree = e - 1;
    for (int i = 0; i < e; ++i) {
        const int a = f.Pow(b + i);
        int v = 0;
        for (int j = 0; j < n; ++j)
            v = f.Mul(v, a) ^ block[j];
        s->c[i] = v;
        any = any || v != 0;
    }
    s->Fix();
    return any;
}

int Fail(int32_t point)
{
    SetDecoderError(DECERR_NOT_DECODABLE, DECMOD_COMMON, point);
    return RS_UNCORRECTABLE;
}

}  // namespace

int RsDecode(uint8_t* pBlock, int k, int e, int nFirstRoot, int nFieldPolynomial)
{
    const GaloisField& f = FieldOf(nFieldPolynomial);
    const int n = k + e;
    if (!pBlock || k < 0 || e <= 0 || n > f.n - 1)
        return e == 0 && pBlock && k >= 0 ? 0 : RS_UNCORRECTABLE;
    // Masking drops the bits above the symbol size, keeping 4 bits for GF(16).
    const int mask = f.n - 1;
    // Work on a copy, so every failure leaves pBlock as it came.
    uint8_t work[255];
    for (int j = 0; j < n; ++j)
        work[j] = static_cast<uint8_t>(pBlock[j] & mask);

    Poly s;
    if (!Syndromes(f, work, n, e, nFirstRoot, &s))
        return 0;

    // Extended Euclid on x^e and S(x) until the remainder's degree drops
    // below e/2: t(x) S(x) = r(x) mod x^e.
    Poly rPrev, r = s, tPrev, t;
    rPrev.degree = e;
    rPrev.c[e] = 1;
    t.degree = 0;
    t.c[0] = 1;
    // Division stops once deg r < e/2. Then t is the error locator times a constant and r is the
    // evaluator times the same constant.
    while (r.degree >= e / 2) {
        Poly q, rem = rPrev;
        const int lead = f.Inv(r.c[r.degree]);
        while (rem.degree >= r.degree) {
            const int shift = rem.degree - r.degree;
            const int factor = f.Mul(rem.c[rem.degree], lead);
            for (int i = 0; i <= r.degree; ++i)
                rem.c[i + shift] ^= f.Mul(factor, r.c[i]);
            q.c[shift] ^= factor;
            if (shift > q.degree)
                q.degree = shift;
            rem.Fix();
        }
        // tNext = q t + tPrev
        Poly tNext = tPrev;
        for (int i = 0; i <= q.degree; ++i)
            for (int j = 0; j <= t.degree; ++j)
                tNext.c[i + j] ^= f.Mul(q.c[i], t.c[j]);
        tNext.degree = std::max(tPrev.degree, q.degree + t.degree);
        tNext.Fix();
        tPrev = t;
        t = tNext;
        rPrev = r;
        r = rem;
        // A locator of degree above e cannot match e syndromes.
        if (t.degree > e)
            return Fail(kRootCountMismatch);
    }
    if (t.c[0] == 0)
        return Fail(kLocatorConstantZero);
    // Scaling by 1/t(0) makes lambda(0) = 1. Omega takes the same factor so that their ratio is
    // kept.
    const int c = f.Inv(t.c[0]);
    Poly lambda = t, omega = r;
    for (int i = 0; i <= lambda.degree; ++i)
        lambda.c[i] = f.Mul(lambda.c[i], c);
    for (int i = 0; i <= omega.degree; ++i)
        omega.c[i] = f.Mul(omega.c[i], c);

    // Chien search: every root z of the locator gives the error locator 1/z.
    int locators[256];
    int count = 0;
    // z = 0 is never a root because lambda(0) = 1. Each root z gives its locator as 1/z.
    for (int z = 0; z < f.n; ++z)
        if (Eval(f, lambda, z) == 0)
            locators[count++] = f.Inv(z);
    // Fewer distinct roots than the degree means more errors than the code can fix.
    if (count != lambda.degree || count == 0)
        return Fail(count == 0 ? kStillInError : kRootCountMismatch);

    // Forney: e_k = X_k^-b * Omega(X_k^-1) / prod_{j != k} (1 + X_j X_k^-1).
    for (int a = 0; a < count; ++a) {
        const int xinv = f.Inv(locators[a]);
        int denom = 1;
        for (int j = 0; j < count; ++j)
            if (j != a)
                denom = f.Mul(denom, 1 ^ f.Mul(locators[j], xinv));
        int value = f.Mul(Eval(f, omega, xinv), f.Inv(denom));
        if (nFirstRoot != 0)
            value = f.Mul(value, f.Pow(-nFirstRoot * f.log[locators[a]]));
        // Locator alpha^j marks the coefficient of x^j, stored n - 1 - j bytes in. For example, n
        // = 10 and j = 3 gives work[6].
        const int p = (n - 1) - f.log[locators[a]];
        if (p < 0)
            return Fail(kPositionBeforeBlock);
        work[p] = static_cast<uint8_t>(work[p] ^ value);
    }
    // A corrected block must read clean; otherwise it was miscorrected.
    Poly check;
    // A correction that still leaves nonzero syndromes is refused rather than written back.
    if (Syndromes(f, work, n, e, nFirstRoot, &check))
        return Fail(kStillInError);
    std::memcpy(pBlock, work, static_cast<size_t>(n));
    return 0;
}

int RsDecodeSplit(uint8_t* pData, const uint8_t* pEc, int k, int e, int nFirstRoot, int nFieldPolynomial)
{
    uint8_t block[255];
    // The check comes before the copies, so k + e always fits the 255-byte buffer.
    if (k < 0 || e < 0 || k + e > 255)
        return RS_UNCORRECTABLE;
    std::memcpy(block, pData, static_cast<size_t>(k));
    std::memcpy(block + k, pEc, static_cast<size_t>(e));
    const int rc = RsDecode(block, k, e, nFirstRoot, nFieldPolynomial);
    // Only the data symbols go back; the EC symbols are never written.
    if (rc == 0)
        std::memcpy(pData, block, static_cast<size_t>(k));
    return rc;
}
