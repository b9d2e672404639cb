// Property sheets: a dialog window that holds the pages and the OK, Cancel
// and Apply buttons. A page's window is made from its template the first
// time the page is shown (WM_INITDIALOG gets the page's record). Leaving a
// page sends it PSN_KILLACTIVE, which it may refuse; the page shown gets
// PSN_SETACTIVE; Apply and OK send PSN_KILLACTIVE to the current page and
// then PSN_APPLY to every page made; Cancel sends PSN_QUERYCANCEL and
// PSN_RESET.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "machine/Machine.h"
#include "platform_test.h"
#include "user32/Window.h"
#include "winbase.h"

// The sheet's own copy of a page record. Its address is the HPROPSHEETPAGE handed to callers.
struct _PSP {
    std::vector<BYTE> record;  // the caller's PROPSHEETPAGEW, dwSize bytes, 8-aligned
    PROPSHEETPAGEW* Page() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
};

namespace {

using kw::user::Get;
using kw::user::WindowPtr;

// Guards LivePages, which CreatePropertySheetPageW, DestroyPropertySheetPage and IsPage reach from
// any thread.
std::mutex g_pagesMutex;
// Kept by address: the page type is a public one, and sets of it would be
// exported with it.
std::set<const void*>& LivePages()
{
    // Allocated once and never deleted, so the set is not destroyed at program exit.
    static auto* s = new std::set<const void*>();
    return *s;
}

// True only for handles that CreatePropertySheetPageW made and DestroyPropertySheetPage has not
// yet destroyed. PSM_ADDPAGE and PropertySheetW use it to refuse any other handle.
bool IsPage(HPROPSHEETPAGE h)
{
    std::lock_guard<std::mutex> lock(g_pagesMutex);
    return LivePages().count(h) != 0;
}

struct SheetPage {
    HPROPSHEETPAGE page = nullptr;
    HWND hwnd = nullptr;
};

// The state of one sheet, attached to the sheet window as classState. current is -1 while no page
// is shown. saved becomes true after an apply that every page accepted, and it decides the sheet's
// result.
struct Sheet {
    std::vector<SheetPage> pages;
    int current = -1;
    bool changed = false;
    bool saved = false;
    DWORD flags = 0;
    HWND hwnd = nullptr;
};

// A page window is placed at (7, 28) in the sheet: the margin, plus the tab height below the top
// margin.
const LONG kMargin = 7;
const LONG kTabHeight = 21;

std::shared_ptr<Sheet> SheetOf(HWND hSheet)
{
    WindowPtr w = Get(hSheet);
    return w ? std::static_pointer_cast<Sheet>(w->classState) : nullptr;
}

// Returns 0 without sending anything when the page window is missing or destroyed, and callers
// read 0 as "no refusal". lParam carries, for example, TRUE or FALSE for PSN_APPLY.
LRESULT Notify(Sheet& s, HWND page, UINT code, LPARAM lParam)
{
    if (!page || !Get(page)) return 0;
    PSHNOTIFY nm = {};
    nm.hdr.hwndFrom = s.hwnd;
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, (LPARAM)&nm);
}

// Null for PSP_DLGINDIRECT pages. Such pages then fail in MakePage and add nothing to the sheet's
// size.
const RESOURCE_DIALOG* PageTemplate(HPROPSHEETPAGE h)
{
    PROPSHEETPAGEW* p = h->Page();
    if (p->dwFlags & PSP_DLGINDIRECT) return nullptr;
    return kw::user::FindDialogTemplate(p->hInstance, p->pszTemplate);
}

// A page whose window still exists is reused. A PSPCB_CREATE callback that returns zero stops the
// creation. The dialog receives the page's record as its creation parameter and is placed below
// the tab strip.
bool MakePage(Sheet& s, size_t index)
{
    SheetPage& sp = s.pages[index];
    if (sp.hwnd && Get(sp.hwnd)) return true;
    PROPSHEETPAGEW* p = sp.page->Page();
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback && !p->pfnCallback(nullptr, PSPCB_CREATE, p)) return false;
    const RESOURCE_DIALOG* t = PageTemplate(sp.page);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    HWND h = kw::user::CreateDialogFromTemplate(*t, p->hInstance, s.hwnd, p->pfnDlgProc, (LPARAM)p, true);
    if (!h) return false;
    SetWindowPos(h, nullptr, kMargin, kMargin + kTabHeight, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    s.pages[index].hwnd = h;
    return true;
}

