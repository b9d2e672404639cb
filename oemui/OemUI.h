// The UI plug-in: class factory, the plug-in object with every slot of
// IPrintOemUI, the property-sheet callbacks and the routines behind the
// settings block's defaults, conversion and merging and the printer events.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemDev.h"

// ---------------------------------------------------------------------------
// Process-wide state.

// The driver resource library, or this library's own module when that could
// not be loaded: the module of every dialog template, bitmap and string.
extern HINSTANCE g_hResourceModule;
// Live IOemUI objects and IClassFactory::LockServer count.
extern LONG g_cComponents;
extern LONG g_cServerLocks;
// Selections of the first three plug-in items of the printer-properties
// sheet, kept between activations of the sheet.
extern LONG g_PrinterItemValues[3];

// Name of the driver resource library in the driver folder's "3" subfolder.
#define OEMUI_RESOURCE_LIBRARY "KWMD37Ar.dll"

// ---------------------------------------------------------------------------
// Library exports.

extern "C" BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID lpReserved);
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow();

// ---------------------------------------------------------------------------
// Class factory.

class IOemUIFactory : public IClassFactory {
public:
    IOemUIFactory() : m_cRef(1) {}
    virtual ~IOemUIFactory() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

private:
    LONG m_cRef;
};

// ---------------------------------------------------------------------------
// The plug-in object.

class IOemUI : public IPrintOemUI {
public:
    IOemUI() : m_cRef(1), m_pOEMHelp(nullptr) {}
    virtual ~IOemUI() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
    STDMETHODIMP DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
    STDMETHODIMP PublishDriverInterface(IUnknown* pIUnknown) override;
    STDMETHODIMP CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) override;
    STDMETHODIMP DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
    STDMETHODIMP DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
    STDMETHODIMP DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo, PDEVMODEW pPublicDM,
                                 PVOID pOEMDM) override;
    STDMETHODIMP DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName,
                                    WORD wCapability, PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                    DWORD dwOld, DWORD* dwResult) override;
    STDMETHODIMP UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) override;
    STDMETHODIMP PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) override;
    STDMETHODIMP DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) override;
    STDMETHODIMP QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                   ULONG ulQueryMode, VOID* pvProfileData, ULONG* pcbProfileData,
                                   FLONG* pflProfileData) override;
    STDMETHODIMP FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) override;
    STDMETHODIMP UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) override;

    IPrintOemDriverUI* Helper() const { return m_pOEMHelp; }

private:
    LONG m_cRef;
    IPrintOemDriverUI* m_pOEMHelp;
};

// ---------------------------------------------------------------------------
// Common property-sheet callbacks and host option-item helpers.

LONG APIENTRY OemDocumentPropCallback(PCPSUICBPARAM pCallbackParam, POEMCUIPPARAM pOemCUIPParam);
LONG APIENTRY OemPrinterPropCallback(PCPSUICBPARAM pCallbackParam, POEMCUIPPARAM pOemCUIPParam);

// Zero-fills the items; each gets its own size in cbSize, Level 0, DMPubID 0.
void InitOemOptItems(POPTITEM pOptItems, DWORD cOptItems);
// The first item whose DMPubID equals the id, or nullptr.
POPTITEM FindDrvOptItem(POPTITEM pOptItems, DWORD cOptItems, BYTE dmPubId);
// The printer's own name and driver name (260 characters each; both cleared
// first) from its level-2 information.  FALSE when either output is null or
// the printer cannot be opened or queried.
BOOL GetPrinterInfo(LPCWSTR pszPrinter, LPWSTR pszPrinterName, LPWSTR pszDriverName);

// ---------------------------------------------------------------------------
// Settings block: defaults, conversion and merging.

#define RADIOGROUP_INDEX_UNIT_MM 0
#define RADIOGROUP_INDEX_UNIT_INCH 1

// 0 (millimetres) when the user's measurement system is metric, else 1.
BYTE GetLocaleUnit();
// Writes the defaults of the block for the printer's driver.
void SetOemDevDefaults(HANDLE hPrinter, OEMDEV* pOemDev);
// Converts a block of another version or driver into ours, keeping the
// printer's own model (KeepPrinterModel) and every number within what the
// pages allow.  FALSE (nothing written) when either block is missing.
BOOL ConvertOemDevMode(const OEMDEV* pIn, OEMDEV* pOut, HANDLE hPrinter = nullptr);
// Keeps a continuous variable-length medium's spooler form in step with a
// custom paper size of the public DEVMODE.
void UpdateFormByDevmode(HANDLE hPrinter, const DEVMODEW* pDevMode);
// Copies dmMediaType from the incoming to the outgoing public DEVMODE and maps
// the user media types onto the outgoing block's post-print settings.
void MergeMediaType(const DEVMODEW* pPublicIn, DEVMODEW* pPublicOut, const OEMDEV* pOemIn, OEMDEV* pOemOut);
// Maps the post-print settings onto dmMediaType (nothing for MV models).
void UpdateMediaType(DEVMODEW* pDevMode, LPCWSTR pszDriverName, BYTE byPostPrintAction, BYTE byOccurrence);

// ---------------------------------------------------------------------------
// Printer events: label-software registration and default media records.

void SetRegist_Quillmark(LPCWSTR pszDriverName);
void SetRegist_DefaultForms(LPCWSTR pszDriverName, LPCWSTR pszPrinterName);
// The default record of a built-in medium (width and length in tenths of a
// mm), written through the media store under the printer's Forms key.
void WriteDefaultMediaValues(LPCWSTR pszFormsKeyPath, LPCWSTR pszMediaName, DWORD dwWidth, DWORD dwLength);
// The MV models' "2X4" record, with side margins of 1.4 mm.
void WriteMvDefaultMedia(LPCWSTR pszFormsKeyPath);
// Opens (or creates) a key under HKEY_LOCAL_MACHINE for writing; nullptr when
// the path is empty or both fail.  The caller closes it.
HKEY GetRegHandle(LPCWSTR pszKeyPath);
BOOL SetRegString(HKEY hKey, LPCWSTR pszValueName, LPCWSTR pszText);
BOOL SetRegDword(HKEY hKey, LPCWSTR pszValueName, DWORD dwValue);
