// Printer-driver host interfaces: what the printing host offers a render
// plug-in and a UI plug-in, and the COM interfaces the plug-ins implement.
// Also the records of the common property-sheet UI that the UI plug-in's
// interface uses.
#pragma once

#include <windows.h>

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

#ifndef IN
#define IN
#endif
#ifndef OUT
#define OUT
#endif

// FLONG is only a ULONG under another name; QueryColorProfile hands its profile flags back through
// an FLONG pointer.
typedef ULONG FLONG;

// Engine text records that only the (unused) text slots name.
struct _STROBJ;
// These engine records are declared but never defined here, so the text slots can take pointers to
// them while no code that sees only this header can read or size their fields.
struct _FONTOBJ;
struct _CLIPOBJ;
struct _BRUSHOBJ;
struct _DEVQUERYPRINT_INFO;
// DevQueryPrintEx receives this pointer to an incomplete record, so the header alone gives no
// access to its fields.
typedef struct _DEVQUERYPRINT_INFO* PDEVQUERYPRINT_INFO;

// ---------------------------------------------------------------------------
// Driver entry-point table handed between the graphics engine and drivers
// (PFN, the engine's untyped function pointer, comes with winddi.h).

typedef struct _DRVFN {
    // Each entry pairs an index with a function pointer; DRVENABLEDATA points at an array of
    // these.
    ULONG iFunc;
    PFN pfn;
} DRVFN, *PDRVFN;

// EnableDriver receives this table through its pded parameter, and EnablePDEV receives one the
// same way.
typedef struct tagDRVENABLEDATA {
    ULONG iDriverVersion;
    // c is the number of DRVFN entries at pdrvfn; a reader walks no more than c entries.
    ULONG c;
    DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

#ifndef INDEX_DrvStartPage
// Guarded so that a definition already made by an earlier header wins and the two don't collide as
// redefinitions; INDEX_DrvEndDoc below is guarded the same way.
#define INDEX_DrvStartPage 33L
#endif
#ifndef INDEX_DrvEndDoc
#define INDEX_DrvEndDoc 34L
#endif

// ---------------------------------------------------------------------------
// Device object the host passes to every render plug-in call.

typedef PVOID PDEVOEM;

// Most render slots take a PDEVOBJ; ResetPDEV takes two, the old record and the new one, while
// DriverDMS takes its device as an untyped PVOID instead.
typedef struct _DEVOBJ {
    DWORD dwSize;         // size of this record
    PDEVOEM pdevOEM;      // the plug-in's own device data (from EnablePDEV)
    HANDLE hEngine;       // the host's engine handle
    HANDLE hPrinter;      // the job's printer
    HANDLE hOEM;          // the plug-in module
    PDEVMODEW pPublicDM;  // the job's public DEVMODE
    PVOID pOEMDM;         // the plug-in's private block behind it
    PVOID pDrvProcs;      // host procedures (not used by these plug-ins)
} DEVOBJ, *PDEVOBJ;

// DevMode parameter record (both plug-ins).
typedef struct _OEMDMPARAM {
    // DevMode on both plug-in interfaces takes this record together with one of the OEMDM_ modes
    // below; the public and private blocks each come as an In pointer and an Out pointer.
    DWORD cbSize;
    PVOID pdriverobj;
    HANDLE hPrinter;
    HANDLE hModule;
    PDEVMODEW pPublicDMIn;
    PDEVMODEW pPublicDMOut;
    PVOID pOEMDMIn;
    PVOID pOEMDMOut;
    DWORD cbBufSize;
} OEMDMPARAM, *POEMDMPARAM;

// Values for the dwMode argument of DevMode.
#define OEMDM_SIZE 1
#define OEMDM_DEFAULT 2
#define OEMDM_CONVERT 3
#define OEMDM_MERGE 4

// Values for the dwMode of GetInfo, which both plug-in interfaces declare with the same shape: a
// buffer, its size in cbSize and pcbNeeded for the size the answer needs.
#define OEMGI_GETSIGNATURE 1
#define OEMGI_GETINTERFACEVERSION 2
#define OEMGI_GETVERSION 3
#define OEMGI_GETPUBLISHERINFO 4

// Band parameters of ImageProcessing.
typedef struct {
    // The record has no tag, so it can be named only as IPPARAMS or PIPPARAMS; ImageProcessing
    // receives it as pIPParams.
    DWORD cbSize;
    POINT ptOffset;
    PSTR pHalftoneOption;
    BOOL bBanding;
    BOOL bBlankBand;
} IPPARAMS, *PIPPARAMS;

// Opaque font records of the text slots (never used by these plug-ins).
struct UNIFONTOBJ;
// Declared without a definition, so only pointers to these records can be passed around; C++ lets
// the bare names be used without the struct keyword.
typedef UNIFONTOBJ* PUNIFONTOBJ;
struct FINVOCATION;
typedef FINVOCATION* PFINVOCATION;
struct OEMMEMORYUSAGE;
typedef OEMMEMORYUSAGE* POEMMEMORYUSAGE;
// Unlike the font records, HGLYPH is a plain ULONG and is passed by value to DownloadCharGlyph.
typedef ULONG HGLYPH;

// ---------------------------------------------------------------------------
// Class and interface ids.

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}
inline constexpr GUID CLSID_OEMRENDER = {0x6d6abf26, 0x9f38, 0x11d1, {0x88, 0x2a, 0x00, 0xc0, 0x4f, 0xb9, 0x61, 0xec}};
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}
inline constexpr GUID CLSID_OEMUI = {0xabce80d7, 0x9f46, 0x11d1, {0x88, 0x2a, 0x00, 0xc0, 0x4f, 0xb9, 0x61, 0xec}};
// {B91220AC-15CC-4E7A-A21E-9591F34D6F6C}
inline constexpr GUID IID_IPrintOemUni2 = {0xb91220ac, 0x15cc, 0x4e7a, {0xa2, 0x1e, 0x95, 0x91, 0xf3, 0x4d, 0x6f, 0x6c}};
// {D67EBBF1-78BF-11D1-9480-00A0C90640B8}
inline constexpr GUID IID_IPrintOemDriverUni = {0xd67ebbf1, 0x78bf, 0x11d1, {0x94, 0x80, 0x00, 0xa0, 0xc9, 0x06, 0x40, 0xb8}};
// {C6A7A9D0-774C-11D1-947F-00A0C90640B8}
inline constexpr GUID IID_IPrintOemUI = {0xc6a7a9d0, 0x774c, 0x11d1, {0x94, 0x7f, 0x00, 0xa0, 0xc9, 0x06, 0x40, 0xb8}};
// {92B05D50-78BC-11D1-9480-00A0C90640B8}
inline constexpr GUID IID_IPrintOemDriverUI = {0x92b05d50, 0x78bc, 0x11d1, {0x94, 0x80, 0x00, 0xa0, 0xc9, 0x06, 0x40, 0xb8}};

