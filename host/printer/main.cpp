// kw-printer: the printer stand-in. Reads a command stream, checks it,
// writes each print run's label as an image file and prints one summary line
// per print run.
#include "PrinterSim.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Prints the option summary to the given stream: standard output for --help, where it ends the run
// with code 0, and standard error before each usage error that exits with code 2.
void Usage(FILE* f)
{
    std::fprintf(f,
                 "usage: kw-printer [--pgm] [--byte-order] [--outdir DIR] STREAMFILE\n"
                 "  STREAMFILE     the printer command stream (the spool file of a job)\n"
                 "  --outdir DIR   folder for the label images (default: the current folder;\n"
                 "                 made when missing)\n"
                 "  --pgm          write PGM images instead of PNG\n"
                 "  --byte-order   draw each graphic in the order of its bytes (first byte top\n"
                 "                 left) instead of as the label leaves the printer\n");
}

// Makes the folder and its missing parents; false with a reason.
bool MakeFolders(const std::string& path, std::string& error)
{
    // The loop makes each prefix of the path that ends before a slash, then the whole path. For
    // "out/a/b" it tries "out", "out/a" and "out/a/b" in turn.
    std::string part;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash, so "/tmp/x" first tries "/tmp" rather than
        // an empty prefix. Once find returns npos, substr takes the whole path and the loop ends.
        pos = path.find('/', pos + 1);
        part = path.substr(0, pos);
        // Only an empty path gives an empty prefix here; the stat check below then reports it as
        // not a folder.
        if (part.empty()) continue;
        // EEXIST counts as success, so folders already present (the default "." among them) pass.
        // The same error comes back for a plain file of that name, which is why the last part is
        // checked with stat afterwards.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool pgm = false;
    kwprinter::LabelView view = kwprinter::LabelView::AsPrinted;
    std::string outdir = ".";
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--pgm") {
            pgm = true;
        } else if (arg == "--byte-order") {
            view = kwprinter::LabelView::ByteOrder;
        } else if (arg == "--outdir") {
            // The word after --outdir must be non-empty, but it is taken as the folder even when
            // it begins with a dash.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "kw-printer: --outdir needs a folder\n");
                Usage(stderr);
                return 2;
            }
            outdir = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "kw-printer: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        } else if (file.empty()) {
            file = arg;
        } else {
            std::fprintf(stderr, "kw-printer: one stream file at a time (%s and %s given)\n", file.c_str(),
                         arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "kw-printer: no stream file given\n");
        Usage(stderr);
        return 2;
    }

    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kw-printer: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
        return 2;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    kwprinter::StreamResult result = kwprinter::ReadCommandStream(data.data(), data.size());
    std::string error;
    // The output folder is made only when there is at least one run to write, so a stream without
    // runs creates nothing.
    if (!result.runs.empty() && !MakeFolders(outdir, error)) {
        std::fprintf(stderr, "kw-printer: %s\n", error.c_str());
        return 2;
    }
    int rc = 0;
    for (const kwprinter::PrintRun& run : result.runs) {
        char name[64];
        // Four-digit zero-padded index: run 3 gives "label-0003.png", or "label-0003.pgm" with
        // --pgm. Larger indexes simply grow wider.
        std::snprintf(name, sizeof name, "label-%04d.%s", run.index, pgm ? "pgm" : "png");
        std::string path = outdir + "/" + name;
        // A run with no bytes per row or no rows gets no image, and its summary line is printed
        // with an empty path.
        if (run.stride == 0 || run.rows == 0) {
            path.clear();   // nothing to show
        } else if (!(pgm ? kwprinter::WriteLabelPgm(path, run, view, error)
                         : kwprinter::WriteLabelPng(path, run, view, error))) {
            std::fprintf(stderr, "kw-printer: %s\n", error.c_str());
            path.clear();
            rc = 2;
        }
        std::printf("%s\n", kwprinter::FormatRunSummary(run, path, view).c_str());
    }
    // Runs read before a stream error are written and summarised above. The error then makes the
    // exit code 1, which replaces a write failure's 2.
    if (!result.ok) {
        std::fprintf(stderr, "kw-printer: %s: byte %zu: %s\n", file.c_str(), result.errorOffset, result.error.c_str());
        return 1;
    }
    if (result.runs.empty()) {
        std::fprintf(stderr,
                     "kw-printer: %s holds no print runs (%zu bytes, no PRINT command); the job printed nothing\n",
                     file.c_str(), data.size());
        return 1;
    }
    return rc;
}
