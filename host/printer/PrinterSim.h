// The printer stand-in: reads a printer command stream, checks every line,
// decodes the embedded graphics and keeps each print run's label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kwprinter {

// Largest image a graphic may announce (bytes per row x rows).
constexpr size_t kMaxImageBytes = 64u << 20;

enum class GraphicFormat { Raw, RunLength, Lzss };
const char* GraphicFormatName(GraphicFormat f);

// Result of a graphic decoder: on success `consumed` coded bytes gave exactly
// the expected number of image bytes; on failure `errorOffset` is the
// position (from the start of the coded data) of the byte at fault.
struct DecodeResult {
    bool ok = false;
    size_t consumed = 0;
    size_t errorOffset = 0;
    std::string error;
};

// Run-length ("!R") data: control c <= 0x7F gives c + 1 literal bytes, c >=
// 0x80 one byte repeated 258 - c times. Decodes exactly `expected` bytes
// into `out` (replacing its content).
DecodeResult DecodeRunLength(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out);

// LZSS ("!S") data: flag bytes (bit set = literal, bit clear = 2-byte copy
// from the 4096-byte ring, lengths 3 to 18). Decodes exactly `expected`
// bytes; flag bits of items that are not needed must be 0.
DecodeResult DecodeLzss(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out);

// One PRINT of the stream, with the printer state at that moment.
struct PrintRun {
    int index = 0;                // 1 for the stream's first PRINT
    size_t offset = 0;            // byte offset of the PRINT line
    std::string size;             // e.g. "101.6 mm, 152.4 mm", "" when never set
    std::string sensor;           // e.g. "GAP 3.0 mm, 0 mm", "" when never set
    std::string cutter;           // "OFF" or the label count, "" when never set
    std::string partialCutter;    // likewise for the partial cutter
    std::string direction;        // e.g. "0,0", "" when never set
    int sets = 0;
    int copies = 0;
    GraphicFormat format = GraphicFormat::Raw;
    uint32_t stride = 0;          // bytes per image row
    uint32_t rows = 0;
    size_t codedBytes = 0;        // bytes of the graphic as sent (without header or BITMAP line)
    size_t decodedBytes = 0;
    bool reversed = false;        // a REVERSE area was applied
    std::string reverse;          // its parameters
    // stride x rows bytes, most significant bit leftmost, bit 0 = printed
    // dot, with the REVERSE area inverted.
    std::vector<uint8_t> image;
};

struct StreamResult {
    bool ok = true;
    size_t errorOffset = 0;       // byte offset of the fault in the stream
    std::string error;
    std::vector<PrintRun> runs;   // the runs printed before any fault
};

StreamResult ReadCommandStream(const uint8_t* data, size_t size);

// How the printer lays a graphic on the label. Under "DIRECTION 0,m" the
// label leaves the printer with its graphic turned by 180 degrees from the
// order of the bytes, under "DIRECTION 1,m" as sent; m = 1 mirrors it left
// to right on top of that. A stream that never sets the direction prints as
// under "DIRECTION 0,0", the printer's default.
struct LabelOrientation {
    bool turned = true;    // by 180 degrees
    bool mirrored = false; // left to right
};
LabelOrientation OrientationOf(const PrintRun& run);

// How an image file shows a label: as it leaves the printer, or in the
// order of the graphic's bytes (first byte top left), for comparing bytes.
enum class LabelView { AsPrinted, ByteOrder };

// The run's image (stride x rows bytes, the same bit convention) as the
// label lies when it leaves the printer; the whole graphic turns, so the
// padding bits of each row end up on the left of a turned label.
std::vector<uint8_t> ImageAsPrinted(const PrintRun& run);
// The run's image in the view asked for.
std::vector<uint8_t> ImageInView(const PrintRun& run, LabelView view);

// One summary line (no line end), naming the image file when given and
// saying how it was drawn.
std::string FormatRunSummary(const PrintRun& run, const std::string& imageFile,
                             LabelView view = LabelView::AsPrinted);

// Writes the run's label in the given view: black for printed dots, white
// elsewhere, stride x 8 pixels wide. PNG (1 bit grey) or binary PGM.
bool WriteLabelPgm(const std::string& path, const PrintRun& run, LabelView view, std::string& error);
bool WriteLabelPng(const std::string& path, const PrintRun& run, LabelView view, std::string& error);

}  // namespace kwprinter
