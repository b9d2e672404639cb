// A machine for the fuzz targets of the UI plug-in and the media manager:
// made once per process in a folder of its own, with one printer "Label" of
// a model.
#pragma once

#include <platform_test.h>
#include <windows.h>

#include "MachineSetUp.h"
#include "TestPrinters.h"

inline constexpr const auto& kFuzzDriver = kHK94;
inline const WCHAR kFuzzPrinter[] = u"Label";

// False when the machine could not be made.
inline bool FuzzMachine()
{
    static const bool bMade = [] {
        // Removed when the process ends.
        static ScratchFolder folder;
        if (!MakeMachineFolder(folder, "kw-fuzz-machine-")) return false;
        PlatTest_ResetMachine();
        MakeUserFolders(u"Fuzz");
        return AddFilePrinter(kFuzzPrinter, kFuzzDriver);
    }();
    return bMade;
}
