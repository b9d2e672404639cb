// A machine for the fuzz targets of the UI plug-in and the media manager:
// made once per process in a folder of its own, with one printer "Label" of
// a model.
#pragma once

#include <platform_test.h>
#include <windows.h>

#include "FuzzFile.h"
#include "MachineSetUp.h"
#include "TestPrinters.h"

inline constexpr const auto& kFuzzDriver = kHK94;
inline const WCHAR kFuzzPrinter[] = u"Label";

// Makes the machine once; a machine that cannot be made ends the process.
inline void FuzzMachine()
{
    static const bool bMade = [] {
        // Removed when the process ends.
        static ScratchFolder folder;
        if (!MakeMachineFolder(folder, "kw-fuzz-machine-")) FuzzSetUpFailed("no machine folder");
        PlatTest_ResetMachine();
        MakeUserFolders(u"Fuzz");
        if (!AddFilePrinter(kFuzzPrinter, kFuzzDriver)) FuzzSetUpFailed("the printer cannot be added");
        return true;
    }();
    (void)bMade;
}
