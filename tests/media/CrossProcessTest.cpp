// The store is shared by every process of the machine: the machine tool writes
// a medium in its own process and this process reads it, and the other way.
#include <cstdio>
#include <string>

#include "MediaFixture.h"
#include "MediaStore.h"

namespace {

// Runs the machine tool on this test's machine folder; its standard output.
std::string RunTool(const std::string& arguments, int* status)
{
    const std::string command = std::string("'") + KW_MACHINE_TOOL + "' " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

}  // namespace

TEST_F(MediaTest, StoreIsSharedBetweenProcesses)
{
    AddPrinter(u"P", kHK94);

    int status = 0;
    RunTool("add-media P Cross 3 1 1016 1524 14 14 20 30 1 30 -15 30 0", &status);
    ASSERT_EQ(status, 0);
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(FindMediaFormsKey(kHK94, u"Cross", path));
    LabelMediaRecord r = {};
    ASSERT_TRUE(ReadMediaRecord(path, kHK94, u"Cross", &r));
    EXPECT_EQ(r.byMediaType, 3);
    EXPECT_EQ(r.byMediaMethod, 1);
    EXPECT_EQ(r.fMediaWidth, 101.6f);
    EXPECT_EQ(r.fMarginBottom, 3.0f);
    EXPECT_EQ(r.dwMediaSensorSetting & 0xFF, 1u);
    EXPECT_EQ(r.fGapOffset, -1.5f);

    // Refused input writes nothing.
    RunTool("add-media P 'Bad\\Name' 0 0 1016 1524 0 0 0 0 0 30 0 30 0 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    RunTool("add-media P Short 0 0 10x16 1524 0 0 0 0 0 30 0 30 0 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(MediaExists(kHK94, u"Short"));

    StoreMedium(u"P", u"Written here", DefaultValues(0, 508, 1016));
    const std::string listing = RunTool("list-media " + ShellArg(kHK94), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listing.find("P\tWritten here\t"), std::string::npos) << listing;
    EXPECT_NE(listing.find("P\tCross\t"), std::string::npos) << listing;
}
