// Writes an A4 sheet at 300 dpi of product labels in a grid (PGM), for crop
// print mode A: each label has a border, two text lines and a Code 128.
//   make-product-sheet OUT.pgm [COLUMNS ROWS]
// Defaults: 2 columns x 5 rows. Prints what each barcode reads, column by column.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LabelArt.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: make-product-sheet OUT.pgm [COLUMNS ROWS]\n"
                 "  COLUMNS 1 to 3, ROWS 1 to 6 (default 2 x 5)\n");
}

const char* const kProducts[] = {"HEX BOLT M8X40", "WASHER 8MM",   "CABLE TIE 200", "FUSE 5A",
                                 "HOSE CLAMP 32", "SPRING PIN 4", "WING NUT M6",   "O-RING 20X2",
                                 "RIVET 4X10",    "SHIM 0.5MM",   "CLIP 12MM",     "GROMMET 8",
                                 "SPACER 10MM",   "TERMINAL 6.3", "BUSHING 16",    "SEAL 25X35",
                                 "DOWEL 6X30",    "NUT M10"};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        Usage();
        return 2;
    }
    int columns = 2, rows = 5;
    if (argc == 4) {
        columns = std::atoi(argv[2]);
        rows = std::atoi(argv[3]);
        if (columns < 1 || columns > 3 || rows < 1 || rows > 6) {
            std::fprintf(stderr, "make-product-sheet: %s x %s labels do not fit the sheet\n", argv[2], argv[3]);
            Usage();
            return 2;
        }
    }
    // The rows of the A4 form the driver keeps at 300 dpi.
    fixtures::Page page(2480, 3300);
    const int32_t cellW = page.width / columns, cellH = page.height / rows;
    const int32_t labelW = cellW * 4 / 5, labelH = cellH * 4 / 5;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const int n = c * rows + r;
            const std::string data = "SKU" + std::to_string(40010 + n * 7);
            fixtures::DrawProductLabel(page, kProducts[n], data, c * cellW + cellW / 10, r * cellH + cellH / 10,
                                       labelW, labelH, 3);
            std::printf("%s\n", data.c_str());
        }
    }
    if (!fixtures::WritePgm(page, argv[1])) {
        std::fprintf(stderr, "make-product-sheet: cannot write '%s': check the folder exists and is writable\n",
                     argv[1]);
        return 1;
    }
    return 0;
}
