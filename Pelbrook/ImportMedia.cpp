// Import of the media sections of a settings export file.
#include "ImportMedia.h"

#include <cfloat>
#include <cmath>

#include "IniValues.h"

namespace {

const WCHAR kCommon[] = u"COMMON";
const WCHAR kMedia[] = u"MEDIA";
const INT kMediaCountMax = 255;

BYTE ReadByte(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey)
{
    return static_cast<BYTE>(GetPrivateProfileIntW(pszSection, pszKey, 0, pszFile) & 0xFF);
}

// A length written as a decimal text; a missing key reads 0.  The file comes
// from outside: a text that is no finite number reads 0, and one beyond the
// single-precision range gives the largest length of its sign.
FLOAT ReadLength(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey)
{
    WCHAR szText[MAX_PATH] = {};
    ReadIniString(pszFile, pszSection, pszKey, szText);
    const double value = _wtof(szText);
    if (!std::isfinite(value))
        return 0.0f;
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<FLOAT>(value);
}

// A name that can be a key of the store: not empty, no backslash (which
// would name another key), and within the length of a registry key name.
bool IsStorableMediaName(const CString& strName)
{
    return !strName.IsEmpty() && strName.Find(u'\\') < 0 && strName.GetLength() <= 255;
}

}  // namespace

void ReadMediaSection(LPCWSTR pszSettingsFile, LPCWSTR pszSection, MediaItem& item)
{
    static const struct {
        const WCHAR* pszKey;
        BYTE MediaItem::*pbyField;
    } kCodes[] = {
        {u"MediaType", &MediaItem::byMediaType},
        {u"MediaMethod", &MediaItem::byMediaMethod},
        {u"MediaSensorSetting", &MediaItem::byMediaSensorSetting},
    };
    static const struct {
        const WCHAR* pszKey;
        FLOAT MediaItem::*pfField;
    } kLengths[] = {
        {u"MediaWidth", &MediaItem::fMediaWidth}, {u"MediaLength", &MediaItem::fMediaLength},
        {u"MarginRight", &MediaItem::fMarginRight}, {u"MarginLeft", &MediaItem::fMarginLeft},
        {u"MarginTop", &MediaItem::fMarginTop}, {u"MarginBottom", &MediaItem::fMarginBottom},
        {u"GapHeight", &MediaItem::fGapHeight}, {u"GapOffset", &MediaItem::fGapOffset},
        {u"MarkHeight", &MediaItem::fMarkHeight}, {u"MarkOffset", &MediaItem::fMarkOffset},
    };
    WCHAR szName[MAX_PATH] = {};
    ReadIniString(pszSettingsFile, pszSection, u"MediaName", szName);
    item.strMediaName = szName;
    for (const auto& code : kCodes)
        item.*code.pbyField = ReadByte(pszSettingsFile, pszSection, code.pszKey);
    for (const auto& length : kLengths)
        item.*length.pfField = ReadLength(pszSettingsFile, pszSection, length.pszKey);
}

bool ImportMediaSettings(LPCWSTR pszSettingsFile, LPCWSTR pszDriverName, LPCWSTR pszPrinterName)
{
    if (!pszSettingsFile || !*pszSettingsFile || !pszDriverName || !*pszDriverName || !pszPrinterName ||
        !*pszPrinterName)
        return false;
    // A path that does not fit would name another file.
    WCHAR szFile[MAX_PATH];
    if (wcsnlen(pszSettingsFile, MAX_PATH) >= MAX_PATH)
        return false;
    wcscpy_s(szFile, MAX_PATH, pszSettingsFile);
    WIN32_FIND_DATAW findData;
    HANDLE hFind = FindFirstFileW(szFile, &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;

    WCHAR szDriverName[MAX_PATH] = {};
    ReadIniString(szFile, kCommon, u"DriverName", szDriverName);
    // The media list handles at most 255 media; a count beyond that (or a
    // negative one) is no count this driver wrote, and refusing it here keeps
    // the stored media.
    const INT nMedia = static_cast<INT>(GetPrivateProfileIntW(kCommon, u"MediaNum", 0, szFile));
    if (wcscmp(szDriverName, pszDriverName) != 0 || nMedia < 0 || nMedia > kMediaCountMax) {
        FindClose(hFind);
        return false;
    }

    DeleteAllDriverMedia(pszDriverName);
    MediaItem item;
    for (INT i = 1; i <= nMedia; ++i) {
        WCHAR szSection[MAX_PATH];
        swprintf_s(szSection, MAX_PATH, u"%s_%d", kMedia, i);
        item = MediaItem();
        ReadMediaSection(szFile, szSection, item);
        if (!IsStorableMediaName(item.strMediaName))
            continue;
        WriteMediaOnAllPrinters(item, pszDriverName);
        AddOrSetSpoolerForm(pszPrinterName, item.strMediaName, item);
    }
    FindClose(hFind);
    return true;
}
