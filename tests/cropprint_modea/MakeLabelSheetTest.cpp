// The sheet generator a user runs to try crop print: its arguments are
// checked before any file is made.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "ScratchFolder.h"

namespace {

// The tool's path comes from KW_MAKE_LABEL_SHEET, joined to the quoted literals by string-literal
// concatenation. Running it after cd into dir puts any file it writes in the scratch folder. The
// args are pasted unquoted, so an empty case passes no argument and "2 x" reaches the tool as two
// words.
int RunSheetTool(const std::string& dir, const std::string& args, std::string* out)
{
    return RunProgram("cd '" + dir + "' && '" KW_MAKE_LABEL_SHEET "' " + args, out);
}

TEST(MakeLabelSheet, ArgumentsAreCheckedBeforeAnyFileIsMade)
{
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.MakeUnique("make-label-sheet-"));
    const fs::path dir = scratch.Path();
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"--help", 0, "usage: make-label-sheet"},
        {"", 2, "no output file given"},
        {"-x", 2, "not an output file name"},
        {"out.pgm 250", 2, "DPI must be 203 or 300"},
        {"out.pgm 300 2", 2, "COLUMNS needs ROWS"},
        {"out.pgm 300 10 10", 2, "1 to 99 labels"},
        {"out.pgm 300 2 x", 2, "1 to 99 labels"},
        {"out.pgm 300 2 5 qr", 2, "KIND must be code128 or ean13"},
    };
    // Each refused case must give its status and message and still leave the folder empty, so a
    // bad argument never leaves a partial sheet behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(RunSheetTool(dir.string(), c.args, &out), c.status);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_TRUE(fs::is_empty(dir)) << "no file was made";
    }
    std::string out;
    // After the refusals, one good run: 203 dpi, 1 column by 2 rows gives two labels, whose texts
    // are printed one per line.
    ASSERT_EQ(RunSheetTool(dir.string(), "sheet.pgm 203 1 2", &out), 0) << out;
    EXPECT_EQ(out, "LABEL01\nLABEL02\n");
    EXPECT_GT(fs::file_size(dir / "sheet.pgm"), 1000000u);
}

}  // namespace