// ---------------------------------------------------------------------------
// Render host helper (implemented by the host, used by the render plug-in).

struct IPrintOemDriverUni : public IUnknown {
    // Most of these host methods report through the HRESULT and return their actual answer through
    // an out pointer (pcbNeeded, pdwResult or piResult); DrvUniTextOut and DrvWriteAbortBuf have
    // no such out value.
    virtual HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput,
                                                          DWORD cbSize, PDWORD pcbNeeded,
                                                          PDWORD pdwOptionsReturned) = 0;
    // Takes the PDEVOBJ the host gave the plug-in and cbSize bytes at pBuffer; the count comes
    // back through pdwResult.
    virtual HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                       OUT DWORD* pdwResult) = 0;
    // The X and Y moves have the same shape: a position, dwFlags, and the resulting position
    // through piResult.
    virtual HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, OUT INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, OUT INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer,
                                                             DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData,
                                                    PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    // Takes the engine surface and the incomplete text records declared above instead of a
    // PDEVOBJ, with the same parameter list as the plug-in's TextOutAsBitmap slot.
    virtual HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ* pso, struct _STROBJ* pstro, struct _FONTOBJ* pfo,
                                                    struct _CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                                                    struct _BRUSHOBJ* pboFore, struct _BRUSHOBJ* pboOpaque,
                                                    POINTL* pptlBrushOrg, ULONG mix) = 0;
    // Has no out value, so the HRESULT is the only report of how the write went.
    virtual HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                       DWORD dwWait) = 0;
};

// ---------------------------------------------------------------------------
// Render plug-in interface: 27 slots in this order.

