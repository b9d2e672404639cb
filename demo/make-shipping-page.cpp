// Writes an A4 page at 300 dpi holding shipping labels (PGM), for trying crop
// print mode B by hand:
//   make-shipping-page OUT.pgm [labels [maxicode|qr|pdf417|datamatrix|none]]
// Defaults: two labels with a MaxiCode each. Prints the tracking numbers.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LabelArt.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: make-shipping-page OUT.pgm [LABELS [maxicode|qr|pdf417|datamatrix|none]]\n"
                 "  LABELS is 1 or 2 (default 2); the symbol beside the Code 128 defaults to maxicode\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Accepts one to three arguments after the program name. Anything else prints the usage and
    // exits 2.
    if (argc < 2 || argc > 4) {
        Usage();
        return 2;
    }
    int count = 2;
    if (argc > 2) {
        // atoi gives 0 for text that is not a number, so "x" fails the check, while "2abc" reads
        // as 2 and is accepted.
        count = std::atoi(argv[2]);
        if (count != 1 && count != 2) {
            std::fprintf(stderr, "make-shipping-page: LABELS must be 1 or 2, not '%s'\n", argv[2]);
            Usage();
            return 2;
        }
    }
    fixtures::LabelSymbol symbol = fixtures::LabelSymbol::MaxiCode;
    if (argc > 3) {
        const std::string name = argv[3];
        // Names must match exactly, case included. "maxicode" keeps the default.
        if (name == "qr") symbol = fixtures::LabelSymbol::QrCode;
        else if (name == "pdf417") symbol = fixtures::LabelSymbol::Pdf417;
        else if (name == "datamatrix") symbol = fixtures::LabelSymbol::DataMatrix;
        else if (name == "none") symbol = fixtures::LabelSymbol::None;
        else if (name != "maxicode") {
            std::fprintf(stderr, "make-shipping-page: unknown symbol '%s'\n", argv[3]);
            Usage();
            return 2;
        }
    }
    std::vector<fixtures::DrawnLabel> labels;
    const fixtures::Page page = fixtures::MakeShippingPage(count, &labels, symbol);
    // On a write failure this exits 1 before printing any number. Usage errors exit 2.
    if (!fixtures::WritePgm(page, argv[1])) {
        std::fprintf(stderr, "make-shipping-page: cannot write '%s': check the folder exists and is writable\n",
                     argv[1]);
        return 1;
    }
    // Prints each label's linearTexts in order, one per line.
    for (const fixtures::DrawnLabel& l : labels)
        for (const std::string& t : l.linearTexts) std::printf("%s\n", t.c_str());
    return 0;
}
