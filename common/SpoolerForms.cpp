#include "SpoolerForms.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "HeapBlock.h"
#include "MediaStore.h"
#include "SizedCall.h"

LONG MillimetresToMicrometres(FLOAT fMillimetres)
{
    const FLOAT fProduct = fMillimetres * 1000.0f;
    if (!(fProduct == fProduct))
        return 0;
    if (fProduct >= 2147483647.0f)
        return INT32_MAX;
    if (fProduct <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<LONG>(fProduct);
}

namespace {

// a - b, held within the 32-bit range (a saturated margin must not wrap the
// imageable edge around).
LONG SaturatingDifference(LONG a, LONG b)
{
    const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    return static_cast<LONG>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

}  // namespace

void MakeSpoolerForm(LabelMediaRecord* pRecord, FORM_INFO_1W* pForm)
{
    const bool bVariable = pRecord->byMediaType == LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE;
    pForm->Flags = 0;
    pForm->pName = pRecord->szMediaName;
    pForm->Size.cx = MillimetresToMicrometres(pRecord->fMediaWidth);
    pForm->Size.cy = MillimetresToMicrometres(pRecord->fMediaLength);
    pForm->ImageableArea.left = MillimetresToMicrometres(pRecord->fMarginLeft);
    pForm->ImageableArea.top = bVariable ? MillimetresToMicrometres(pRecord->fMarginTop) : 0;
    pForm->ImageableArea.right = SaturatingDifference(pForm->Size.cx, MillimetresToMicrometres(pRecord->fMarginRight));
    pForm->ImageableArea.bottom =
        bVariable ? SaturatingDifference(pForm->Size.cy, MillimetresToMicrometres(pRecord->fMarginBottom))
                  : pForm->Size.cy;
}

BOOL EnumSpoolerForms(HANDLE hPrinter, FORM_INFO_1W** ppForms, DWORD* pcForms)
{
    *ppForms = nullptr;
    *pcForms = 0;
    if (hPrinter == nullptr)
        return FALSE;
    DWORD cReturned = 0;
    LPBYTE pForms = nullptr;
    if (!CallWithSizedBuffer([hPrinter, &cReturned](LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded) {
            return EnumFormsW(hPrinter, 1, pBuf, cbBuf, pcbNeeded, &cReturned);
        }, &pForms))
        return FALSE;
    ProcessHeapBlock<BYTE> forms(pForms);
    if (pForms == nullptr || cReturned == 0)
        return FALSE;
    *ppForms = reinterpret_cast<FORM_INFO_1W*>(forms.release());
    *pcForms = cReturned;
    return TRUE;
}

namespace {

// Hands the printer's first spooler form of that name (and its index in the
// list) to use; FALSE when there is none or the forms cannot be listed.
template <typename Use>
BOOL FindSpoolerForm(HANDLE hPrinter, LPCWSTR pszFormName, Use use)
{
    FORM_INFO_1W* pForms = nullptr;
    DWORD cForms = 0;
    if (!EnumSpoolerForms(hPrinter, &pForms, &cForms))
        return FALSE;
    const ProcessHeapBlock<FORM_INFO_1W> forms(pForms);
    BOOL bFound = FALSE;
    for (DWORD i = 0; i < cForms && !bFound; ++i) {
        if (pForms[i].pName != nullptr && MediaNamesEqual(pForms[i].pName, pszFormName) == 0) {
            use(pForms[i], i);
            bFound = TRUE;
        }
    }
    return bFound;
}

}  // namespace

BOOL SpoolerFormExists(HANDLE hPrinter, LPCWSTR pszFormName)
{
    if (pszFormName == nullptr || IsBuiltInMediaName(pszFormName))
        return FALSE;
    return FindSpoolerForm(hPrinter, pszFormName, [](const FORM_INFO_1W&, DWORD) {});
}

BOOL AddOrSetSpoolerForm(HANDLE hPrinter, LPCWSTR pszFormName, const LabelMediaRecord* pRecord)
{
    if (pszFormName == nullptr || pRecord == nullptr)
        return FALSE;
    LabelMediaRecord record = *pRecord;
    record.szMediaName[LABEL_MEDIA_NAME_LEN - 1] = 0;
    FORM_INFO_1W form = {};
    MakeSpoolerForm(&record, &form);
    if (!SpoolerFormExists(hPrinter, pszFormName))
        AddFormW(hPrinter, 1, reinterpret_cast<LPBYTE>(&form));
    return SetFormW(hPrinter, pszFormName, 1, reinterpret_cast<LPBYTE>(&form));
}

BOOL AddOrSetSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName,
                         const LabelMediaRecord* pRecord)
{
    HANDLE hPrinter = OpenPrinterForForms(pszPrinterName);
    if (hPrinter == nullptr)
        return FALSE;
    const BOOL bResult = AddOrSetSpoolerForm(hPrinter, pszFormName, pRecord);
    ClosePrinter(hPrinter);
    return bResult;
}

void DeleteSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName)
{
    HANDLE hPrinter = OpenPrinterForForms(pszPrinterName);
    if (hPrinter == nullptr)
        return;
    if (pszFormName != nullptr)
        DeleteFormW(hPrinter, pszFormName);
    ClosePrinter(hPrinter);
}

