// Import of the media sections of a settings export file.
#include "ImportMedia.h"

#include <cfloat>
#include <cmath>

#include <vector>

#include "CommandLine.h"
#include "IniValues.h"
#include "ModelRules.h"
#include "SettingsFile.h"

namespace {

const WCHAR kMedia[] = u"MEDIA";
// The post-print action Tear, with which some models take wider media.
const BYTE kTearAction = 2;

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

// Every length brought into the model's limits in millimetres, by the rules
// the editor applies to a field that is left, in the order its OK applies
// them.
void LimitToModel(MediaItem& item, const EditorLimits& limits)
{
    const ModelLimits& l = limits.Limits;
    item.fMediaWidth = LimitWidthValue(item.fMediaWidth, l, false);
    item.fMediaLength = LimitLengthValue(item.fMediaLength, l, false);
    item.fMarginBottom = LimitTopOrBottomValue(item.fMarginBottom, item.fMediaLength, false);
    item.fMarginTop = LimitTopOrBottomValue(item.fMarginTop, item.fMediaLength, false);
    const double dMinMargin = MinimumSideMargin(item.fMediaWidth, l.fPrintWidth, false);
    item.fMarginLeft =
        static_cast<FLOAT>(LimitSideMarginValue(item.fMarginLeft, item.fMediaWidth, dMinMargin, false));
    item.fMarginRight =
        static_cast<FLOAT>(LimitSideMarginValue(item.fMarginRight, item.fMediaWidth, dMinMargin, false));
    item.fGapHeight = LimitSensorHeightValue(item.fGapHeight, false);
    item.fGapOffset = LimitGapOffsetValue(item.fGapOffset, false);
    item.fMarkHeight = LimitSensorHeightValue(item.fMarkHeight, false);
    item.fMarkOffset = LimitMarkOffsetValue(item.fMarkOffset, false);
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
    FindClose(hFind);

    // The limits of the model, with the widest medium its editor accepts.
    MediaManagerArgs args;
    args.strDriverName = pszDriverName;
    args.byPostPrintAction = kTearAction;
    EditorLimits limits = {};
    if (!LookUpModel(args))
        return false;
    LoadEditorLimits(args, &limits);

    // The whole file is checked before anything is changed: a damaged file
    // (a count or a value that is no number, a key or a section missing, a
    // name no form can be printed under) changes nothing, and the UI
    // plug-in refuses the same file.
    INT nMedia = 0;
    if (!CheckSettingsExportFile(szFile, pszDriverName, nullptr, &nMedia))
        return false;
    std::vector<MediaItem> media;
    for (INT i = 1; i <= nMedia; ++i) {
        WCHAR szSection[MAX_PATH];
        SettingsSectionName(szSection, kMedia, i);
        MediaItem item;
        ReadMediaSection(szFile, szSection, item);
        LimitToModel(item, limits);
        media.push_back(item);
    }

    // The media replace the driver's in one registry transaction.  A name
    // the store cannot hold under every printer, or whose form the spooler
    // refuses (a system paper size), is skipped whole; the forms go first,
    // as the editor's save does.
    MediaStoreBatch batch;
    if (!AddDeleteAllDriverMedia(&batch, pszDriverName))
        return false;
    for (const MediaItem& item : media) {
        LabelMediaRecord record;
        if (!MediaItemToRecord(item, &record) || !CanStoreMediaName(pszDriverName, record.szMediaName) ||
            !AddOrSetSpoolerForm(pszPrinterName, item.strMediaName, item))
            continue;
        AddMediaOnAllPrinters(&batch, &record, pszDriverName);
    }
    return batch.Commit() == ERROR_SUCCESS;
}
