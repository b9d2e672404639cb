// Library entry routine and the two COM exports of the render plug-in.
#include <cstring>
#include <new>

#include "OemUni2.h"

namespace {

const char kResourceLibrary[] = "KWMD37Ar.dll";
// The resource library's full path must fit in this many bytes.
const size_t kResourcePathLimit = 130;

// Appends pszTail to the terminated text in pszPath when the result, with its
// terminator, fits in cbLimit bytes.
bool AppendBounded(char* pszPath, size_t cbLimit, const char* pszTail)
{
    size_t cchPath = strnlen(pszPath, cbLimit);
    size_t cchTail = strlen(pszTail);
    if (cchPath + cchTail + 1 > cbLimit) return false;
    memcpy(pszPath + cchPath, pszTail, cchTail + 1);
    return true;
}

// Loads "<driver directory>\3\KWMD37Ar.dll"; null when the path does not fit
// or the library does not load.
HMODULE LoadResourceLibrary()
{
    char szPath[MAX_PATH] = {};
    DWORD cbNeeded = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szPath), sizeof(szPath),
                                    &cbNeeded)) {
        return nullptr;
    }
    szPath[MAX_PATH - 1] = 0;
    if (!AppendBounded(szPath, sizeof(szPath), "\\3\\")) return nullptr;
    if (!AppendBounded(szPath, kResourcePathLimit, kResourceLibrary)) return nullptr;
    return LoadLibraryA(szPath);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID lpReserved)
{
    (void)lpReserved;
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        g_process.hOwnModule = hInst;
        if (g_process.hResourceModule == nullptr) {
            HMODULE hResource = LoadResourceLibrary();
            g_process.bResourceModuleLoaded = hResource != nullptr;
            g_process.hResourceModule = hResource ? hResource : hInst;
        }
        break;
    case DLL_PROCESS_DETACH:
        if (g_process.bResourceModuleLoaded && g_process.hResourceModule != nullptr) FreeLibrary(g_process.hResourceModule);
        g_process.bResourceModuleLoaded = FALSE;
        g_process.hResourceModule = nullptr;
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;

    COemUni2Factory* pFactory = new (std::nothrow) COemUni2Factory();
    if (pFactory == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = pFactory->QueryInterface(riid, ppv);
    pFactory->Release();  // a failed query destroys the factory
    return hr;
}

extern "C" HRESULT DllCanUnloadNow()
{
    return (g_process.cComponents == 0 && g_process.cServerLocks == 0) ? S_OK : S_FALSE;
}
