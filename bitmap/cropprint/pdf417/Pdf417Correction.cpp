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
};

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

}  // namespace

int CorrectPdf417Codewords(int32_t* pCodewords, int32_t k, int32_t e)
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
        // Extended Euclid on x^e and S(x) until the remainder's degree drops
        // below e/2: t(x) S(x) = r(x) mod x^e.
        Poly rPrev, r = s, tPrev, t;
        rPrev.c.assign(static_cast<size_t>(e) + 1, 0);
        rPrev.c[static_cast<size_t>(e)] = 1;
        t.c = {1};
        while (r.Degree() >= e / 2) {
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
        const int32_t scale = f.Inv(t.c[0]);
        Poly lambda = t, omega = r;
        for (int32_t& v : lambda.c)
            v = f.Mul(v, scale);
        for (int32_t& v : omega.c)
            v = f.Mul(v, scale);
        // Formal derivative.
        Poly deriv;
        for (size_t i = 1; i < lambda.c.size(); ++i)
            deriv.c.push_back(f.Mul(lambda.c[i], static_cast<int32_t>(i % kField)));
        deriv.Fix();

        int32_t found = 0;
        for (int32_t z = 1; z < kField; ++z) {
            if (lambda.Eval(z) != 0)
                continue;
            ++found;
            // z = X^-1; the error lies at n - 1 - log X.
            const int32_t x = f.Inv(z);
            const int32_t p = n - 1 - f.log[x];
            const int32_t d = deriv.Eval(z);
            if (d == 0)
                return Fail(kRootCountMismatch);
            const int32_t value = Sub(0, f.Mul(omega.Eval(z), f.Inv(d)));
            if (p < 0)
                return Fail(kPositionBeforeBlock);
            work[static_cast<size_t>(p)] = Sub(work[static_cast<size_t>(p)], value);
        }
        if (found != lambda.Degree())
            return Fail(kRootCountMismatch);
        // A corrected block must read clean; otherwise it was miscorrected.
        Poly check;
        if (Syndromes(work.data(), n, e, &check))
            return Fail(kStillInError);
    }
    if (work[0] <= 0)
        return Fail(0);
    std::memcpy(pCodewords, work.data(), sizeof(int32_t) * static_cast<size_t>(n));
    return 0;
}
