// Print presets (one UTF-16 ini file per preset in the driver's folder under
// the program-data folder) and the settings export file (all settings,
// presets and media of a printer in one UTF-16 ini file).
#pragma once

#include <windows.h>

#include "IniValues.h"
#include "LabelMedia.h"
#include "MediaStore.h"
#include "OemDev.h"

// Presets listed: "Current Settings" and at most 100 files.
#define PRESET_LIST_MAX 101
// Files counted: the count stops once it passes the list's size.
#define PRESET_COUNT_MAX 102

// One preset in memory.
struct PresetRecord {
    WCHAR szPresetName[MAX_PATH];
    WCHAR szDriverName[MAX_PATH];
    WCHAR szMediaName[MAX_PATH];
    BYTE byUseCurrentPrinter;
    BYTE byPrintSpeed;
    BYTE byDarkness;
    BYTE byPostPrintAction;
    BYTE byOccurrence;
    DWORD dwCutInterval;
    INT nFeedOffset;
    BYTE byAlgorizationMode;
    INT nBrightness;
    INT nContrast;
    INT nPositionAdjustmentOffsetH;
    INT nPositionAdjustmentOffsetV;
    BYTE byMirrorImage;
    BYTE byNegative;
    BYTE by180Rotation;
    BYTE byTrimTapeAfterData;
    BYTE byCropPrint;
    BYTE byCropPrintMode;
    WCHAR szLabelPaperSize[MAX_PATH];
    DWORD dwScaleX;
    DWORD dwScaleY;
};

// Makes an empty UTF-16LE file (with its byte order mark) unless the file
// exists; an existing file is never emptied.
BOOL CreateUnicodeIniFile(LPCWSTR pszFile);

// "%PROGRAMDATA%\Quenwick\<driver>".  FALSE (buffer emptied) when the driver
// name cannot be a folder name or the path does not fit 259 characters.
BOOL GetPresetFolder(LPCWSTR pszDriverName, LPWSTR pszFolder);
// Makes the preset folder, in two steps.
BOOL CreatePresetFolder(LPCWSTR pszDriverName);
// The number of "*.ini" files of the folder, at most 102; 0 for a missing folder.
BOOL CountPresetFiles(LPCWSTR pszFolder, DWORD* pdwCount);
// The preset list of a folder: pszFirst, then the base names of its "*.ini"
// files, 101 entries at most.  FALSE only when memory runs out.
BOOL FindIniFile(LPCWSTR pszFolder, NameList* pList, LPCWSTR pszFirst);
// The name is an entry of the folder's preset list ("Current Settings"
// included), ignoring case; FALSE when the folder does not exist.
BOOL PresetExists(HANDLE hHeap, LPCWSTR pszFolder, LPCWSTR pszName);
// Deletes every preset file of the driver.
void DeleteAllPresetFiles(HANDLE hHeap, LPCWSTR pszDriverName);

BOOL WritePresetSection(LPCWSTR pszFile, LPCWSTR pszSection, const PresetRecord* pRecord);
void ReadPresetSection(LPCWSTR pszFile, LPCWSTR pszSection, PresetRecord* pRecord);
BOOL WriteMediaSection(LPCWSTR pszFile, LPCWSTR pszSection, const LabelMediaRecord* pMedia);
// The preset's file "<folder>\<name>.ini".  Writing builds a new file and
// puts it in place only when every write succeeded.  Both refuse a name
// that breaks the preset-name rules.
BOOL WritePresetFile(LPCWSTR pszFolder, LPCWSTR pszName, PresetRecord* pRecord);
// The path of a preset's file (260 characters); FALSE (path emptied) for a
// name that breaks the preset-name rules or a path that does not fit.
BOOL GetPresetFilePath(LPCWSTR pszFolder, LPCWSTR pszName, LPWSTR pszPath);
BOOL ReadPresetFile(LPCWSTR pszFolder, LPCWSTR pszName, PresetRecord* pRecord);
// The preset's file is there but does not read completely (its driver name
// or a key of its preset missing, a number that is no number): no preset
// can be taken from it.
BOOL IsDamagedPresetFile(LPCWSTR pszFolder, LPCWSTR pszName);

void PresetToSettings(OEMDEV* pOemDev, const PresetRecord* pRecord);
void SettingsToPreset(const OEMDEV* pOemDev, PresetRecord* pRecord);
// Whether the block's settings are those of its selected preset's file
// (every preset field but the names); FALSE when the file cannot be read.
BOOL PresetMatchesSettings(LPCWSTR pszFolder, const OEMDEV* pOemDev);

// The whole export, written beside the file and put in its place once
// whole; TRUE when every write and preset read succeeded.
BOOL ExportSettings(LPCWSTR pszFile, HANDLE hHeap, OEMDEV* pOemDev);
// The general and preset sections of an export of the same driver (exact
// name): FALSE with nothing changed for a missing file, another driver's or
// a damaged one (CheckSettingsExportFile); otherwise FALSE when a preset
// could not be written.
BOOL ImportSettings(LPCWSTR pszFile, HANDLE hHeap, OEMDEV* pOemDev);

// The text of string 89 ("Current Settings") from the heap.
LPCWSTR CurrentSettingsName(HANDLE hHeap);
