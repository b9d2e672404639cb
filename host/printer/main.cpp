// kw-printer: the printer stand-in. Reads a command stream, checks it,
// writes each print run's label as an image file and prints one summary line
// per print run.
#include "PrinterSim.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: kw-printer [--pgm] [--outdir DIR] STREAMFILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool pgm = false;
    std::string outdir = ".";
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pgm") == 0) {
            pgm = true;
        } else if (std::strcmp(argv[i], "--outdir") == 0 && i + 1 < argc) {
            outdir = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage();
        } else if (file.empty()) {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();
    if (!pgm && !kwprinter::HavePng()) pgm = true;

    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kw-printer: cannot open %s\n", file.c_str());
        return 2;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    kwprinter::StreamResult result = kwprinter::ReadCommandStream(data.data(), data.size());
    int rc = 0;
    for (const kwprinter::PrintRun& run : result.runs) {
        char name[64];
        std::snprintf(name, sizeof name, "label-%04d.%s", run.index, pgm ? "pgm" : "png");
        std::string path = outdir + "/" + name;
        std::string error;
        if (run.stride == 0 || run.rows == 0) {
            path.clear();   // nothing to show
        } else if (!(pgm ? kwprinter::WriteLabelPgm(path, run, error) : kwprinter::WriteLabelPng(path, run, error))) {
            std::fprintf(stderr, "kw-printer: %s\n", error.c_str());
            path.clear();
            rc = 2;
        }
        std::printf("%s\n", kwprinter::FormatRunSummary(run, path).c_str());
    }
    if (!result.ok) {
        std::fprintf(stderr, "kw-printer: %s: byte %zu: %s\n", file.c_str(), result.errorOffset, result.error.c_str());
        return 1;
    }
    return rc;
}
