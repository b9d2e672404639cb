// Preset files, the preset folder and list, and the settings export file.
// Paths are always absolute: the process's current directory is left alone.

#include <crt_wide.h>

#include "ControlRanges.h"
#include "ModelTables.h"
#include "Presets.h"
#include "SettingsFile.h"
#include "UiControls.h"
#include "UiMedia.h"
#include "UiStringTable.h"
#include "UiText.h"

namespace {

const size_t kTextLen = MAX_PATH;
const WCHAR kCommon[] = u"COMMON";
const WCHAR kPreset[] = u"PRESET";
const WCHAR kMedia[] = u"MEDIA";

// A driver name used as one folder name: nothing that could leave the
// preset folder or is no file name on Windows.
bool IsFolderName(LPCWSTR pszName)
{
    // The name is a field of kTextLen characters; one that fills it has no end.
    const std::u16string_view name = UiFieldText(pszName, kTextLen);
    const size_t length = name.size();
    if (length == 0 || length == kTextLen || name == u"." || name == u"..")
        return false;
    for (size_t i = 0; i < length; ++i)
        if (pszName[i] < 0x20 || wcschr(u"\"*/:<>?\\|", pszName[i]))
            return false;
    return true;
}

bool JoinPresetPath(LPWSTR pszPath, LPCWSTR pszFolder, LPCWSTR pszName)
{
    WCHAR szFile[kTextLen];
    if (swprintf_s(szFile, kTextLen, u"%s.ini", pszName) < 0)
        return false;
    return UiJoinPath(pszPath, kTextLen, pszFolder, szFile);
}

BYTE ReadByte(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, INT nDefault)
{
    return static_cast<BYTE>(GetPrivateProfileIntW(pszSection, pszKey, nDefault, pszFile) & 0xFF);
}

INT ReadInt(LPCWSTR pszFile, LPCWSTR pszSection, LPCWSTR pszKey, INT nDefault)
{
    return static_cast<INT>(GetPrivateProfileIntW(pszSection, pszKey, nDefault, pszFile));
}

bool FileExists(LPCWSTR pszPath)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(pszPath, &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// Hands each "*.ini" entry of the folder to visit until it answers false.
template <typename Visit>
void ForEachIniFile(LPCWSTR pszFolder, Visit visit)
{
    WCHAR szPattern[kTextLen];
    if (!UiJoinPath(szPattern, kTextLen, pszFolder, u"*.ini"))
        return;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(szPattern, &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    while (visit(data) && FindNextFileW(h, &data)) {
    }
    FindClose(h);
}


// Whether a medium of that name is sent with the file's media sections.
bool FileHoldsMedium(LPCWSTR pszFile, LPCWSTR pszName)
{
    const INT count = ReadInt(pszFile, kCommon, u"MediaNum", 0);
    for (INT i = 1; i <= count; ++i) {
        WCHAR szSection[kTextLen], szName[kTextLen];
        SettingsSectionName(szSection, kMedia, i);
        ReadIniString(pszFile, szSection, u"MediaName", szName);
        if (UiTextEqual(szName, pszName))
            return true;
    }
    return false;
}

// An imported preset keeps only what the pages can show and print: a value
// outside what its control holds takes the field's default, and crop print
// stays off on a model without it.
void CheckImportedPreset(const OEMDEV* d, LPCWSTR pszFile, PresetRecord* p)
{
    UINT cActions = 0;
    GetPostPrintActionIds(d->szDriverName, &cActions);
    KeepWithin<BYTE, UINT>(&p->byPostPrintAction, 0, cActions ? cActions - 1 : 0, 0);
    KeepWithin<BYTE, int>(&p->byOccurrence, 0, CUT_OCCURRENCE_COUNT - 1, 0);
    KeepWithin<DWORD, DWORD>(&p->dwCutInterval, 1, kCutIntervalMax, 1);
    KeepWithin<INT, INT>(&p->nFeedOffset, -kFeedOffsetLimit, kFeedOffsetLimit, 0);
    if (!IsCropPrintModel(d->szDriverName))
        p->byCropPrint = 0;
    KeepFlag(&p->byCropPrint, 0);
    KeepFlag(&p->byCropPrintMode, 0);
    if (!IsBuiltInMediaName(p->szLabelPaperSize) && !MediaExists(d->szDriverName, p->szLabelPaperSize) &&
        !FileHoldsMedium(pszFile, p->szLabelPaperSize))
        UiTextCopy(p->szLabelPaperSize, kTextLen, GetDefaultLabelFormName(d->szDriverName));
    KeepWithin<BYTE, int>(&p->byAlgorizationMode, 0, 2, kHalftoneDefault);
    KeepFlag(&p->byMirrorImage, 0);
    KeepFlag(&p->byNegative, 0);
    KeepFlag(&p->by180Rotation, 0);
    KeepFlag(&p->byTrimTapeAfterData, 0);
    KeepWithin<INT, INT>(&p->nBrightness, -kLevelLimit, kLevelLimit, 0);
    KeepWithin<INT, INT>(&p->nContrast, -kLevelLimit, kLevelLimit, 0);
    // The offsets can reach the widest and longest medium of the model.
    ModelLimits limits = {};
    GetModelLimits(d->szDriverName, &limits);
    const INT nWidth = static_cast<INT>(GetMaxMediaWidth(d->szDriverName, POST_PRINT_TEAR, limits.fMaxWidth) * 10.0f);
    const INT nLength = static_cast<INT>(limits.fMaxLength * 10.0f);
    KeepWithin<INT, INT>(&p->nPositionAdjustmentOffsetH, -nWidth, nWidth, 0);
    KeepWithin<INT, INT>(&p->nPositionAdjustmentOffsetV, -nLength, nLength, 0);
    KeepFlag(&p->byUseCurrentPrinter, 1);
    const int row = FindModelLimitsRow(d->szDriverName);
    const UINT cSpeeds = row >= 0 ? GetPrintSpeedCount(row) : 0;
    if (p->byPrintSpeed >= cSpeeds)
        p->byPrintSpeed = kPrintSpeedDefault;
    KeepWithin<BYTE, BYTE>(&p->byDarkness, 0, kDarknessLevels - 1, kDarknessDefault);
    KeepWithin<DWORD, DWORD>(&p->dwScaleX, kScaleMin, kScaleMax, kScaleDefault);
    KeepWithin<DWORD, DWORD>(&p->dwScaleY, kScaleMin, kScaleMax, kScaleDefault);
}

// The folders beside the preset folder that an import of presets uses: the
// new presets are written into the first and take the folder's place, the
// old folder waits under the second until it is removed.
const WCHAR kNewPresetsSuffix[] = u".new";
const WCHAR kOldPresetsSuffix[] = u".old";

bool SiblingFolder(LPCWSTR pszFolder, LPCWSTR pszSuffix, WCHAR (&szSibling)[kTextLen])
{
    return swprintf_s(szSibling, kTextLen, u"%s%s", pszFolder, pszSuffix) > 0;
}

// Removes the files of a folder, then the folder.
void RemoveFolder(LPCWSTR pszFolder)
{
    WCHAR szPattern[kTextLen];
    if (!UiJoinPath(szPattern, kTextLen, pszFolder, u"*"))
        return;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(szPattern, &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            WCHAR szPath[kTextLen];
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                UiJoinPath(szPath, kTextLen, pszFolder, data.cFileName))
                DeleteFileW(szPath);
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    RemoveDirectoryW(pszFolder);
}

// One import of presets at a time per driver, and no clean-up while one
// runs: a named mutex that a process holds while it works on the folders
// (a killed process holds it no longer).  nullptr when another holds it.
HANDLE TakePresetFolders(LPCWSTR pszFolder)
{
    WCHAR szName[kTextLen + 32];
    swprintf_s(szName, kTextLen + 32, u"KWMD37 presets %s", pszFolder);
    for (WCHAR* p = szName; *p; ++p)
        if (*p == u'\\')
            *p = u'/';
    HANDLE h = CreateMutexW(nullptr, FALSE, szName);
    if (h && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

// Brings the preset folder back to one whole set after an import that was
// stopped: new presets not yet in place are dropped, new presets whose
// folder was moved aside take its place, and an old folder is removed.
void FinishPresetFolders(LPCWSTR pszFolder)
{
    WCHAR szNew[kTextLen], szOld[kTextLen];
    if (!SiblingFolder(pszFolder, kNewPresetsSuffix, szNew) || !SiblingFolder(pszFolder, kOldPresetsSuffix, szOld))
        return;
    const bool bNew = isDirectoryExist(szNew), bOld = isDirectoryExist(szOld);
    if (!bNew && !bOld)
        return;
    HANDLE hTaken = TakePresetFolders(pszFolder);
    if (!hTaken)
        return;
    if (!isDirectoryExist(pszFolder) && bOld)
        MoveFileExW(bNew ? szNew : szOld, pszFolder, 0);
    if (isDirectoryExist(pszFolder)) {
        RemoveFolder(szNew);
        RemoveFolder(szOld);
    }
    CloseHandle(hTaken);
}

// Replaces every preset of the folder with those write puts into the new
// folder it is given, whole or not at all: the new presets are written
// beside the folder and take its place by two renames, and an import
// stopped on the way is finished by the next user of the folder.
template <typename Write>
BOOL ReplacePresets(LPCWSTR pszFolder, Write write)
{
    FinishPresetFolders(pszFolder);
    WCHAR szNew[kTextLen], szOld[kTextLen];
    if (!SiblingFolder(pszFolder, kNewPresetsSuffix, szNew) || !SiblingFolder(pszFolder, kOldPresetsSuffix, szOld))
        return FALSE;
    HANDLE hTaken = TakePresetFolders(pszFolder);
    if (!hTaken)
        return FALSE;
    RemoveFolder(szNew);
    BOOL ok = CreateDirectoryW(szNew, nullptr) && write(static_cast<LPCWSTR>(szNew));
    if (ok)
        ok = MoveFileExW(pszFolder, szOld, 0);
    if (ok && !MoveFileExW(szNew, pszFolder, 0)) {
        MoveFileExW(szOld, pszFolder, 0);
        ok = FALSE;
    }
    RemoveFolder(szNew);
    RemoveFolder(szOld);
    CloseHandle(hTaken);
    return ok;
}

// Writes a new file in the folder and puts it in the target's place only
// when every write succeeded, so that a failed or killed writer leaves the
// target as it was.  The new file starts as an empty UTF-16 file, or with
// bKeepTarget as a copy of the target when there is one.
template <typename Write>
BOOL WriteAside(LPCWSTR pszTarget, LPCWSTR pszFolder, LPCWSTR pszPrefix, bool bKeepTarget, Write write)
{
    WCHAR szTemp[kTextLen];
    if (!GetTempFileNameW(pszFolder, pszPrefix, 0, szTemp))
        return FALSE;
    BOOL ok = FALSE;
    if (bKeepTarget && FileExists(pszTarget)) {
        ok = CopyFileW(pszTarget, szTemp, FALSE);
    } else {
        FILE* pFile = nullptr;
        ok = _wfopen_s(&pFile, szTemp, u"w, ccs=UTF-16LE") == 0;
        if (pFile)
            ok &= fclose(pFile) == 0;
    }
    if (ok)
        ok = write(static_cast<LPCWSTR>(szTemp));
    if (ok)
        ok = MoveFileExW(szTemp, pszTarget, MOVEFILE_REPLACE_EXISTING);
    if (!ok)
        DeleteFileW(szTemp);
    return ok;
}

}  // namespace

LPCWSTR CurrentSettingsName(HANDLE hHeap)
{
    LPCWSTR pszText = LoadResString(hHeap, IDS_CURRENT_SETTINGS);
    return pszText ? pszText : UI_TEXT_CURRENT_SETTINGS;
}

// ---------------------------------------------------------------------------
// Files.

BOOL CreateUnicodeIniFile(LPCWSTR pszFile)
{
    FILE* pFile = nullptr;
    const errno_t error = _wfopen_s(&pFile, pszFile, u"r, ccs=UTF-16LE");
    if (error == 0) {
        fclose(pFile);
        return TRUE;
    }
    if (error != ENOENT)
        return FALSE;
    if (_wfopen_s(&pFile, pszFile, u"w, ccs=UTF-16LE") != 0)
        return FALSE;
    fclose(pFile);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The preset folder and list.

BOOL GetPresetFolder(LPCWSTR pszDriverName, LPWSTR pszFolder)
{
    if (!pszFolder)
        return FALSE;
    pszFolder[0] = 0;
    WCHAR szData[kTextLen] = {};
    const DWORD length = GetEnvironmentVariableW(u"PROGRAMDATA", szData, static_cast<DWORD>(kTextLen));
    if (length == 0 || length >= kTextLen || !IsFolderName(pszDriverName))
        return FALSE;
    WCHAR szPath[2 * kTextLen];
    swprintf_s(szPath, 2 * kTextLen, u"%s\\Quenwick\\%s", szData, pszDriverName);
    if (!UiTextCopy(pszFolder, kTextLen, szPath)) {
        pszFolder[0] = 0;
        return FALSE;
    }
    // Whoever asks for the folder first finds it whole after a stopped import.
    FinishPresetFolders(pszFolder);
    return TRUE;
}

BOOL CreatePresetFolder(LPCWSTR pszDriverName)
{
    WCHAR szFolder[kTextLen];
    if (!GetPresetFolder(pszDriverName, szFolder))
        return FALSE;
    WCHAR szParent[kTextLen];
    UiTextCopy(szParent, kTextLen, szFolder);
    PathRemoveFileSpecW(szParent);
    CreateDirectoryW(szParent, nullptr);
    CreateDirectoryW(szFolder, nullptr);
    return isDirectoryExist(szFolder);
}

BOOL CountPresetFiles(LPCWSTR pszFolder, DWORD* pdwCount)
{
    if (!pdwCount)
        return FALSE;
    *pdwCount = 0;
    ForEachIniFile(pszFolder, [&](WIN32_FIND_DATAW&) { return ++*pdwCount <= PRESET_LIST_MAX; });
    return TRUE;
}

BOOL FindIniFile(LPCWSTR pszFolder, NameList* pList, LPCWSTR pszFirst)
{
    if (!pList || !AppendName(pList, pszFirst ? pszFirst : u""))
        return FALSE;
    BOOL bResult = TRUE;
    ForEachIniFile(pszFolder, [&](WIN32_FIND_DATAW& data) {
        if (UiTextEqual(data.cFileName, u".") || UiTextEqual(data.cFileName, u".."))
            return true;
        const size_t length = UiTextLength(data.cFileName);
        if (length >= 4)
            data.cFileName[length - 4] = 0;
        if (!AppendName(pList, data.cFileName)) {
            bResult = FALSE;
            return false;
        }
        return pList->dwCount < PRESET_LIST_MAX;
    });
    return bResult;
}

BOOL PresetExists(HANDLE hHeap, LPCWSTR pszFolder, LPCWSTR pszName)
{
    if (!isDirectoryExist(pszFolder) || !pszName)
        return FALSE;
    NameList list = {};
    BOOL bFound = FALSE;
    if (FindIniFile(pszFolder, &list, CurrentSettingsName(hHeap))) {
        for (DWORD i = 0; i < list.dwCount && !bFound; ++i)
            bFound = _wcsicmp(list.ppszNames[i], pszName) == 0;
    }
    FreeNameList(&list);
    return bFound;
}

void DeleteAllPresetFiles(HANDLE hHeap, LPCWSTR pszDriverName)
{
    WCHAR szFolder[kTextLen];
    if (!GetPresetFolder(pszDriverName, szFolder) || !isDirectoryExist(szFolder))
        return;
    // The list holds at most 100 presets: list again until no file is left
    // or none could be deleted.
    for (bool bProgress = true; bProgress;) {
        bProgress = false;
        NameList list = {};
        if (FindIniFile(szFolder, &list, CurrentSettingsName(hHeap))) {
            for (DWORD i = 1; i < list.dwCount; ++i) {
                WCHAR szPath[kTextLen];
                if (JoinPresetPath(szPath, szFolder, list.ppszNames[i]) && DeleteFileW(szPath))
                    bProgress = true;
            }
        }
        FreeNameList(&list);
    }
}

// ---------------------------------------------------------------------------
// Sections and preset files.

BOOL WritePresetSection(LPCWSTR pszFile, LPCWSTR pszSection, const PresetRecord* p)
{
    if (!p)
        return FALSE;
    BOOL ok = WriteIniString(pszFile, pszSection, u"PrintPresetName", p->szPresetName);
    ok &= WriteIniString(pszFile, pszSection, u"MediaName", p->szMediaName);
    ok &= WriteIniByte(pszFile, pszSection, u"PostPrintAction", p->byPostPrintAction);
    ok &= WriteIniByte(pszFile, pszSection, u"Occurrence", p->byOccurrence);
    ok &= WriteIniInt(pszFile, pszSection, u"CutInterval", static_cast<INT>(p->dwCutInterval));
    ok &= WriteIniInt(pszFile, pszSection, u"FeedOffset", p->nFeedOffset);
    ok &= WriteIniByte(pszFile, pszSection, u"CropPrint", p->byCropPrint);
    ok &= WriteIniByte(pszFile, pszSection, u"CropPrintMode", p->byCropPrintMode);
    ok &= WriteIniString(pszFile, pszSection, u"LabelPaperSize", p->szLabelPaperSize);
    ok &= WriteIniByte(pszFile, pszSection, u"AlgorizationMode", p->byAlgorizationMode);
    ok &= WriteIniByte(pszFile, pszSection, u"MirrorImage", p->byMirrorImage);
    ok &= WriteIniByte(pszFile, pszSection, u"Negative", p->byNegative);
    ok &= WriteIniByte(pszFile, pszSection, u"180Ratation", p->by180Rotation);
    ok &= WriteIniByte(pszFile, pszSection, u"TrimTapeAfterData", p->byTrimTapeAfterData);
    ok &= WriteIniInt(pszFile, pszSection, u"Brightness", p->nBrightness);
    ok &= WriteIniInt(pszFile, pszSection, u"Contract", p->nContrast);
    ok &= WriteIniInt(pszFile, pszSection, u"PositionAdjustmentOffsetH", p->nPositionAdjustmentOffsetH);
    ok &= WriteIniInt(pszFile, pszSection, u"PositionAdjustmentOffsetV", p->nPositionAdjustmentOffsetV);
    ok &= WriteIniByte(pszFile, pszSection, u"UseCurrentPrinter", p->byUseCurrentPrinter);
    ok &= WriteIniByte(pszFile, pszSection, u"PrintSpeed", p->byPrintSpeed);
    ok &= WriteIniByte(pszFile, pszSection, u"Darkness", p->byDarkness);
    ok &= WriteIniInt(pszFile, pszSection, u"ScaleX", static_cast<INT>(p->dwScaleX));
    ok &= WriteIniInt(pszFile, pszSection, u"ScaleY", static_cast<INT>(p->dwScaleY));
    return ok;
}

void ReadPresetSection(LPCWSTR pszFile, LPCWSTR pszSection, PresetRecord* p)
{
    if (!p)
        return;
    ReadIniString(pszFile, pszSection, u"PrintPresetName", p->szPresetName);
    ReadIniString(pszFile, pszSection, u"MediaName", p->szMediaName);
    p->byPostPrintAction = ReadByte(pszFile, pszSection, u"PostPrintAction", 0);
    p->byOccurrence = ReadByte(pszFile, pszSection, u"Occurrence", 0);
    p->dwCutInterval = static_cast<DWORD>(ReadInt(pszFile, pszSection, u"CutInterval", 1));
    p->nFeedOffset = ReadInt(pszFile, pszSection, u"FeedOffset", 0);
    p->byCropPrint = ReadByte(pszFile, pszSection, u"CropPrint", 0);
    p->byCropPrintMode = ReadByte(pszFile, pszSection, u"CropPrintMode", 0);
    ReadIniString(pszFile, pszSection, u"LabelPaperSize", p->szLabelPaperSize);
    p->byAlgorizationMode = ReadByte(pszFile, pszSection, u"AlgorizationMode", 2);
    p->byMirrorImage = ReadByte(pszFile, pszSection, u"MirrorImage", 0);
    p->byNegative = ReadByte(pszFile, pszSection, u"Negative", 0);
    p->by180Rotation = ReadByte(pszFile, pszSection, u"180Ratation", 0);
    p->byTrimTapeAfterData = ReadByte(pszFile, pszSection, u"TrimTapeAfterData", 0);
    p->nBrightness = ReadInt(pszFile, pszSection, u"Brightness", 20);
    p->nContrast = ReadInt(pszFile, pszSection, u"Contract", 0);
    p->nPositionAdjustmentOffsetH = ReadInt(pszFile, pszSection, u"PositionAdjustmentOffsetH", 0);
    p->nPositionAdjustmentOffsetV = ReadInt(pszFile, pszSection, u"PositionAdjustmentOffsetV", 0);
    p->byUseCurrentPrinter = ReadByte(pszFile, pszSection, u"UseCurrentPrinter", 1);
    p->byPrintSpeed = ReadByte(pszFile, pszSection, u"PrintSpeed", 255);
    p->byDarkness = ReadByte(pszFile, pszSection, u"Darkness", 7);
    p->dwScaleX = static_cast<DWORD>(ReadInt(pszFile, pszSection, u"ScaleX", 1000));
    p->dwScaleY = static_cast<DWORD>(ReadInt(pszFile, pszSection, u"ScaleY", 1000));
}

BOOL WriteMediaSection(LPCWSTR pszFile, LPCWSTR pszSection, const LabelMediaRecord* m)
{
    if (!m)
        return FALSE;
    BOOL ok = WriteIniString(pszFile, pszSection, u"MediaName", m->szMediaName);
    ok &= WriteIniByte(pszFile, pszSection, u"MediaType", m->byMediaType);
    ok &= WriteIniByte(pszFile, pszSection, u"MediaMethod", m->byMediaMethod);
    ok &= WriteIniFloat(pszFile, pszSection, u"MediaWidth", m->fMediaWidth);
    ok &= WriteIniFloat(pszFile, pszSection, u"MediaLength", m->fMediaLength);
    ok &= WriteIniFloat(pszFile, pszSection, u"MarginRight", m->fMarginRight);
    ok &= WriteIniFloat(pszFile, pszSection, u"MarginLeft", m->fMarginLeft);
    ok &= WriteIniFloat(pszFile, pszSection, u"MarginTop", m->fMarginTop);
    ok &= WriteIniFloat(pszFile, pszSection, u"MarginBottom", m->fMarginBottom);
    ok &= WriteIniByte(pszFile, pszSection, u"MediaSensorSetting", static_cast<BYTE>(m->dwMediaSensorSetting & 0xFF));
    ok &= WriteIniFloat(pszFile, pszSection, u"GapHeight", m->fGapHeight);
    ok &= WriteIniFloat(pszFile, pszSection, u"GapOffset", m->fGapOffset);
    ok &= WriteIniFloat(pszFile, pszSection, u"MarkHeight", m->fMarkHeight);
    ok &= WriteIniFloat(pszFile, pszSection, u"MarkOffset", m->fMarkOffset);
    return ok;
}

BOOL GetPresetFilePath(LPCWSTR pszFolder, LPCWSTR pszName, LPWSTR pszPath)
{
    if (!pszPath)
        return FALSE;
    pszPath[0] = 0;
    return !UiTextEmpty(pszFolder) && IsValidPresetName(pszName) && JoinPresetPath(pszPath, pszFolder, pszName);
}

BOOL WritePresetFile(LPCWSTR pszFolder, LPCWSTR pszName, PresetRecord* pRecord)
{
    WCHAR szPath[kTextLen];
    if (UiTextEmpty(pszFolder) || !IsValidPresetName(pszName) || !pRecord || !JoinPresetPath(szPath, pszFolder, pszName))
        return FALSE;
    // The preset is written to a new file of the folder, which replaces the
    // old one only once every value is in it.
    return WriteAside(szPath, pszFolder, u"prs", false, [&](LPCWSTR pszTemp) {
        BOOL ok = WriteIniString(pszTemp, kCommon, u"DriverName", pRecord->szDriverName);
        UiTextCopy(pRecord->szPresetName, kTextLen, pszName);
        ok &= WritePresetSection(pszTemp, kPreset, pRecord);
        return ok;
    });
}

BOOL ReadPresetFile(LPCWSTR pszFolder, LPCWSTR pszName, PresetRecord* pRecord)
{
    WCHAR szPath[kTextLen];
    if (UiTextEmpty(pszFolder) || !IsValidPresetName(pszName) || !pRecord || !JoinPresetPath(szPath, pszFolder, pszName) ||
        !FileExists(szPath))
        return FALSE;
    ReadIniString(szPath, kCommon, u"DriverName", pRecord->szDriverName);
    UiTextCopy(pRecord->szPresetName, kTextLen, pszName);
    ReadPresetSection(szPath, kPreset, pRecord);
    return TRUE;
}

BOOL IsDamagedPresetFile(LPCWSTR pszFolder, LPCWSTR pszName)
{
    WCHAR szPath[kTextLen];
    if (UiTextEmpty(pszFolder) || !IsValidPresetName(pszName) || !JoinPresetPath(szPath, pszFolder, pszName) ||
        !FileExists(szPath))
        return FALSE;
    return !ReadIniKeyText(szPath, kCommon, u"DriverName", nullptr) ||
           !IsWholeSettingsSection(szPath, kPreset, g_PresetKeys, PRESET_KEY_COUNT);
}

void PresetToSettings(OEMDEV* d, const PresetRecord* p)
{
    if (!d || !p)
        return;
    UiTextCopy(d->szPrintPresetName, OEMDEV_TEXT_LEN, p->szPresetName);
    UiTextCopy(d->Media.szMediaName, LABEL_MEDIA_NAME_LEN, p->szMediaName);
    UiTextCopy(d->szLabelPaperSize, OEMDEV_TEXT_LEN, p->szLabelPaperSize);
    d->byUseCurrentPrinter = p->byUseCurrentPrinter;
    d->byPrintSpeed = p->byPrintSpeed;
    d->byDarkness = p->byDarkness;
    d->byPostPrintAction = p->byPostPrintAction;
    d->byOccurrence = p->byOccurrence;
    d->dwCutInterval = p->dwCutInterval;
    d->nFeedOffset = p->nFeedOffset;
    d->byAlgorizationMode = p->byAlgorizationMode;
    d->nBrightness = p->nBrightness;
    d->nContrast = p->nContrast;
    d->nPositionAdjustmentOffsetH = p->nPositionAdjustmentOffsetH;
    d->nPositionAdjustmentOffsetV = p->nPositionAdjustmentOffsetV;
    d->byMirrorImage = p->byMirrorImage;
    d->byNegative = p->byNegative;
    d->by180Rotation = p->by180Rotation;
    d->byTrimTapeAfterData = p->byTrimTapeAfterData;
    d->byCropPrint = p->byCropPrint;
    d->byCropPrintMode = p->byCropPrintMode;
    d->dwScaleX = p->dwScaleX;
    d->dwScaleY = p->dwScaleY;
}

void SettingsToPreset(const OEMDEV* d, PresetRecord* p)
{
    if (!d || !p)
        return;
    UiTextCopy(p->szPresetName, kTextLen, d->szPrintPresetName);
    UiTextCopy(p->szDriverName, kTextLen, d->szDriverName);
    UiTextCopy(p->szMediaName, kTextLen, d->Media.szMediaName);
    UiTextCopy(p->szLabelPaperSize, kTextLen, d->szLabelPaperSize);
    p->byUseCurrentPrinter = d->byUseCurrentPrinter;
    p->byPrintSpeed = d->byPrintSpeed;
    p->byDarkness = d->byDarkness;
    p->byPostPrintAction = d->byPostPrintAction;
    p->byOccurrence = d->byOccurrence;
    p->dwCutInterval = d->dwCutInterval;
    p->nFeedOffset = d->nFeedOffset;
    p->byAlgorizationMode = d->byAlgorizationMode;
    p->nBrightness = d->nBrightness;
    p->nContrast = d->nContrast;
    p->nPositionAdjustmentOffsetH = d->nPositionAdjustmentOffsetH;
    p->nPositionAdjustmentOffsetV = d->nPositionAdjustmentOffsetV;
    p->byMirrorImage = d->byMirrorImage;
    p->byNegative = d->byNegative;
    p->by180Rotation = d->by180Rotation;
    p->byTrimTapeAfterData = d->byTrimTapeAfterData;
    p->byCropPrint = d->byCropPrint;
    p->byCropPrintMode = d->byCropPrintMode;
    p->dwScaleX = d->dwScaleX;
    p->dwScaleY = d->dwScaleY;
}

BOOL PresetMatchesSettings(LPCWSTR pszFolder, const OEMDEV* d)
{
    PresetRecord file = {};
    if (!d || !ReadPresetFile(pszFolder, d->szPrintPresetName, &file))
        return FALSE;
    PresetRecord now = {};
    SettingsToPreset(d, &now);
    return UiTextEqual(file.szMediaName, now.szMediaName) && UiTextEqual(file.szLabelPaperSize, now.szLabelPaperSize) &&
           file.byUseCurrentPrinter == now.byUseCurrentPrinter && file.byPrintSpeed == now.byPrintSpeed &&
           file.byDarkness == now.byDarkness && file.byPostPrintAction == now.byPostPrintAction &&
           file.byOccurrence == now.byOccurrence && file.dwCutInterval == now.dwCutInterval &&
           file.nFeedOffset == now.nFeedOffset && file.byAlgorizationMode == now.byAlgorizationMode &&
           file.nBrightness == now.nBrightness && file.nContrast == now.nContrast &&
           file.nPositionAdjustmentOffsetH == now.nPositionAdjustmentOffsetH &&
           file.nPositionAdjustmentOffsetV == now.nPositionAdjustmentOffsetV &&
           file.byMirrorImage == now.byMirrorImage && file.byNegative == now.byNegative &&
           file.by180Rotation == now.by180Rotation && file.byTrimTapeAfterData == now.byTrimTapeAfterData &&
           file.byCropPrint == now.byCropPrint && file.byCropPrintMode == now.byCropPrintMode &&
           file.dwScaleX == now.dwScaleX && file.dwScaleY == now.dwScaleY;
}

// ---------------------------------------------------------------------------
// The settings export file.

namespace {

// Every section of the export into the file; TRUE when every write and
// preset read succeeded.
BOOL WriteExport(LPCWSTR pszFile, HANDLE hHeap, const OEMDEV* d)
{
    BOOL ok = WriteIniString(pszFile, kCommon, u"DriverName", d->szDriverName);
    ok &= WriteIniByte(pszFile, kCommon, u"GrahicFormat", d->byGraphicFormat);
    ok &= WriteIniByte(pszFile, kCommon, u"Unit", d->byUnit);
    ok &= WriteIniByte(pszFile, kCommon, u"RecordPrinterCode", d->byRecordPrinterCode);
    ok &= WriteIniByte(pszFile, kCommon, u"OverwriteFilesWithSameName", d->byOverwriteFilesWithSameName);
    ok &= WriteIniString(pszFile, kCommon, u"LogDirectory", d->szLogDirectory);
    ok &= WriteIniInt(pszFile, kCommon, u"Copies", static_cast<INT>(d->nCopies));
    ok &= WriteIniByte(pszFile, kCommon, u"Collated", d->byCollated);

    PresetRecord record = {};
    SettingsToPreset(d, &record);
    ok &= WritePresetSection(pszFile, kPreset, &record);

    // The count is written also when there is no preset folder, so that
    // every export tells how many presets it holds.
    WCHAR szFolder[kTextLen];
    NameList list = {};
    INT presetCount = 0;
    if (GetPresetFolder(d->szDriverName, szFolder) && isDirectoryExist(szFolder) &&
        FindIniFile(szFolder, &list, CurrentSettingsName(hHeap)))
        presetCount = static_cast<INT>(list.dwCount) - 1;
    ok &= WriteIniInt(pszFile, kCommon, u"PresetNum", presetCount);
    for (INT i = 1; i <= presetCount; ++i) {
        PresetRecord preset = {};
        WCHAR szSection[kTextLen];
        SettingsSectionName(szSection, kPreset, i);
        ok &= ReadPresetFile(szFolder, list.ppszNames[i], &preset);
        ok &= WritePresetSection(pszFile, szSection, &preset);
    }
    FreeNameList(&list);

    std::vector<LabelMediaRecord> media;
    LoadDriverMedia(d->szDriverName, MEDIA_UNIT_MM, &media);
    ok &= WriteIniInt(pszFile, kCommon, u"MediaNum", static_cast<INT>(media.size()));
    for (size_t i = 0; i < media.size(); ++i) {
        WCHAR szSection[kTextLen];
        SettingsSectionName(szSection, kMedia, static_cast<int>(i + 1));
        ok &= WriteMediaSection(pszFile, szSection, &media[i]);
    }
    return ok;
}

}  // namespace

BOOL ExportSettings(LPCWSTR pszFile, HANDLE hHeap, OEMDEV* d)
{
    if (UiTextEmpty(pszFile) || !d)
        return FALSE;
    // The export is written into a new file beside the target, which takes
    // the target's place only when it is whole: a failed or killed export
    // leaves an earlier file as it was.  An earlier file's content is the
    // start, so sections it has beyond the new counts stay.
    WCHAR szFolder[kTextLen];
    if (!UiTextCopy(szFolder, kTextLen, pszFile))
        return FALSE;
    PathRemoveFileSpecW(szFolder);
    return WriteAside(pszFile, UiTextEmpty(szFolder) ? u"." : szFolder, u"exp", true,
                      [&](LPCWSTR pszTemp) { return WriteExport(pszTemp, hHeap, d); });
}

BOOL ImportSettings(LPCWSTR pszFile, HANDLE hHeap, OEMDEV* pOemDev)
{
    // The whole file is checked before anything changes: a damaged file
    // (a count or a number that is no number, a key or a section missing)
    // and another driver's are refused alike.
    INT presetCount = 0;
    if (UiTextEmpty(pszFile) || !pOemDev || !FileExists(pszFile) ||
        !CheckSettingsExportFile(pszFile, pOemDev->szDriverName, &presetCount, nullptr))
        return FALSE;

    // The block takes the file's settings only once its presets replaced
    // the driver's.
    OEMDEV next = *pOemDev;
    OEMDEV* d = &next;
    // Each value is taken only when its control can hold it.
    const BYTE byFormat = IsMvModel(d->szDriverName) ? 0 : 2;
    d->byGraphicFormat = ReadByte(pszFile, kCommon, u"GrahicFormat", byFormat);
    KeepWithin<BYTE, int>(&d->byGraphicFormat, 0, GRAPHIC_FORMAT_COUNT - 1, byFormat);
    d->byUnit = ReadByte(pszFile, kCommon, u"Unit", 0);
    KeepFlag(&d->byUnit, 0);
    d->byRecordPrinterCode = ReadByte(pszFile, kCommon, u"RecordPrinterCode", 0);
    KeepFlag(&d->byRecordPrinterCode, 0);
    d->byOverwriteFilesWithSameName = ReadByte(pszFile, kCommon, u"OverwriteFilesWithSameName", 0);
    KeepFlag(&d->byOverwriteFilesWithSameName, 0);
    ReadIniString(pszFile, kCommon, u"LogDirectory", d->szLogDirectory);
    d->nCopies = static_cast<DWORD>(ReadInt(pszFile, kCommon, u"Copies", 1));
    KeepWithin<DWORD, DWORD>(&d->nCopies, 1, kCopiesMax, 1);
    d->byCollated = ReadByte(pszFile, kCommon, u"Collated", 0);
    KeepFlag(&d->byCollated, 0);

    LPCWSTR pszCurrent = CurrentSettingsName(hHeap);
    PresetRecord record = {};
    ReadPresetSection(pszFile, kPreset, &record);
    CheckImportedPreset(d, pszFile, &record);
    UiTextCopy(record.szDriverName, kTextLen, d->szDriverName);
    // A name that could not be a preset's is never carried into a path.
    if (!IsValidPresetName(record.szPresetName))
        UiTextCopy(record.szPresetName, kTextLen, pszCurrent);
    PresetToSettings(d, &record);

    WCHAR szFolder[kTextLen];
    if (!CreatePresetFolder(d->szDriverName) || !GetPresetFolder(d->szDriverName, szFolder)) {
        if (presetCount > 0)
            return FALSE;
        *pOemDev = next;
        return TRUE;
    }
    const BOOL ok = ReplacePresets(szFolder, [&](LPCWSTR pszNewFolder) {
        BOOL bWritten = TRUE;
        for (INT i = 1; i <= presetCount && bWritten; ++i) {
            PresetRecord preset = {};
            UiTextCopy(preset.szDriverName, kTextLen, d->szDriverName);
            WCHAR szSection[kTextLen];
            SettingsSectionName(szSection, kPreset, i);
            ReadPresetSection(pszFile, szSection, &preset);
            CheckImportedPreset(d, pszFile, &preset);
            if (!IsValidPresetName(preset.szPresetName) || _wcsicmp(preset.szPresetName, pszCurrent) == 0)
                continue;
            WCHAR szName[kTextLen];
            UiTextCopy(szName, kTextLen, preset.szPresetName);
            bWritten = WritePresetFile(pszNewFolder, szName, &preset);
        }
        return bWritten;
    });
    if (ok)
        *pOemDev = next;
    return ok;
}
