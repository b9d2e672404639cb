/*
 * Decides whether a settings export file is complete enough to import, by reading its INI keys and
 * testing each key's text against the form its table gives. CheckFile fixes the order: the driver
 * name must match first, then the general keys of COMMON, then the two counts, then PRESET and the
 * numbered PRESET_n and MEDIA_n sections up to those counts. The exported functions add null
 * checks and zero the counts on failure.
 */
#include "SettingsFile.h"

#include <crt_wide.h>

#include "IniValues.h"
#include "MediaStore.h"

const SettingsKey g_PresetKeys[PRESET_KEY_COUNT] = {
    {u"PrintPresetName", SETTINGS_KEY_STRING},
    {u"MediaName", SETTINGS_KEY_STRING},
    {u"PostPrintAction", SETTINGS_KEY_INTEGER},
    {u"Occurrence", SETTINGS_KEY_INTEGER},
    {u"CutInterval", SETTINGS_KEY_INTEGER},
    {u"FeedOffset", SETTINGS_KEY_INTEGER},
    {u"CropPrint", SETTINGS_KEY_INTEGER},
    {u"CropPrintMode", SETTINGS_KEY_INTEGER},
    {u"LabelPaperSize", SETTINGS_KEY_STRING},
    {u"AlgorizationMode", SETTINGS_KEY_INTEGER},
    {u"MirrorImage", SETTINGS_KEY_INTEGER},
    {u"Negative", SETTINGS_KEY_INTEGER},
    {u"180Ratation", SETTINGS_KEY_INTEGER},
    {u"TrimTapeAfterData", SETTINGS_KEY_INTEGER},
    {u"Brightness", SETTINGS_KEY_INTEGER},
    {u"Contract", SETTINGS_KEY_INTEGER},
    {u"PositionAdjustmentOffsetH", SETTINGS_KEY_INTEGER},
    {u"PositionAdjustmentOffsetV", SETTINGS_KEY_INTEGER},
    {u"UseCurrentPrinter", SETTINGS_KEY_INTEGER},
    {u"PrintSpeed", SETTINGS_KEY_INTEGER},
    {u"Darkness", SETTINGS_KEY_INTEGER},
    {u"ScaleX", SETTINGS_KEY_INTEGER},
    {u"ScaleY", SETTINGS_KEY_INTEGER},
};

// MediaName alone is judged by IsPrintableMediaName; the length keys only need to parse as decimal
// numbers, and no range is checked.
const SettingsKey g_MediaSectionKeys[MEDIA_SECTION_KEY_COUNT] = {
    {u"MediaName", SETTINGS_KEY_MEDIA_NAME},
    {u"MediaType", SETTINGS_KEY_INTEGER},
    {u"MediaMethod", SETTINGS_KEY_INTEGER},
    {u"MediaWidth", SETTINGS_KEY_LENGTH},
    {u"MediaLength", SETTINGS_KEY_LENGTH},
    {u"MarginRight", SETTINGS_KEY_LENGTH},
    {u"MarginLeft", SETTINGS_KEY_LENGTH},
    {u"MarginTop", SETTINGS_KEY_LENGTH},
    {u"MarginBottom", SETTINGS_KEY_LENGTH},
    {u"MediaSensorSetting", SETTINGS_KEY_INTEGER},
    {u"GapHeight", SETTINGS_KEY_LENGTH},
    {u"GapOffset", SETTINGS_KEY_LENGTH},
    {u"MarkHeight", SETTINGS_KEY_LENGTH},
    {u"MarkOffset", SETTINGS_KEY_LENGTH},
};