struct IPrintOemUni2 : public IUnknown {
    // Callers reach these slots by vtable position, after IUnknown's three, so the order of the
    // declarations is the binary contract; inserting, removing or reordering one shifts every
    // later slot.
    virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
    // cbSize gives the size of the DRVENABLEDATA at pded.
    virtual HRESULT STDMETHODCALLTYPE EnableDriver(DWORD DriverVersion, DWORD cbSize, PDRVENABLEDATA pded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisableDriver() = 0;
    // The plug-in's device data comes back through pDevOem; that is the value later calls find in
    // DEVOBJ::pdevOEM.
    virtual HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                                 HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                                                 ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                                                 OUT PDEVOEM* pDevOem) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;
    // The host passes an IUnknown here; by COM rules the helper interface above would be obtained
    // from it with QueryInterface and IID_IPrintOemDriverUni.
    virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) = 0;
    // The method name arrives as a narrow string, and the HRESULT is the only answer.
    virtual HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR pMethodName) = 0;
    virtual HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    // pdwParams points at dwCount DWORD values; the result comes back through piResult.
    virtual HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                                      PDWORD pdwParams, OUT INT* piResult) = 0;
    // The band's parameters arrive in an IPPARAMS, and the resulting bitmap comes back through
    // ppbResult.
    virtual HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                      PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                                      DWORD dwCallbackID, PIPPARAMS pIPParams,
                                                      OUT PBYTE* ppbResult) = 0;
    // Gets dwLen bytes at pBuf and has no out value.
    virtual HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) = 0;
    // The input buffer holds dwInLen bytes and the output buffer has room for dwOutLen bytes; the
    // result comes back through piResult.
    virtual HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                                                  DWORD dwOutLen, OUT INT* piResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                                      DWORD dwHTPatternY, DWORD dwHTNumPatterns,
                                                      DWORD dwCallbackID, PBYTE pResource,
                                                      DWORD dwResourceSize) = 0;
    // POEMMEMORYUSAGE points to an incomplete record, so its contents are not described here.
    virtual HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) = 0;
    // This slot and the font slots after it take the incomplete PUNIFONTOBJ record.
    virtual HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj,
                                                         OUT DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                                        PDWORD pdwWidth, OUT DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj,
                                                       OUT DWORD* pdwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType,
                                                    DWORD dwCount, PVOID pGlyph) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) = 0;
    // Has the same parameter list as the host's DrvUniTextOut and no PDEVOBJ.
    virtual HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ* pso, struct _STROBJ* pstro, struct _FONTOBJ* pfo,
                                                      struct _CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                                                      struct _BRUSHOBJ* pboFore, struct _BRUSHOBJ* pboOpaque,
                                                      POINTL* pptlOrg, ULONG mix) = 0;
    virtual HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf,
                                                 DWORD dwSize, DWORD* pcbcNeeded) = 0;
    // The number of bytes written comes back through pcbWritten.
    virtual HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer,
                                                   PDWORD pcbWritten) = 0;
};

// ---------------------------------------------------------------------------
// Common property-sheet UI records used by the UI plug-in.

typedef LONG_PTR (CALLBACK* PFNCOMPROPSHEET)(HANDLE hComPropSheet, UINT Function, LPARAM lParam1,
                                             LPARAM lParam2);

// A Function code for PFNCOMPROPSHEET, which is called with the hComPropSheet handle that
// PROPSHEETUI_INFO carries.
#define CPSFUNC_ADD_PROPSHEETPAGEW 2

// One choice within an option type; an OPTTYPE holds Count of these in an array at pOptParam.
typedef struct _OPTPARAM {
    WORD cbSize;
    BYTE Flags;
    BYTE Style;
    LPWSTR pData;      // text of the choice
    ULONG_PTR IconID;
    LPARAM lParam;
    ULONG_PTR dwReserved[2];
} OPTPARAM, *POPTPARAM;

// OPTITEM::pOptType points at one of these, which links an item to its list of choices.
typedef struct _OPTTYPE {
    WORD cbSize;
    BYTE Type;
    BYTE Flags;
    WORD Count;        // choices in pOptParam
    WORD BegCtrlID;
    POPTPARAM pOptParam;
    WORD Style;
    WORD wReserved[3];
    ULONG_PTR dwReserved[3];
} OPTTYPE, *POPTTYPE;

