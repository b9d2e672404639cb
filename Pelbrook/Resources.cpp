// The media manager's string table and dialog templates.  The same tables
// make its satellite resource library, which replaces them when it is
// installed beside the program.
#include <windows.h>

#include "resource.h"

namespace {

const RESOURCE_STRING kStrings[] = {
    {IDS_APP_TITLE, u"Media List"},
};

const RESOURCE_DIALOG_ITEM kMediaListItems[] = {
    RC_LISTBOX(IDC_MEDIA_LIST, 6, 6, 158, 159, WS_VSCROLL | WS_TABSTOP),
    RC_PUSHBUTTON(u"&New...", IDC_MEDIA_NEW, 172, 6, 66, 14, 0),
    RC_PUSHBUTTON(u"&Edit...", IDC_MEDIA_EDIT, 172, 25, 66, 14, 0),
    RC_PUSHBUTTON(u"&Delete", IDC_MEDIA_DELETE, 172, 45, 66, 14, 0),
    RC_PUSHBUTTON(u"E&xit", IDOK, 172, 175, 66, 14, 0),
};

const RESOURCE_DIALOG kDialogs[] = {
    {IDD_MEDIA_LIST, u"Media List", DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU,
     WS_EX_APPWINDOW, 0, 0, 244, 195, u"MS Shell Dlg", 8, kMediaListItems,
     sizeof(kMediaListItems) / sizeof(kMediaListItems[0])},
};

}  // namespace

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    if (pcEntries) *pcEntries = sizeof(kStrings) / sizeof(kStrings[0]);
    return kStrings;
}

extern "C" const RESOURCE_DIALOG* ResourceDialogTable(UINT* pcEntries)
{
    if (pcEntries) *pcEntries = sizeof(kDialogs) / sizeof(kDialogs[0]);
    return kDialogs;
}
