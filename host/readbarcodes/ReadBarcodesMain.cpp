// kw-readbarcodes: reads every barcode of a page image (PGM or PBM) that the
// engine reads (linear symbols, QR Code, Data Matrix, PDF417 full and
// truncated, Han Xin Code, located MaxiCode symbols) and prints one line per
// symbol: symbology name, text, box and angle, then the time the reading took.
// A text with control characters prints quoted and escaped on its line.
// Only those lines go to standard output: what the decoders print while the
// page is read goes to standard error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <windows.h>

#include "ArgNumbers.h"
#include "ResultText.h"
#include "reader/BarcodeReader.h"
#include "engine/CropTypes.h"
#include "engine/EngineAlloc.h"

namespace {

// Holds a loaded page as ImageInfo is later built from it. Rows carry no padding: stride equals
// the width for 8-bit grey and (width + 7) / 8 for packed bits.
struct PageImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    uint32_t format = IMAGE_FORMAT_GREY8;
    std::vector<uint8_t> pixels;
};

// Returns the first character that is neither whitespace nor inside a '#' comment, which runs to
// the end of its line. That character is already consumed; at the end of the file the result is
// EOF.
int SkipSpaceAndComments(FILE* f)
{
    int c = std::fgetc(f);
    for (;;) {
        if (c == '#') {
            while (c != EOF && c != '\n')
                c = std::fgetc(f);
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            c = std::fgetc(f);
        } else {
            return c;
        }
    }
}

bool ReadNumber(FILE* f, uint32_t* pValue)
{
    int c = SkipSpaceAndComments(f);
    if (c < '0' || c > '9')
        return false;
    // The value is accumulated in 64 bits and refused once it passes 1000000, so a huge header
    // size cannot overflow: "1000001" fails on its last digit.
    uint64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > 1000000)
            return false;
        c = std::fgetc(f);
    }
    *pValue = static_cast<uint32_t>(v);
    return true;   // the single whitespace after the number is consumed
}

// P5 (8-bit grey, maxval up to 255) and P4 (packed bits, 1 black).
bool LoadPage(const char* path, PageImage* page, std::string* error)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *error = "cannot open the file";
        return false;
    }
    char magic[2] = {0, 0};
    bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '4');
    // P4 has no maxval, so it stays 1. It is used only in the P5 scaling below.
    uint32_t maxval = 1;
    ok = ok && ReadNumber(f, &page->width) && ReadNumber(f, &page->height);
    if (ok && magic[1] == '5')
        ok = ReadNumber(f, &maxval) && maxval > 0 && maxval <= 255;
    ok = ok && page->width > 0 && page->height > 0;
    if (!ok) {
        std::fclose(f);
        *error = "not a PGM (P5) or PBM (P4) image";
        return false;
    }
    if (magic[1] == '5') {
        page->stride = page->width;
        page->format = IMAGE_FORMAT_GREY8;
    } else {
        // Packed rows round up to whole bytes: a width of 10 takes 2 bytes per row.
        page->stride = (page->width + 7) / 8;
        page->format = IMAGE_FORMAT_PACKED1;
    }
    // The size the header claims must be in the file before anything is
    // allocated for it.
    const long here = std::ftell(f);
    const uint64_t cbClaimed = static_cast<uint64_t>(page->stride) * page->height;
    uint64_t cbData = 0;
    // The rest of the file is measured by seeking to its end and back. If the position cannot be
    // told or the seek fails, cbData stays 0, and since width and height are both non-zero the
    // page is then refused.
    if (here >= 0 && std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        cbData = end > here ? static_cast<uint64_t>(end - here) : 0;
        std::fseek(f, here, SEEK_SET);
    }
    if (cbData < cbClaimed) {
        std::fclose(f);
        *error = "the header claims " + std::to_string(page->width) + " x " + std::to_string(page->height) +
                 " pixels, which need " + std::to_string(cbClaimed) + " bytes of image data, but the file holds " +
                 std::to_string(cbData);
        return false;
    }
    // Only reached once the file is known to hold the claimed bytes, so the allocation is bounded
    // by the file's size.
    page->pixels.resize(static_cast<size_t>(cbClaimed));
    ok = std::fread(page->pixels.data(), 1, page->pixels.size(), f) == page->pixels.size();
    std::fclose(f);
    if (!ok) {
        *error = "the image data is short";
        return false;
    }
    if (magic[1] == '4') {
        for (uint8_t& b : page->pixels)
            b = static_cast<uint8_t>(~b);   // the reader takes set bits as white
    } else if (maxval != 255) {
        // Stretches levels to the full 0..255 range. With maxval 15, level 15 becomes 255 and
        // level 7 becomes 7 * 255 / 15 = 119.
        for (uint8_t& b : page->pixels)
            b = static_cast<uint8_t>(b * 255u / maxval);
    }
    return true;
}

