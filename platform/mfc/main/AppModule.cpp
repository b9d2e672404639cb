// The program entry of a framework application, linked into the program
// itself: the command line without the program's name goes to AfxWinMain,
// which runs the application object the program defines.
#include "afxwin.h"

int main()
{
    LPWSTR p = GetCommandLineW();
    // The program's name: a quoted path or everything up to the first blank.
    if (*p == u'"') {
        ++p;
        while (*p && *p != u'"') ++p;
        if (*p == u'"') ++p;
    } else {
        while (*p && *p != u' ' && *p != u'\t') ++p;
    }
    while (*p == u' ' || *p == u'\t') ++p;
    return AfxWinMain(GetModuleHandleW(nullptr), nullptr, p, SW_SHOWDEFAULT);
}