// Order matters here. The shown page may refuse to be left with a nonzero PSN_KILLACTIVE. The new
// page is then made, and it may refuse with -1 from PSN_SETACTIVE, in which case current stays as
// it was. The new page is shown before the old one is hidden. Example: current 0, index 2 sends
// KILLACTIVE to page 0, makes page 2, sends it SETACTIVE, shows it, hides page 0, and sets current
// to 2.
BOOL SetCurSel(Sheet& s, int index)
{
    if (index < 0 || (size_t)index >= s.pages.size()) return FALSE;
    if (index == s.current) return TRUE;
    HWND old = s.current >= 0 ? s.pages[(size_t)s.current].hwnd : nullptr;
    if (old && Notify(s, old, PSN_KILLACTIVE, 0)) return FALSE;
    if (!MakePage(s, (size_t)index)) return FALSE;
    HWND page = s.pages[(size_t)index].hwnd;
    if (Notify(s, page, PSN_SETACTIVE, 0) == -1) return FALSE;
    ShowWindow(page, SW_SHOW);
    if (old && Get(old)) ShowWindow(old, SW_HIDE);
    s.current = index;
    return TRUE;
}

// ok reaches each page as the PSN_APPLY lParam: TRUE for OK, FALSE for Apply Now. Pages never made
// are skipped. The first page that answers PSNRET_INVALID becomes current, while
// PSNRET_INVALID_NOCHANGEPAGE leaves the shown page in place. Either answer stops the loop with
// saved unchanged.
BOOL Apply(Sheet& s, bool ok)
{
    HWND current = s.current >= 0 ? s.pages[(size_t)s.current].hwnd : nullptr;
    if (current && Notify(s, current, PSN_KILLACTIVE, 0)) return FALSE;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        HWND page = s.pages[i].hwnd;
        if (!page || !Get(page)) continue;
        LRESULT r = Notify(s, page, PSN_APPLY, ok ? TRUE : FALSE);
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID) SetCurSel(s, (int)i);
            return FALSE;
        }
    }
    s.saved = true;
    s.changed = false;
    if (HWND apply = GetDlgItem(s.hwnd, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
    return TRUE;
}

// A nonzero PSN_QUERYCANCEL keeps the sheet open. Otherwise every page ever made gets PSN_RESET,
// and the sheet ends with 1 if an earlier apply succeeded.
void Cancel(Sheet& s)
{
    HWND current = s.current >= 0 ? s.pages[(size_t)s.current].hwnd : nullptr;
    if (current && Notify(s, current, PSN_QUERYCANCEL, 0)) return;
    for (const SheetPage& sp : s.pages)
        if (sp.hwnd) Notify(s, sp.hwnd, PSN_RESET, FALSE);
    EndDialog(s.hwnd, s.saved ? 1 : 0);
}

// A page handle or a window matches, and a null argument matches nothing. Returns -1 when no page
// matches.
int IndexOf(const Sheet& s, HPROPSHEETPAGE page, HWND hwnd)
{
    for (size_t i = 0; i < s.pages.size(); ++i)
        if ((page && s.pages[i].page == page) || (hwnd && s.pages[i].hwnd == hwnd)) return (int)i;
    return -1;
}

INT_PTR CALLBACK SheetProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<Sheet> sheet = SheetOf(hDlg);
    if (!sheet) return FALSE;
    Sheet& s = *sheet;
    // Dialog results travel through DWLP_MSGRESULT. Returning TRUE marks the message as handled.
    auto answer = [&](LONG_PTR v) {
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, v);
        return (INT_PTR)TRUE;
    };
    switch (msg) {
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            // The sheet closes with 1 only when every page accepted. Otherwise it stays open on
            // the page that refused.
            if (Apply(s, true)) EndDialog(hDlg, 1);
            return TRUE;
        case IDCANCEL: Cancel(s); return TRUE;
        case ID_APPLY_NOW: Apply(s, false); return TRUE;
        default: return FALSE;
        }
    case PSM_SETCURSEL: {
        // A page handle in lParam takes precedence over the index in wParam. An unknown handle
        // yields -1, which SetCurSel rejects.
        int index = lParam ? IndexOf(s, (HPROPSHEETPAGE)lParam, nullptr) : (int)wParam;
        return answer(SetCurSel(s, index));
    }
    case PSM_CHANGED:
        s.changed = true;
        if (HWND apply = GetDlgItem(hDlg, ID_APPLY_NOW)) EnableWindow(apply, TRUE);
        return answer(0);
    case PSM_UNCHANGED:
        s.changed = false;
        if (HWND apply = GetDlgItem(hDlg, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
        return answer(0);
    case PSM_APPLY: return answer(Apply(s, false));
    case PSM_PRESSBUTTON: {
        // The button number becomes that button's click, so it follows the same path as a real
        // click. Unknown values do nothing.
        int id = wParam == PSBTN_OK ? IDOK : wParam == PSBTN_CANCEL ? IDCANCEL : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW : 0;
        if (id) SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(hDlg, id));
        return answer(0);
    }
    case PSM_GETCURRENTPAGEHWND: return answer(s.current >= 0 ? (LONG_PTR)s.pages[(size_t)s.current].hwnd : 0);
    case PSM_INDEXTOHWND:
        // wParam is unsigned, so any out-of-range index gives 0. A page never made also gives a
        // null window.
        return answer(wParam < s.pages.size() ? (LONG_PTR)s.pages[wParam].hwnd : 0);
    case PSM_HWNDTOINDEX: return answer(IndexOf(s, nullptr, (HWND)wParam));
    case PSM_ADDPAGE:
        if (!IsPage((HPROPSHEETPAGE)lParam)) return answer(FALSE);
        s.pages.push_back(SheetPage{(HPROPSHEETPAGE)lParam, nullptr});
        return answer(TRUE);
    // When the current page is removed, current is first reset to -1, so the leaving page gets no
    // PSN_KILLACTIVE. A neighbour is then shown: the previous page, or page 1 when page 0 goes.
    // The erase shifts later indices down. Example: current 0, remove 0 shows page 1, then current
    // drops from 1 to 0.
    case PSM_REMOVEPAGE: {
        int index = lParam ? IndexOf(s, (HPROPSHEETPAGE)lParam, nullptr) : (int)wParam;
        if (index < 0 || (size_t)index >= s.pages.size()) return answer(0);
        SheetPage sp = s.pages[(size_t)index];
        if (index == s.current) {
            s.current = -1;
            if (s.pages.size() > 1) SetCurSel(s, index == 0 ? 1 : index - 1);
        }
        s.pages.erase(s.pages.begin() + index);
        if (s.current > index) --s.current;
        if (sp.hwnd && Get(sp.hwnd)) DestroyWindow(sp.hwnd);
        // Runs the page's PSPCB_RELEASE callback and frees its record after its window is gone.
        DestroyPropertySheetPage(sp.page);
        return answer(0);
    }
    case PSM_SETTITLEW: {
        // Titles given as integer resources become empty. PSH_PROPTITLE in wParam appends "
        // Properties".
        std::u16string title = IS_INTRESOURCE((LPCWSTR)lParam) ? u"" : std::u16string(kw::View((LPCWSTR)lParam));
        if (wParam & PSH_PROPTITLE) title += u" Properties";
        SetWindowTextW(hDlg, title.c_str());
        return answer(0);
    }
    // Forwarded to each made page in order. The first nonzero answer stops the loop and becomes
    // the result.
    case PSM_QUERYSIBLINGS:
        for (const SheetPage& sp : s.pages) {
            if (!sp.hwnd) continue;
            if (LRESULT r = SendMessageW(sp.hwnd, PSM_QUERYSIBLINGS, wParam, lParam)) return answer(r);
        }
        return answer(0);
    case PSM_CANCELTOCLOSE:
        // Only the label changes. IDCANCEL still runs Cancel.
        SetDlgItemTextW(hDlg, IDCANCEL, u"Close");
        return answer(0);
    case PSM_GETRESULT: return answer(s.saved ? 1 : 0);
    case WM_NCDESTROY:
        // The pages' windows are gone; their records go with the sheet.
        for (const SheetPage& sp : s.pages) DestroyPropertySheetPage(sp.page);
        s.pages.clear();
        s.current = -1;
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

extern "C" {

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW psp)
{
    // The record must reach at least pfnCallback. Anything shorter is refused.
    if (!psp || psp->dwSize < offsetof(PROPSHEETPAGEW, pfnCallback)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* h = new _PSP();
    // The copy is at least a full PROPSHEETPAGEW and starts zeroed, so fields past the caller's
    // dwSize read as zero.
    h->record.assign(std::max<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEW)), 0);
    memcpy(h->record.data(), psp, psp->dwSize);
    PROPSHEETPAGEW* p = h->Page();
    if (psp->dwSize < sizeof(PROPSHEETPAGEW)) {
        // Fields past the caller's record are absent.
        memset((BYTE*)p + psp->dwSize, 0, sizeof(PROPSHEETPAGEW) - psp->dwSize);
    }
    // A record that ends partway through pcRefParent has those partial bytes dropped, so only a
    // complete pointer is ever counted.
    if (psp->dwSize < offsetof(PROPSHEETPAGEW, pcRefParent) + sizeof(UINT*)) p->pcRefParent = nullptr;
    // The caller's counter goes up here and down in DestroyPropertySheetPage. The callback gets
    // PSPCB_ADDREF, then later PSPCB_RELEASE, with the copied record rather than the caller's.
    if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent) ++*p->pcRefParent;
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_ADDREF, p);
    std::lock_guard<std::mutex> lock(g_pagesMutex);
    LivePages().insert(h);
    return h;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage)
{
    {
        std::lock_guard<std::mutex> lock(g_pagesMutex);
        // The handle is erased under the lock before anything else, so destroying a handle a
        // second time returns FALSE and never releases twice. The callbacks run outside the lock.
        if (!LivePages().erase(hPSPage)) return FALSE;
    }
    PROPSHEETPAGEW* p = hPSPage->Page();
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
    if ((p->dwFlags & PSP_USEREFPARENT) && p->pcRefParent) --*p->pcRefParent;
    delete hPSPage;
    return TRUE;
}

