// The UI plug-in's share of a job's settings: before the job's own settings
// are applied, the UI plug-in writes the private block's defaults (and may
// adjust the public DEVMODE), as it does when an application asks for the
// printer's DEVMODE.
#pragma once

#include <windows.h>

#include "OemDev.h"

// Fills the defaults of the UI plug-in into the job's public DEVMODE and
// private block (cbPrivate bytes).  Returns false when the UI plug-in is
// present but fails.
bool ApplyUiPluginDefaults(HANDLE hPrinter, DEVMODEW* pPublicDM, OEMDEV* pPrivateDM, DWORD cbPrivate);
