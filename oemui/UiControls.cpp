// Control helpers, number edits, typing filters and small utilities of the
// plug-in's pages and dialogs.

#include <cmath>

#include <commctrl.h>
#include <shellapi.h>

#include "OemUI.h"
#include "UiControls.h"
#include "UiText.h"
#include "UnitConvert.h"

namespace {

// Length in characters of every edit-text buffer here; any buffer a caller passes to GetItemText,
// GetItemTextCopy or a typing filter must hold this many WCHARs.
const size_t kTextLen = MAX_PATH;

// A null dialog gives a null control, so every helper below treats a missing dialog the same as a
// missing control.
HWND Control(HWND hDlg, int nId) { return hDlg ? GetDlgItem(hDlg, nId) : nullptr; }

float Pow10(int nDecimals)
{
    // The decimal count is clamped to 0..3, so 5 decimals scales by 1000 and a negative count by
    // 1.
    static const float kPowers[] = {1.0f, 10.0f, 100.0f, 1000.0f};
    return kPowers[nDecimals < 0 ? 0 : nDecimals > 3 ? 3 : nDecimals];
}

}  // namespace

// Rounds the magnitude with RoundHalfUp and puts the sign back, so negative values round the same
// way as their positive mirror.
float RoundSigned(float fValue, int nDecimals)
{
    // A negative value that rounds to zero is plain zero, so that it never
    // shows as "-0.0".
    const float fRounded = fValue < 0 ? -RoundHalfUp(-fValue, nDecimals) : RoundHalfUp(fValue, nDecimals);
    return fRounded == 0.0f ? 0.0f : fRounded;
}

