// kw-readbarcodes as a user runs it: arguments and image headers checked
// before anything is read or allocated.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "ScratchFolder.h"

namespace {

// Only the program path is quoted here; the arguments go to the shell as given, so paths from
// write arrive already quoted.
int RunReader(const std::string& args, std::string* out) { return RunProgram("'" KW_READBARCODES "' " + args, out); }

TEST(ReadBarcodesProgram, ChecksArgumentsAndImageHeaders)
{
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.MakeUnique("kw-readbarcodes-"));
    const fs::path dir = scratch.Path();
    auto write = [&](const char* name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        // Returns the file's path in single quotes, ready to paste into the arguments.
        return "'" + (dir / name).string() + "'";
    };
    // The header claims a million by a million pixels but only six bytes follow; the reader must
    // refuse with status 1 from the header alone.
    const std::string huge = write("huge.pgm", "P5 1000000 1000000 255\nabcdef");
    // A valid all-white page, so the cases that use it fail only on their options, with status 2.
    const std::string blank = write("blank.pgm", "P5 64 32 255\n" + std::string(64 * 32, '\xff'));
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {huge, 1, "the header claims 1000000 x 1000000 pixels"},
        {"--dpi x " + blank, 2, "--dpi needs a whole number"},
        {"--mode 3 " + blank, 2, "--mode needs a whole number from 0 to 2"},
        {"--colour " + blank, 2, "unknown option --colour"},
        {"", 2, "no page given"},
        {"--help", 0, "usage: kw-readbarcodes"},
        {blank, 0, "0 symbols in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(RunReader(c.args, &out), c.status) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

}  // namespace
