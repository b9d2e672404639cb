// The platform's initialisation-file routines on a file of any content:
// section and key lists, values, numbers, and a change written back.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "FuzzMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const WCHAR* szPath = kFuzzSettingsFile;
    FuzzMachine();
    WriteFuzzFile(szPath, data, size);
    WCHAR szSections[4096];
    // With no section and no key, this fills the buffer with every section name, each ended by a
    // NUL. The walk stops at an empty name or at the returned count.
    const DWORD cchSections = GetPrivateProfileStringW(nullptr, nullptr, u"", szSections, 4096, szPath);
    for (DWORD i = 0; i < cchSections && szSections[i];) {
        const WCHAR* pszSection = szSections + i;
        WCHAR szKeys[1024];
        const DWORD cchKeys = GetPrivateProfileStringW(pszSection, nullptr, u"", szKeys, 1024, szPath);
        for (DWORD k = 0; k < cchKeys && szKeys[k];) {
            WCHAR szValue[64];
            // The 64-character buffer truncates longer values. The integer read uses -1 as its
            // default.
            GetPrivateProfileStringW(pszSection, szKeys + k, u"", szValue, 64, szPath);
            GetPrivateProfileIntW(pszSection, szKeys + k, -1, szPath);
            while (k < cchKeys && szKeys[k]) ++k;
            ++k;
        }
        while (i < cchSections && szSections[i]) ++i;
        ++i;
    }
    WritePrivateProfileStringW(u"COMMON", u"Key", u"Value", szPath);
    // A null key deletes the whole PRESET section.
    WritePrivateProfileStringW(u"PRESET", nullptr, nullptr, szPath);
    return 0;
}
