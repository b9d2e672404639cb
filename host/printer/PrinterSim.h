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

// One summary line (no line end), naming the image file when given.
std::string FormatRunSummary(const PrintRun& run, const std::string& imageFile);

// Writes the run's label: black for printed dots, white elsewhere,
// stride x 8 pixels wide. PNG (1 bit grey) or binary PGM.
bool WriteLabelPgm(const std::string& path, const PrintRun& run, std::string& error);
bool WriteLabelPng(const std::string& path, const PrintRun& run, std::string& error);
bool HavePng();

}  // namespace kwprinter
