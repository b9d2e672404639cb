// kw-runjob: prints a job of grey (PGM) or 1-bit (PBM) pages through the
// render plug-in installed in the machine's printer-driver folder and writes
// the spool stream to a file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ArgNumbers.h"
#include "RunJob.h"

namespace {

// Prints the usage text to f: stderr by default, stdout for --help.
void Usage(FILE* f = stderr)
{
    std::fprintf(f,
                 "usage: kw-runjob --printer NAME --out SPOOLFILE [options] PAGE...\n"
                 "  PAGE                  8-bit grey PGM (P5, P2) or 1-bit PBM (P4), one per page\n"
                 "  --printer NAME        printer of the machine (KW_MACHINE)\n"
                 "  --out SPOOLFILE       file that receives the spool stream\n"
                 "  --doc NAME            document name of the job (default: first page's file name)\n"
                 "  --copies N            dmCopies\n"
                 "  --orientation O       portrait|landscape (or 1|2): dmOrientation\n"
                 "  --form NAME           dmFormName\n"
                 "  --paper-width N       dmPaperWidth, tenths of a mm (default: from the page size)\n"
                 "  --paper-length N      dmPaperLength, tenths of a mm (default: from the page size)\n"
                 "  --media-type N        dmMediaType\n"
                 "  --dpi N               device resolution (default: the model's, else 203)\n"
                 "  --band-rows N         rows per band handed to the plug-in (default 64)\n"
                 "  --clip                cut a page larger than the printable area of the form to it\n"
                 "                        (by default it is shrunk to fit, keeping its proportions)\n"
                 "  --set FIELD=VALUE     a field of the private settings block, by name (repeatable)\n"
                 "Each page is handed to the driver at the printable area of the form, as the printing\n"
                 "host renders it: a smaller page is padded with white, a larger one shrunk or clipped.\n"
                 "The exit status is 0 only when every page was printed.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    JobOptions options;
    // Options and pages may come in any order; a repeated option keeps its last value, while --set
    // values and pages accumulate.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the next argument as the value and moves i past it, so a value such as "-1" is
        // never read as an option; a missing value ends the process with exit code 2.
        auto needValue = [&](const char* pszName) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kw-runjob: %s needs a value\n", pszName);
                std::exit(2);
            }
            return argv[++i];
        };
        // Reads a whole number within minValue..maxValue inclusive through needValue, and ends the
        // process with code 2 when ParseWholeNumber rejects it.
        auto numberOption = [&](const char* pszName, long minValue, long maxValue) -> long {
            const char* pszValue = needValue(pszName);
            long value = 0;
            if (!ParseWholeNumber(pszValue, minValue, maxValue, &value, 0)) {
                std::fprintf(stderr, "kw-runjob: %s: bad value %s (%ld to %ld)\n", pszName, pszValue, minValue,
                             maxValue);
                std::exit(2);
            }
            return value;
        };
        // Help goes to stdout and exits with 0 before any of the other options are checked.
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--printer") {
            options.printer = needValue("--printer");
        } else if (arg == "--doc") {
            options.document = needValue("--doc");
        } else if (arg == "--out") {
            options.spoolFile = needValue("--out");
        } else if (arg == "--copies") {
            options.copies = static_cast<int>(numberOption("--copies", 1, 32767));
        } else if (arg == "--orientation") {
            // Only the four listed spellings are accepted: 1 is portrait and 2 is landscape.
            std::string value = needValue("--orientation");
            if (value == "portrait" || value == "1") options.orientation = 1;
            else if (value == "landscape" || value == "2") options.orientation = 2;
            else {
                std::fprintf(stderr, "kw-runjob: --orientation: portrait or landscape\n");
                return 2;
            }
        } else if (arg == "--form") {
            options.form = needValue("--form");
            // hasForm records that --form was given, even with an empty NAME.
            options.hasForm = true;
        } else if (arg == "--paper-width") {
            options.paperWidth = static_cast<int>(numberOption("--paper-width", 0, 32767));
        } else if (arg == "--paper-length") {
            options.paperLength = static_cast<int>(numberOption("--paper-length", 0, 32767));
        } else if (arg == "--media-type") {
            // The media type is bounded by the largest positive 32-bit value and kept in a long.
            options.mediaType = numberOption("--media-type", 0, 0x7FFFFFFF);
        } else if (arg == "--dpi") {
            options.dpi = static_cast<int>(numberOption("--dpi", 1, 32767));
        } else if (arg == "--band-rows") {
            // Up to 1 << 20 (1048576) rows per band.
            options.bandRows = static_cast<int>(numberOption("--band-rows", 1, 1 << 20));
        } else if (arg == "--clip") {
            options.clip = true;
        } else if (arg == "--set") {
            options.fieldSettings.push_back(needValue("--set"));
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "kw-runjob: unknown option %s\n", arg.c_str());
            Usage();
            return 2;
        } else {
            options.pages.push_back(arg);
        }
    }
    // Both options are required; when both are missing, only the missing printer is reported.
    // Usage errors end with code 2.
    if (options.printer.empty() || options.spoolFile.empty()) {
        std::fprintf(stderr, "kw-runjob: %s\n", options.printer.empty() ? "--printer NAME is needed"
                                                                       : "--out SPOOLFILE is needed");
        Usage();
        return 2;
    }
    // Without --doc, the name is the first page's file name after its last '/': "scans/p1.pgm"
    // gives "p1.pgm", and a backslash is not split on. With no pages the name is "Untitled".
    if (options.document.empty()) {
        if (options.pages.empty()) options.document = "Untitled";
        else {
            const std::string& first = options.pages.front();
            size_t slash = first.find_last_of('/');
            options.document = slash == std::string::npos ? first : first.substr(slash + 1);
        }
    }
    // The process exit code is whatever RunJob returns.
    return RunJob(options);
}
