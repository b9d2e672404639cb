#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common2d/ReedSolomon.h"
#include "reader/BarcodeReader.h"

namespace {

// An encoder of our own, written independently of the decoder: systematic
// codewords of the generator prod (x - alpha^(b + i)).
struct Field {
    int n;
    std::vector<int> exp, log;
    explicit Field(int poly) : n(poly == 0x13 ? 16 : 256), exp(2 * n), log(n)
    {
        int v = 1;
        for (int i = 0; i < 2 * n; ++i) {
            exp[i] = v;
            v <<= 1;
            if (v & n) v ^= poly;
        }
        for (int i = 0; i < n - 1; ++i) log[exp[i]] = i;
    }
    int Mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
};

std::vector<uint8_t> Encode(const Field& f, const std::vector<uint8_t>& data, int e, int b)
{
    // Generator coefficients, highest power first.
    std::vector<int> g{1};
    for (int i = 0; i < e; ++i) {
        const int root = f.exp[(b + i) % (f.n - 1)];
        std::vector<int> next(g.size() + 1, 0);
        for (size_t j = 0; j < g.size(); ++j) {
            next[j] ^= g[j];
            next[j + 1] ^= f.Mul(g[j], root);
        }
        g = next;
    }
    std::vector<int> rem(data.begin(), data.end());
    rem.resize(data.size() + e, 0);
    for (size_t i = 0; i < data.size(); ++i) {
        const int c = rem[i];
        if (!c) continue;
        for (size_t j = 0; j < g.size(); ++j) rem[i + j] ^= f.Mul(g[j], c);
    }
    std::vector<uint8_t> out(data);
    for (int i = 0; i < e; ++i) out.push_back(static_cast<uint8_t>(rem[data.size() + i]));
    return out;
}

struct FieldCase {
    const char* name;
    int poly;
    int firstRoot;
    int k;
    int e;
};

const FieldCase kCases[] = {
    {"qr", RS_POLY_QR, 0, 19, 7},
    {"qr_long", RS_POLY_QR, 0, 97, 30},
    {"datamatrix", RS_POLY_DATAMATRIX, 1, 3, 5},
    {"datamatrix_long", RS_POLY_DATAMATRIX, 1, 156, 68},
    {"hanxin", RS_POLY_HANXIN, 1, 21, 10},
    {"function_info", RS_POLY_GF16, 1, 3, 4},
};

class RsFields : public ::testing::TestWithParam<FieldCase> {};

}  // namespace

// Up to e/2 errors anywhere (the first and last symbols included) are corrected.
TEST_P(RsFields, CorrectsUpToHalfTheCheckSymbols)
{
    const FieldCase& c = GetParam();
    const Field f(c.poly);
    std::mt19937 rng(c.poly * 31 + c.k);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> data(c.k);
        for (auto& d : data) d = static_cast<uint8_t>(rng() % f.n);
        const std::vector<uint8_t> clean = Encode(f, data, c.e, c.firstRoot);
        std::vector<uint8_t> block = clean;
        const int n = c.k + c.e;
        const int errors = trial % (c.e / 2 + 1);
        std::vector<int> positions;
        if (trial % 7 == 0 && errors >= 2) positions = {0, n - 1};
        while (static_cast<int>(positions.size()) < errors) {
            const int p = static_cast<int>(rng() % n);
            if (std::find(positions.begin(), positions.end(), p) == positions.end()) positions.push_back(p);
        }
        for (int p : positions) block[p] = static_cast<uint8_t>(block[p] ^ (1 + rng() % (f.n - 1)));
        ASSERT_EQ(RsDecode(block.data(), c.k, c.e, c.firstRoot, c.poly), 0) << "trial " << trial;
        ASSERT_EQ(block, clean) << "trial " << trial << " errors " << errors;
    }
}

