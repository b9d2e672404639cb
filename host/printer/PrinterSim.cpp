/*
 * Checks a printer command stream, decodes the run-length, LZSS or raw graphic each label carries,
 * and turns each PRINT into a PrintRun holding the printer settings of that moment and the label
 * image. ReadCommandStream hands the bytes to a StreamReader. Its Step either parses a binary
 * graphic (a "!R"/"!S" header or a BITMAP line with raw bytes) or a CR LF command line, which
 * Command matches against fixed patterns. A label must go CLS, one graphic, "~!E", an optional
 * REVERSE, then PRINT; the reader's flags enforce that order, and the first fault stops reading
 * and records its byte offset. The remaining functions derive the printed orientation from
 * DIRECTION, flip the image to match, and format a summary line or write a PGM file.
 */
#include "PrinterSim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace kwprinter {

// Gives the short name the run summary shows for a format; a value outside the three cases falls
// through to "?".
const char* GraphicFormatName(GraphicFormat f)
{
    switch (f) {
    case GraphicFormat::Raw: return "raw";
    case GraphicFormat::RunLength: return "run-length";
    case GraphicFormat::Lzss: return "lzss";
    }
    return "?";
}

namespace {

// consumed stays 0, and the offset counts from the start of the coded data the decoder was given,
// not from the stream.
DecodeResult DecodeFailure(size_t offset, std::string message)
{
    DecodeResult r;
    r.ok = false;
    r.errorOffset = offset;
    r.error = std::move(message);
    return r;
}

std::string Num(size_t v) { return std::to_string(v); }

}  // namespace

// Reads groups until exactly expected bytes are out, so any later bytes are left for the caller,
// which learns how many were used from consumed. Example: 02 41 42 43 FE 00 gives the literals 41
// 42 43 (c = 2, count 3), then 00 repeated 258 - 254 = 4 times: seven bytes, consumed 6.
DecodeResult DecodeRunLength(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(expected);
    size_t pos = 0;
    while (out.size() < expected) {
        // Checked at the top of each group, so data that stop exactly between groups get an error
        // naming how many bytes were decoded.
        if (pos >= size)
            return DecodeFailure(pos, "run-length data end after " + Num(out.size()) + " of " + Num(expected) +
                                          " image bytes");
        const uint8_t c = data[pos];
        const size_t left = expected - out.size();
        // A literal group is c from 0 to 0x7F, giving 1 to 128 copied bytes.
        if (c <= 0x7F) {
            const size_t count = size_t(c) + 1;
            // No group may overrun expected, so the image never grows past its announced size; the
            // error points at the control byte.
            if (count > left)
                return DecodeFailure(pos, "literal group of " + Num(count) + " bytes runs past the image (" +
                                              Num(left) + " bytes left)");
            // pos < size holds here, so size - pos - 1 cannot wrap, and the subtraction form
            // avoids overflow in pos + count.
            if (size - pos - 1 < count)
                return DecodeFailure(size, "run-length data end inside a literal group of " + Num(count) + " bytes");
            out.insert(out.end(), data + pos + 1, data + pos + 1 + count);
            pos += 1 + count;
        } else {
            // c from 0x80 to 0xFF gives 130 down to 3 repeats: 0x80 gives 130 and 0xFF gives 3.
            const size_t count = 258 - size_t(c);
            if (count > left)
                return DecodeFailure(pos, "repeat group of " + Num(count) + " bytes runs past the image (" +
                                              Num(left) + " bytes left)");
            // A repeat group needs both its control byte and the byte to repeat.
            if (size - pos < 2) return DecodeFailure(size, "run-length data end inside a repeat group");
            out.insert(out.end(), count, data[pos + 1]);
            pos += 2;
        }
    }
    DecodeResult r;
    r.ok = true;
    r.consumed = pos;
    return r;
}

