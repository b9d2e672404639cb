// Library entry, the class-object exports and the class factory.

#include <cstring>
#include <new>

#include "OemUI.h"

// The module that resources come from: the library loaded at attach, or this module's own instance
// when that load fails. It is cleared at detach.
HINSTANCE g_hResourceModule = nullptr;
// Incremented by CreateInstance for each new IOemUI. DllCanUnloadNow allows unloading only while
// this and the lock count are both zero.
LONG g_cComponents = 0;
LONG g_cServerLocks = 0;

namespace {

// Whether g_hResourceModule is a library loaded by the entry routine (and so
// released at detach) rather than the plug-in's own module.
bool g_bResourceLoaded = false;

// "<driver directory>\3\KWMD37Ar.dll"; false when the directory cannot be had
// or the path does not fit.
bool BuildResourcePath(char* pszPath, size_t cbPath)
{
    DWORD cbNeeded = 0;
    pszPath[0] = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(pszPath),
                                    static_cast<DWORD>(cbPath), &cbNeeded))
        return false;
    // The directory text may fill the buffer without a terminator, so the last byte is forced to
    // zero before strlen reads it.
    pszPath[cbPath - 1] = 0;
    static const char kSubFolder[] = "\\3\\";
    static const char kLibrary[] = OEMUI_RESOURCE_LIBRARY;
    // The library name is appended within the first 130 bytes of the buffer.
    const size_t cbLimit = 130;
    const size_t len = std::strlen(pszPath);
    // The check counts the three subfolder characters and the library name with its terminator.
    // For example, a 110-byte directory and an 18-byte name need 131 bytes, which is over 130, so
    // the path is refused.
    if (len + sizeof(kSubFolder) - 1 + sizeof(kLibrary) > cbLimit)
        return false;
    std::memcpy(pszPath + len, kSubFolder, sizeof(kSubFolder) - 1);
    // Because sizeof includes the terminator, this copy also ends the string.
    std::memcpy(pszPath + len + sizeof(kSubFolder) - 1, kLibrary, sizeof(kLibrary));
    return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID /*lpReserved*/)
{
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        // An attach after the module is already set leaves it alone. The flag records whether the
        // module was loaded here, so detach frees only a loaded library and never hInst.
        if (!g_hResourceModule) {
            char szPath[MAX_PATH];
            HMODULE hLoaded = BuildResourcePath(szPath, sizeof(szPath)) ? LoadLibraryA(szPath) : nullptr;
            if (hLoaded) {
                g_hResourceModule = hLoaded;
                g_bResourceLoaded = true;
            } else {
                g_hResourceModule = hInst;
                g_bResourceLoaded = false;
            }
        }
        break;
    case DLL_PROCESS_DETACH:
        if (g_hResourceModule && g_bResourceLoaded)
            FreeLibrary(g_hResourceModule);
        g_hResourceModule = nullptr;
        g_bResourceLoaded = false;
        break;
    default:
        break;
    }
    // Attach succeeds even when the resource library is missing, because the plug-in's own module
    // then serves the resources.
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_OEMUI))
        return CLASS_E_CLASSNOTAVAILABLE;
    IOemUIFactory* pFactory = new (std::nothrow) IOemUIFactory();
    if (!pFactory)
        return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference, and Release drops this function's own. The
    // factory then lives only as long as the caller holds it.
    const HRESULT hr = pFactory->QueryInterface(riid, ppv);
    pFactory->Release();
    return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return (g_cComponents == 0 && g_cServerLocks == 0) ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------
// IOemUIFactory

STDMETHODIMP IOemUIFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) IOemUIFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) IOemUIFactory::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    // The result of the interlocked decrement is returned, so m_cRef is never read after delete.
    if (cRef == 0)
        delete this;
    return static_cast<ULONG>(cRef);
}

STDMETHODIMP IOemUIFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    IOemUI* pOemUI = new (std::nothrow) IOemUI();
    if (!pOemUI)
        return E_OUTOFMEMORY;
    // The count is raised before QueryInterface, so the module cannot unload while the new object
    // exists.
    InterlockedIncrement(&g_cComponents);
    const HRESULT hr = pOemUI->QueryInterface(riid, ppv);
    pOemUI->Release();
    return hr;
}

STDMETHODIMP IOemUIFactory::LockServer(BOOL fLock)
{
    if (fLock)
        InterlockedIncrement(&g_cServerLocks);
    else
        InterlockedDecrement(&g_cServerLocks);
    return S_OK;
}
