// Windows as objects: the state every window and control keeps, and the
// helpers the user32, comctl32, comdlg32 and shell32 units share. Internal.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commctrl.h"
#include "restable.h"
#include "winuser.h"

namespace kw::user {

struct ListItem {
    std::u16string text;
    LONG_PTR data = 0;
};

struct Window {
    HWND handle = nullptr;
    std::u16string className;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;  // the parent of a child, the owner of a top-level window
    std::vector<HWND> children;
    int id = 0;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};        // window rectangle: parent's client coordinates (screen for top-level windows)
    RECT frame{};       // widths of the non-client frame: left, top (caption included), right, bottom
    RECT templateRect{};
    LONG_PTR userData = 0;
    std::vector<LONG_PTR> extra;  // window extra bytes, in pointer-sized slots
    std::map<std::u16string, HANDLE> props;
    HFONT font = nullptr;
    HICON icons[2] = {nullptr, nullptr};
    HMENU systemMenu = nullptr;
    bool destroyed = false;
    bool trackHover = false;

    // Dialogs
    bool dialog = false;
    bool ended = false;
    INT_PTR result = 0;
    UINT templateId = 0;

    // Buttons
    int check = BST_UNCHECKED;
    bool pushed = false;
    // Edits
    size_t selStart = 0;
    size_t selEnd = 0;
    size_t limit = 30000;
    bool modified = false;
    int changeDepth = 0;
    // Combo and list boxes
    std::vector<ListItem> items;
    int cursel = -1;
    bool dropped = false;
    // Up-down controls
    int udLower = 100;
    int udUpper = 0;
    int udPos = 0;
    int udBase = 10;
    HWND buddy = nullptr;
    std::vector<UDACCEL> accel;
    // Pictures and image buttons
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;
    // The image a picture or a button loaded from its own template; the
    // control frees it when the image is replaced or the control is destroyed.
    HANDLE ownImage = nullptr;
    // Class-specific state of comctl32 (property sheets)
    std::shared_ptr<void> classState;
};

using WindowPtr = std::shared_ptr<Window>;

// The live window of a handle; null (last error ERROR_INVALID_WINDOW_HANDLE)
// for an unknown or destroyed one.
WindowPtr Get(HWND hWnd);
// Windows of this process: top-level ones (null parent) or a parent's
// children, in creation order.
std::vector<HWND> List(HWND hParent);

// Built-in window classes and their procedures.
void EnsureSystemClasses();
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);

// Class tests by the built-in class names (ignoring case).
bool IsClass(const Window& w, const char16_t* name);
inline bool IsButton(const Window& w) { return IsClass(w, u"Button"); }
inline bool IsEdit(const Window& w) { return IsClass(w, u"Edit"); }
inline bool IsStatic(const Window& w) { return IsClass(w, u"Static"); }
inline bool IsComboBox(const Window& w) { return IsClass(w, u"ComboBox"); }
inline bool IsListBox(const Window& w) { return IsClass(w, u"ListBox"); }
inline bool IsUpDown(const Window& w) { return IsClass(w, UPDOWN_CLASSW); }

// A click on an up-down control's arrow; false when it cannot be clicked.
bool ClickUpDownArrow(HWND hWnd, bool up);

// WM_COMMAND with a notification code to the control's parent.
void NotifyCommand(HWND hControl, UINT code);
// WM_NOTIFY to the control's parent; the parent's answer.
LRESULT NotifyParent(HWND hControl, NMHDR& hdr);

// Delivers the posted messages (also those posted meanwhile).
void PumpPosted();

// Dialog templates and base units.
const RESOURCE_DIALOG* FindDialogTemplate(HINSTANCE hInstance, LPCWSTR name);
// Makes a dialog from a template: the window, its controls, WM_INITDIALOG
// (with the focus set as the dialog manager does). Null when a window
// cannot be made.
HWND CreateDialogFromTemplate(const RESOURCE_DIALOG& t, HINSTANCE hInstance, HWND hParent, DLGPROC proc,
                              LPARAM param, bool child);
// Runs a modal window: the next script, then cancellation when it is still
// open; posted messages are delivered. Returns the dialog's result.
INT_PTR RunModal(HWND hDlg, UINT templateId);
// Template rectangle (dialog units) in pixels.
RECT DialogUnitsToPixels(SHORT x, SHORT y, SHORT cx, SHORT cy);

// Images: resource lookup and the GDI image objects.
HANDLE LoadResourceImage(HINSTANCE hInstance, LPCWSTR name, UINT type);
UINT ImageResourceId(HANDLE hImage);
bool ImageSize(HANDLE hImage, LONG& cx, LONG& cy);

// Text copy to a caller's buffer of cch characters (terminated); the number
// of characters copied.
int CopyText(const std::u16string& s, LPWSTR buf, int cch);

// Message boxes kept by the headless layer (for the file dialogs' own
// confirmations).
int ShowMessageBox(HWND hWnd, const std::u16string& text, const std::u16string& caption, UINT type);

}  // namespace kw::user
