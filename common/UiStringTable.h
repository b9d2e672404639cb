// Strings of the UI plug-in's pages and dialogs that both the driver resource
// library and the plug-in's own module carry (the plug-in falls back to its
// own module).  The texts are the driver's own wording, kept exactly.
#pragma once

#include <restable.h>

// These ids are the keys into kUiStrings below; each define has exactly one entry there, and no
// two share a number. Captions and confirmations run from 25 to 33.
#define IDS_CAPTION_EXPORT 25
#define IDS_CAPTION_IMPORT 26
#define IDS_CAPTION_DIRECTORY 27
#define IDS_CAPTION_NEW_PRESET 28
#define IDS_CAPTION_OVERWRITE_PRESET 29
#define IDS_CAPTION_DELETE_PRESET 30
#define IDS_CONFIRM_OVERWRITE_PRESET 31
// A printf-style format taking one string argument, the preset name. IDS_PRESET_NAME_TAKEN,
// IDS_PRESET_MEDIA_DELETED and IDS_PRESET_DAMAGED likewise take one %s each.
#define IDS_PRESET_NAME_LINE 32
#define IDS_CONFIRM_DELETE_PRESET 33
// Message texts, ids 60 to 72.
#define IDS_ACCESS_DENIED 60
#define IDS_SETTINGS_IMPORTED 61
#define IDS_IMPORT_FAILED 62
#define IDS_FILE_NOT_SAVED 63
#define IDS_SETTINGS_EXPORTED 64
#define IDS_EXPORT_FAILED 65
#define IDS_INVALID_FOLDER 66
#define IDS_TYPE_PRESET_NAME 67
#define IDS_PRESET_NAME_TAKEN 68
#define IDS_PRESET_IN_USE 70
#define IDS_PRESET_MEDIA_DELETED 71
#define IDS_PRESET_DAMAGED 72
// Unit names, mm and inch.
#define IDS_UNIT_MM 85
#define IDS_UNIT_INCH 86
// Its text comes from UI_TEXT_CURRENT_SETTINGS, so code that compares names against that literal
// and this table entry cannot drift apart.
#define IDS_CURRENT_SETTINGS 89
#define IDS_NEW_PRESET_NAME 91
#define IDS_BARCODE_WARNING 92
// A filter list made of description and pattern pairs separated by '|' and closed by '||'.
#define IDS_SETTINGS_FILE_FILTER 93

// The name of the settings the block holds, which have no preset file.
#define UI_TEXT_CURRENT_SETTINGS u"Current Settings"

// Being static at namespace scope, the array is copied into every source file that includes this
// header. Entries run in ascending id order from 25 to 93, and all the texts are UTF-16 literals.
static const RESOURCE_STRING kUiStrings[] = {
    {IDS_CAPTION_EXPORT, u"Export"},
    {IDS_CAPTION_IMPORT, u"Import"},
    {IDS_CAPTION_DIRECTORY, u"Directory"},
    {IDS_CAPTION_NEW_PRESET, u"New Print Preset"},
    {IDS_CAPTION_OVERWRITE_PRESET, u"Overwrite Print Preset"},
    {IDS_CAPTION_DELETE_PRESET, u"Delete Print Preset"},
    {IDS_CONFIRM_OVERWRITE_PRESET, u"Are you sure you want to overwrite the print preset with the current settings?"},
    {IDS_PRESET_NAME_LINE, u"Preset Name:  %s"},
    {IDS_CONFIRM_DELETE_PRESET, u"Are you sure you want to delete the following preset?"},
    {IDS_ACCESS_DENIED, u"Access denied. Select another folder."},
    {IDS_SETTINGS_IMPORTED, u"Settings imported."},
    {IDS_IMPORT_FAILED, u"The selected file can not  be imported."},
    {IDS_FILE_NOT_SAVED, u"The file cannot be saved.\nMake sure that it is possible to write to the specified folder."},
    {IDS_SETTINGS_EXPORTED, u"Settings exported."},
    {IDS_EXPORT_FAILED, u"The file cannot be exported."},
    {IDS_INVALID_FOLDER, u"Invalid folder location. Type a valid folder path."},
    {IDS_TYPE_PRESET_NAME, u"Type a preset name."},
    {IDS_PRESET_NAME_TAKEN,
     u"A preset named \"%s\" has already been registered. Specify a different name, and try again."},
    {IDS_PRESET_IN_USE,
     u"Unable to delete the print preset as it is open in another tool. Close the other tool, and then try again. "},
    {IDS_PRESET_MEDIA_DELETED, u"The media in \"%s\" has been deleted. "},
    {IDS_PRESET_DAMAGED, u"The print preset \"%s\" cannot be read: its file is damaged. The current settings are used instead."},
    {IDS_UNIT_MM, u"mm"},
    {IDS_UNIT_INCH, u"inch"},
    {IDS_CURRENT_SETTINGS, UI_TEXT_CURRENT_SETTINGS},
    {IDS_NEW_PRESET_NAME, u"New Preset Name"},
    {IDS_BARCODE_WARNING,
     u"The accuracy of this feature depends on the user's environment, printing material, and label content. "
     u"Some labels may not print correctly or may differ from the original data if the conditions are not "
     u"optimal. For more information, visit the Quenwick support web site at https://support.quenwick.example/."},
    {IDS_SETTINGS_FILE_FILTER, u"Config Files(*.dat)|*.dat|All Files (*.*)|*.*||"},
};
