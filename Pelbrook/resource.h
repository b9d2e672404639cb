// Resource ids of the media manager: its own string table, dialog templates
// and icon, carried by the program and by its satellite resource library,
// and the editor's illustrations, carried by the program alone.
#pragma once

// Strings.
#define IDS_ABOUTBOX 101         // the system menu's About item
#define IDS_APP_TITLE 102        // "Media List": the application's name and title
#define IDS_DELETE_FAILED 103
#define IDS_MEDIA_DELETED 104    // in the table, shown nowhere
#define IDS_TYPE_MEDIA_NAME 105
#define IDS_NAME_EXISTS 106
#define IDS_NAME_REGISTERED 107  // %s: the name
#define IDS_INVALID_VALUE 108    // %s: field, field, lower bound, upper bound
#define IDS_OVERWRITE_FORM 109
#define IDS_CANNOT_OVERWRITE 110
#define IDS_FIELD_WIDTH 111
#define IDS_FIELD_LENGTH 112
#define IDS_FIELD_LEFT 113
#define IDS_FIELD_RIGHT 114
#define IDS_FIELD_TOP 115
#define IDS_FIELD_BOTTOM 116
#define IDS_RESTART_TO_APPLY 117
#define IDS_NEW_MEDIA 118
#define IDS_METHOD_CURRENT 120
#define IDS_METHOD_DIRECT_THERMAL 121
#define IDS_METHOD_THERMAL_TRANSFER 122
#define IDS_TYPE_DIE_CUT 123
#define IDS_TYPE_MARKS 124
#define IDS_TYPE_CONTINUOUS_FIXED 125
#define IDS_TYPE_CONTINUOUS_VARIABLE 126
#define IDS_STORE_UNREADABLE 127  // the media store cannot be read
#define IDS_SAVE_FAILED 128       // the medium was not stored
#define IDS_NAME_TOO_LONG 129     // %d: the longest name
#define IDS_UNIT_MM 1057
#define IDS_UNIT_INCH 1058

// System-menu command of the About item.
#define IDM_ABOUTBOX 0x0010

// Dialogs.
#define IDD_ABOUTBOX 100
#define IDD_MEDIA_EDITOR 102
#define IDD_MEDIA_LIST 107
#define IDD_DELETE_MEDIA 156

// The application's icon.
#define IDR_MAINFRAME 128

// Controls of the media list.
#define IDC_MEDIA_NEW 1002
#define IDC_MEDIA_EDIT 1003
#define IDC_MEDIA_DELETE 1004
#define IDC_MEDIA_LIST 1051

// Controls of the delete confirmation.
#define IDC_DELETE_MEDIA_NAME 1053

// Controls of the media editor.
#define IDC_MEDIA_TYPE 1000
#define IDC_MEDIA_NAME 1001
#define IDC_PRINT_METHOD 1002
#define IDC_WIDTH 1003
#define IDC_LENGTH 1004
#define IDC_MARGIN_LEFT 1006
#define IDC_MARGIN_RIGHT 1007
#define IDC_MARGIN_TOP 1008
#define IDC_MARGIN_BOTTOM 1009
#define IDC_GAP_HEIGHT 1011
#define IDC_GAP_OFFSET 1013
#define IDC_MARK_HEIGHT 1015
#define IDC_MARK_OFFSET 1017
#define IDC_PICTURE 1022
#define IDC_LABEL_WIDTH 1023
#define IDC_LABEL_LENGTH 1024
#define IDC_LABEL_LEFT 1025
#define IDC_LABEL_RIGHT 1026
#define IDC_LABEL_TOP 1027
#define IDC_LABEL_BOTTOM 1028
#define IDC_LABEL_NAME 1029
#define IDC_LABEL_TYPE 1030
#define IDC_UNIT_WIDTH 1031
#define IDC_UNIT_LENGTH 1032
#define IDC_UNIT_RIGHT 1033
#define IDC_UNIT_LEFT 1034
#define IDC_UNIT_TOP 1035
#define IDC_UNIT_BOTTOM 1036
#define IDC_LABEL_SIZE 1037
#define IDC_LABEL_MARGINS 1039
#define IDC_UNIT_GAP_HEIGHT 1040
#define IDC_UNIT_GAP_OFFSET 1043
#define IDC_UNIT_MARK_HEIGHT 1048
#define IDC_LABEL_GAP_HEIGHT 1049
#define IDC_LABEL_GAP_OFFSET 1050
#define IDC_LABEL_MARK_HEIGHT 1051
#define IDC_LABEL_MARK_OFFSET 1052
#define IDC_UNIT_MARK_OFFSET 1053
#define IDC_SENSOR_GROUP 1054
#define IDC_USE_PRINTER_SETTINGS 1055
#define IDC_LABEL_METHOD 1056

// The editor's illustrations: one set per group of media types, each a
// base picture and one per size or margin field.
#define IDB_VARIABLE_BASE 180
#define IDB_VARIABLE_BOTTOM 201
#define IDB_VARIABLE_LEFT 202
#define IDB_VARIABLE_LENGTH 203
#define IDB_VARIABLE_TOP 204
#define IDB_VARIABLE_RIGHT 205
#define IDB_VARIABLE_WIDTH 206
#define IDB_DIECUT_LEFT 188
#define IDB_DIECUT_LENGTH 189
#define IDB_DIECUT_RIGHT 190
#define IDB_DIECUT_WIDTH 191
#define IDB_DIECUT_BASE 207
#define IDB_MARKS_BASE 194
#define IDB_MARKS_LEFT 195
#define IDB_MARKS_LENGTH 196
#define IDB_MARKS_RIGHT 197
#define IDB_MARKS_WIDTH 198