// Decodes groups of one flag byte and up to eight items, low bit first. Every output byte is also
// written to a 4096-byte ring, so later copies can refer back to it. Output can fill in the middle
// of a group; the check after the inner loop then governs the unused flag bits.
DecodeResult DecodeLzss(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(expected);
    uint8_t ring[4096];
    std::memset(ring, 0, sizeof ring);
    // The ring starts with 4078 bytes of 0x20 and zeros in its last 18 bytes, and writing starts
    // at 4078; a copy from positions not yet written yields these preset bytes.
    std::memset(ring, 0x20, 4078);
    unsigned w = 4078;
    size_t pos = 0;
    while (out.size() < expected) {
        if (pos >= size)
            return DecodeFailure(pos, "LZSS data end after " + Num(out.size()) + " of " + Num(expected) +
                                          " image bytes");
        // Kept so that an error about unneeded literal bits can point at this flag byte.
        const size_t flagPos = pos;
        const unsigned flags = data[pos++];
        int item = 0;
        for (; item < 8 && out.size() < expected; ++item) {
            if (flags & (1u << item)) {
                if (pos >= size) return DecodeFailure(pos, "LZSS data end before a literal byte");
                const uint8_t b = data[pos++];
                out.push_back(b);
                ring[w] = b;
                // Masking with 4095 wraps the write position around the ring.
                w = (w + 1) & 4095;
            } else {
                if (size - pos < 2) return DecodeFailure(size, "LZSS data end inside a copy");
                const unsigned b1 = data[pos], b2 = data[pos + 1];
                // The first byte gives bits 0-7 of the ring position and the high nibble of the
                // second byte gives bits 8-11; that byte's low nibble plus 3 is the length.
                // Example: 10 A2 gives position 0x10 | 0xA00 = 0xA10 and length 2 + 3 = 5.
                const unsigned p = b1 | ((b2 & 0xF0) << 4);
                const size_t count = (b2 & 0x0F) + 3;
                const size_t left = expected - out.size();
                if (count > left)
                    return DecodeFailure(pos, "copy of " + Num(count) + " bytes runs past the image (" + Num(left) +
                                                  " bytes left)");
                // Each byte is written to the ring before the next is read, so a copy whose source
                // overlaps the write position repeats bytes it has just produced.
                for (size_t k = 0; k < count; ++k) {
                    const uint8_t b = ring[(p + k) & 4095];
                    out.push_back(b);
                    ring[w] = b;
                    w = (w + 1) & 4095;
                }
                pos += 2;
            }
        }
        // item is below 8 only when the image filled mid-group. Set bits from item upward would be
        // literals that are not needed and are rejected; clear bits there are ignored.
        if (item < 8 && (flags >> item) != 0)
            return DecodeFailure(flagPos, "flag byte marks literals beyond the end of the image");
    }
    DecodeResult r;
    r.ok = true;
    r.consumed = pos;
    return r;
}