// The symbology codes the program reads, in the order --help names them.
const int32_t kReadable[] = {
    SYMBOLOGY_CODE39, SYMBOLOGY_ITF,    SYMBOLOGY_CODE128,    SYMBOLOGY_GS1_128, SYMBOLOGY_CODABAR,
    SYMBOLOGY_UPC_A,  SYMBOLOGY_UPC_E,  SYMBOLOGY_EAN8,       SYMBOLOGY_EAN13,   SYMBOLOGY_CODE93,
    SYMBOLOGY_QR,     SYMBOLOGY_DATAMATRIX, SYMBOLOGY_PDF417, SYMBOLOGY_PDF417_ALT, SYMBOLOGY_HANXIN,
    SYMBOLOGY_MAXICODE,
};

// Joins the names of kReadable in their order with bare commas. The result appears in --help and
// in the --symbologies error messages.
std::string ReadableNames()
{
    std::string names;
    for (int32_t c : kReadable)
        names += (names.empty() ? "" : ",") + std::string(SymbologyName(c));
    return names;
}

// Sets the enable flag of every symbology named in the comma-separated list
// (names as the result lines print them, in any case); false with the
// offending name in *pBad when a name is none of them.
bool EnableNamed(const std::string& list, DetectOptions* options, std::string* pBad)
{
    // The list is split at each comma. An empty piece (from ",," or a trailing comma) matches no
    // name and comes back as an empty *pBad, which main reports as an empty name.
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int32_t code = -1;
        for (int32_t c : kReadable)
            if (!name.empty() && strcasecmp(name.c_str(), SymbologyName(c)) == 0)
                code = c;
        if (code < 0) {
            *pBad = name;
            return false;
        }
        // Enabling only sets flags to 1, so repeated names are harmless and nothing is ever
        // cleared. The caller must start from zeroed options for the list to limit the reading.
        options->symbologies[code] = 1;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

void Usage(FILE* f)
{
    std::fprintf(f,
                 "usage: kw-readbarcodes [--dpi N] [--mode 0|1|2] [--extra 0..3] [--symbologies LIST] FILE\n"
                 "  reads the barcodes of a PGM (P5) or PBM (P4) page: Code 39, Interleaved 2 of 5,\n"
                 "  Code 128, GS1-128, Codabar, UPC-A, UPC-E, EAN-8, EAN-13, Code 93, QR Code,\n"
                 "  Data Matrix, PDF417 and truncated PDF417, Han Xin Code, and locates MaxiCode\n"
                 "  symbols (reported with the text 1234567890)\n"
                 "  prints: symbology<TAB>text<TAB>left top width height<TAB>angle, texts in UTF-8;\n"
                 "  a text holding control characters (tab, line break, the GS1 separator 0x1D...)\n"
                 "  or beginning with a double quote prints in double quotes, escaped: \\\\ \\\" \\t\n"
                 "  \\n \\r, \\xHH (two hex digits) for other controls to 0x1F and 0x7F, \\u0080 to\n"
                 "  \\u009F for those code points; every other text prints as it is\n"
                 "  what the decoders report while reading goes to standard error\n"
                 "  --dpi N     resolution of the page (default 300)\n"
                 "  --mode M    0 upright and turned scans, 1 turned only, 2 upright only (default 0)\n"
                 "  --extra N   extra binarisation thresholds, 0 to 3 (default 0)\n"
                 "  --symbologies LIST\n"
                 "              read only these symbologies (default all), names separated by commas:\n"
                 "              %s\n",
                 ReadableNames().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    long dpi = 300, mode = 0, extra = 0;
    const char* path = nullptr;
    const char* symbologies = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --symbologies is handled before the numeric options. Its own error lists the valid names
        // instead of printing the usage text.
        if (arg == "--symbologies") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "kw-readbarcodes: --symbologies needs a list of names separated by commas: %s\n",
                             ReadableNames().c_str());
                return 2;
            }
            symbologies = argv[++i];
            continue;
        }
        // pValue picks which variable the option's number goes into. The same pointer then picks
        // the allowed range: dpi 1 to 100000, mode 0 to 2, extra 0 to 3.
        long* pValue = arg == "--dpi" ? &dpi : arg == "--mode" ? &mode : arg == "--extra" ? &extra : nullptr;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (pValue) {
            const long hi = pValue == &dpi ? 100000 : pValue == &mode ? 2 : 3;
            // A missing argument, or one ParseWholeNumber rejects for that range, stops with code
            // 2. On success the argument is skipped by the ++i below.
            if (i + 1 >= argc || !ParseWholeNumber(argv[i + 1], pValue == &dpi ? 1 : 0, hi, pValue)) {
                std::fprintf(stderr, "kw-readbarcodes: %s needs a whole number from %d to %ld\n", arg.c_str(),
                             pValue == &dpi ? 1 : 0, hi);
                Usage(stderr);
                return 2;
            }
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "kw-readbarcodes: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        } else if (path) {
            std::fprintf(stderr, "kw-readbarcodes: one page at a time\n");
            Usage(stderr);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        std::fprintf(stderr, "kw-readbarcodes: no page given\n");
        Usage(stderr);
        return 2;
    }
    DetectOptions options;
    // Zeroing turns every symbology flag and every other option off before the chosen values are
    // set, which EnableNamed relies on.
    std::memset(&options, 0, sizeof(options));
    if (symbologies) {
        std::string bad;
        if (!EnableNamed(symbologies, &options, &bad)) {
            // EnableNamed returns an empty name for an empty list piece, so that case gets its own
            // message.
            if (bad.empty())
                std::fprintf(stderr, "kw-readbarcodes: --symbologies \"%s\" holds an empty name; the names are %s\n",
                             symbologies, ReadableNames().c_str());
            else
                std::fprintf(stderr, "kw-readbarcodes: unknown symbology \"%s\"; the names are %s\n", bad.c_str(),
                             ReadableNames().c_str());
            return 2;
        }
    } else {
        for (int32_t c : kReadable)
            options.symbologies[c] = 1;
    }
    PageImage page;
    std::string error;
    if (!LoadPage(path, &page, &error)) {
        std::fprintf(stderr, "kw-readbarcodes: %s: %s\n", path, error.c_str());
        return 1;
    }
    ImageInfo image{page.pixels.data(), page.width, page.stride, page.height, page.format, 1};
    // The region of interest is the whole page.
    options.roi = {0, 0, static_cast<int32_t>(page.width), static_cast<int32_t>(page.height)};
    options.dpi = static_cast<uint32_t>(dpi);
    options.scanMode = static_cast<uint8_t>(mode);
    options.extraThresholds = static_cast<uint8_t>(extra);
    options.maxResults = 100;
    // The result buffer has room for BARCODE_RESULT_CAPACITY entries and starts with a count of 0.
    // It is released with EngineFree on both the failure and the success path after reading.
    BarcodeResultList results{0, static_cast<BarcodeResult*>(
                                     EngineAlloc(sizeof(BarcodeResult) * BARCODE_RESULT_CAPACITY))};
    if (!results.items) {
        std::fprintf(stderr, "kw-readbarcodes: out of memory\n");
        return 1;
    }
    // The decoders' diagnostics go to standard error, so that standard
    // output holds the result lines alone.
    std::fflush(stdout);
    // dup keeps a copy of the real standard output, and dup2 points descriptor 1 at standard error
    // for the length of the reading. The flushes on either side keep buffered text on the correct
    // side of the switch. If dup fails, nothing is redirected.
    const int stdoutCopy = dup(STDOUT_FILENO);
    if (stdoutCopy >= 0)
        dup2(STDERR_FILENO, STDOUT_FILENO);
    // The thread locale is set before the reading and not restored afterwards.
    SetThreadLocale(kChineseLocale);
    // The timing covers ReadBarcodes alone, not the loading of the page.
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = ReadBarcodes(&image, &options, &results);
    const auto t1 = std::chrono::steady_clock::now();
    std::fflush(stdout);
    if (stdoutCopy >= 0) {
        dup2(stdoutCopy, STDOUT_FILENO);
        close(stdoutCopy);
    }
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    // On a non-zero result no symbol lines are printed; standard output stays empty.
    if (rc != 0) {
        std::fprintf(stderr, "kw-readbarcodes: reading failed with result %d\n", rc);
        EngineFree(results.items);
        return 1;
    }
    for (int32_t i = 0; i < results.count; ++i) {
        const BarcodeResult& r = results.items[i];
        const char* name = SymbologyName(r.symbology);
        // An empty symbology name prints as UNKNOWN. The box prints as four integers and the angle
        // with one decimal, tab-separated as --help describes.
        std::printf("%s\t%s\t%d %d %d %d\t%.1f\n", name[0] ? name : "UNKNOWN", LineFieldText(PrintableText(r)).c_str(), r.box.x, r.box.y,
                    r.box.width, r.box.height, r.angle);
    }
    std::printf("%d symbols in %.1f ms\n", results.count, ms);
    EngineFree(results.items);
    return 0;
}
