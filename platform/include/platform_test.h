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
// Adding and changing spooler forms (AddFormW, SetFormW) fails with
// ERROR_ACCESS_DENIED; every other spooler change still works.
void PlatTest_DenyFormAdds(BOOL deny);
// WritePrinter writes at most maxBytes of each call (short writes); a
// negative value disarms.
void PlatTest_SetSpoolWriteLimit(LONG maxBytes);
// The number of bytes a spool write of cb bytes may write under the limit
// above (for hosts that write the spool themselves).
DWORD PlatTest_ApplySpoolWriteLimit(DWORD cb);

// The process kills itself (SIGKILL) just before the nth change of a file
// or folder from now: a private-profile write, a file opened for writing
// by the C run-time, a file made by GetTempFileNameW, copied, moved or
// deleted, a folder made or removed; n = 1 is the next one; n <= 0 disarms.
// For tests that stop a writer at every step, in a child process.
void PlatTest_KillAtFileChange(int nth);
// How long a call waits for a state lock that another process holds before it
// fails with ERROR_TIMEOUT and a message (default 20 seconds; the test-only
// setting KW_TEST_LOCK_WAIT_MS of the environment, in milliseconds, sets it
// for a whole program). After a wait has run out the process does not wait
// for that lock again until it has had it. Host programs that wait for the
// machine in other ways bound their waits by the same limit.
void PlatTest_SetLockWaitLimit(DWORD milliseconds);
DWORD PlatTest_LockWaitLimit();
// The process kills itself (SIGKILL) just before the nth write of machine
// state from now: each registry or spooler change that is saved (one
// transaction, form or printer change) is one write. n = 1 is the next one;
// n <= 0 disarms. Lets a test end a writer at each step of its work.
void PlatTest_KillBeforeStateChange(int nth);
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

// ---- windows and controls ------------------------------------------------------------------
// GDI images (bitmaps and icons) of this process not yet freed; a count that
// grows from one dialog session to the next is a leak.
int PlatTest_LiveImageCount();
// Windows of this process: with a null parent the top-level windows (dialogs,
// property sheets), otherwise the parent's children, in creation order.
// Returns how many there are; at most cMax handles are stored.
int PlatTest_EnumWindows(HWND hParent, HWND* phWnds, int cMax);

// The state of one window or control as a person sees it. Rectangles are
// pixels in the parent's client area (the screen for top-level windows);
// rcTemplate is the template's rectangle in dialog units (empty when the
// window was not made from a template).
typedef struct PLATTEST_CONTROL {
    WCHAR szClass[64];
    INT nId;
    DWORD dwStyle;
    DWORD dwExStyle;
    BOOL bEnabled;    // the window itself
    BOOL bVisible;    // the window itself (IsWindowVisible also asks the parents)
    BOOL bFocused;
    RECT rcWindow;
    RECT rcTemplate;
    INT nCheck;       // buttons: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE
    INT nSelection;   // lists: selected item, -1 for none; up-downs: the position
    INT nItems;       // lists: number of items
    INT nRangeLower;  // up-downs
    INT nRangeUpper;
    HWND hBuddy;      // up-downs
    UINT uImage;      // pictures and image buttons: resource id of the image shown, 0 for none
    BOOL bDropped;    // combo boxes: the list is open
} PLATTEST_CONTROL;
BOOL PlatTest_GetControl(HWND hWnd, PLATTEST_CONTROL* pInfo);
// The index-th item of a combo or list box. FALSE when there is none.
BOOL PlatTest_GetItemText(HWND hList, int index, LPWSTR text, size_t cchText);

// ---- a person's actions ---------------------------------------------------------------------
// Each action is made of the messages Windows sends for it; posted messages
// are delivered before it returns. FALSE when the window cannot take it
// (missing, hidden or disabled, or not a control of that kind).
//
// Left click at a point of a window's client area: the visible window under
// the point gets WM_LBUTTONDOWN and WM_LBUTTONUP (a static without SS_NOTIFY
// and a group box let it through to their parent). Buttons take the focus
// and are clicked (automatic check boxes and radio buttons change state,
// then BN_CLICKED); statics with SS_NOTIFY send STN_CLICKED.
BOOL PlatTest_ClickAt(HWND hWnd, int x, int y);
// A click in the middle of a control.
BOOL PlatTest_Click(HWND hControl);
// The mouse rests at a point: WM_MOUSEMOVE, then WM_MOUSEHOVER to the
// window under it that asked for it with TrackMouseEvent.
BOOL PlatTest_MouseHover(HWND hWnd, int x, int y);
// Typing into an edit: it takes the focus (the control losing it is told),
// with bReplace all its text is selected first, then each character is a
// WM_CHAR ("\b" erases, as the backspace key does). Each accepted
// keystroke sends EN_UPDATE and EN_CHANGE.
BOOL PlatTest_TypeText(HWND hEdit, LPCWSTR text, BOOL bReplace);
// Picking an item of a combo box (it takes the focus and opens: CBN_DROPDOWN,
// then CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP) or of a list box (LBN_SELCHANGE
// with LBS_NOTIFY). By index, or by its exact text as the list stands once
// open.
BOOL PlatTest_PickItem(HWND hList, int index);
BOOL PlatTest_PickItemText(HWND hList, LPCWSTR text);
// A click on an up-down control's arrow.
BOOL PlatTest_ClickArrow(HWND hUpDown, BOOL bUp);
// A key pressed in a dialog: VK_RETURN presses the default button, VK_ESCAPE
// cancels, VK_TAB moves the focus to the next tab stop, VK_F1 asks for help
// (WM_HELP).
BOOL PlatTest_PressKey(HWND hDlg, UINT vk);
// A system-menu command of a window (WM_SYSCOMMAND).
BOOL PlatTest_SystemCommand(HWND hWnd, UINT id);

