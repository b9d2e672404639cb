// Data codewords to text: every encodation mode, its shifts and unlatches,
// the macro header and trailer, and the codewords that make a symbol
// undecodable. Pairs and groups are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamatrix/DataMatrixDecoder.h"

namespace {

struct DataCase {
    const char* what;
    std::vector<uint8_t> codewords;
    int expected;          // result of DecodeDataMatrixData
    std::string text;      // when decoded
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.what; }

std::string Decode(const std::vector<uint8_t>& cw, int* pRc, int32_t cch = DECODER_TEXT_SIZE)
{
    std::vector<char> text(static_cast<size_t>(cch), '\x7f');
    int32_t length = -1;
    *pRc = DecodeDataMatrixData(cw.data(), static_cast<int32_t>(cw.size()), text.data(), cch, &length);
    if (*pRc != 0)
        return {};
    EXPECT_EQ(text[static_cast<size_t>(length)], '\0');
    return std::string(text.data(), static_cast<size_t>(length));
}

class DataCodewords : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataCodewords, DecodeToTheExpectedText)
{
    const DataCase& c = GetParam();
    int rc = 0;
    const std::string text = Decode(c.codewords, &rc);
    ASSERT_EQ(rc, c.expected);
    if (rc == 0) {
        EXPECT_EQ(text, c.text);
    }
}

const DataCase kAscii[] = {
    {"characters are codeword - 1", {66, 67, 1}, 0, std::string("AB\0", 3)},
    {"digit pairs 00 to 99", {130, 229, 142}, 0, "009912"},
    {"pad ends the data", {66, 129, 67, 68}, 0, "A"},
    {"FNC1 first marks GS1 data and gives no byte", {232, 50, 51}, 0, "12"},
    {"FNC1 after the data separates fields", {50, 232, 51}, 0, "1\x1d" "2"},
    {"FNC1 after a letter follows an indicator", {66, 232, 51}, 0, "A2"},
    {"FNC1 after a digit pair follows an indicator", {142, 232, 51}, 0, "122"},
    {"upper shift adds 128 to the next character", {235, 66, 66}, 0, "\xc1" "A"},
    {"upper shift waits over digits", {235, 130, 66}, 0, "00\xc1"},
    {"upper shift dropped by a latch", {235, 230, 254, 66}, 0, "A"},
    {"macro 05 header and trailer", {236, 66, 67}, 0, "[)>\x1e" "05\x1d" "AB\x1e\x04"},
    {"macro 06 header and trailer", {237, 66}, 0, "[)>\x1e" "06\x1d" "A\x1e\x04"},
    {"codewords without text of their own", {0, 233, 234, 254, 66}, 0, "A"},
    {"ECI designator of one codeword passed over", {241, 27, 66}, 0, "A"},
    {"ECI designator of two codewords passed over", {66, 241, 130, 5, 67}, 0, "AB"},
    {"ECI designator of three codewords passed over", {241, 192, 1, 2, 66}, 0, "A"},
    {"ECI designator cut off by the end", {66, 241, 200}, 0, "A"},
    {"unused codeword 242", {66, 242}, -6, ""},
    {"unused codeword 253", {253}, -6, ""},
    {"unused codeword 255", {66, 255, 129}, -6, ""},
};
INSTANTIATE_TEST_SUITE_P(Ascii, DataCodewords, ::testing::ValuesIn(kAscii));

// C40 and Text pairs: V = 1600 v1 + 40 v2 + v3 + 1 = 256 c1 + c2.
const DataCase kC40Text[] = {
    // A I M = 14 22 26: V = 23307 = 91 * 256 + 11.
    {"C40 pair", {230, 91, 11}, 0, "AIM"},
    {"C40 unlatch, then ASCII", {230, 91, 11, 254, 66}, 0, "AIMA"},
    {"C40 ending on a single codeword: it is ASCII", {230, 91, 11, 66}, 0, "AIMA"},
    // [1 0 1] [30 14 3]: shift 2 '!', shift 2 upper shift, 'A' + 128, ' '.
    {"C40 shift 2 carried to the next pair", {230, 6, 66, 189, 180}, 0, "!\xc1 "},
    // [1 30 1] [27 14 3]: upper shift, FNC1 keeps it, 'A' + 128, ' '.
    {"C40 FNC1 keeps the upper shift", {230, 10, 242, 170, 244}, 0, "\x1d\xc1 "},
    // [0 5 3]: shift 1 byte 5, ' '.
    {"C40 shift 1", {230, 0, 204}, 0, "\x05 "},
    // [2 1 3]: shift 3 value 1, ' '.
    {"C40 shift 3", {230, 12, 172}, 0, "a "},
    {"Text pair", {239, 91, 11}, 0, "aim"},
    {"Text shift 3 upper case", {239, 12, 172}, 0, "A "},
    // [2 27 3]
    {"Text shift 3 brace", {239, 16, 188}, 0, "{ "},
    // [1 28 3]: shift 2 value 28 has no meaning.
    {"C40 shift 2 value 28", {230, 10, 164}, -6, ""},
    // 250 * 256 + 100 - 1 gives a first value of 40.
    {"C40 first value 40", {230, 250, 100}, -6, ""},
    {"C40 pair of zeros", {230, 0, 0}, -6, ""},
};
INSTANTIATE_TEST_SUITE_P(C40Text, DataCodewords, ::testing::ValuesIn(kC40Text));

