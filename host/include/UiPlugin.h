// The UI plug-in as the printing host drives it: loaded from the
// printer-driver folder through its class-object export.  Used by the
// print-job runner (settings defaults and merging) and by the machine tool
// (the printer event of a new printer).
#pragma once

#include <windows.h>
#include <printoem.h>

#include <string>

#include "OemDev.h"

// The UI plug-in's file in the driver folder's "3" subfolder.
inline constexpr char16_t kUiPluginFile[] = u"KWMD37Au6.dll";

class UiPlugin {
public:
    UiPlugin() = default;
    ~UiPlugin() { Unload(); }
    UiPlugin(const UiPlugin&) = delete;
    UiPlugin& operator=(const UiPlugin&) = delete;

    // Loads the library and makes one plug-in object.  False when the file
    // is missing (*pbMissing set) or the plug-in cannot be made.
    bool Load(bool* pbMissing = nullptr)
    {
        if (pbMissing)
            *pbMissing = false;
        WCHAR szDir[MAX_PATH] = {};
        DWORD cbNeeded = 0;
        if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof(szDir),
                                        &cbNeeded))
            return false;
        szDir[MAX_PATH - 1] = 0;
        const std::u16string path = std::u16string(szDir) + u"\\3\\" + kUiPluginFile;
        m_hModule = LoadLibraryW(path.c_str());
        if (!m_hModule) {
            const DWORD dwError = GetLastError();
            if (pbMissing)
                *pbMissing = dwError == ERROR_MOD_NOT_FOUND || dwError == ERROR_FILE_NOT_FOUND ||
                             dwError == ERROR_PATH_NOT_FOUND;
            return false;
        }
        typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID*);
        FARPROC pfn = GetProcAddress(m_hModule, "DllGetClassObject");
        if (!pfn)
            return false;
        PFN_DllGetClassObject pfnGetClassObject =
            reinterpret_cast<PFN_DllGetClassObject>(reinterpret_cast<void*>(pfn));
        IClassFactory* pFactory = nullptr;
        if (FAILED(pfnGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))) ||
            !pFactory)
            return false;
        const HRESULT hr = pFactory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&m_pOemUI));
        pFactory->Release();
        return SUCCEEDED(hr) && m_pOemUI;
    }

    void Unload()
    {
        if (m_pOemUI)
            m_pOemUI->Release();
        m_pOemUI = nullptr;
        if (m_hModule)
            FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }

    IPrintOemUI* get() const { return m_pOemUI; }
    HMODULE module() const { return m_hModule; }

private:
    HMODULE m_hModule = nullptr;
    IPrintOemUI* m_pOemUI = nullptr;
};

// The UI plug-in's defaults of the private block (cbPrivate bytes), written
// as the host does when it makes the printer's default DEVMODE.  True when
// they were written, or when no UI plug-in is installed (the block is then
// left alone); false when the plug-in is present but fails.
bool UiPlugin_ApplyDefaults(HANDLE hPrinter, DEVMODEW* pPublicDM, OEMDEV* pPrivateDM, DWORD cbPrivate);

// What an application's paper query does before it prints: the host hands
// DeviceCapabilities for the DEVMODE fields and the paper names to the UI
// plug-in, which registers the built-in and stored media as spooler forms
// and leaves the answers to the host.  Same results as UiPlugin_ApplyDefaults.
bool UiPlugin_QueryPapers(HANDLE hPrinter, PWSTR pszPrinterName);

// The UI plug-in's merge of a job's settings (public and private, "in") into
// the live DEVMODE ("out"), as the host does when an application's DEVMODE
// meets the printer's.  Same results as UiPlugin_ApplyDefaults.
bool UiPlugin_Merge(HANDLE hPrinter, DEVMODEW* pPublicIn, DEVMODEW* pPublicOut, OEMDEV* pPrivateIn,
                    OEMDEV* pPrivateOut, DWORD cbPrivate);