// Beyond capacity the decoder fails or lands on another codeword; it never
// reports success for a block that does not read clean, and a failed block
// is left as it came.
TEST_P(RsFields, BeyondCapacityNeverReportsAFalseCorrection)
{
    const FieldCase& c = GetParam();
    const Field f(c.poly);
    std::mt19937 rng(c.poly + c.e);
    int failures = 0;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> data(c.k);
        for (auto& d : data) d = static_cast<uint8_t>(rng() % f.n);
        std::vector<uint8_t> block = Encode(f, data, c.e, c.firstRoot);
        const int n = c.k + c.e;
        std::vector<int> positions(n);
        for (int i = 0; i < n; ++i) positions[i] = i;
        std::shuffle(positions.begin(), positions.end(), rng);
        const int errors = std::min(n, c.e / 2 + 1 + static_cast<int>(rng() % 3));
        for (int i = 0; i < errors; ++i)
            block[positions[i]] = static_cast<uint8_t>(block[positions[i]] ^ (1 + rng() % (f.n - 1)));
        std::vector<uint8_t> before = block;
        const int rc = RsDecode(block.data(), c.k, c.e, c.firstRoot, c.poly);
        if (rc == RS_UNCORRECTABLE) {
            ++failures;
            EXPECT_EQ(block, before);
        } else {
            ASSERT_EQ(rc, 0);
            std::vector<uint8_t> again = block;
            EXPECT_EQ(RsDecode(again.data(), c.k, c.e, c.firstRoot, c.poly), 0);
            EXPECT_EQ(again, block) << "a reported correction must be a codeword";
        }
    }
    EXPECT_GT(failures, 100);
}

INSTANTIATE_TEST_SUITE_P(Fields, RsFields, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RsDecode, CleanBlockUnchangedAndFailureCodeRecorded)
{
    const Field f(RS_POLY_QR);
    std::vector<uint8_t> block = Encode(f, {32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236}, 13, 0);
    const std::vector<uint8_t> clean = block;
    EXPECT_EQ(RsDecode(block.data(), 13, 13, 0, RS_POLY_QR), 0);
    EXPECT_EQ(block, clean);

    // Seven errors in a block that corrects six fail with a failure code of
    // the shared correction module.
    std::mt19937 rng(5);
    for (int i = 0; i < 7; ++i) block[3 * i + 1] ^= static_cast<uint8_t>(1 + rng() % 255);
    g_nDecoderError = 0;
    ASSERT_EQ(RsDecode(block.data(), 13, 13, 0, RS_POLY_QR), RS_UNCORRECTABLE);
    EXPECT_LT(g_nDecoderError, -40101000);
    EXPECT_GT(g_nDecoderError, -40102000);
}

// Errors whose syndrome polynomial has degree below e/2 leave the locator at
// 1, which has no root: the block is refused as it came, never passed as
// clean. Two errors in a block of two check symbols, the second's value
// chosen so that the syndrome S_1 vanishes, make such a pattern.
TEST(RsDecode, SyndromeOfDegreeZeroIsRefused)
{
    for (const FieldCase& c : {kCases[0], kCases[2], kCases[4]}) {
        SCOPED_TRACE(c.name);
        const Field f(c.poly);
        const int k = 10, e = 2, n = k + e;
        std::vector<uint8_t> data(k);
        for (int i = 0; i < k; ++i) data[i] = static_cast<uint8_t>(17 * i + 3);
        const std::vector<uint8_t> clean = Encode(f, data, e, c.firstRoot);
        auto syndrome = [&](const std::vector<uint8_t>& block, int i) {
            int v = 0;
            for (int j = 0; j < n; ++j)
                v ^= f.Mul(block[j], f.exp[((c.firstRoot + i) * (n - 1 - j)) % (f.n - 1)]);
            return v;
        };
        int found = 0;
        for (int v2 = 1; v2 < f.n; ++v2) {
            std::vector<uint8_t> block = clean;
            block[2] ^= 0x35;
            block[7] ^= static_cast<uint8_t>(v2);
            if (syndrome(block, 1) != 0 || syndrome(block, 0) == 0)
                continue;
            ++found;
            const std::vector<uint8_t> before = block;
            g_nDecoderError = 0;
            EXPECT_EQ(RsDecode(block.data(), k, e, c.firstRoot, c.poly), RS_UNCORRECTABLE);
            EXPECT_EQ(block, before);
            EXPECT_LT(g_nDecoderError, -40101000);
        }
        EXPECT_EQ(found, 1);
    }
}