const DataCase kX12Edifact[] = {
    // A B * = 14 15 1: V = 23002 = 89 * 256 + 218.
    {"X12 pair", {238, 89, 218}, 0, "AB*"},
    // [0 2 3]: CR > space.
    {"X12 CR, > and space", {238, 0, 84, 254, 66}, 0, "\r> A"},
    {"X12 value 40", {238, 250, 100}, -6, ""},
    // 000001 000010 000011 011111: A B C, unlatch after three codewords.
    {"EDIFACT group with unlatch", {240, 4, 32, 223, 66}, 0, "ABCA"},
    // 000001 011111 ...: A, unlatch in the second value consumes two codewords.
    {"EDIFACT unlatch in the second value", {240, 5, 240, 66, 67}, 0, "AAB"},
    // 000001 110000 011111 000000: A, '0' (bit 32 set, no 64 added), unlatch.
    {"EDIFACT values with bit 32", {240, 7, 7, 192}, 0, "A0"},
    // 000001 000010 000011 100000: A B C space, then two codewords left for ASCII.
    {"EDIFACT ending with two codewords: ASCII", {240, 4, 32, 224, 66, 67}, 0, "ABC AB"},
};
INSTANTIATE_TEST_SUITE_P(X12Edifact, DataCodewords, ::testing::ValuesIn(kX12Edifact));

// Base 256 codewords are v + (149 p mod 255) + 1 (mod 256) at position p:
// +44 at 2, +193 at 3, +87 at 4, +236 at 5.
const DataCase kBase256[] = {
    {"Base 256 with a length of 3", {231, 47, 57, 208, 102, 66}, 0, "xyzA"},
    {"Base 256 length 0 takes the rest", {231, 44, 57, 208, 102}, 0, "xyz"},
    {"Base 256 running out", {231, 47, 57, 208}, -6, ""},
    {"a latch as the last codeword ends the data", {66, 231}, 0, "A"},
};
INSTANTIATE_TEST_SUITE_P(Base256, DataCodewords, ::testing::ValuesIn(kBase256));

std::vector<uint8_t> Randomized(const std::vector<uint8_t>& bytes, int32_t firstPosition)
{
    std::vector<uint8_t> out;
    int32_t p = firstPosition;
    for (uint8_t b : bytes)
        out.push_back(static_cast<uint8_t>((b + (149 * p++) % 255 + 1) % 256));
    return out;
}

TEST(DataMatrixData, Base256TwoCodewordLength)
{
    // 300 = (250 - 249) * 250 + 50: length codewords 250 and 50.
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> field = {250, 50};
    field.insert(field.end(), bytes.begin(), bytes.end());
    std::vector<uint8_t> cw = {231};
    const std::vector<uint8_t> r = Randomized(field, 2);
    cw.insert(cw.end(), r.begin(), r.end());
    cw.push_back(66);
    int rc = 0;
    const std::string text = Decode(cw, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(text, std::string(bytes.begin(), bytes.end()) + "A");
    for (int p = 1; p < 600; p += 37)
        for (int v : {0, 1, 128, 255})
            EXPECT_EQ(Unrandomize255(Randomized({static_cast<uint8_t>(v)}, p)[0], p), v) << p << " " << v;
}

TEST(DataMatrixData, TextThatDoesNotFitIsRefused)
{
    // Each macro codeword writes seven characters: 1200 of them do not fit 8000 bytes.
    int rc = 0;
    Decode(std::vector<uint8_t>(1200, 236), &rc);
    EXPECT_EQ(rc, -6);
    // Exactly filling a small buffer is fine; one byte more is not.
    EXPECT_EQ(Decode({66, 67, 68}, &rc, 4), "ABC");
    EXPECT_EQ(rc, 0);
    Decode({66, 67, 68, 69}, &rc, 4);
    EXPECT_EQ(rc, -6);
    Decode({236, 66}, &rc, 10);   // the trailer does not fit
    EXPECT_EQ(rc, -6);
}

// Where an FNC1 marked the data, and the set its bytes from 0x80 are in:
// ISO/IEC 8859-1 unless an ECI designator names another.
TEST(DataMatrixData, TextForm)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> codewords;
        uint8_t fnc1Position;
        uint8_t textCharset;
    };
    const Case cases[] = {
        {"plain ASCII", {66, 67}, FNC1_NONE, TEXT_CHARSET_BYTES},
        {"GS1", {232, 142, 232, 66}, FNC1_FIRST, TEXT_CHARSET_BYTES},
        {"application indicator", {66, 232, 51}, FNC1_SECOND, TEXT_CHARSET_BYTES},
        {"upper shift without ECI", {235, 114}, FNC1_NONE, TEXT_CHARSET_LATIN1},
        // ECI 26 is the codeword 27; ECI 3 the codeword 4.
        {"UTF-8 under ECI 26", {241, 27, 235, 68, 235, 41}, FNC1_NONE, TEXT_CHARSET_UTF8},
        {"ECI 3", {241, 4, 235, 114}, FNC1_NONE, TEXT_CHARSET_LATIN1},
        {"sets of two ECIs", {241, 27, 235, 68, 241, 4, 235, 114}, FNC1_NONE, TEXT_CHARSET_MIXED},
    };
    for (const Case& c : cases) {
        char text[64];
        int32_t length = 0;
        DecodedTextForm form;
        ASSERT_EQ(DecodeDataMatrixData(c.codewords.data(), static_cast<int32_t>(c.codewords.size()), text,
                                       sizeof(text), &length, &form),
                  0)
            << c.what;
        EXPECT_EQ(form.fnc1Position, c.fnc1Position) << c.what;
        EXPECT_EQ(form.textCharset, c.textCharset) << c.what;
    }
}

}  // namespace
