// Resource ids of the media manager: its own string table and dialog
// templates, carried by the program and by its satellite resource library.
#pragma once

// Strings.
#define IDS_APP_TITLE 102  // "Media List": the application's name and title

// Dialogs.
#define IDD_MEDIA_LIST 107

// Controls of the media list.
#define IDC_MEDIA_NEW 1002
#define IDC_MEDIA_EDIT 1003
#define IDC_MEDIA_DELETE 1004
#define IDC_MEDIA_LIST 1051
