// Runs a program of the build as a user runs it from a shell, for the tests
// of the host programs.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs the command line through the shell with its standard error joined to
// its standard output, which lands in *pOutput; returns the exit status, or
// -1 when the program did not end normally.
inline int RunProgram(const std::string& commandLine, std::string* pOutput)
{
    pOutput->clear();
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) pOutput->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