HANDLE OpenPrinterForForms(LPCWSTR pszPrinterName)
{
    if (pszPrinterName == nullptr)
        return nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(pszPrinterName, &hPrinter, &defaults))
        return nullptr;
    return hPrinter;
}

BOOL GetFormSize(HANDLE hPrinter, LPCWSTR pszFormName, WORD* pwIndex, RECTL* pMargins,
                 SIZEL* pSize)
{
    if (pszFormName == nullptr || pMargins == nullptr)
        return FALSE;
    return FindSpoolerForm(hPrinter, pszFormName, [&](const FORM_INFO_1W& form, DWORD i) {
        if (pwIndex != nullptr)
            *pwIndex = static_cast<WORD>(i + 1);
        if (pSize != nullptr)
            *pSize = form.Size;
        pMargins->left = form.ImageableArea.left;
        pMargins->top = form.ImageableArea.top;
        pMargins->right = form.Size.cx - form.ImageableArea.right;
        pMargins->bottom = form.Size.cy - form.ImageableArea.bottom;
    });
}

namespace {

// One medium name as the driver's printers hold it: every printer that holds
// a name equal to it ignoring case, in walk order, with that printer's
// spelling.
struct HeldMedium {
    struct Holder {
        DWORD dwPrinter;     // index into the printer list
        LPCWSTR pszName;     // the subkey's own spelling (owned by a name list)
        size_t nWalkOrder;   // position in the walk over all printers' subkeys
    };
    std::vector<Holder> holders;
};

bool SameForm(const FORM_INFO_1W& a, const FORM_INFO_1W& b)
{
    return a.Size.cx == b.Size.cx && a.Size.cy == b.Size.cy && a.ImageableArea.left == b.ImageableArea.left &&
           a.ImageableArea.top == b.ImageableArea.top && a.ImageableArea.right == b.ImageableArea.right &&
           a.ImageableArea.bottom == b.ImageableArea.bottom;
}

std::u16string UpperCaseKey(LPCWSTR pszName)
{
    WCHAR szUpper[MAX_PATH];
    size_t n = 0;
    for (; n < MAX_PATH - 1 && pszName[n] != 0; ++n)
        szUpper[n] = pszName[n];
    szUpper[n] = 0;
    _wcsupr_s(szUpper, MAX_PATH);
    return std::u16string(szUpper);
}

}  // namespace