namespace {

// "%.<d>f" of the value with the user's decimal separator.
void FormatDecimal(WCHAR* pszText, double dValue, int nDecimals)
{
    // Uses the same 0..3 clamp as Pow10, so the format and the scale always agree.
    static const WCHAR* const kFormats[] = {u"%.0f", u"%.1f", u"%.2f", u"%.3f"};
    swprintf_s(pszText, kTextLen, kFormats[nDecimals < 0 ? 0 : nDecimals > 3 ? 3 : nDecimals], dValue);
    LocaliseDecimalPoint(pszText, static_cast<int>(kTextLen));
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Applies a typing filter: a text equal to the last accepted one is left
// alone; an accepted text becomes the last accepted one; a rejected one is
// replaced by the last accepted text (with the locale separator).
template <typename Accept>
BOOL FilterEdit(HWND hDlg, int nId, LPWSTR pszLastText, Accept accept)
{
    HWND hEdit = Control(hDlg, nId);
    if (!hEdit || !pszLastText)
        return FALSE;
    WCHAR szText[kTextLen] = {};
    GetWindowTextW(hEdit, szText, static_cast<int>(kTextLen));
    WCHAR szLast[kTextLen] = {};
    UiTextCopy(szLast, kTextLen, pszLastText);
    // Both texts are compared in normalised form, so a difference only in the decimal separator
    // does not count as a change; the filter also sees the normalised text.
    NormaliseDecimalPoint(szText);
    NormaliseDecimalPoint(szLast);
    if (UiTextEqual(szText, szLast))
        return TRUE;
    if (accept(szText)) {
        // The control's raw text, with the user's separator, is stored as the last accepted text,
        // not the normalised copy.
        GetWindowTextW(hEdit, pszLastText, static_cast<int>(kTextLen));
        return TRUE;
    }
    WCHAR szRestore[kTextLen] = {};
    UiTextCopy(szRestore, kTextLen, pszLastText);
    LocaliseDecimalPoint(szRestore, static_cast<int>(kTextLen));
    SetWindowTextW(hEdit, szRestore);
    return FALSE;
}

}  // namespace

void SetCheck(HWND hDlg, int nId, UINT uOther, BYTE byValue)
{
    HWND h = Control(hDlg, nId);
    if (!h)
        return;
    // A value of 1 checks the box and 0 clears it; any other value sends uOther, for example an
    // indeterminate state.
    const WPARAM state = byValue == 1 ? BST_CHECKED : byValue != 0 ? uOther : BST_UNCHECKED;
    SendMessageW(h, BM_SETCHECK, state, 0);
}

UINT GetCheck(HWND hDlg, int nId)
{
    HWND h = Control(hDlg, nId);
    return h ? static_cast<UINT>(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

void SetRadioGroup(HWND hDlg, const int* pIds, int nCount, int nDefault, int nIndex)
{
    // Takes at most nine buttons. If any one of them is missing, nothing is changed.
    if (!hDlg || !pIds || nCount <= 0 || nCount > 9)
        return;
    for (int i = 0; i < nCount; ++i)
        if (!Control(hDlg, pIds[i]))
            return;
    // An out-of-range index falls back to nDefault; if nDefault is also out of range, every button
    // ends up unchecked.
    const int checked = nIndex >= 0 && nIndex < nCount ? nIndex : nDefault;
    for (int i = 0; i < nCount; ++i)
        SendMessageW(Control(hDlg, pIds[i]), BM_SETCHECK, i == checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int GetRadioGroup(HWND hDlg, const int* pIds, int nCount, int nDefault)
{
    int found = nDefault;
    // Stops at the first missing button. When several are checked, the last one wins; when none
    // is, nDefault is returned.
    for (int i = 0; hDlg && pIds && i < nCount; ++i) {
        HWND h = Control(hDlg, pIds[i]);
        if (!h)
            break;
        if (SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED)
            found = i;
    }
    return found;
}

// Null entries are inserted as empty strings. An out-of-range selection falls back to nDefault.
void FillComboStrings(HWND hDlg, int nId, std::vector<LPCWSTR>& texts, int nDefault, int nSelection)
{
    if (HWND h = Control(hDlg, nId)) {
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < texts.size(); ++i)
            SendMessageW(h, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(texts[i] ? texts[i] : u""));
        const int count = static_cast<int>(texts.size());
        SendMessageW(h, CB_SETCURSEL, nSelection >= 0 && nSelection < count ? nSelection : nDefault, 0);
    }
    // The caller's vector is emptied and its memory freed even when the control is missing, so
    // callers must not reuse it after this call.
    std::vector<LPCWSTR>().swap(texts);
}

int GetComboSel(HWND hDlg, int nId, int nDefault)
{
    HWND h = Control(hDlg, nId);
    // nDefault only stands in for a missing control; an empty selection returns CB_ERR (-1).
    return h ? static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0)) : nDefault;
}

void GetItemText(HWND hDlg, int nId, LPWSTR pszText)
{
    if (!pszText)
        return;
    // Emptied first, so a missing control yields an empty text rather than stale content.
    pszText[0] = 0;
    if (HWND h = Control(hDlg, nId))
        GetWindowTextW(h, pszText, static_cast<int>(kTextLen));
}

BOOL GetItemTextCopy(HWND hDlg, int nId, LPWSTR pszOut)
{
    if (!hDlg || !pszOut)
        return FALSE;
    WCHAR szText[kTextLen] = {};
    GetItemText(hDlg, nId, szText);
    // Returns TRUE even when the control is missing; the output is then empty.
    UiTextCopy(pszOut, kTextLen, szText);
    return TRUE;
}

void ShowBitmapGroup(HWND hDlg, const int* pIds, int nImage)
{
    if (!hDlg || !pIds)
        return;
    // Exactly four picture controls are expected. If any is missing, nothing changes; an
    // out-of-range image shows the first one.
    HWND pictures[4];
    for (int i = 0; i < 4; ++i)
        if (!(pictures[i] = Control(hDlg, pIds[i])))
            return;
    const int shown = nImage >= 0 && nImage < 4 ? nImage : 0;
    for (int i = 0; i < 4; ++i)
        ShowWindow(pictures[i], i == shown ? SW_SHOW : SW_HIDE);
}

void SetUpDownRange(HWND hDlg, int nId, int nUpper, int nLower)
{
    if (HWND h = Control(hDlg, nId))
        SendMessageW(h, UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper);
}

// ---------------------------------------------------------------------------
// Number edits.

void SetScaledIntText(HWND hDlg, int nId, int nDecimals, int nDefault, int nUpper, int nLower, int nValue)
{
    HWND h = Control(hDlg, nId);
    if (!h)
        return;
    // A value outside nLower..nUpper is replaced by nDefault before it is shown.
    if (nValue > nUpper || nValue < nLower)
        nValue = nDefault;
    if (nDecimals <= 0) {
        SetDlgItemInt(hDlg, nId, static_cast<UINT>(nValue), FALSE);
        return;
    }
    WCHAR szText[kTextLen];
    // Shows the integer as a decimal: for example, 125 with one decimal becomes 12.5.
    FormatDecimal(szText, nValue / static_cast<double>(Pow10(nDecimals)), nDecimals);
    SetWindowTextW(h, szText);
}

void SetFloatText(HWND hDlg, int nId, int nDecimals, float fValue, float fUpper, float fLower)
{
    HWND h = Control(hDlg, nId);
    if (!h)
        return;
    // Here the bounds are already in display units, unlike the scaled integers that GetEditFloat
    // takes. The value is clamped before rounding.
    fValue = fValue > fUpper ? fUpper : fValue < fLower ? fLower : fValue;
    fValue = RoundSigned(fValue, nDecimals);
    if (nDecimals <= 0) {
        SetDlgItemInt(hDlg, nId, static_cast<UINT>(static_cast<int>(fValue)), FALSE);
        return;
    }
    WCHAR szText[kTextLen];
    FormatDecimal(szText, fValue, nDecimals);
    SetWindowTextW(h, szText);
}

float GetEditFloat(HWND hDlg, int nId, int nDecimals, float fDefault, int nUpper, int nLower)
{
    if (!Control(hDlg, nId))
        return fDefault;
    WCHAR szText[kTextLen] = {};
    GetItemText(hDlg, nId, szText);
    NormaliseDecimalPoint(szText);
    // Text that is not a number reads as 0 and is then clamped into range.
    float fValue = static_cast<float>(_wtof(szText));
    // Bounds arrive as scaled integers: nUpper 1000 with one decimal gives 100.0.
    const float fUpper = nUpper / Pow10(nDecimals), fLower = nLower / Pow10(nDecimals);
    fValue = fValue > fUpper ? fUpper : fValue < fLower ? fLower : fValue;
    return RoundSigned(fValue, nDecimals);
}

INT UnitFromTenths(BYTE byUnit, INT nTenths)
{
    // Only unit 1 is converted. For example, 254 tenths of a millimetre is 25.4 mm, 1 inch, shown
    // as 100 hundredths; other units pass through as tenths.
    if (byUnit != 1)
        return nTenths;
    return static_cast<INT>(RoundSigned(MillimetresToInches(nTenths / 10.0f) * 100.0f, 0));
}

INT GetEditTenths(HWND hDlg, int nId, BYTE byUnit, int nUpper, int nLower, INT nStored)
{
    if (byUnit != 1)
        return static_cast<INT>(RoundSigned(GetEditFloat(hDlg, nId, 1, 0.0f, nUpper, nLower) * 10.0f, 0));
    const float fInches = GetEditFloat(hDlg, nId, 2, 0.0f, nUpper, nLower);
    const INT nStoredShown = UnitFromTenths(byUnit, nStored);
    // Bounds here are hundredths of an inch. When the stored value lies in range and
    // KeepsStoredMillimetres accepts the typed inches for it, the stored tenths are returned
    // unchanged instead of being converted back.
    if (nStoredShown >= nLower && nStoredShown <= nUpper && KeepsStoredMillimetres(fInches, nStored / 10.0f))
        return nStored;
    return static_cast<INT>(RoundSigned(InchesToMillimetres(fInches) * 10.0f, 0));
}

void NormaliseEditNumber(HWND hDlg, int nId, int nDecimals, int nUpper, int nLower)
{
    HWND h = Control(hDlg, nId);
    if (!h)
        return;
    const float fValue = GetEditFloat(hDlg, nId, nDecimals, 0.0f, nUpper, nLower);
    WCHAR szNew[kTextLen];
    if (nDecimals <= 0)
        swprintf_s(szNew, kTextLen, u"%d", static_cast<int>(fValue));
    else
        FormatDecimal(szNew, fValue, nDecimals);
    WCHAR szOld[kTextLen] = {};
    GetItemText(hDlg, nId, szOld);
    // The text is rewritten only when it differs, because setting a control's text also sends
    // EN_CHANGE to the dialog.
    if (UiTextEqual(szNew, szOld))
        return;
    if (nDecimals <= 0)
        SetDlgItemInt(hDlg, nId, static_cast<UINT>(static_cast<int>(fValue)), FALSE);
    else
        SetWindowTextW(h, szNew);
}

void NormaliseIntEdit(HWND hDlg, int nId, int nUpper)
{
    if (!Control(hDlg, nId))
        return;
    WCHAR szOld[kTextLen] = {};
    GetItemText(hDlg, nId, szOld);
    // Parsing into 64 bits lets a long typed number be clamped rather than wrap. The range is
    // 1..nUpper, so "" or "0" becomes 1.
    long long value = _wtoi64(szOld);
    value = value > nUpper ? nUpper : value < 1 ? 1 : value;
    WCHAR szNew[kTextLen];
    swprintf_s(szNew, kTextLen, u"%d", static_cast<int>(value));
    if (!UiTextEqual(szNew, szOld))
        SetDlgItemInt(hDlg, nId, static_cast<UINT>(value), FALSE);
}

void NormaliseScaleEdit(HWND hDlg, int nId)
{
    HWND h = Control(hDlg, nId);
    if (!h)
        return;
    WCHAR szText[kTextLen] = {};
    GetItemText(hDlg, nId, szText);
    NormaliseDecimalPoint(szText);
    float fValue;
    // An empty text, or a lone "." or "-", becomes 100.0. Anything else is clamped to 50..200 and
    // shown with one decimal.
    if (UiTextEmpty(szText) || UiTextEqual(szText, u".") || UiTextEqual(szText, u"-")) {
        fValue = 100.0f;
    } else {
        fValue = static_cast<float>(_wtof(szText));
        fValue = fValue > 200.0f ? 200.0f : fValue < 50.0f ? 50.0f : fValue;
    }
    FormatDecimal(szText, RoundSigned(fValue, 1), 1);
    SetWindowTextW(h, szText);
}

// ---------------------------------------------------------------------------
// Typing filters.

BOOL ValidateNumberEdit(HWND hDlg, int nId, LPWSTR pszLastText, int nMaxLength, BOOL bMinus)
{
    // Empty text is accepted. Allows at most one point, and a minus only as the first character
    // when bMinus is set: "-1.5" passes, "1-" fails.
    return FilterEdit(hDlg, nId, pszLastText, [&](const WCHAR* t) {
        const size_t length = UiTextLength(t);
        if (length == 0)
            return true;
        if (length > static_cast<size_t>(nMaxLength))
            return false;
        int points = 0;
        for (size_t i = 0; i < length; ++i) {
            if (t[i] == u'.') {
                if (++points > 1)
                    return false;
            } else if (t[i] == u'-') {
                if (i != 0 || !bMinus)
                    return false;
            } else if (!IsDigit(t[i])) {
                return false;
            }
        }
        return true;
    });
}

BOOL ValidateDigitsEdit(HWND hDlg, int nId, LPWSTR pszLastText, int nMaxLength)
{
    // Accepts digits only; empty text passes, and the length is limited to nMaxLength.
    return FilterEdit(hDlg, nId, pszLastText, [&](const WCHAR* t) {
        const size_t length = UiTextLength(t);
        if (length > static_cast<size_t>(nMaxLength))
            return false;
        for (size_t i = 0; i < length; ++i)
            if (!IsDigit(t[i]))
                return false;
        return true;
    });
}

BOOL IsValidPresetName(LPCWSTR pszName)
{
    const size_t length = UiTextLength(pszName);
    // The name becomes the base name of a preset's ini file, so its length must be
    // 1..PRESET_NAME_MAX and it must contain none of the characters Windows forbids in file names.
    if (length == 0 || length > PRESET_NAME_MAX)
        return FALSE;
    for (size_t i = 0; i < length; ++i)
        if (wcschr(u"\"*/:<>?\\|", pszName[i]))
            return FALSE;
    return TRUE;
}

BOOL ValidatePresetNameEdit(HWND hDlg, LPWSTR pszLastText)
{
    return FilterEdit(hDlg, IDC_PRESET_NAME, pszLastText, [](const WCHAR* t) {
        // An empty name may stand while typing; saving refuses it.
        return UiTextEmpty(t) || IsValidPresetName(t);
    });
}

BOOL ValidateDirectoryEdit(HWND hDlg, LPWSTR pszLastText)
{
    // Only the length is checked here; whether the folder exists is left to isDirectoryExist.
    return FilterEdit(hDlg, IDC_LOG_DIRECTORY, pszLastText,
                      [](const WCHAR* t) { return UiTextLength(t) <= DIRECTORY_TEXT_MAX; });
}

// ---------------------------------------------------------------------------
// Utilities.

BOOL RunElevated(LPCWSTR pszProgram, LPCWSTR pszParameters, DWORD* pdwExitCode)
{
    if (!pszParameters || UiTextEmpty(pszProgram) || UiTextEmpty(pszParameters))
        return FALSE;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // The process handle is only requested when the caller wants the exit code.
    info.fMask = pdwExitCode ? SEE_MASK_NOCLOSEPROCESS : SEE_MASK_DEFAULT;
    info.hwnd = nullptr;
    info.lpVerb = u"runas";
    info.lpFile = pszProgram;
    info.lpParameters = pszParameters;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWDEFAULT;
    if (!ShellExecuteExW(&info))
        return FALSE;
    if (pdwExitCode && info.hProcess) {
        // Blocks the calling thread until the elevated program ends. If the user declines
        // elevation, ShellExecuteExW fails and FALSE is returned.
        WaitForSingleObject(info.hProcess, INFINITE);
        if (!GetExitCodeProcess(info.hProcess, pdwExitCode))
            *pdwExitCode = STILL_ACTIVE;
        CloseHandle(info.hProcess);
    }
    return TRUE;
}

LPWSTR LoadResString(HANDLE hHeap, UINT uId)
{
    if (!hHeap)
        return nullptr;
    // 2048 bytes hold 1024 WCHARs, which matches the count passed to LoadStringW. The caller frees
    // the result with HeapFree on the same heap.
    LPWSTR pszText = static_cast<LPWSTR>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 2048));
    if (!pszText)
        return nullptr;
    const int length = LoadStringW(g_hResourceModule, uId, pszText, 1024);
    // A missing or empty string gives null.
    if (length < 1) {
        HeapFree(hHeap, 0, pszText);
        return nullptr;
    }
    // Shrinks in place only, so the pointer never moves; if shrinking fails, the full-size block
    // is kept.
    if (LPVOID pShrunk = HeapReAlloc(hHeap, HEAP_REALLOC_IN_PLACE_ONLY, pszText, (static_cast<SIZE_T>(length) + 1) * 2))
        pszText = static_cast<LPWSTR>(pShrunk);
    return pszText;
}

