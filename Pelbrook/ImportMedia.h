// Import of the media of a settings export file (the UI plug-in imports the
// file's other sections itself): every medium stored for the driver is
// replaced by the file's media, written under every local printer of the
// driver and registered as a form on the printer the program was started for.
#pragma once

#include "MediaItem.h"

// Refused before anything changes (false) when an argument is empty, the
// path does not fit 259 characters, the file is missing, or it is not a
// whole export of exactly this driver (CheckSettingsExportFile).  Every
// value is brought into the model's limits; a medium whose form the spooler
// refuses (a system paper size) is skipped.  The driver's media are
// replaced in one registry transaction; false when that fails.
bool ImportMediaSettings(LPCWSTR pszSettingsFile, LPCWSTR pszDriverName, LPCWSTR pszPrinterName);
// One media section (lengths in millimetres); a missing section reads as an
// item with an empty name and zero values.
void ReadMediaSection(LPCWSTR pszSettingsFile, LPCWSTR pszSection, MediaItem& item);
