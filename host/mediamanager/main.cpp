// kw-mediamanager: opens the media manager for a printer of the machine as
// the printing preferences' "Settings..." button does, and works its dialogs
// as a person would: prints the media list, creates, edits and deletes media
// through the editor and the delete confirmation, and draws every dialog as
// a PNG picture.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "Commands.h"
#include "DialogPrograms.h"
#include "MachineState.h"
#include "MediaManagerRun.h"
#include "MediaStore.h"
#include "ModelTables.h"
#include "Utf8Text.h"

namespace {

// Printed to stdout for --help, which then exits with 0, and to stderr ahead of an argument
// refusal; the trailing %s appends kCommandHelp after the options.
void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: kw-mediamanager --printer NAME [--inch] [--action N] [--pictures DIR] [--overwrite]\n"
                 "                       [COMMAND...]\n"
                 "Opens the media manager of a local printer of the machine (KW_MACHINE) with the command\n"
                 "line of the printing preferences' \"Settings...\" button, and works its dialogs as a\n"
                 "person would.  What is saved goes into the media store of every printer of the driver\n"
                 "and becomes a spooler form of the printer.\n"
                 "  --printer NAME   the printer (\"kw-machine list-printers\" lists them)\n"
                 "  --inch           sizes in inches, as with the inch unit of the preferences (default mm)\n"
                 "  --action N       the post-print action index of the preferences, 0 to 6 (default 0;\n"
                 "                   2 is Tear, which widens HK-84, HK-85 and HK-86 media to 118 mm)\n"
                 "  --pictures DIR   draw the dialogs as DIR/media-list.png, about.png, new-media.png,\n"
                 "                   edit-media.png and delete-media.png\n"
                 "  --overwrite      answer OK when a new name is already a spooler form of the printer\n\n%s",
                 kCommandHelp);
}

// Refuse is for arguments found wrong before any printer is opened, Fail for work that could not
// be done afterwards; main returns their value as its exit code.
int Refuse(const std::string& message) { return RefuseArguments("kw-mediamanager", message); }

int Fail(const std::string& message) { return FailWork("kw-mediamanager", message); }

}  // namespace

int main(int argc, char** argv)
{
    std::string printer, pictureFolder;
    bool inch = false, overwrite = false;
    int action = 0;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The lambda captures the loop index by reference, so each call hands TakeOptionValue the
        // current position in argv for the option being read.
        auto value = [&](const char* pszOption) { return TakeOptionValue("kw-mediamanager", argc, argv, i, pszOption); };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--printer") {
            printer = value("--printer");
        } else if (arg == "--pictures") {
            pictureFolder = value("--pictures");
        } else if (arg == "--inch") {
            inch = true;
        } else if (arg == "--overwrite") {
            overwrite = true;
        } else if (arg == "--action") {
            const std::string text = value("--action");
            // Only one digit from 0 to 6 passes: "06", "7" and "" are refused, and "3" gives
            // action 3 through text[0] - '0'.
            if (text.size() != 1 || text[0] < '0' || text[0] > '6')
                return Refuse("--action " + text + ": the post-print action index is 0 to 6");
            action = text[0] - '0';
        } else if (arg.rfind("--", 0) == 0) {
            Usage(stderr);
            return Refuse("unknown option \"" + arg + "\"");
        } else {
            words.push_back(arg);
        }
    }
    // The printer is the one required option; commands alone cannot run without it.
    if (printer.empty()) {
        Usage(stderr);
        return Refuse("--printer names the printer whose media to manage");
    }

    // Every argument is checked before anything is opened or written.
    std::vector<MediaCommand> commands;
    std::string error;
    if (!ParseCommands(words, &commands, &error))
        return Refuse(error + "; --help lists the commands and fields");
    if (!pictureFolder.empty() && !CheckPictureFolder(pictureFolder, &error))
        return Refuse(error);

    // The handle is opened with PRINTER_ACCESS_USE only to read the driver name and is closed
    // straight after, before any check that could return early.
    const std::u16string printerName = Utf8ToUtf16(printer, Utf8Malformed::Replace);
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(printerName.c_str(), &hPrinter, &defaults)) {
        ReportMissingPrinter("kw-mediamanager", printer.c_str(), GetLastError());
        return 1;
    }
    WCHAR szDriver[MAX_PATH] = {};
    const BOOL bDriver = GetPrinterDriverName(hPrinter, szDriver, nullptr);
    ClosePrinter(hPrinter);
    if (!bDriver)
        return Fail("the driver of printer \"" + printer + "\" cannot be read");
    // The printer's existence is reported first, then a remote connection is refused, so a missing
    // printer never reads as a remote one.
    if (!LocalPrinterExists(printerName.c_str()))
        return Fail("\"" + printer + "\" is a connection to another machine's printer; the media manager runs "
                    "for the local printers, so manage the media on that machine");
    // A negative row means the driver is not in the model table, so the media manager has no
    // limits to work with.
    if (FindModelLimitsRow(szDriver) < 0)
        return Fail("printer \"" + printer + "\" uses the driver \"" + Utf16ToUtf8(szDriver) +
                    "\", which is none of the label printer models");
    // The picture folder is made only after every argument and printer check has passed, so a
    // refused run creates no folder.
    if (!pictureFolder.empty() && !MakePictureFolder(pictureFolder, &error))
        return Fail(error);

    std::printf("media manager of \"%s\" (driver \"%s\")\n", printer.c_str(), Utf16ToUtf8(szDriver).c_str());
    // run keeps a reference to commands, which lives to the end of main and so outlives it; the
    // unit is passed as the text "inch" or "mm".
    MediaManagerRun run(commands, pictureFolder, overwrite, inch ? "inch" : "mm", stdout);
    if (!run.Run(szDriver, printerName, action, inch))
        return Fail(run.Error());
    return 0;
}