void GetDocumentsFolder(LPWSTR pszOut)
{
    if (!pszOut)
        return;
    pszOut[0] = 0;
    WCHAR szProfile[kTextLen] = {};
    // A missing variable, or one too long for the buffer, leaves the output empty.
    const DWORD length = GetEnvironmentVariableW(u"USERPROFILE", szProfile, static_cast<DWORD>(kTextLen));
    if (length == 0 || length >= kTextLen)
        return;
    WCHAR szFolder[2 * kTextLen];
    // Built from %USERPROFILE%, not from the shell's known-folder lookup, and copied into the
    // caller's 260-character buffer.
    swprintf_s(szFolder, 2 * kTextLen, u"%s\\Documents", szProfile);
    UiTextCopy(pszOut, kTextLen, szFolder);
}

BOOL isDirectoryExist(LPCWSTR pszPath)
{
    // The exact path is asked for: typed wildcards must not match a folder.
    if (UiTextEmpty(pszPath) || wcschr(pszPath, u'*') || wcschr(pszPath, u'?'))
        return FALSE;
    const DWORD attributes = GetFileAttributesW(pszPath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL isFileWriteable(LPCWSTR pszPath)
{
    // A file that does not exist yet counts as writeable, since it can be created.
    if (!PathFileExistsW(pszPath))
        return TRUE;
    // Opens the existing file for writing with full sharing; backup semantics also lets a
    // directory path be opened.
    HANDLE h = CreateFileW(pszPath, FILE_GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(h);
    return TRUE;
}

void InvalidateEditArea(HWND hDlg, int nId)
{
    if (!hDlg)
        return;
    HWND hEdit = GetDlgItem(hDlg, nId);
    RECT rc;
    // Without the control, the whole dialog's rectangle is used. The rectangle is converted from
    // screen to dialog client coordinates, and its background is erased when repainted.
    if (!GetWindowRect(hEdit ? hEdit : hDlg, &rc))
        return;
    POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
    ScreenToClient(hDlg, &corners[0]);
    ScreenToClient(hDlg, &corners[1]);
    rc = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    InvalidateRect(hDlg, &rc, TRUE);
}
