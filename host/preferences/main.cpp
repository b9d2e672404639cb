// kw-preferences: opens the printing preferences of an installed printer as
// a person would, prints each page's controls, runs a script of changes and
// draws the pages and dialogs as PNG pictures.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <platform_test.h>

#include "UiPlugin.h"
#include "DialogPrograms.h"
#include "DialogView.h"
#include "PreferencesSheet.h"
#include "Script.h"
#include "Utf8Text.h"

namespace {

// Writes the usage text with the script commands of kScriptHelp after it; --help sends it to
// stdout, while argument errors send it to stderr before refusing.
void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: kw-preferences --printer NAME [--list] [--script FILE] [--pictures DIR]\n"
                 "Opens the printing preferences of a printer of the machine (KW_MACHINE) as a\n"
                 "person would, with the UI plug-in installed in its printer-driver folder.\n"
                 "  --printer NAME   the printer (\"kw-machine list-printers\" lists them)\n"
                 "  --list           print the controls of every page with their state\n"
                 "  --script FILE    run the changes of FILE (\"-\" reads them from the input)\n"
                 "  --pictures DIR   draw every page as DIR/N-PAGE.png when the sheet opens;\n"
                 "                   the script's \"picture\" commands draw into DIR too\n"
                 "Without \"apply\" or \"ok\" in the script nothing is saved.\n\n%s",
                 kScriptHelp);
}

// Used for mistakes in the arguments or the script text, all found before the plug-in is loaded or
// the sheet opened.
int Refuse(const std::string& message) { return RefuseArguments("kw-preferences", message); }

// Used once the work has begun: loading the plug-in, opening the sheet, making the picture folder,
// drawing or running the script.
int Fail(const std::string& message) { return FailWork("kw-preferences", message); }

// A Windows logon session always names the program-data folder and the
// user's profile; the stand-in session gives the machine's usual folders
// when the process environment lacks them, and makes them on its drive.
void SetSessionFolders()
{
    if (!std::getenv("PROGRAMDATA")) {
        setenv("PROGRAMDATA", "C:\\ProgramData", 1);
        CreateDirectoryW(u"C:\\ProgramData", nullptr);
    }
    if (!std::getenv("USERPROFILE")) {
        std::string user = std::getenv("USER") ? std::getenv("USER") : "";
        // The name goes into a path, so only ASCII letters, digits, "_" and "-" are kept as they
        // are; an empty or other name, such as "j.doe", becomes "User", giving C:\Users\User.
        if (user.empty() || user.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                                std::string::npos)
            user = "User";
        const std::string profile = "C:\\Users\\" + user;
        setenv("USERPROFILE", profile.c_str(), 1);
        // Made parent first (C:\Users, then the profile, then its Documents), since each call
        // makes only one level; a failure, such as a folder that already exists, is ignored.
        for (const std::string& folder : {std::string("C:\\Users"), profile, profile + "\\Documents"})
            CreateDirectoryW(Utf8ToUtf16(folder, Utf8Malformed::Replace).c_str(), nullptr);
    }
}