namespace {

// ---- line grammar ---------------------------------------------------------

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Integer without sign or leading zeros, at most 9 digits.
bool TakeUnsigned(std::string_view t, size_t& i, std::string& v)
{
    // On failure i may already be past the digits; callers then abandon the whole match, so the
    // moved index does no harm.
    size_t s = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    const size_t n = i - s;
    // Nine digits keep the value below 10^9, which fits the later std::stoi and std::stoul calls;
    // a lone "0" is accepted.
    if (n == 0 || n > 9 || (n > 1 && t[s] == '0')) return false;
    v.assign(t.substr(s, n));
    return true;
}

// Number with exactly one decimal, as a "%.1f" conversion writes it.
bool TakeOneDecimal(std::string_view t, size_t& i, std::string& v)
{
    const size_t s = i;
    if (i < t.size() && t[i] == '-') ++i;
    std::string ip;
    if (!TakeUnsigned(t, i, ip)) return false;
    // A '.' and one digit must follow the integer part. Example: in "3.0 mm" the value is "3.0"
    // and i stops at the space, while "3 mm" and "3. mm" fail.
    if (i + 1 >= t.size() + 0 || t[i] != '.' || !IsDigit(t[i + 1])) return false;
    i += 2;
    // The value keeps its text, sign included, so settings are echoed in the summary exactly as
    // sent.
    v.assign(t.substr(s, i - s));
    return true;
}

// Matches a whole line against a pattern: %f a one-decimal number, %u an
// unsigned integer, %s ON or OFF; every other pattern character stands for
// itself. The values are appended to vals.
bool Match(std::string_view t, std::string_view pat, std::vector<std::string>& vals)
{
    // Values stay as the matched text, not converted numbers.
    vals.clear();
    size_t i = 0;
    for (size_t k = 0; k < pat.size(); ++k) {
        // A '%' as the last pattern character is compared as an ordinary character.
        if (pat[k] == '%' && k + 1 < pat.size()) {
            std::string v;
            const char kind = pat[++k];
            bool ok = false;
            if (kind == 'f') {
                ok = TakeOneDecimal(t, i, v);
            } else if (kind == 'u') {
                ok = TakeUnsigned(t, i, v);
            } else if (kind == 's') {
                // %s takes only these two upper-case words; anything else fails the match.
                if (t.substr(i, 3) == "OFF") {
                    v = "OFF";
                    i += 3;
                    ok = true;
                } else if (t.substr(i, 2) == "ON") {
                    v = "ON";
                    i += 2;
                    ok = true;
                }
            }
            if (!ok) return false;
            vals.push_back(std::move(v));
        } else {
            if (i >= t.size() || t[i] != pat[k]) return false;
            ++i;
        }
    }
    // The whole line must be used; a pattern that fits only a prefix does not match.
    return i == t.size();
}

// Longest command line, CR LF excluded; it also caps how far a BITMAP header is scanned.
constexpr size_t kMaxLine = 254;

// A single-use reader over one stream: Run walks it once, keeps the first fault and the runs
// printed before it, then moves its result out.
class StreamReader {
public:
    StreamReader(const uint8_t* data, size_t size) : d_(data), n_(size) {}

