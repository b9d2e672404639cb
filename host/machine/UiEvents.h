// The spooler's share of installing a printer.
#pragma once

// Fires the UI plug-in's printer event for a printer being initialised, as
// the spooler does when a printer is installed.  0 on success, else the
// machine tool's exit code (the reason is written to standard error).
int InitialisePrinter(const char16_t* pszPrinterName);
