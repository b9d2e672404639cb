// Reed-Solomon correction over GF(929), the prime field of the stacked
// symbology, with generator 3.
#include <cstring>
#include <vector>

#include "pdf417/Pdf417Decoder.h"

namespace {

constexpr int32_t kField = 929;

enum : int32_t {
    kPositionBeforeBlock = 401,
    kRootCountMismatch = 403,
    kStillInError = 405,
    kBeyondCapacity = 407,
    kLengthDescriptor = 409,
};

// Correction codewords kept back for detection. A block damaged beyond what
// its correction codewords reach may still lie within reach of another
// codeword, and would be "corrected" into it: with t errors corrected among
// m codewords by c = e - erasures codewords, the odds are about
// C(m, t) / 929^(c - t). Spending them all (c = 2t) gives one in two or worse
// at level 0 on a symbol of a few hundred codewords and one in a few hundred
// at level 2; two kept back divide every such chance by 929^2 (some 860,000)
// at the cost of one correctable error, and leave level 0 to detection alone.
constexpr int32_t kDetectionMargin = 2;

// exp[i] = 3^i for i = 0..928 (exp[928] = 1 again); log[0] = -1.
struct Gf929 {
    int32_t exp[kField];
    int32_t log[kField];

    Gf929()
    {
        int32_t v = 1;
        for (int32_t i = 0; i < kField; ++i) {
            exp[i] = v;
            v = v * 3 % kField;
        }
        for (int32_t i = 0; i < kField - 1; ++i)
            log[exp[i]] = i;
        log[0] = -1;
    }
    int32_t Mul(int32_t a, int32_t b) const { return a * b % kField; }
    int32_t Inv(int32_t a) const { return a == 0 ? -1 : exp[(kField - 1) - log[a]]; }
};

const Gf929& Field()
{
    static const Gf929 f;
    return f;
}

int32_t Sub(int32_t a, int32_t b)
{
    return (a - b + kField) % kField;
}

// Coefficient i of x^i; trailing zeros trimmed by Fix.
struct Poly {
    std::vector<int32_t> c;

    int32_t Degree() const { return static_cast<int32_t>(c.size()) - 1; }
    void Fix()
    {
        while (!c.empty() && c.back() == 0)
            c.pop_back();
    }
    int32_t Eval(int32_t x) const
    {
        int32_t v = 0;
        for (int32_t i = Degree(); i >= 0; --i)
            v = (v * x + c[static_cast<size_t>(i)]) % kField;
        return v;
    }
};

// Syndromes S_j = R(3^j), j = 1..e, as S(x) = sum S_j x^(j-1); true when any
// is nonzero.
bool Syndromes(const int32_t* cw, int32_t n, int32_t e, Poly* s)
{
    const Gf929& f = Field();
    s->c.assign(static_cast<size_t>(e), 0);
    bool any = false;
    for (int32_t j = 1; j <= e; ++j) {
        const int32_t a = f.exp[j % (kField - 1)];
        int32_t v = 0;
        for (int32_t i = 0; i < n; ++i)
            v = (v * a + cw[i]) % kField;
        s->c[static_cast<size_t>(j - 1)] = v;
        any = any || v != 0;
    }
    s->Fix();
    return any;
}

int Fail(int32_t point)
{
    if (point)
        SetDecoderError(DECERR_NOT_DECODABLE, DECMOD_PDF417, point);
    return PDF417_UNCORRECTABLE;
}

// a(x) b(x), truncated below x^limit when limit >= 0.
Poly Product(const Poly& a, const Poly& b, int32_t limit = -1)
{
    const Gf929& f = Field();
    Poly p;
    if (a.c.empty() || b.c.empty())
        return p;
    size_t size = a.c.size() + b.c.size() - 1;
    if (limit >= 0 && size > static_cast<size_t>(limit))
        size = static_cast<size_t>(limit);
    p.c.assign(size, 0);
    for (size_t i = 0; i < a.c.size() && i < size; ++i)
        for (size_t j = 0; j < b.c.size() && i + j < size; ++j)
            p.c[i + j] = (p.c[i + j] + f.Mul(a.c[i], b.c[j])) % kField;
    p.Fix();
    return p;
}

}  // namespace