// OPTITEM::pOptType links each item to its OPTTYPE of choices, and OEMCUIPPARAM carries arrays of
// these items with a DWORD count for each array.
typedef struct _OPTITEM {
    WORD cbSize;
    BYTE Level;
    BYTE DlgPageIdx;
    DWORD Flags;
    ULONG_PTR UserData;
    LPWSTR pName;
    // Sel and pSel share storage in an unnamed union, so writing one overwrites the other; which
    // one is meaningful depends on the item.
    union {
        LONG Sel;
        LPWSTR pSel;
    };
    union {
        // These two pointers also overlap, and the types they point to are incomplete here.
        struct _EXTCHKBOX* pExtChkBox;
        struct _EXTPUSH* pExtPush;
    };
    POPTTYPE pOptType;
    DWORD HelpIndex;
    // A BYTE that holds one of the DMPUB_ values below, all of which fit in it.
    BYTE DMPubID;
    BYTE UserItemID;
    WORD wReserved;
    struct _OIEXT* pOIExt;
    ULONG_PTR dwReserved[3];
} OPTITEM, *POPTITEM;

// Each OPTIF_ value is a single bit, so they combine with | and are tested with &.
#define OPTIF_COLLAPSE 0x00000001
#define OPTIF_HIDE 0x00000002
#define OPTIF_CHANGED 0x00000008
#define OPTIF_DISABLED 0x00000020
#define OPTIF_ECB_CHECKED 0x00000040

#define DMPUB_ORIENTATION 1
#define DMPUB_COPIES_COLLATE 3
#define DMPUB_DEFSOURCE 4
#define DMPUB_FORMNAME 9
#define DMPUB_PAGEORDER 17

// Its OldSel and pOldSel form the same kind of overlapping pair as OPTITEM's Sel and pSel; Reason
// and Result take the CPSUICB_ values below.
typedef struct _CPSUICBPARAM {
    WORD cbSize;
    WORD Reason;
    HWND hDlg;
    POPTITEM pOptItem;
    WORD cOptItem;
    WORD Flags;
    POPTITEM pCurItem;
    union {
        LONG OldSel;
        LPWSTR pOldSel;
    };
    ULONG_PTR UserData;
    ULONG_PTR Result;
} CPSUICBPARAM, *PCPSUICBPARAM;

// The reasons are distinct numbers rather than bits, so a Reason is compared with == and not
// masked.
#define CPSUICB_REASON_APPLYNOW 6
#define CPSUICB_REASON_SETACTIVE 10
#define CPSUICB_REASON_KILLACTIVE 11
#define CPSUICB_ACTION_NONE 0
#define CPSUICB_ACTION_OPTIF_CHANGED 1

// Version takes PROPSHEETUI_INFO_VERSION, and Reason takes one of the PROPSHEETUI_REASON_ values;
// pfnComPropSheet is called with hComPropSheet as its first argument.
typedef struct _PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;
    WORD Flags;
    WORD Reason;
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
} PROPSHEETUI_INFO, *PPROPSHEETUI_INFO;

#define PROPSHEETUI_INFO_VERSION 0x0100
// Counted values from 0, not bits; REASON_INIT is 0, so it cannot be tested with a mask.
#define PROPSHEETUI_REASON_INIT 0
#define PROPSHEETUI_REASON_GET_INFO_HEADER 1
#define PROPSHEETUI_REASON_DESTROY 2
#define PROPSHEETUI_REASON_SET_RESULT 3

typedef struct _PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    LPWSTR pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    ULONG_PTR IconID;
} PROPSHEETUI_INFO_HEADER, *PPROPSHEETUI_INFO_HEADER;

typedef struct _SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LRESULT Result;
} SETRESULT_INFO, *PSETRESULT_INFO;

// ---------------------------------------------------------------------------
// UI plug-in host records.

typedef struct _OEMUIOBJ {
    DWORD cbSize;
    PVOID pOemUIProcs;
} OEMUIOBJ, *POEMUIOBJ;

// The forward declaration is needed because the callback type names the record before the record
// is defined, and the record itself holds a field of that callback type.
struct _OEMCUIPPARAM;
// The callback receives the property-sheet callback record and the same OEMCUIPPARAM it was stored
// in.
typedef LONG(APIENTRY* OEMCUIPCALLBACK)(PCPSUICBPARAM, struct _OEMCUIPPARAM*);

