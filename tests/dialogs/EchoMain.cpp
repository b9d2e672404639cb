// Started by the tests through ShellExecuteExW: writes its command line and
// its machine folder to the file its last argument names (a "C:\..." path),
// and exits with 7.
#include <cstdio>
#include <string>

#include <platform_test.h>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    std::u16string target;
    for (const char* p = argv[argc - 1]; *p; ++p) target += static_cast<char16_t>(static_cast<unsigned char>(*p));
    char host[4096];
    if (!PlatTest_ToHostPath(target.c_str(), host, sizeof host)) return 4;
    std::string line;
    for (const WCHAR* p = GetCommandLineW(); *p; ++p) line += *p < 0x80 ? static_cast<char>(*p) : '?';
    FILE* f = std::fopen(host, "w");
    if (!f) return 5;
    std::fprintf(f, "%s\n%s\n", line.c_str(), PlatTest_MachineFolder());
    std::fclose(f);
    return 7;
}
