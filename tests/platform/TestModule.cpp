// A loadable module for the loader tests. Its entry routine records each
// call in the file named by KW_TESTMOD_LOG.
#include <cstdio>
#include <cstdlib>

#include <windows.h>

static void Record(const char* what)
{
    if (const char* log = getenv("KW_TESTMOD_LOG")) {
        if (FILE* f = fopen(log, "a")) {
            fprintf(f, "%s\n", what);
            fclose(f);
        }
    }
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    Record(reason == DLL_PROCESS_ATTACH ? "attach" : reason == DLL_PROCESS_DETACH ? "detach" : "other");
#ifdef KW_TESTMOD_FAIL
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
#else
    return TRUE;
#endif
}

#ifndef KW_TESTMOD_FAIL
static const RESOURCE_STRING kStrings[] = {
    {74, u"No barcodes were detected in the document."},
    {80, u"No further pages will be printed. "},
    {90, u""},
};

extern "C" const RESOURCE_STRING* ResourceStringTable(UINT* pcEntries)
{
    *pcEntries = sizeof kStrings / sizeof kStrings[0];
    return kStrings;
}

extern "C" int TestModuleAnswer() { return 42; }
#endif
