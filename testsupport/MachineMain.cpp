// Every run of a test program works on a machine folder of its own, so
// parallel test processes never share a registry or a spooler.
#include <gtest/gtest.h>

#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "tests";
    ScratchFolder folder;
    if (!folder.MakeUnique("kw-" + program + "-"))
        return 2;
    setenv("KW_MACHINE", folder.Path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
