// Records, result codes and the failure-code history of the crop-print engine.
// Plain C++: the engine calls no platform routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// Result codes of the engine's operations.
enum : int {
    DETECT_OK = 0,
    DETECT_NO_MEMORY = 3,         // an allocation failed
    DETECT_NOT_FOUND = 4,         // nothing usable was found
    DETECT_INVALID_ARGUMENT = 5,  // bad argument or an image the step cannot work on
    DETECT_CANNOT_FIT = 6,        // a barcode cannot be shrunk to the label width
    DETECT_STEP_FAILED = 7,       // an inner step failed
};

// Results of the row scan's inner steps (tracing a bar, laying a scan line,
// building a strip, decoding a track, removing specks, erasing a symbol): one
// meaning for each value in every such step. A locator's step may return
// other non-zero codes, which the row scan passes up as they are, in a
// ScanStep of that value; the reader asks only whether a scan came back
// SCAN_OK.
enum ScanStep : int {
    SCAN_OK = 0,
    SCAN_FAILED = 1,      // the step cannot be done on this input (no slope, no line, a decoder's failure)
    SCAN_NO_MEMORY = 2,   // an allocation failed
};

// ---------------------------------------------------------------------------
// Failure codes: every failure site records -(category + module + point).
enum : uint32_t {
    ERRCAT_NO_MEMORY = 10000000,
    ERRCAT_NOT_FOUND = 40000000,     // nothing found, or a result the step cannot use
    ERRCAT_BAD_ARGUMENT = 50000000,
    ERRCAT_STEP_FAILED = 60000000,
    ERRCAT_PASSED_UP = 61000000,     // an inner step's failure passed up unchanged
};

enum : uint32_t {
    ERRMOD_DETECTOR = 777000,    // CropDetector operations
    ERRMOD_READER = 902000,      // barcode reader and its locators
    ERRMOD_FINDER = 901000,      // label finders and region fitting
    ERRMOD_PROJECTION = 1000,    // binary-image library: projections
    ERRMOD_GEOMETRY = 2000,      // rectangle copy, resampling, scaling, rotation
    ERRMOD_COMPONENTS = 3000,    // threshold, component boxes, connected components
    ERRMOD_CONTOUR = 4000,       // contour tracing
};

// The value recorded for a failure site: -(category + module + point).
int32_t FailureCode(uint32_t category, uint32_t module, uint32_t point);

// Process-wide history of the last five failure codes (oldest first).
struct ErrorHistory {
    uint32_t count;
    int32_t codes[5];
};
static_assert(sizeof(ErrorHistory) == 24);

extern ErrorHistory g_ErrorHistory;

// Records one failure; when five are held the oldest is dropped.
void PushErrorHistory(uint32_t category, uint32_t module, uint32_t point);
// Count and every slot back to 0.
void ClearErrorHistory();

// ---------------------------------------------------------------------------
// Image formats of ImageInfo::format.
enum : uint32_t {
    IMAGE_FORMAT_GREY8_ALT = 1,   // 8-bit samples (treated like 6)
    IMAGE_FORMAT_GREY8 = 6,       // 8-bit samples
    IMAGE_FORMAT_PACKED1 = 7,     // 1 bit per pixel, packed; reader only
};

// An image the engine reads; the caller owns the pixels.
struct ImageInfo {
    uint8_t* pixels;        // first byte of the first row
    uint32_t width;         // pixels per row
    uint32_t stride;        // bytes from one row start to the next
    uint32_t height;        // rows
    uint32_t format;        // 6 or 1 (8-bit), 7 (1-bit packed)
    uint32_t bytesPerPixel; // 1 grey, 3 colour
};
static_assert(sizeof(ImageInfo) == 32);
static_assert(offsetof(ImageInfo, width) == 8);
static_assert(offsetof(ImageInfo, bytesPerPixel) == 24);

// A rectangle {x, y, width, height} in pixels, x/y the top-left corner.
struct ImageRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(ImageRect) == 16);

// One crop of mode A, in the page it was found on.
struct CropRect {
    uint32_t byteOffset;  // y * stride + x * bytesPerPixel
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(CropRect) == 12);

// One barcode box, top-left corner and size in pixels.
struct BarLocation {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(BarLocation) == 16);

