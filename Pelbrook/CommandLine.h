// The media manager's command line: what the UI plug-in passes when it
// starts the program, and the check that the printer named there is a local
// printer.
//
// Mode 0 (media list):  0 "driver" "printer" <post-print action> /i|/m
// Mode 1 (import):      1 "settings file" "driver" "printer"
#pragma once

#include <afxwin.h>

#define MEDIA_MANAGER_MODE_LIST 0
#define MEDIA_MANAGER_MODE_IMPORT 1
#define MEDIA_MANAGER_UNIT_MM 0
#define MEDIA_MANAGER_UNIT_INCH 1
#define MODEL_INDEX_NONE 255
#define EDIT_MODE_NONE 255
#define EDIT_MODE_NEW 0
#define EDIT_MODE_EDIT 1

// The parsed command line, held by value and copied into the media list and
// from there into the media editor.
struct MediaManagerArgs {
    BYTE byMode = MEDIA_MANAGER_MODE_LIST;
    CString strDriverName;
    CString strPrinterName;
    BYTE byModelIndex = MODEL_INDEX_NONE;  // row of the model tables
    BYTE byUnit = MEDIA_MANAGER_UNIT_MM;   // mode 0
    BYTE byEditMode = EDIT_MODE_NONE;      // set by the media list before it opens the editor
    BYTE byPostPrintAction = 0;            // mode 0: index into the model class's list, 0..6
    CString strSettingsFile;               // mode 1
};

// Splits and checks the command line (the text after the program's name)
// and fills the arguments; false when the text does not make a command line
// of either mode, the driver is none of the models, the printer name is
// empty, the post-print action is above 6 or the unit is neither "/i" nor
// "/m".  The driver name is looked up ignoring case.
bool ParseCommandLine(const CString& strCommandLine, MediaManagerArgs& args);

// A local printer of exactly this name exists.
bool IsLocalPrinter(LPCWSTR pszPrinterName);

// Sets byModelIndex to the row of the model tables whose display name
// matches strDriverName ignoring case (MODEL_INDEX_NONE and false when none
// does).
bool LookUpModel(MediaManagerArgs& args);
