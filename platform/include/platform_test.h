// Test-only calls: control of the machine the platform stands in for.
// Product code never calls these; tests and host programs do.
#pragma once

#include "windef.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

extern "C" {
// ---- the machine folder ------------------------------------------------------------
// The machine folder is $KW_MACHINE (default $HOME/.kw-machine). Setting a new
// folder (or resetting) drops every cached state so the next call reads it.
void PlatTest_SetMachineFolder(const char* path);
// Removes everything in the current machine folder and starts it afresh.
void PlatTest_ResetMachine();
// The machine folder's Linux path (valid until the next change of folder).
const char* PlatTest_MachineFolder();
// "C:\x\y" -> "<machine>/drive_c/x/y" (existing components matched ignoring
// case); "Z:\..." and "/..." are paths of the Linux file system. FALSE when
// the result does not fit.
BOOL PlatTest_ToHostPath(LPCWSTR winPath, char* hostPath, size_t cbHostPath);
// The reverse: a Linux path under drive_c becomes "C:\...", any other
// absolute path "Z:\...".
BOOL PlatTest_FromHostPath(const char* hostPath, LPWSTR winPath, size_t cchWinPath);

// ---- fault injection ----------------------------------------------------------------
// The nth heap allocation from now (HeapAlloc, HeapReAlloc, LocalAlloc,
// LocalReAlloc, GlobalAlloc, CoTaskMemAlloc, EngAllocMem) fails; n = 1 is
// the next one; n <= 0 disarms.
void PlatTest_FailAllocation(int nth);
// Registry writes (create, set, delete, and opening with write access) fail
// with ERROR_ACCESS_DENIED.
void PlatTest_DenyRegistryWrites(BOOL deny);
// Spooler changes (forms, printer data, adding and deleting printers) fail
// with ERROR_ACCESS_DENIED.
void PlatTest_DenySpoolerWrites(BOOL deny);
// WritePrinter writes at most maxBytes of each call (short writes); a
// negative value disarms.
void PlatTest_SetSpoolWriteLimit(LONG maxBytes);
// The number of bytes a spool write of cb bytes may write under the limit
// above (for hosts that write the spool themselves).
DWORD PlatTest_ApplySpoolWriteLimit(DWORD cb);

// ---- locale and clock -----------------------------------------------------------------
// Decimal separator (LOCALE_SDECIMAL; null keeps it) and measurement system
// (LOCALE_IMEASURE: 0 metric, 1 US; negative keeps it). Defaults "." and 1.
void PlatTest_SetLocale(LPCWSTR decimalSeparator, int measure);
// A fixed local time for GetLocalTime; null returns to the real clock.
void PlatTest_SetLocalTime(const SYSTEMTIME* time);

// ---- message boxes ---------------------------------------------------------------------
// Answers for the next message boxes, in order.
void PlatTest_PushMessageBoxAnswer(int answer);
void PlatTest_ClearMessageBoxes();
// Message boxes shown by this process since the last clear.
int PlatTest_MessageBoxCount();
// The index-th box (0-based): caption, text and style. FALSE when missing.
BOOL PlatTest_GetMessageBox(int index, LPWSTR caption, size_t cchCaption, LPWSTR text, size_t cchText,
                            UINT* style);
// Answers for the next modal dialogs (used by the headless dialogs).
void PlatTest_PushDialogAnswer(INT_PTR answer);

// ---- console messages -----------------------------------------------------------------
// Records of the machine's message log ("messages.log", UTF-8, one line per
// record: title, a tab, text; backslash, tab, CR and LF escaped as \\ \t \r \n).
int PlatTest_ConsoleMessageCount();
BOOL PlatTest_GetConsoleMessage(int index, LPWSTR title, size_t cchTitle, LPWSTR text, size_t cchText);
void PlatTest_ClearConsoleMessages();

// ---- live objects (leak checks) ----------------------------------------------------------
// Open GDI+ start-up tokens, live engine palettes and live engine surfaces.
int PlatTest_GdiplusOpenTokens();
int PlatTest_EnginePaletteCount();
int PlatTest_EngineSurfaceCount();

// ---- spooler ---------------------------------------------------------------------------
// A connection of any name to a printer on another machine, with its driver.
BOOL PlatTest_AddPrinterConnection(LPCWSTR connectionName, LPCWSTR serverName, LPCWSTR driverName);
}

#pragma GCC visibility pop