    // Each Step consumes one graphic or one command line, or records a fault, which ends the loop.
    StreamResult Run()
    {
        while (pos_ < n_ && result_.ok) Step();
        // A graphic read but never printed is reported at the graphic's own start.
        if (result_.ok && graphic_)
            Fail(graphicOffset_, "the stream ends with a graphic that was never printed");
        return std::move(result_);
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t pos_ = 0;
    StreamResult result_;

    // printer settings
    std::string size_, sensor_, cutter_, partial_, direction_;
    // state of the label being built
    bool cleared_ = false;        // CLS since the last PRINT
    bool graphic_ = false;        // a graphic since that CLS
    bool awaitEnd_ = false;       // the graphic's "~!E" is due
    bool ended_ = false;          // "~!E" seen
    // Stream offset of the current graphic, used when it is never printed.
    size_t graphicOffset_ = 0;
    GraphicFormat format_ = GraphicFormat::Raw;
    uint32_t stride_ = 0, rows_ = 0;
    // Coded size of the current graphic, carried into the run as codedBytes.
    size_t coded_ = 0;
    std::vector<uint8_t> image_;
    std::string reverse_;
    // REVERSE values as numbers, in the order ApplyReverse uses them: x, y, width, height.
    // reverse_ holds the same values as text, and a non-empty reverse_ means the area applies.
    unsigned long rev_[4] = {0, 0, 0, 0};

    // Later calls are ignored, so the offset and message always name the earliest fault.
    void Fail(size_t offset, std::string msg)
    {
        if (!result_.ok) return;
        result_.ok = false;
        result_.errorOffset = offset;
        result_.error = std::move(msg);
    }

    // Checks the remaining length first, so it never reads past the end.
    bool StartsWith(const char* s) const
    {
        const size_t len = std::strlen(s);
        return n_ - pos_ >= len && std::memcmp(d_ + pos_, s, len) == 0;
    }

    void Step()
    {
        // A graphic header is recognised before line parsing because its bytes are binary and
        // carry no CR LF ending.
        if (n_ - pos_ >= 2 && d_[pos_] == '!' && (d_[pos_ + 1] == 'R' || d_[pos_ + 1] == 'S')) {
            CodedGraphic();
            return;
        }
        if (StartsWith("BITMAP ")) {
            BitmapGraphic();
            return;
        }
        // An ordinary command line ending in CR LF.
        const size_t start = pos_;
        size_t i = pos_;
        while (i < n_ && d_[i] != '\r' && d_[i] != '\n') {
            const uint8_t c = d_[i];
            // ESC is allowed only as a line's first byte, as in the escape line that Command
            // accepts.
            const bool escapeOk = c == 0x1B && i == start;
            if ((c < 0x20 || c > 0x7E) && !escapeOk)
                return Fail(i, "byte 0x" + Hex(c) + " is not allowed in a command line");
            // Tested before ++i, so a 254-character line passes and the 255th character fails.
            if (i - start >= kMaxLine) return Fail(start, "command line longer than 254 characters");
            ++i;
        }
        // A stream ending mid-line, a bare LF and a lone CR each fail with their own message.
        if (i >= n_) return Fail(start, "command line not ended by CR LF");
        if (d_[i] == '\n') return Fail(i, "line feed without carriage return");
        if (i + 1 >= n_ || d_[i + 1] != '\n') return Fail(i, "carriage return not followed by line feed");
        pos_ = i + 2;
        // pos_ already points past the CR LF, so Command works only on the text and the line's
        // start offset.
        Command(std::string_view(reinterpret_cast<const char*>(d_ + start), i - start), start);
    }

    static std::string Hex(unsigned v)
    {
        char b[8];
        // Masking keeps exactly two hex digits; 0x1B gives "1B".
        std::snprintf(b, sizeof b, "%02X", v & 0xFF);
        return b;
    }

    // Only ESC needs rewriting, because every other byte of a checked line is printable ASCII.
    static std::string Quote(std::string_view t)
    {
        std::string q = "\"";
        for (char c : t) {
            if (c == 0x1B)
                q += "<ESC>";
            else
                q += c;
        }
        return q + "\"";
    }

    void Command(std::string_view t, size_t off)
    {
        std::vector<std::string> v;
        // Right after a graphic, only "~!E" may come; any other line is a fault and is not
        // interpreted.
        if (awaitEnd_) {
            if (t != "~!E") return Fail(off, "expected \"~!E\" after the graphic, found " + Quote(t));
            awaitEnd_ = false;
            ended_ = true;
            return;
        }
        // The numbers keep their own text, so the run shows, for example, "101.6 mm, 152.4 mm" as
        // sent.
        if (Match(t, "SIZE %f mm, %f mm", v)) {
            size_ = v[0] + " mm, " + v[1] + " mm";
        } else if (Match(t, "GAP %f mm, %f mm", v) || Match(t, "GAP %f mm, 0 mm", v) ||
                   Match(t, "GAP 0 mm, %f mm", v) || Match(t, "GAP 0 mm, 0 mm", v) ||
                   Match(t, "BLINE %f mm, %f mm", v)) {
            // The line is kept whole. The separate GAP patterns let a plain 0 stand without a
            // decimal, which %f would reject.
            sensor_.assign(t);
        } else if (Match(t, "SPEED %u", v) || Match(t, "DENSITY %u", v) || Match(t, "SET RIBBON %s", v) ||
                   Match(t, "SET TEAR %s", v) || Match(t, "SET REWIND %s", v) || Match(t, "SET PEEL %s", v) ||
                   Match(t, "REFERENCE %u,%u", v) || Match(t, "OFFSET %f mm", v)) {
            // settings the label image does not show
        } else if (Match(t, "DIRECTION %u,%u", v)) {
            // The pattern allows any unsigned value; restricting each to 0 or 1 keeps the "d,m"
            // text three characters long for OrientationOf.
            if ((v[0] != "0" && v[0] != "1") || (v[1] != "0" && v[1] != "1"))
                return Fail(off, "DIRECTION takes 0 or 1 for each value: " + Quote(t));
            direction_ = v[0] + "," + v[1];
        } else if (Match(t, "SET CUTTER OFF", v) || Match(t, "SET CUTTER %u", v)) {
            // For the OFF form v stays empty, which is how the next line tells OFF from a count.
            if (!v.empty() && v[0] == "0") return Fail(off, "SET CUTTER needs a count of at least 1 or OFF");
            cutter_ = v.empty() ? "OFF" : v[0];
        } else if (Match(t, "SET PARTIAL_CUTTER OFF", v) || Match(t, "SET PARTIAL_CUTTER %u", v)) {
            if (!v.empty() && v[0] == "0") return Fail(off, "SET PARTIAL_CUTTER needs a count of at least 1 or OFF");
            partial_ = v.empty() ? "OFF" : v[0];
        } else if (t == "CLS") {
            // An unprinted graphic may not be cleared; CLS readies the reader for the next
            // graphic.
            if (graphic_) return Fail(off, "CLS clears a graphic that was never printed");
            cleared_ = true;
            reverse_.clear();
        } else if (t == "\x1B!D") {
            // escape line: start of the label's graphic commands
        } else if (Match(t, "REVERSE %u,%u,%u,%u", v)) {
            // REVERSE is taken only between "~!E" and PRINT; a second one replaces the first,
            // since only one area is kept.
            if (!graphic_ || !ended_) return Fail(off, "REVERSE outside a label (it follows \"~!E\")");
            // Each value has at most nine digits, so std::stoul cannot overflow.
            for (int k = 0; k < 4; ++k) rev_[k] = std::stoul(v[k]);
            reverse_ = v[0] + "," + v[1] + "," + v[2] + "," + v[3];
        } else if (Match(t, "PRINT %u,%u", v)) {
            Print(v, off);
        } else if (t == "~!E") {
            return Fail(off, "\"~!E\" without a graphic before it");
        } else {
            return Fail(off, "unknown or malformed command " + Quote(t));
        }
    }

    void Print(const std::vector<std::string>& v, size_t off)
    {
        // graphic_ and ended_ together mean a graphic was read and closed by "~!E".
        if (!graphic_ || !ended_) return Fail(off, "PRINT without a complete graphic since CLS");
        const int sets = std::stoi(v[0]), copies = std::stoi(v[1]);
        if (sets < 1 || copies < 1) return Fail(off, "PRINT needs counts of at least 1");
        PrintRun run;
        // Runs are numbered from 1 in stream order.
        run.index = static_cast<int>(result_.runs.size()) + 1;
        run.offset = off;
        run.size = size_;
        run.sensor = sensor_;
        run.cutter = cutter_;
        run.partialCutter = partial_;
        run.direction = direction_;
        run.sets = sets;
        run.copies = copies;
        run.format = format_;
        run.stride = stride_;
        run.rows = rows_;
        run.codedBytes = coded_;
        run.decodedBytes = image_.size();
        // The image moves into the run, so each run owns its bytes; image_ is then cleared for the
        // next graphic.
        run.image = std::move(image_);
        if (!reverse_.empty()) {
            run.reversed = true;
            run.reverse = reverse_;
            // Applied to the run's own image, so the stored image already shows the inverted area.
            ApplyReverse(run);
        }
        result_.runs.push_back(std::move(run));
        image_.clear();
        // Resetting cleared_ means the next label needs its own CLS; settings such as size and
        // cutter carry over to later runs.
        graphic_ = ended_ = cleared_ = false;
        reverse_.clear();
    }

    // Inverts the dots of the REVERSE area that lie on the image.
    void ApplyReverse(PrintRun& run) const
    {
        // One bit per dot, so a row is stride x 8 dots wide.
        const unsigned long width = static_cast<unsigned long>(run.stride) * 8;
        const unsigned long x0 = rev_[0], y0 = rev_[1];
        // The area is clipped to the image, and an x0 or y0 beyond it leaves the loops empty.
        // Example: stride 2 (16 dots) with REVERSE 10,0,20,1 inverts dots 10 to 15 of row 0, the
        // low six bits of byte 1.
        const unsigned long x1 = std::min(width, x0 + rev_[2]), y1 = std::min<unsigned long>(run.rows, y0 + rev_[3]);
        for (unsigned long y = y0; y < y1; ++y)
            for (unsigned long x = x0; x < x1; ++x)
                run.image[y * run.stride + x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
    }

    // A graphic needs a preceding CLS, no other graphic in the label and no "~!E" still owed; on
    // refusal the fault is recorded and false is returned.
    bool GraphicAllowed(size_t off)
    {
        if (awaitEnd_) {
            Fail(off, "expected \"~!E\" after the graphic, found another graphic");
            return false;
        }
        if (!cleared_) {
            Fail(off, "graphic without CLS before it");
            return false;
        }
        if (graphic_) {
            Fail(off, "second graphic in one label");
            return false;
        }
        return true;
    }

    // The CR LF that closes every graphic, then "~!E".
    void GraphicDone(size_t off, GraphicFormat f, uint32_t stride, uint32_t rows, size_t coded)
    {
        // The last image byte must be followed directly by CR LF, so coded bytes left over after a
        // complete image fail here.
        if (n_ - pos_ < 2 || d_[pos_] != '\r' || d_[pos_ + 1] != '\n')
            return Fail(pos_, "graphic data are not followed by CR LF where the image is complete");
        pos_ += 2;
        // awaitEnd_ makes Command require "~!E" next; the graphic's details are kept for PRINT.
        graphic_ = true;
        awaitEnd_ = true;
        ended_ = false;
        graphicOffset_ = off;
        format_ = f;
        stride_ = stride;
        rows_ = rows;
        coded_ = coded;
    }

    void CodedGraphic()
    {
        const size_t off = pos_;
        if (!GraphicAllowed(off)) return;
        // Header: '!', 'R' or 'S', zeros at bytes 2-5 and 12-13, bytes per row at 6-7 and rows at
        // 8-9 little-endian, 1 at 10-11, and a format-specific pair at 14-15.
        if (n_ - pos_ < 16) return Fail(off, "graphic header cut short (" + Num(n_ - pos_) + " of 16 bytes)");
        const uint8_t* h = d_ + pos_;
        const bool rle = h[1] == 'R';
        // Little-endian 16-bit field; for example, bytes 50 00 give 80.
        auto u16 = [&](int k) { return static_cast<unsigned>(h[k] | (h[k + 1] << 8)); };
        for (int k : {2, 3, 4, 5, 12, 13})
            if (h[k] != 0) return Fail(off + k, "graphic header byte " + Num(k) + " is 0x" + Hex(h[k]) + ", not 0");
        if (u16(10) != 1) return Fail(off + 10, "graphic header bytes 10-11 must hold 1");
        if (h[14] != (rle ? 0x80 : 0) || h[15] != (rle ? 0x03 : 0))
            return Fail(off + 14, std::string("graphic header bytes 14-15 must be ") + (rle ? "80 03" : "00 00"));
        const uint32_t stride = u16(6), rows = u16(8);
        // Both fields are 16-bit, so the product cannot overflow size_t; a zero stride or row
        // count gives an empty image that consumes no data.
        const size_t expected = size_t(stride) * rows;
        if (expected > kMaxImageBytes) return Fail(off + 6, "graphic of " + Num(expected) + " bytes is too large");
        pos_ += 16;
        const size_t dataOff = pos_;
        // The decoder fills image_ directly; its error offset counts from the coded data, hence
        // dataOff is added.
        DecodeResult r = rle ? DecodeRunLength(d_ + pos_, n_ - pos_, expected, image_)
                             : DecodeLzss(d_ + pos_, n_ - pos_, expected, image_);
        if (!r.ok) return Fail(dataOff + r.errorOffset, r.error);
        pos_ += r.consumed;
        GraphicDone(off, rle ? GraphicFormat::RunLength : GraphicFormat::Lzss, stride, rows, r.consumed);
    }

    void BitmapGraphic()
    {
        const size_t off = pos_;
        if (!GraphicAllowed(off)) return;
        // "BITMAP x,y,bytes,rows,mode," then the image bytes.
        size_t i = pos_, commas = 0;
        // Stops at the fifth comma or after kMaxLine characters; the image bytes after that comma
        // are never checked as text.
        while (i < n_ && i - pos_ < kMaxLine && commas < 5) {
            const uint8_t c = d_[i];
            if (c == ',') ++commas;
            else if (c < 0x20 || c > 0x7E) return Fail(i, "byte 0x" + Hex(c) + " is not allowed in a BITMAP line");
            ++i;
        }
        if (commas < 5) return Fail(off, "BITMAP line cut short or too long");
        std::string_view t(reinterpret_cast<const char*>(d_ + pos_), i - pos_);
        std::vector<std::string> v;
        if (!Match(t, "BITMAP %u,%u,%u,%u,%u,", v)) return Fail(off, "malformed BITMAP line " + Quote(t));
        // Only position 0,0 and mode 1 are accepted.
        if (v[0] != "0" || v[1] != "0" || v[4] != "1")
            return Fail(off, "BITMAP is only printed at 0,0 in mode 1: " + Quote(t));
        const unsigned long stride = std::stoul(v[2]), rows = std::stoul(v[3]);
        // The limits match the 16-bit fields of a coded header and keep the product under
        // kMaxImageBytes.
        if (stride > 0xFFFF || rows > 0xFFFF || size_t(stride) * rows > kMaxImageBytes)
            return Fail(off, "BITMAP image too large: " + Quote(t));
        const size_t bytes = size_t(stride) * rows;
        pos_ = i;
        // The error points at the end of the stream, where the data ran out.
        if (n_ - pos_ < bytes)
            return Fail(n_, "BITMAP data end after " + Num(n_ - pos_) + " of " + Num(bytes) + " bytes");
        image_.assign(d_ + pos_, d_ + pos_ + bytes);
        pos_ += bytes;
        GraphicDone(off, GraphicFormat::Raw, static_cast<uint32_t>(stride), static_cast<uint32_t>(rows), bytes);
    }
};

}  // namespace

// A null pointer is accepted only with size 0, which reads as an empty stream with ok set.
StreamResult ReadCommandStream(const uint8_t* data, size_t size)
{
    if (!data && size) {
        StreamResult r;
        r.ok = false;
        r.error = "no stream data";
        return r;
    }
    return StreamReader(data, size).Run();
}

// Without a three-character "d,m" direction the defaults stand: turned and not mirrored, as under
// DIRECTION 0,0.
LabelOrientation OrientationOf(const PrintRun& run)
{
    LabelOrientation o;
    // The reader keeps the direction as "d,m", each 0 or 1.
    if (run.direction.size() == 3) {
        o.turned = run.direction[0] == '0';
        o.mirrored = run.direction[2] == '1';
    }
    return o;
}

std::vector<uint8_t> ImageAsPrinted(const PrintRun& run)
{
    const LabelOrientation o = OrientationOf(run);
    const size_t width = size_t(run.stride) * 8, rows = run.rows;
    // An image shorter than stride x rows is returned unchanged, so reads stay inside it.
    if (run.image.size() < width / 8 * rows) return run.image;
    std::vector<uint8_t> out(run.image.size(), 0xFF);
    // Turning by 180 degrees reverses rows and columns; mirroring reverses
    // the columns once more.
    const bool reverseColumns = o.turned != o.mirrored;
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* src = run.image.data() + (o.turned ? rows - 1 - y : y) * run.stride;
        uint8_t* dst = out.data() + y * run.stride;
        for (size_t x = 0; x < width; ++x) {
            // Reversing columns moves bits across bytes, so the copy goes bit by bit; with stride
            // 2, x = 0 reads source bit 15, the row's last dot.
            const size_t sx = reverseColumns ? width - 1 - x : x;
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
            if (src[sx / 8] & (0x80 >> (sx % 8)))
                dst[x / 8] |= mask;
            else
                dst[x / 8] &= static_cast<uint8_t>(~mask);
        }
    }
    return out;
}

std::vector<uint8_t> ImageInView(const PrintRun& run, LabelView view)
{
    // ByteOrder returns a copy of the stored image.
    return view == LabelView::AsPrinted ? ImageAsPrinted(run) : run.image;
}

namespace {

// How the image file shows the label, for the summary line.
std::string DescribeView(const PrintRun& run, LabelView view)
{
    if (view == LabelView::ByteOrder) return "drawn in byte order";
    const LabelOrientation o = OrientationOf(run);
    std::string how = o.turned ? "turned 180 degrees" : "not turned";
    if (o.mirrored) how += ", mirrored left to right";
    // A run without DIRECTION is described as 0,0, matching the defaults OrientationOf uses.
    const std::string direction = run.direction.empty() ? "no DIRECTION, as 0,0" : "DIRECTION " + run.direction;
    return "drawn as it leaves the printer (" + direction + ": " + how + ")";
}

}  // namespace

std::string FormatRunSummary(const PrintRun& run, const std::string& imageFile, LabelView view)
{
    // Settings never set show as "-".
    auto orDash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
    std::string s = "print " + std::to_string(run.index) + ": size " + orDash(run.size) + "; sensor " +
                    orDash(run.sensor) + "; copies " + std::to_string(run.copies);
    // The set count appears only when it is not 1.
    if (run.sets != 1) s += " x " + std::to_string(run.sets) + " sets";
    s += "; cutter " + orDash(run.cutter) + "; partial cutter " + orDash(run.partialCutter);
    s += "; graphic " + std::string(GraphicFormatName(run.format)) + " " + std::to_string(run.stride) + " bytes x " +
         std::to_string(run.rows) + " rows; coded " + std::to_string(run.codedBytes) + " bytes; decoded " +
         std::to_string(run.decodedBytes) + " bytes";
    if (run.reversed) s += "; reverse " + run.reverse;
    // The view is described only when an image file is named.
    if (!imageFile.empty()) s += "; image " + imageFile + " " + DescribeView(run, view);
    return s;
}

// Writes one byte per dot: 0 (black) where the bit is 0, meaning a printed dot, and 255 otherwise.
bool WriteLabelPgm(const std::string& path, const PrintRun& run, LabelView view, std::string& error)
{
    const std::vector<uint8_t> image = ImageInView(run, view);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const size_t width = size_t(run.stride) * 8;
    // Header: width in dots, height in rows, and 255 as the largest grey value.
    std::fprintf(f, "P5\n%zu %u\n255\n", width, run.rows);
    std::vector<uint8_t> row(width);
    bool ok = true;
    // Stops at the first short write; fclose still runs, and its failure also counts as an error.
    for (uint32_t y = 0; y < run.rows && ok; ++y) {
        const uint8_t* src = image.data() + size_t(y) * run.stride;
        for (size_t x = 0; x < width; ++x) row[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        ok = std::fwrite(row.data(), 1, width, f) == width;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) error = "cannot write " + path;
    return ok;
}

}  // namespace kwprinter
