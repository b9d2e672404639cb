// Every run of this binary works on a machine folder of its own, so parallel
// test processes never share a registry or a spooler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string folder = (std::filesystem::temp_directory_path() / "kw-modelinfo-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return 2;
    setenv("KW_MACHINE", folder.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return result;
}
