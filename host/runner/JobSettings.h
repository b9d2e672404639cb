// Options of one print job and how they land in the job's DEVMODE.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "OemDev.h"
#include "Utf8Text.h"

struct JobOptions {
    std::string printer;
    std::string document;     // default: the first page's file name
    std::string spoolFile;
    std::vector<std::string> pages;
    int copies = -1;          // -1: leave the default
    int orientation = -1;     // DMORIENT_PORTRAIT (1) or DMORIENT_LANDSCAPE (2)
    std::string form;
    bool hasForm = false;
    int paperWidth = -1;      // tenths of a millimetre
    int paperLength = -1;
    long mediaType = -1;
    int dpi = -1;
    int bandRows = 64;
    bool clip = false;        // cut oversized pages to the printable area instead of shrinking them
    std::vector<std::string> fieldSettings;  // FIELD=VALUE
};

// Sets one field of the private block from "FIELD=VALUE" (numbers in
// decimal or 0x hex; texts UTF-8, cut to the field and terminated).  False
// with a reason when the field is unknown or the value does not fit.
bool SetOemDevField(OEMDEV* pOemDM, DWORD cbOemDM, const std::string& setting, std::string* pError);
