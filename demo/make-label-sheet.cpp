// Writes an A4 sheet of labels (PGM) for trying crop print by hand:
//   make-label-sheet OUT.pgm [dpi [columns rows [ean13]]]
// Defaults: 300 dpi, 2 columns x 5 rows of Code 128 labels. Every argument
// is checked before the output file is made.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ArgNumbers.h"
#include "LabelSheet.h"

namespace {

// Writes the help text to f: to stdout when --help asks for it, and to stderr after a refused
// argument.
void Usage(FILE* f)
{
    std::fprintf(f,
                 "usage: make-label-sheet OUT.pgm [DPI [COLUMNS ROWS [KIND]]]\n"
                 "  OUT.pgm   the sheet to write (8-bit grey PGM of an A4 page)\n"
                 "  DPI       203 or 300 (default 300)\n"
                 "  COLUMNS ROWS  the grid of labels, 1 to 99 labels in all (default 2 5)\n"
                 "  KIND      code128 or ean13 (default code128)\n"
                 "The texts of the labels' barcodes are printed, one a line.\n");
}

// A whole number from lo to hi as an int.
bool ParseCount(const char* text, long lo, long hi, int* value)
{
    // *value is written only when ParseWholeNumber succeeds, so a refused argument leaves the
    // field as it was. The bounds used here, up to 300, fit an int.
    long v = 0;
    if (!ParseWholeNumber(text, lo, hi, &v)) return false;
    *value = static_cast<int>(v);
    return true;
}

// Exit code 2 marks bad arguments, kept apart from 1, which marks a file that cannot be created or
// written.
int Refuse(const char* what)
{
    std::fprintf(stderr, "make-label-sheet: %s\n", what);
    Usage(stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Help is looked for among all the arguments first, so -h anywhere prints the usage and exits
    // 0, even beside arguments that would be refused.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
    }
    // argc counts the program name, so 2 to 6 means the output file plus up to four optional
    // arguments.
    if (argc < 2 || argc > 6) return Refuse(argc < 2 ? "no output file given" : "too many arguments");
    if (argv[1][0] == '-' || argv[1][0] == '\0')
        return Refuse((std::string("not an output file name: ") + argv[1]).c_str());
    sheet::Layout layout;
    // The range check alone admits 204 to 299; the second test then keeps only 203 and 300.
    if (argc > 2 && (!ParseCount(argv[2], 203, 300, &layout.dpi) || (layout.dpi != 203 && layout.dpi != 300)))
        return Refuse((std::string("DPI must be 203 or 300, not ") + argv[2]).c_str());
    if (argc == 4) return Refuse("COLUMNS needs ROWS after it");
    if (argc > 4) {
        // Each count may be 1 to 99, but the product is bounded too: 10 by 10 gives 100 and is
        // refused. At most 99 × 99 = 9801, so the product cannot overflow.
        if (!ParseCount(argv[3], 1, 99, &layout.columns) || !ParseCount(argv[4], 1, 99, &layout.rows) ||
            layout.columns * layout.rows > 99)
            return Refuse("COLUMNS and ROWS must be whole numbers giving 1 to 99 labels");
    }
    if (argc > 5) {
        // Only ean13 changes the kind; code128 leaves layout.kind as it was.
        if (std::strcmp(argv[5], "ean13") == 0) layout.kind = sheet::Kind::Ean13;
        else if (std::strcmp(argv[5], "code128") != 0)
            return Refuse((std::string("KIND must be code128 or ean13, not ") + argv[5]).c_str());
    }

    const sheet::Sheet s = sheet::MakeSheet(layout, 1, layout.columns * layout.rows);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "make-label-sheet: cannot create %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // Binary PGM header: the magic, then width and height, then 255 as the largest grey value.
    std::fprintf(f, "P5\n%d %d\n255\n", s.page.width, s.page.height);
    // Rows are written one at a time, width bytes each from the row's stride offset, so any
    // padding beyond the width is not written.
    for (int32_t y = 0; y < s.page.height; ++y)
        std::fwrite(&s.page.bits[static_cast<size_t>(y) * s.page.stride], 1, static_cast<size_t>(s.page.width), f);
    // Write errors held in the stream's buffer come to light at fclose, so its result decides
    // success.
    if (std::fclose(f) != 0) {
        std::fprintf(stderr, "make-label-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    // Barcode texts go to stdout only after the sheet has been written and closed.
    for (const std::string& t : s.texts) std::printf("%s\n", t.c_str());
    return 0;
}