// One label of mode B. Copies share `pixels` and own their own barcode list;
// the copy held by the CropDetector that made it releases the pixels.
struct LabelImage {
    uint8_t* pixels = nullptr;   // stride * height bytes
    uint32_t width = 0;          // always the label width asked for
    uint32_t stride = 0;         // width * bytesPerPixel rounded up to 4
    uint32_t height = 0;
    uint32_t format = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t antiAliased = 0;    // some barcode had more than 10 % grey bytes
    uint32_t rescaled = 0;       // some barcode was shrunk to fit the width
    std::vector<BarLocation> vstBarLocationList;
};

// What the reader is asked to look for.
struct DetectOptions {
    ImageRect roi;                 // region of interest; results relative to it
    uint8_t symbologies[100];      // byte c (0..15) = 1 accepts symbology c; 16..99 reserved
    uint32_t dpi;
    uint8_t scanMode;
    uint8_t extraThresholds;       // 0..3
    uint8_t maxResults;
};
static_assert(offsetof(DetectOptions, symbologies) == 16);
static_assert(offsetof(DetectOptions, dpi) == 116);
static_assert(offsetof(DetectOptions, scanMode) == 120);
static_assert(sizeof(DetectOptions) == 124);

enum : size_t {
    BARCODE_TEXT_SIZE = 10000,
    BARCODE_RESULT_CAPACITY = 100,   // room DetectBarcodes allocates
};

// Where an FNC1 stood at the start of the data of a symbol. In first
// position it marks GS1 element strings and gives no byte of the text; in
// second position it follows an application indicator, which stays in the
// text. Any other FNC1 separates fields and gives the byte 0x1D.
enum : uint8_t {
    FNC1_NONE = 0,
    FNC1_FIRST = 1,
    FNC1_SECOND = 2,
};

// The character set in which the bytes of a text from 0x80 are to be read
// (bytes below 0x80 are ASCII in all of them). The text keeps the bytes the
// decoder read; a program that shows it converts by this.
enum : uint8_t {
    TEXT_CHARSET_BYTES = 0,       // the bytes as they are (no byte from 0x80, or a decoder that says nothing)
    TEXT_CHARSET_LATIN1 = 1,      // ISO/IEC 8859-1; also binary data, each byte one character
    TEXT_CHARSET_UTF8 = 2,
    TEXT_CHARSET_THREAD_ANSI = 3, // the reading thread's ANSI code page
    TEXT_CHARSET_SHIFT_JIS = 4,
    TEXT_CHARSET_GB18030 = 5,
    TEXT_CHARSET_CP1252 = 6,
    TEXT_CHARSET_MIXED = 7,       // segments of several sets: UTF-8 where well formed, else ISO/IEC 8859-1
};

// One barcode found.
struct BarcodeResult {
    BarLocation box;
    double angle;                       // degrees, 0 = left to right, clockwise, -180..180
    int32_t symbology;
    char text[BARCODE_TEXT_SIZE];       // zero-terminated
    char secondText[BARCODE_TEXT_SIZE];
    uint8_t codabarStart;
    uint8_t codabarStop;
    uint8_t fnc1Position;               // FNC1_... : where an FNC1 marked the data (GS1 and the like)
    uint8_t textCharset;                // TEXT_CHARSET_... : how the text's bytes from 0x80 read
    double moduleWidth;                 // pixels
    int32_t endOvershoot;               // pixels past the trailing quiet zone
    uint32_t antiAliased;
    uint32_t rescaled;
};
static_assert(offsetof(BarcodeResult, angle) == 16);
static_assert(offsetof(BarcodeResult, symbology) == 24);
static_assert(offsetof(BarcodeResult, text) == 28);
static_assert(offsetof(BarcodeResult, secondText) == 10028);
static_assert(offsetof(BarcodeResult, codabarStart) == 20028);
static_assert(offsetof(BarcodeResult, fnc1Position) == 20030);
static_assert(offsetof(BarcodeResult, textCharset) == 20031);
static_assert(offsetof(BarcodeResult, moduleWidth) == 20032);
static_assert(offsetof(BarcodeResult, endOvershoot) == 20040);
static_assert(offsetof(BarcodeResult, rescaled) == 20048);
static_assert(sizeof(BarcodeResult) == 20056);
static_assert(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY == 2005600);

// Results of DetectBarcodes; whoever called it releases `items` with EngineFree.
struct BarcodeResultList {
    int32_t count;
    BarcodeResult* items;
};
static_assert(sizeof(BarcodeResultList) == 16);