// Gives one-based file names from the page index and title: index 0 with title "Paper/Quality"
// gives "1-paper-quality". Each UTF-8 byte that isalnum rejects becomes "-", so in the C locale a
// non-ASCII letter gives one dash per byte.
std::string PageFileName(size_t index, const std::u16string& title)
{
    std::string name = std::to_string(index + 1) + "-";
    for (char c : Utf16ToUtf8(title.c_str()))
        name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return name;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string printer, scriptPath, pictureFolder;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* pszOption) { return TakeOptionValue("kw-preferences", argc, argv, i, pszOption); };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--printer") {
            printer = value("--printer");
        } else if (arg == "--script") {
            scriptPath = value("--script");
        } else if (arg == "--pictures") {
            pictureFolder = value("--pictures");
        } else if (arg == "--list") {
            list = true;
        } else {
            // Any argument not listed above, including a stray value, stops the program before
            // anything is opened.
            Usage(stderr);
            return Refuse("unknown argument \"" + arg + "\"");
        }
    }
    // The printer is the only required option; --list, --script and --pictures may each be left
    // out.
    if (printer.empty()) {
        Usage(stderr);
        return Refuse("--printer names the printer whose preferences to open");
    }

    // Every argument is checked before anything is opened or written.
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!scriptPath.empty()) {
        std::stringstream text;
        if (scriptPath == "-") {
            // "-" takes the whole standard input as the script, read to its end.
            text << std::cin.rdbuf();
        } else {
            std::ifstream in(scriptPath, std::ios::binary);
            if (!in)
                return Refuse("cannot read the script " + scriptPath + ": " + std::strerror(errno));
            text << in.rdbuf();
        }
        // The parser's error already reads "line N: reason", so only the file name and a pointer
        // to --help are added.
        if (!ParseScript(text.str(), &commands, &error))
            return Refuse("script " + scriptPath + ", " + error + "; --help lists the commands");
    }
    // With no script the command list is empty and this passes; a script with "picture" commands
    // is refused here rather than failing partway through its run.
    if (ScriptDrawsPictures(commands) && pictureFolder.empty())
        return Refuse("the script draws pictures: name their folder with --pictures DIR");
    // Only checks the folder here; it is made further down, after the sheet has opened, so a
    // refusal or a failed open leaves nothing written.
    if (!pictureFolder.empty() && !CheckPictureFolder(pictureFolder, &error))
        return Refuse(error);

    UiPlugin plugin;
    bool bMissing = false;
    // bMissing separates a plug-in that is not installed from one that is present but fails to
    // load; only the second reports GetLastError.
    if (!plugin.Load(&bMissing)) {
        if (bMissing)
            return Fail("no UI plug-in is installed on this machine; run \"kw-machine init\" first");
        return Fail("the UI plug-in cannot be loaded (error " + std::to_string(GetLastError()) + ")");
    }
    // The session folders are set after the plug-in loads and before the sheet opens.
    SetSessionFolders();
    PreferencesSheet sheet;
    if (!sheet.Open(plugin.get(), Utf8ToUtf16(printer, Utf8Malformed::Replace), &error))
        return Fail(error);
    if (!pictureFolder.empty() && !MakePictureFolder(pictureFolder, &error))
        return Fail(error);

    std::printf("printing preferences of \"%s\" (driver \"%s\")\n", printer.c_str(),
                Utf16ToUtf8(sheet.DriverName().c_str()).c_str());
    for (const PreferencesSheet::HostItem& item : sheet.HostItems())
        std::printf("  host item %s: %s%s\n", Utf16ToUtf8(item.name.c_str()).c_str(),
                    Utf16ToUtf8(item.choice.c_str()).c_str(), item.visible ? "" : " (hidden by the driver)");

    ScriptRunner runner(sheet, pictureFolder, stdout);
    // Every page is visited when listing or when pictures are wanted, so pictures are drawn even
    // without --list.
    if (list || !pictureFolder.empty()) {
        // Each page as it first shows, then back to the first one.
        const std::vector<std::u16string>& titles = sheet.PageTitles();
        for (size_t i = 0; i < titles.size(); ++i) {
            PlatTest_ActivatePage(sheet.Window(), static_cast<int>(i));
            if (list)
                runner.Show(sheet.Window());
            if (!pictureFolder.empty() && !runner.DrawPicture(sheet.Window(), PageFileName(i, titles[i]), &error))
                return Fail(error);
        }
        // Turns back to the first page, so the script starts where the sheet first showed.
        PlatTest_ActivatePage(sheet.Window(), 0);
    }

    if (!runner.Run(commands))
        return Fail("script " + scriptPath + ", " + runner.Error());
    // A script that ended with ok or cancel has already closed the sheet; otherwise it is closed
    // here, which saves nothing that "apply" did not.
    if (!runner.Closed()) {
        sheet.Close();
        std::printf("closed\n");
    }
    return 0;
}