// ---- modal dialogs and property sheets -------------------------------------------------------
// A script plays a person's part in one modal dialog or property sheet: it
// runs once the window is shown. A window still open when it returns is
// cancelled (IDCANCEL, then WM_CLOSE, then closed with IDCANCEL), so no test
// can hang. Scripts are taken in the order the windows open (a dialog opened
// from a script takes the next one); without a script a modal window is
// cancelled at once.
typedef void (*PLATTEST_DIALOG_SCRIPT)(HWND hDlg, void* pContext);
void PlatTest_PushDialogScript(PLATTEST_DIALOG_SCRIPT pfnScript, void* pContext);
// A script that clicks the button of this id (or sends the command when the
// dialog has no such control).
void PlatTest_PushDialogAnswer(INT_PTR id);
void PlatTest_ClearDialogs();
// Modal dialogs and sheets run since the last clear: template id (0 for a
// property sheet), caption and result.
int PlatTest_DialogCount();
BOOL PlatTest_GetDialog(int index, UINT* puTemplate, LPWSTR caption, size_t cchCaption, INT_PTR* pResult);
// Property sheets: make the page at this index the current one (the current
// page may refuse to be left), and apply as the Apply button does. FALSE when
// refused.
BOOL PlatTest_ActivatePage(HWND hSheet, int index);
BOOL PlatTest_ApplySheet(HWND hSheet);

// ---- file and folder dialogs ------------------------------------------------------------------
// The name a person types into the next open or save dialog and accepts
// (null: the dialog is cancelled); a name without folder lies in the
// dialog's start folder.
void PlatTest_PushFileDialogAnswer(LPCWSTR path);
// The folder chosen in the next folder browser (null: cancelled; "": the
// folder selected when it opened).
void PlatTest_PushFolderDialogAnswer(LPCWSTR path);
typedef struct PLATTEST_FILE_DIALOG {
    UINT uKind;  // 0 open, 1 save, 2 folder
    DWORD dwFlags;
    DWORD nFilterIndex;
    WCHAR szInitialDir[MAX_PATH];  // folder browser: the folder selected when it opened
    WCHAR szFileName[MAX_PATH];    // the name offered
    WCHAR szDefExt[32];
    WCHAR szFilter[MAX_PATH];      // description and pattern pairs joined by '|'
    WCHAR szTitle[MAX_PATH];
    WCHAR szResult[MAX_PATH];      // the path returned; empty when cancelled
} PLATTEST_FILE_DIALOG;
void PlatTest_ClearFileDialogs();
int PlatTest_FileDialogCount();
BOOL PlatTest_GetFileDialog(int index, PLATTEST_FILE_DIALOG* pInfo);

// ---- programs started -------------------------------------------------------------------------
// The user refuses (or allows) elevation for ShellExecuteExW with "runas".
void PlatTest_RefuseElevation(BOOL refuse);
// ShellExecuteExW calls of this process since the last clear (refused ones
// included): verb, file and parameters.
void PlatTest_ClearShellExecutes();
int PlatTest_ShellExecuteCount();
BOOL PlatTest_GetShellExecute(int index, LPWSTR verb, size_t cchVerb, LPWSTR file, size_t cchFile, LPWSTR params,
                              size_t cchParams);
// Waits for the programs ShellExecuteExW started (those without a process
// handle); the exit code of the index-th start, STILL_ACTIVE after the time
// out, -1 when it started nothing.
LONG PlatTest_WaitShellExecute(int index, DWORD dwMilliseconds);
// The title of the window last brought to the foreground by any process of
// the machine (SetForegroundWindow); FALSE when none was.
BOOL PlatTest_GetForegroundTitle(LPWSTR title, size_t cchTitle);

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
// Runs hook(context) once, in this thread, just before the next spooler call
// of the two-call size protocol (EnumPrinters, GetPrinter, EnumForms,
// EnumJobs, GetJob, GetForm) that answers ERROR_INSUFFICIENT_BUFFER returns;
// the call's answer and last error stay as they were. A test adds a printer
// or a form there, as another process may between a caller's two calls. A
// null hook disarms.
void PlatTest_OnInsufficientBuffer(void (*hook)(void* context), void* context);
}

#pragma GCC visibility pop