// The driver items and the plug-in's items each come as an OPTITEM array plus a DWORD count;
// CPSUICBPARAM counts items in a WORD, which holds no more than 65535.
typedef struct _OEMCUIPPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    PWSTR pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    PDEVMODEW pPublicDM;
    PVOID pOEMDM;
    DWORD dwFlags;
    POPTITEM pDrvOptItems;
    DWORD cDrvOptItems;
    POPTITEM pOEMOptItems;
    DWORD cOEMOptItems;
    PVOID pOEMUserData;
    OEMCUIPCALLBACK OEMCUIPCallback;
} OEMCUIPPARAM, *POEMCUIPPARAM;

// Values 1 and 2 that occupy separate bits, so the two can be told apart with & as well as with
// ==.
#define OEMCUIP_DOCPROP 1
#define OEMCUIP_PRNPROP 2

typedef struct _OEMUIPSPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    PWSTR pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    PDEVMODEW pPublicDM;
    PVOID pOEMDM;
    PVOID pOEMUserData;
    DWORD dwFlags;
    PVOID pOemEntry;
} OEMUIPSPARAM, *POEMUIPSPARAM;

// QCP_DEVICEPROFILE is 0, so it can only be compared with ==, never tested as a bit.
#define QCP_DEVICEPROFILE 0x0000
#define QCP_PROFILEDISK 2

// ---------------------------------------------------------------------------
// UI host helper (implemented by the host, used by the UI plug-in).

struct IPrintOemDriverUI : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pci, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                                          PDWORD pcbNeeded, PDWORD pdwOptionsReturned) = 0;
    // The feature and the option are given as narrow strings.
    virtual HRESULT STDMETHODCALLTYPE DrvUpgradeRegistrySetting(HANDLE hPrinter, PCSTR pFeature,
                                                                PCSTR pOption) = 0;
    // The item arrives as an untyped PVOID rather than a POPTITEM.
    virtual HRESULT STDMETHODCALLTYPE DrvUpdateUISetting(PVOID pci, PVOID pOptItem, DWORD dwPreviousSelection,
                                                         DWORD dwMode) = 0;
};

// ---------------------------------------------------------------------------
// UI plug-in interface: 17 slots in this order.

struct IPrintOemUI : public IUnknown {
    // The 17 slots are called by vtable position after IUnknown's, so their declared order must
    // not change.
    virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) = 0;
    // Takes the OEMCUIPPARAM record, which carries both item arrays and the callback.
    virtual HRESULT STDMETHODCALLTYPE CommonUIProp(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) = 0;
    // The document and device sheet slots have the same shape: a PROPSHEETUI_INFO and an LPARAM.
    virtual HRESULT STDMETHODCALLTYPE DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE DevQueryPrintEx(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo,
                                                      PDEVMODEW pPublicDM, PVOID pOEMDM) = 0;
    // The answer comes back through the dwResult pointer, although the name has no p prefix.
    virtual HRESULT STDMETHODCALLTYPE DeviceCapabilities(POEMUIOBJ poemuiobj, HANDLE hPrinter,
                                                         PWSTR pDeviceName, WORD wCapability, PVOID pOutput,
                                                         PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld,
                                                         DWORD* dwResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpgradePrinter(DWORD dwLevel, PBYTE pDriverUpgradeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrinterEvent(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                                                   LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo,
                                                  LPARAM lParam) = 0;
    // ulQueryMode takes the QCP_ values; the size comes back through pcbProfileData and the flags
    // through pflProfileData.
    virtual HRESULT STDMETHODCALLTYPE QueryColorProfile(HANDLE hPrinter, POEMUIOBJ poemuiobj,
                                                        PDEVMODEW pPublicDM, PVOID pOEMDM, ULONG ulQueryMode,
                                                        VOID* pvProfileData, ULONG* pcbProfileData,
                                                        FLONG* pflProfileData) = 0;
    // A window-procedure parameter list that reports through an HRESULT rather than an LRESULT.
    virtual HRESULT STDMETHODCALLTYPE FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam,
                                                           LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap,
                                                          PWSTR pwstrCartridges) = 0;
};

#pragma GCC visibility pop
