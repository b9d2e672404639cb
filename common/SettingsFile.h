// The settings export file as a whole: the keys each of its sections holds
// and the check that a file is complete before anything is imported from it.
// The UI plug-in imports its general and preset sections and the media
// manager its media sections; both refuse the same files, so that an import
// changes either everything or nothing.
#pragma once

#include <windows.h>

// Preset sections a settings export file may hold (the preset list's size
// less "Current Settings").
#define SETTINGS_FILE_PRESET_MAX 100
// Media sections a settings export file may hold.
#define SETTINGS_FILE_MEDIA_MAX 255

enum SettingsKeyForm : BYTE {
    SETTINGS_KEY_STRING = 0,  // any text
    SETTINGS_KEY_INTEGER,     // a decimal integer as "%d" writes it
    SETTINGS_KEY_LENGTH,      // a decimal number of millimetres
    SETTINGS_KEY_MEDIA_NAME,  // a medium's name: a string the store takes
};

struct SettingsKey {
    const WCHAR* pszKey;
    SettingsKeyForm form;
};

// The 23 keys of a preset section, in the order they are written.
#define PRESET_KEY_COUNT 23
extern const SettingsKey g_PresetKeys[PRESET_KEY_COUNT];
// The 14 keys of a media section, in the order they are written.
#define MEDIA_SECTION_KEY_COUNT 14
extern const SettingsKey g_MediaSectionKeys[MEDIA_SECTION_KEY_COUNT];

// The section holds every key, each number a number of its form and each
// medium's name one that can be stored and printed.
BOOL IsWholeSettingsSection(LPCWSTR pszFile, LPCWSTR pszSection, const SettingsKey* pKeys, size_t cKeys);

// "<base>_<n>" into a 260-character buffer: PRESET_1, MEDIA_2, ...
void SettingsSectionName(LPWSTR pszSection, LPCWSTR pszBase, int nIndex);

// TRUE when the file is an export of exactly this driver that reads
// completely: "COMMON" with every key, its counts whole numbers within
// their maxima, "PRESET" and every counted preset and media section with
// every key, each number a number of its form and each medium's name one
// that can be stored and printed.  The counts go to the outputs (either may
// be null); they are 0 when the result is FALSE.
BOOL CheckSettingsExportFile(LPCWSTR pszFile, LPCWSTR pszDriverName, INT* pnPresets, INT* pnMedia);