namespace {

const WCHAR kCommon[] = u"COMMON";

// The general keys of "COMMON" besides the driver name and the counts.
const SettingsKey kCommonKeys[] = {
    {u"GrahicFormat", SETTINGS_KEY_INTEGER},
    {u"Unit", SETTINGS_KEY_INTEGER},
    {u"RecordPrinterCode", SETTINGS_KEY_INTEGER},
    {u"OverwriteFilesWithSameName", SETTINGS_KEY_INTEGER},
    {u"LogDirectory", SETTINGS_KEY_STRING},
    {u"Copies", SETTINGS_KEY_INTEGER},
    {u"Collated", SETTINGS_KEY_INTEGER},
};

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Digits only, at most nMax in value; the value into *pnValue.
bool ReadCount(LPCWSTR pszText, INT nMax, INT* pnValue)
{
    // Empty text fails and leading zeros pass ("007" gives 7); the bound is tested after each
    // digit, so with nMax 255 "256" fails on its last digit and nValue never exceeds nMax*10+9.
    // *pnValue is written only on success.
    INT nValue = 0;
    if (!*pszText)
        return false;
    for (LPCWSTR p = pszText; *p; ++p) {
        if (!IsDigit(*p))
            return false;
        nValue = nValue * 10 + (*p - u'0');
        if (nValue > nMax)
            return false;
    }
    *pnValue = nValue;
    return true;
}

// An integer as "%d" writes it: an optional minus and digits, within the
// signed 32-bit range.
bool IsIntegerText(LPCWSTR pszText)
{
    LPCWSTR p = pszText;
    if (*p == u'-')
        ++p;
    if (!*p)
        return false;
    // The running value may reach 2147483648 so that "-2147483648" passes; the last line refuses
    // that magnitude without a minus, so "2147483648" fails while "2147483647" and "-0" pass. A
    // lone "-" fails as empty.
    long long nValue = 0;
    for (; *p; ++p) {
        if (!IsDigit(*p))
            return false;
        nValue = nValue * 10 + (*p - u'0');
        if (nValue > 2147483648LL)
            return false;
    }
    return pszText[0] == u'-' || nValue <= 2147483647LL;
}

// A decimal number: an optional sign, digits with at most one point (at
// least one digit), and an optional exponent.
bool IsNumberText(LPCWSTR pszText)
{
    LPCWSTR p = pszText;
    if (*p == u'-' || *p == u'+')
        ++p;
    // ".5", "5." and "+1.5E-3" pass; ".", "1e" and text with spaces fail, since digits on both
    // sides of the point count together and anything left at the end fails.
    int nDigits = 0;
    for (; IsDigit(*p); ++p)
        ++nDigits;
    if (*p == u'.')
        for (++p; IsDigit(*p); ++p)
            ++nDigits;
    if (nDigits == 0)
        return false;
    if (*p == u'e' || *p == u'E') {
        ++p;
        if (*p == u'-' || *p == u'+')
            ++p;
        if (!IsDigit(*p))
            return false;
        while (IsDigit(*p))
            ++p;
    }
    return *p == 0;
}

bool IsWholeSection(LPCWSTR pszFile, LPCWSTR pszSection, const SettingsKey* pKeys, size_t cKeys)
{
    // Stops at the first key whose text ReadIniKeyText cannot give or whose text does not fit its
    // form; an empty key list gives true.
    for (size_t i = 0; i < cKeys; ++i) {
        WCHAR szText[MAX_PATH];
        if (!ReadIniKeyText(pszFile, pszSection, pKeys[i].pszKey, szText))
            return false;
        switch (pKeys[i].form) {
        case SETTINGS_KEY_INTEGER:
            if (!IsIntegerText(szText))
                return false;
            break;
        case SETTINGS_KEY_LENGTH:
            if (!IsNumberText(szText))
                return false;
            break;
        case SETTINGS_KEY_MEDIA_NAME: {
            WCHAR szName[MAX_PATH];
            ReadIniString(pszFile, pszSection, pKeys[i].pszKey, szName);
            if (!IsPrintableMediaName(szName))
                return false;
            break;
        }
        case SETTINGS_KEY_STRING:
            break;
        }
    }
    return true;
}

bool CheckFile(LPCWSTR pszFile, LPCWSTR pszDriverName, INT* pnPresets, INT* pnMedia)
{
    WCHAR szText[MAX_PATH];
    // Null or empty file names and a null driver name fail before any read; the driver name must
    // then match exactly, case included, as wcscmp compares it.
    if (!pszFile || !*pszFile || !pszDriverName || !ReadIniKeyText(pszFile, kCommon, u"DriverName", szText))
        return false;
    WCHAR szDriver[MAX_PATH];
    ReadIniString(pszFile, kCommon, u"DriverName", szDriver);
    if (wcscmp(szDriver, pszDriverName) != 0)
        return false;
    if (!IsWholeSection(pszFile, kCommon, kCommonKeys, sizeof kCommonKeys / sizeof kCommonKeys[0]))
        return false;
    // The counts must be read before the section loops that use them; ReadCount writes *pnPresets
    // and *pnMedia here, so a file that fails later can still leave counts in them.
    if (!ReadIniKeyText(pszFile, kCommon, u"PresetNum", szText) ||
        !ReadCount(szText, SETTINGS_FILE_PRESET_MAX, pnPresets) ||
        !ReadIniKeyText(pszFile, kCommon, u"MediaNum", szText) || !ReadCount(szText, SETTINGS_FILE_MEDIA_MAX, pnMedia))
        return false;
    // The unnumbered PRESET section is required in addition to PRESET_1 up to the count.
    if (!IsWholeSection(pszFile, u"PRESET", g_PresetKeys, PRESET_KEY_COUNT))
        return false;
    // Sections are numbered from 1: a count of 2 checks _1 and _2, a count of 0 checks none, and
    // sections beyond the count are never read.
    for (INT i = 1; i <= *pnPresets; ++i) {
        WCHAR szSection[MAX_PATH];
        SettingsSectionName(szSection, u"PRESET", i);
        if (!IsWholeSection(pszFile, szSection, g_PresetKeys, PRESET_KEY_COUNT))
            return false;
    }
    for (INT i = 1; i <= *pnMedia; ++i) {
        WCHAR szSection[MAX_PATH];
        SettingsSectionName(szSection, u"MEDIA", i);
        if (!IsWholeSection(pszFile, szSection, g_MediaSectionKeys, MEDIA_SECTION_KEY_COUNT))
            return false;
    }
    return true;
}

}  // namespace

BOOL IsWholeSettingsSection(LPCWSTR pszFile, LPCWSTR pszSection, const SettingsKey* pKeys, size_t cKeys)
{
    // A null file, section or key array gives FALSE without reading the file.
    return pszFile && pszSection && pKeys && IsWholeSection(pszFile, pszSection, pKeys, cKeys) ? TRUE : FALSE;
}

void SettingsSectionName(LPWSTR pszSection, LPCWSTR pszBase, int nIndex)
{
    swprintf_s(pszSection, MAX_PATH, u"%s_%d", pszBase, nIndex);
}

BOOL CheckSettingsExportFile(LPCWSTR pszFile, LPCWSTR pszDriverName, INT* pnPresets, INT* pnMedia)
{
    // CheckFile fills these locals, so the caller's outputs carry counts only when the whole file
    // passed; a file failing in its media sections still reports 0 and 0.
    INT nPresets = 0, nMedia = 0;
    const bool bWhole = CheckFile(pszFile, pszDriverName, &nPresets, &nMedia);
    if (pnPresets)
        *pnPresets = bWhole ? nPresets : 0;
    if (pnMedia)
        *pnMedia = bWhole ? nMedia : 0;
    return bWhole ? TRUE : FALSE;
}