int CorrectPdf417Codewords(int32_t* pCodewords, int32_t k, int32_t e, const uint8_t* pErased)
{
    const Gf929& f = Field();
    const int32_t n = k + e;
    if (!pCodewords || k <= 0 || e <= 0 || n > kField - 1)
        return Fail(0);
    std::vector<int32_t> work(pCodewords, pCodewords + n);
    for (int32_t& v : work)
        v = ((v % kField) + kField) % kField;

    Poly s;
    if (Syndromes(work.data(), n, e, &s)) {
        // The erasures' locator: prod (1 - Y x), Y = 3^(n - 1 - p) for an
        // erased position p.
        Poly gamma;
        gamma.c = {1};
        int32_t erasures = 0;
        for (int32_t p = 0; pErased && p < n; ++p) {
            if (!pErased[p])
                continue;
            ++erasures;
            Poly factor;
            factor.c = {1, Sub(0, f.exp[n - 1 - p])};
            gamma = Product(gamma, factor);
        }
        // An erasure costs one correction codeword, an error two; two are
        // kept back from correction so that a block damaged beyond reach is
        // refused and not moved onto another codeword.
        if (erasures > e - kDetectionMargin)
            return Fail(kBeyondCapacity);
        // Extended Euclid on x^e and T(x) = S(x) gamma(x) mod x^e until the
        // remainder's degree drops below (e + erasures) / 2:
        // t(x) T(x) = r(x) mod x^e, t the errors' locator, r the evaluator
        // of errors and erasures together.
        Poly rPrev, r = Product(s, gamma, e), tPrev, t;
        rPrev.c.assign(static_cast<size_t>(e) + 1, 0);
        rPrev.c[static_cast<size_t>(e)] = 1;
        t.c = {1};
        while (2 * r.Degree() >= e + erasures) {
            Poly q, rem = rPrev;
            const int32_t lead = f.Inv(r.c.back());
            q.c.assign(static_cast<size_t>(rem.Degree() - r.Degree() + 1), 0);
            while (rem.Degree() >= r.Degree()) {
                const int32_t shift = rem.Degree() - r.Degree();
                const int32_t factor = f.Mul(rem.c.back(), lead);
                for (int32_t i = 0; i <= r.Degree(); ++i) {
                    int32_t& dst = rem.c[static_cast<size_t>(i + shift)];
                    dst = Sub(dst, f.Mul(factor, r.c[static_cast<size_t>(i)]));
                }
                q.c[static_cast<size_t>(shift)] = (q.c[static_cast<size_t>(shift)] + factor) % kField;
                rem.Fix();
            }
            q.Fix();
            // tNext = tPrev - q t
            Poly tNext = tPrev;
            const size_t need = q.c.size() + t.c.size();
            if (tNext.c.size() < need)
                tNext.c.resize(need, 0);
            for (size_t i = 0; i < q.c.size(); ++i)
                for (size_t j = 0; j < t.c.size(); ++j)
                    tNext.c[i + j] = Sub(tNext.c[i + j], f.Mul(q.c[i], t.c[j]));
            tNext.Fix();
            tPrev = t;
            t = tNext;
            rPrev = r;
            r = rem;
            if (t.Degree() > e)
                return Fail(kRootCountMismatch);
        }
        if (t.c.empty() || t.c[0] == 0)
            return Fail(0);
        // More errors than the level corrects beside its erasures, with the
        // margin kept for detection: the block is refused.
        if (2 * t.Degree() + erasures > e - kDetectionMargin)
            return Fail(kBeyondCapacity);
        const int32_t scale = f.Inv(t.c[0]);
        Poly sigma = t, omega = r;
        for (int32_t& v : sigma.c)
            v = f.Mul(v, scale);
        for (int32_t& v : omega.c)
            v = f.Mul(v, scale);
        // The locator of errors and erasures, and its formal derivative.
        const Poly psi = Product(sigma, gamma);
        Poly deriv;
        for (size_t i = 1; i < psi.c.size(); ++i)
            deriv.c.push_back(f.Mul(psi.c[i], static_cast<int32_t>(i % kField)));
        deriv.Fix();

        // The errors lie at the roots of sigma, the erasures where they were
        // marked; each root z = X^-1 stands for position n - 1 - log X.
        std::vector<int32_t> roots;
        for (int32_t z = 1; z < kField && static_cast<int32_t>(roots.size()) < sigma.Degree(); ++z) {
            if (sigma.Eval(z) != 0)
                continue;
            const int32_t p = n - 1 - f.log[f.Inv(z)];
            if (p < 0)
                return Fail(kPositionBeforeBlock);
            roots.push_back(z);
        }
        if (static_cast<int32_t>(roots.size()) != sigma.Degree())
            return Fail(kRootCountMismatch);
        for (int32_t p = 0; pErased && p < n; ++p)
            if (pErased[p])
                roots.push_back(f.Inv(f.exp[n - 1 - p]));
        for (const int32_t z : roots) {
            const int32_t p = n - 1 - f.log[f.Inv(z)];
            const int32_t d = deriv.Eval(z);
            if (d == 0)
                return Fail(kRootCountMismatch);   // an error where an erasure lies
            const int32_t value = Sub(0, f.Mul(omega.Eval(z), f.Inv(d)));
            work[static_cast<size_t>(p)] = Sub(work[static_cast<size_t>(p)], value);
        }
        // A corrected block must read clean; otherwise it was miscorrected.
        Poly check;
        if (Syndromes(work.data(), n, e, &check))
            return Fail(kStillInError);
    }
    // The length descriptor counts the data codewords, itself included.
    if (work[0] != k)
        return Fail(kLengthDescriptor);
    std::memcpy(pCodewords, work.data(), sizeof(int32_t) * static_cast<size_t>(n));
    return 0;
}
