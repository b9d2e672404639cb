/*
 * Gives the UI the printer's spooler forms as lookups by 1-based position or by name, and keeps
 * the media forms up to date: the built-in media of the model, the stored media of the driver, and
 * the single A4/Letter sheet form of the current unit. FormList reads the printer's level-1 form
 * list once per call and owns it for that call. The model tests choose which built-in media are
 * registered and which medium is the default.
 */
#include "UiMedia.h"

#include "HeapBlock.h"
#include "ModelTables.h"
#include "UiText.h"

namespace {

// The printer's level-1 form list, released with the object.
struct FormList {
    ProcessHeapBlock<FORM_INFO_1W> list;
    DWORD count = 0;
    // When the enumeration fails, the count is forced to 0, so callers treat a failure the same as
    // a printer with no forms.
    explicit FormList(HANDLE hPrinter)
    {
        FORM_INFO_1W* pForms = nullptr;
        if (EnumSpoolerForms(hPrinter, &pForms, &count))
            list.reset(pForms);
        else
            count = 0;
    }
    const FORM_INFO_1W* forms() const { return list.get(); }
};

void RegisterBuiltInMedium(HANDLE hPrinter, LPCWSTR pszDriverName, LPCWSTR pszName)
{
    LabelMediaRecord record = {};
    GetBuiltInMediaDefaults(pszDriverName, pszName, &record, BUILTIN_FALLBACK_4X4);
    AddOrSetSpoolerForm(hPrinter, pszName, &record);
}

}  // namespace

LPCWSTR GetA4LetterFormName(BYTE byUnit)
{
    if (byUnit == 0)
        return MEDIA_NAME_UI_DEFAULT_A4LETTER_MM;
    if (byUnit == 1)
        return MEDIA_NAME_UI_DEFAULT_A4LETTER_INCH;
    return nullptr;
}

BOOL GetFormName(HANDLE hPrinter, WORD wFormIndex, LPWSTR pszFormName, LONG* plMargins)
{
    if (wFormIndex == 0 || !pszFormName || !plMargins)
        return FALSE;
    // The name is cleared first, so every FALSE return after this point leaves an empty text.
    pszFormName[0] = 0;
    FormList list(hPrinter);
    if (list.count == 0)
        return FALSE;
    // Position 1 is list entry 0; with 3 forms, index 4 gives 3 >= 3 and fails. Index 0 was
    // already rejected, so the subtraction is never negative.
    if (static_cast<DWORD>(wFormIndex - 1) >= list.count)
        return FALSE;
    const FORM_INFO_1W& form = list.forms()[wFormIndex - 1];
    UiTextCopy(pszFormName, MAX_PATH, form.pName);
    plMargins[0] = form.ImageableArea.left;
    plMargins[1] = form.ImageableArea.top;
    // FORM_INFO_1 sizes are thousandths of a millimetre, and a right or bottom margin is the
    // distance from the imageable edge to the paper edge: a width of 101600 with imageable right
    // 99600 gives 2000.
    plMargins[2] = form.Size.cx - form.ImageableArea.right;
    plMargins[3] = form.Size.cy - form.ImageableArea.bottom;
    return TRUE;
}

BOOL GetFormIndex(HANDLE hPrinter, LPCWSTR pszFormName, SHORT* pnFormIndex)
{
    if (!pszFormName || !pnFormIndex)
        return FALSE;
    FormList list(hPrinter);
    if (list.count == 0)
        return FALSE;
    *pnFormIndex = static_cast<SHORT>(list.count + 1);
    for (DWORD i = 0; i < list.count; ++i) {
        const LPCWSTR pszName = list.forms()[i].pName;
        // A match is a result of 0.
        if (pszName && MediaNamesEqual(pszFormName, pszName) == 0) {
            *pnFormIndex = static_cast<SHORT>(i + 1);
            return TRUE;
        }
    }
    return FALSE;
}

void RegisterBuiltInForms(HANDLE hPrinter)
{
    WCHAR szDriverName[MAX_PATH] = {};
    GetPrinterDriverName(hPrinter, szDriverName, nullptr);
    // MV models get only the 2X4 medium.
    if (IsMvModel(szDriverName)) {
        RegisterBuiltInMedium(hPrinter, szDriverName, u"2X4");
        return;
    }
    RegisterBuiltInMedium(hPrinter, szDriverName, u"2X4");
    RegisterBuiltInMedium(hPrinter, szDriverName, u"4X4");
    RegisterBuiltInMedium(hPrinter, szDriverName, u"4X6");
    if (IsHk94Model(szDriverName) || IsHk95Model(szDriverName))
        RegisterBuiltInMedium(hPrinter, szDriverName, u"6X8");
}

void RegisterDriverMediaForms(HANDLE hPrinter)
{
    SyncDriverForms(hPrinter);
}

void AddPageSizeOnPrinter(HANDLE hPrinter, BYTE byUnit)
{
    if (!hPrinter)
        return;
    LPCWSTR pszName = nullptr;
    // The other unit's form is deleted before anything else, so at most one of the two sheet forms
    // remains, even when the wanted one already exists.
    if (byUnit == 0) {
        DeleteFormW(hPrinter, MEDIA_NAME_UI_DEFAULT_A4LETTER_INCH);
        pszName = MEDIA_NAME_UI_DEFAULT_A4LETTER_MM;
    } else if (byUnit == 1) {
        DeleteFormW(hPrinter, MEDIA_NAME_UI_DEFAULT_A4LETTER_MM);
        pszName = MEDIA_NAME_UI_DEFAULT_A4LETTER_INCH;
    } else {
        return;
    }
    // An existing form is kept as it is and is not overwritten.
    if (SpoolerFormExists(hPrinter, pszName))
        return;
    LabelMediaRecord record = {};
    UiTextCopy(record.szMediaName, LABEL_MEDIA_NAME_LEN, pszName);
    record.fMediaWidth = A4LETTER_FORM_WIDTH_MM;
    record.fMediaLength = A4LETTER_FORM_LENGTH_MM;
    AddOrSetSpoolerForm(hPrinter, pszName, &record);
}

void AddPageSize(LPCWSTR pszPrinterName, BYTE byUnit)
{
    if (UiTextEmpty(pszPrinterName))
        return;
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW defaults = {};
    // Full access, because this handle both deletes forms and adds them.
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    if (!OpenPrinterW(pszPrinterName, &hPrinter, &defaults) || !hPrinter)
        return;
    AddPageSizeOnPrinter(hPrinter, byUnit);
    ClosePrinter(hPrinter);
}

LPCWSTR GetDefaultMediaName(LPCWSTR pszDriverName)
{
    if (IsHk94Model(pszDriverName) || IsHk95Model(pszDriverName))
        return u"6X8";
    return u"4X6";
}

int GetDefaultBuiltInIndex(LPCWSTR pszDriverName)
{
    if (IsMvModel(pszDriverName))
        return BUILTIN_INDEX_2X4;
    if (IsHk94Model(pszDriverName) || IsHk95Model(pszDriverName))
        return BUILTIN_INDEX_6X8;
    return BUILTIN_INDEX_4X6;
}

LPCWSTR GetDefaultLabelFormName(LPCWSTR pszDriverName)
{
    return IsMvModel(pszDriverName) ? u"2X4" : GetDefaultMediaName(pszDriverName);
}
