// What the programs that open dialogs headlessly (kw-preferences,
// kw-mediamanager) share around their work: the exit with a message, and
// the folder they draw their pictures into.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// The value that follows the option at argv[i], which moves i on to it; an
// option given last, without its value, ends the program with exit code 2.
inline const char* TakeOptionValue(const char* pszProgram, int argc, char** argv, int& i, const char* pszOption)
{
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a value; --help shows the options\n", pszProgram, pszOption);
        std::exit(2);
    }
    return argv[++i];
}

// Arguments that cannot be used: the message on standard error, exit code 2.
inline int RefuseArguments(const char* pszProgram, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", pszProgram, message.c_str());
    return 2;
}

// Work that could not be done: the message on standard error, exit code 1.
inline int FailWork(const char* pszProgram, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", pszProgram, message.c_str());
    return 1;
}

// The picture folder named with --pictures can be written (it may not exist
// yet); nothing is made.  False with the reason.
inline bool CheckPictureFolder(const std::string& folder, std::string* pError)
{
    std::error_code ec;
    if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
        *pError = "--pictures " + folder + " is a file, not a folder";
        return false;
    }
    if (std::filesystem::exists(folder, ec) && access(folder.c_str(), W_OK) != 0) {
        *pError = "cannot write pictures into " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Makes the picture folder once the work starts.  False with the reason.
inline bool MakePictureFolder(const std::string& folder, std::string* pError)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        *pError = "cannot make the picture folder " + folder + ": " + ec.message();
    return !ec;
}