void SyncDriverForms(HANDLE hPrinter)
{
    WCHAR szDriverName[MAX_PATH] = {};
    if (!GetPrinterDriverName(hPrinter, szDriverName, nullptr))
        return;
    NameList printers = {};
    if (!GetPrintersOfDriver(szDriverName, &printers)) {
        FreeNameList(&printers);
        return;
    }

    // Registering a medium on every printer that holds it, printer after
    // printer, leaves each form with the values of the last printer whose
    // record reads, named as the first printer whose record reads spells
    // it, and adds new forms in the order of those first reads.  The same
    // end state comes from reading only the records that decide it, and the
    // spooler is touched only for forms that differ from it: on a machine
    // with many media and printers a job would otherwise spend seconds
    // re-registering forms that are already there.
    std::vector<NameList> names(printers.dwCount, NameList{});
    std::vector<std::u16string> order;   // upper-cased names in walk order of first appearance
    std::unordered_map<std::u16string, HeldMedium> media;
    size_t nWalk = 0;
    for (DWORD p = 0; p < printers.dwCount; ++p) {
        ListPrinterMediaNames(printers.ppszNames[p], &names[p]);
        for (DWORD i = 0; i < names[p].dwCount; ++i) {
            LPCWSTR pszName = names[p].ppszNames[i];
            auto [it, bNew] = media.try_emplace(UpperCaseKey(pszName));
            if (bNew)
                order.push_back(it->first);
            it->second.holders.push_back({p, pszName, nWalk++});
        }
    }

    // The job printer's forms as the spooler has them now; the first form of
    // a name is the one the spooler's calls find.
    std::unordered_map<std::u16string, FORM_INFO_1W> known;
    FORM_INFO_1W* pForms = nullptr;
    DWORD cForms = 0;
    const ProcessHeapBlock<FORM_INFO_1W> forms(EnumSpoolerForms(hPrinter, &pForms, &cForms) ? pForms : nullptr);
    for (DWORD i = 0; forms && i < cForms; ++i)
        if (pForms[i].pName != nullptr)
            known.try_emplace(UpperCaseKey(pForms[i].pName), pForms[i]);

    auto readAt = [&](const HeldMedium::Holder& h, LabelMediaRecord* pRecord) {
        WCHAR szFormsKey[MAX_PATH];
        return BuildFormsKeyPath(printers.ppszNames[h.dwPrinter], szFormsKey) &&
               ReadMediaRecord(szFormsKey, szDriverName, h.pszName, pRecord);
    };

    // Forms to write, by the walk position of their first readable record.
    struct Pending {
        size_t nFirstRead;
        const HeldMedium::Holder* pFirst;
        const HeldMedium::Holder* pLast;
        LabelMediaRecord first;
        LabelMediaRecord last;
    };
    std::vector<Pending> pending;
    LabelMediaRecord record = {};
    for (const std::u16string& key : order) {
        const HeldMedium& medium = media[key];
        // The values that stay: the last printer whose record reads.
        const HeldMedium::Holder* pLast = nullptr;
        for (size_t k = medium.holders.size(); k-- > 0;) {
            if (readAt(medium.holders[k], &record)) {
                pLast = &medium.holders[k];
                break;
            }
        }
        if (pLast == nullptr)
            continue;
        LabelMediaRecord last = record;
        last.szMediaName[LABEL_MEDIA_NAME_LEN - 1] = 0;
        FORM_INFO_1W form = {};
        MakeSpoolerForm(&last, &form);
        auto have = known.find(key);
        if (have != known.end() && SameForm(have->second, form))
            continue;   // registering it again would change nothing
        // A form the printer lacks is added under the spelling (and first
        // with the values) of the first printer whose record reads.
        const HeldMedium::Holder* pFirst = pLast;
        LabelMediaRecord first = last;
        if (have == known.end()) {
            for (const HeldMedium::Holder& h : medium.holders) {
                if (&h == pLast)
                    break;
                if (readAt(h, &record)) {
                    pFirst = &h;
                    first = record;
                    break;
                }
            }
        }
        pending.push_back({pFirst->nWalkOrder, pFirst, pLast, first, last});
    }
    std::sort(pending.begin(), pending.end(),
              [](const Pending& a, const Pending& b) { return a.nFirstRead < b.nFirstRead; });
    for (const Pending& p : pending) {
        if (p.pLast != p.pFirst)
            AddOrSetSpoolerForm(hPrinter, p.pFirst->pszName, &p.first);
        AddOrSetSpoolerForm(hPrinter, p.pLast->pszName, &p.last);
    }

    for (NameList& list : names)
        FreeNameList(&list);
    FreeNameList(&printers);
}
