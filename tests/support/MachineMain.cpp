// Every run of a test program works on a machine folder of its own, so
// parallel test processes never share a registry or a spooler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "tests";
    std::string folder = (std::filesystem::temp_directory_path() / ("kw-" + program + "-XXXXXX")).string();
    if (mkdtemp(folder.data()) == nullptr)
        return 2;
    setenv("KW_MACHINE", folder.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return result;
}