INT_PTR PropertySheetW(LPCPROPSHEETHEADERW h)
{
    // A bad header returns -1 with ERROR_INVALID_PARAMETER.
    if (!h || h->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) || h->nPages == 0 || (!h->ppsp && !h->phpage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto sheet = std::make_shared<Sheet>();
    sheet->flags = h->dwFlags;
    for (UINT i = 0; i < h->nPages; ++i) {
        HPROPSHEETPAGE page;
        if (h->dwFlags & PSH_PROPSHEETPAGE) {
            // The records lie in an array whose stride is the first record's dwSize. Example: with
            // dwSize 64, page 2 starts 128 bytes in.
            const PROPSHEETPAGEW* p = (const PROPSHEETPAGEW*)((const BYTE*)h->ppsp + (size_t)i * h->ppsp->dwSize);
            page = CreatePropertySheetPageW(p);
        } else {
            // Handles that are not live pages are skipped silently, so the sheet may hold fewer
            // pages than nPages.
            page = IsPage(h->phpage[i]) ? h->phpage[i] : nullptr;
        }
        if (page) sheet->pages.push_back(SheetPage{page, nullptr});
    }
    if (sheet->pages.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The sheet is as large as its largest page, with the buttons below.
    SHORT cx = 0, cy = 0;
    for (const SheetPage& sp : sheet->pages)
        if (const RESOURCE_DIALOG* t = PageTemplate(sp.page)) {
            cx = std::max(cx, t->cx);
            cy = std::max(cy, t->cy);
        }
    // Sizes are in dialog units. Example: a largest page of 200 by 150 gives a 208 by 194 sheet,
    // with buttons at y 176 and x 54, 104 and 154.
    SHORT width = (SHORT)(cx + 8), height = (SHORT)(cy + 8 + 14 + 22);
    SHORT by = (SHORT)(height - 18);
    const RESOURCE_DIALOG_ITEM buttons[] = {
        RC_DEFPUSHBUTTON(u"OK", IDOK, (SHORT)(width - 154), by, 50, 14, 0),
        RC_PUSHBUTTON(u"Cancel", IDCANCEL, (SHORT)(width - 104), by, 50, 14, 0),
        RC_PUSHBUTTON(u"&Apply", ID_APPLY_NOW, (SHORT)(width - 54), by, 50, 14, WS_DISABLED),
    };
    std::u16string caption = h->pszCaption && !IS_INTRESOURCE(h->pszCaption) ? std::u16string(kw::View(h->pszCaption)) : u"";
    if (h->dwFlags & PSH_PROPTITLE) caption += u" Properties";
    RESOURCE_DIALOG t = {0,        caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                         0,        0,
                         0,        width,
                         height,   nullptr,
                         0,        buttons,
                         (h->dwFlags & PSH_NOAPPLYNOW) ? 2u : 3u};
    // The sheet's state is attached before its first message.
    HWND hSheet = kw::user::CreateDialogFromTemplate(t, h->hInstance, h->hwndParent, nullptr, 0, false);
    WindowPtr w = Get(hSheet);
    if (!w) return -1;
    sheet->hwnd = hSheet;
    w->classState = sheet;
    // SheetProc is installed only once classState is set, so SheetOf finds the state for every
    // message it handles.
    SetWindowLongPtrW(hSheet, DWLP_DLGPROC, (LONG_PTR)SheetProc);
    // With PSH_USEPSTARTPAGE the sheet starts at page 0. A start page past the end also becomes 0,
    // and if that page refuses, page 0 is tried.
    UINT start = (h->dwFlags & PSH_USEPSTARTPAGE) ? 0 : h->nStartPage;
    if (start >= sheet->pages.size()) start = 0;
    if (!SetCurSel(*sheet, (int)start)) SetCurSel(*sheet, 0);
    if (h->dwFlags & PSH_MODELESS) {
        ShowWindow(hSheet, SW_SHOW);
        // A modeless sheet returns its window, and the caller must end it.
        return (INT_PTR)hSheet;
    }
    HWND owner = h->hwndParent;
    // The owner is disabled only if it was enabled, and only then enabled again, so an owner that
    // was already disabled stays that way.
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled) EnableWindow(owner, FALSE);
    // The result is the EndDialog code set above: 1 after OK, or after Cancel that follows a
    // successful Apply; 0 after Cancel otherwise.
    INT_PTR result = kw::user::RunModal(hSheet, 0);
    if (disabled) EnableWindow(owner, TRUE);
    // The window may already be destroyed by the time the modal loop ends.
    if (Get(hSheet)) DestroyWindow(hSheet);
    return result;
}

BOOL PlatTest_ActivatePage(HWND hSheet, int index)
{
    if (!SheetOf(hSheet)) return FALSE;
    // Posted messages are pumped before returning, so their effects show by the time the test
    // checks. A window that is not a sheet gives FALSE.
    BOOL ok = SendMessageW(hSheet, PSM_SETCURSEL, (WPARAM)index, 0) ? TRUE : FALSE;
    kw::user::PumpPosted();
    return ok;
}

BOOL PlatTest_ApplySheet(HWND hSheet)
{
    if (!SheetOf(hSheet)) return FALSE;
    BOOL ok = SendMessageW(hSheet, PSM_APPLY, 0, 0) ? TRUE : FALSE;
    kw::user::PumpPosted();
    return ok;
}

}  // extern "C"
