// The render plug-in's COM surface: exports, factory, the object's slots and
// the settings block it handles.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModelTables.h"
#include "OemUni2.h"
#include "PluginMachine.h"
#include "TestPrinters.h"

namespace {

// Host helper that records what the plug-in writes to the spooler; it
// writes at most `limit` bytes of each call.
class RecordingHelper : public IPrintOemDriverUni {
public:
    // Counts every call in queries. It hands out this object for IUnknown and IPrintOemDriverUni
    // with an AddRef, and otherwise returns null with E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        ++queries;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni)) {
            *ppv = static_cast<IPrintOemDriverUni*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Reference counts only move the counter and never delete, since the helper lives on the
    // test's stack; tests read refs to see the plug-in's AddRef and Release calls.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    // Keeps at most limit bytes of each call and reports that count as written. With limit 9 and
    // cbSize 10, nine bytes are appended and *pdwResult is 9, a short write.
    HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) override
    {
        DWORD cb = cbSize < limit ? cbSize : limit;
        written.insert(written.end(), static_cast<BYTE*>(pBuffer), static_cast<BYTE*>(pBuffer) + cb);
        *pdwResult = cb;
        return S_OK;
    }
    // The remaining helper services just answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ*, struct _STROBJ*, struct _FONTOBJ*, struct _CLIPOBJ*, RECTL*,
                                            RECTL*, struct _BRUSHOBJ*, struct _BRUSHOBJ*, POINTL*, ULONG) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

    // refs starts at 1 for the test's own reference, so a value of 2 means the plug-in holds one.
    LONG refs = 1;
    int queries = 0;
    // The largest DWORD, so by default no write is cut short.
    DWORD limit = 0xFFFFFFFF;
    std::vector<BYTE> written;
};

// An object that answers no interface the plug-in asks for.
class BareUnknown : public IUnknown {
public:
    // Returns no interface at all, and its reference count always reads 1. It serves both as an
    // aggregating outer object and as a helper the plug-in cannot use.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Gets the render factory, creates one IPrintOemUni2 object and releases the factory. The caller
// owns the single reference returned. EXPECT is used rather than ASSERT because gtest's fatal
// assertions need a function returning void.
IPrintOemUni2* NewPlugin()
{
    IClassFactory* pFactory = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
    IPrintOemUni2* pOem = nullptr;
    EXPECT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&pOem)), S_OK);
    pFactory->Release();
    return pOem;
}

TEST(PluginExports, ClassObjectByClassAndInterface)
{
    struct Case {
        const GUID* clsid;
        const GUID* iid;
        HRESULT hr;
    };
    // The last case must fail after the factory has been created inside the call; the
    // DllCanUnloadNow check after the loop shows nothing was left alive.
    const Case cases[] = {
        {&CLSID_OEMRENDER, &IID_IClassFactory, S_OK},
        {&CLSID_OEMRENDER, &IID_IUnknown, S_OK},
        {&CLSID_OEMUI, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&IID_IPrintOemUni2, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_OEMRENDER, &IID_IPrintOemUni2, E_NOINTERFACE},  // the factory is destroyed
    };
    for (const Case& c : cases) {
        // pv starts non-null, so the next check proves it is null exactly when the call fails.
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(DllGetClassObject(*c.clsid, *c.iid, &pv), c.hr);
        EXPECT_EQ(pv != nullptr, c.hr == S_OK);
        // Releases each object that was handed out, so the final DllCanUnloadNow can return S_OK.
        if (pv) static_cast<IUnknown*>(pv)->Release();
    }
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// Covers the factory's refusals, an object reached through two interface pointers, and LockServer.
// DllCanUnloadNow must answer S_OK only when there are no objects and no locks.
TEST(PluginExports, CanUnloadOnlyWithoutObjectsAndLocks)
{
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);

    void* pv = reinterpret_cast<void*>(1);
    BareUnknown outer;
    // A non-null outer asks for aggregation, which is refused with CLASS_E_NOAGGREGATION and a
    // cleared pv.
    EXPECT_EQ(pFactory->CreateInstance(&outer, IID_IPrintOemUni2, &pv), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, nullptr), E_POINTER);
    // The object does not offer IClassFactory, so creation fails with E_NOINTERFACE and no
    // instance remains.
    EXPECT_EQ(pFactory->CreateInstance(nullptr, IID_IClassFactory, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);  // the failed instance is gone

    IPrintOemUni2* pOem = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&pOem)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    IUnknown* pUnknown = nullptr;
    EXPECT_EQ(pOem->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown)), S_OK);
    // After QueryInterface the object holds 2 references. Releasing pOem leaves 1, so unloading
    // stays blocked until pUnknown's Release reaches 0.
    EXPECT_EQ(pOem->Release(), 1u);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(pUnknown->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // A server lock alone, with no objects, keeps DllCanUnloadNow at S_FALSE until it is unlocked.
    EXPECT_EQ(pFactory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(pFactory->LockServer(FALSE), S_OK);
    EXPECT_EQ(pFactory->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// Names are matched exactly and with case: only the three implemented methods give S_OK. A longer
// name, a prefix, a lowercase form, another method, "" and nullptr all give S_FALSE.
TEST(PluginObject, ImplementedMethodsByExactName)
{
    IPrintOemUni2* pOem = NewPlugin();
    const struct {
        const char* name;
        HRESULT hr;
    } cases[] = {
        {"CommandCallback", S_OK}, {"FilterGraphics", S_OK},   {"ImageProcessing", S_OK},
        {"ImageProcessingX", S_FALSE}, {"imageprocessing", S_FALSE}, {"ImageProcessin", S_FALSE},
        {"Compression", S_FALSE},  {"", S_FALSE},
    };
    for (const auto& c : cases) {
        // The name is copied into a std::string so the plug-in receives a writable char*.
        std::string name = c.name;
        EXPECT_EQ(pOem->GetImplementedMethod(name.data()), c.hr) << c.name;
    }
    EXPECT_EQ(pOem->GetImplementedMethod(nullptr), S_FALSE);
    pOem->Release();
}

TEST(PluginObject, GetInfoModesAndBufferSizes)
{
    IPrintOemUni2* pOem = NewPlugin();
    struct Case {
        DWORD mode;
        DWORD cbBuffer;
        bool nullNeeded;
        HRESULT hr;
        DWORD lastError;
        DWORD needed;
        DWORD value;
    };
    // Buffer and needed are filled with kUnset beforehand, so the test can tell which ones the
    // call left alone.
    const DWORD kUnset = 0xCCCCCCCC;
    // Needed is 4 even when the buffer is 8 bytes. A buffer of 2 or 0 bytes sets needed to 4 but
    // writes no value. Unsupported modes and a null needed pointer write nothing and set
    // ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {OEMGI_GETSIGNATURE, 4, false, S_OK, 0, 4, OEMDEV_SIGNATURE},
        {OEMGI_GETVERSION, 8, false, S_OK, 0, 4, OEMDEV_VERSION},
        {OEMGI_GETSIGNATURE, 2, false, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, kUnset},
        {OEMGI_GETVERSION, 0, false, E_FAIL, ERROR_INSUFFICIENT_BUFFER, 4, kUnset},
        {OEMGI_GETINTERFACEVERSION, 4, false, E_FAIL, ERROR_INVALID_PARAMETER, kUnset, kUnset},
        {OEMGI_GETPUBLISHERINFO, 4, false, E_FAIL, ERROR_INVALID_PARAMETER, kUnset, kUnset},
        {OEMGI_GETSIGNATURE, 4, true, E_FAIL, ERROR_INVALID_PARAMETER, kUnset, kUnset},
    };
    for (const Case& c : cases) {
        DWORD buffer[2] = {kUnset, kUnset};
        DWORD needed = kUnset;
        // The last error is cleared before each call, so the check sees only what this call set.
        SetLastError(0);
        EXPECT_EQ(pOem->GetInfo(c.mode, buffer, c.cbBuffer, c.nullNeeded ? nullptr : &needed), c.hr) << c.mode;
        EXPECT_EQ(GetLastError(), c.lastError) << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        EXPECT_EQ(buffer[0], c.value) << c.mode;
    }
    DWORD needed = 0;
    // A null buffer counts as too small, even when 4 bytes are claimed.
    EXPECT_EQ(pOem->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, &needed), E_FAIL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    pOem->Release();
}

// Checks the hook table EnableDriver fills: driver version 0x10000 and exactly two entries,
// DrvEndDoc and then DrvStartPage, in that order, each with a function.
TEST(PluginObject, EnableDriverHooksEndDocAndStartPage)
{
    IPrintOemUni2* pOem = NewPlugin();
    DRVENABLEDATA ded = {};
    ASSERT_EQ(pOem->EnableDriver(0x20000, sizeof(ded), &ded), S_OK);
    EXPECT_EQ(ded.iDriverVersion, 0x10000u);
    ASSERT_EQ(ded.c, 2u);
    EXPECT_EQ(ded.pdrvfn[0].iFunc, static_cast<ULONG>(INDEX_DrvEndDoc));
    EXPECT_EQ(ded.pdrvfn[1].iFunc, static_cast<ULONG>(INDEX_DrvStartPage));
    EXPECT_NE(ded.pdrvfn[0].pfn, nullptr);
    EXPECT_NE(ded.pdrvfn[1].pfn, nullptr);
    pOem->Release();
}

TEST(PluginObject, HelperAndFilterGraphicsShortWrites)
{
    IPrintOemUni2* pOem = NewPlugin();
    BYTE data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // With no helper published, FilterGraphics has nowhere to write and fails.
    EXPECT_EQ(pOem->FilterGraphics(nullptr, data, sizeof(data)), E_FAIL);  // no helper yet

    BareUnknown bare;
    // An object without IPrintOemDriverUni is refused.
    EXPECT_EQ(pOem->PublishDriverInterface(&bare), E_FAIL);

    RecordingHelper helper;
    ASSERT_EQ(pOem->PublishDriverInterface(&helper), S_OK);
    // Publishing the same helper again succeeds without querying it again or taking another
    // reference: still 1 query and 2 references.
    EXPECT_EQ(pOem->PublishDriverInterface(&helper), S_OK);
    EXPECT_EQ(helper.queries, 1);
    EXPECT_EQ(helper.refs, 2);

    const struct {
        DWORD limit;
        DWORD len;
        HRESULT hr;
    } cases[] = {{0xFFFFFFFF, 10, S_OK}, {9, 10, S_FALSE}, {0, 10, S_FALSE}, {0, 0, S_OK}};
    for (const auto& c : cases) {
        helper.limit = c.limit;
        helper.written.clear();
        EXPECT_EQ(pOem->FilterGraphics(nullptr, data, c.len), c.hr) << c.limit;
        EXPECT_EQ(helper.written.size(), std::min(c.limit, c.len));
    }

    INT result = -1;
    // CommandCallback answers S_OK and sets the result to 0.
    EXPECT_EQ(pOem->CommandCallback(nullptr, 1, 0, nullptr, &result), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pOem->Compression(nullptr, nullptr, nullptr, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(pOem->WritePrinter(nullptr, nullptr, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(pOem->DriverDMS(nullptr, nullptr, 0, nullptr), E_NOTIMPL);

    // DisableDriver gives back the helper reference, so refs returns to 1. Publishing again then
    // shows that destroying the object also gives it back.
    EXPECT_EQ(pOem->DisableDriver(), S_OK);
    EXPECT_EQ(helper.refs, 1);
    ASSERT_EQ(pOem->PublishDriverInterface(&helper), S_OK);
    pOem->Release();
    EXPECT_EQ(helper.refs, 1);  // the object gives its reference back
}

// ---------------------------------------------------------------------------
// DevMode and CopyOemDevMode

OEMDEV FilledBlock(BYTE fill)
{
    // Fills every byte with the fill value, then sets a valid header. Any byte the plug-in copies
    // or leaves alone then shows which block it came from.
    OEMDEV dev;
    std::memset(&dev, fill, sizeof(dev));
    dev.dwSize = OEMDEV_SIZE;
    dev.dwSignature = OEMDEV_SIGNATURE;
    dev.dwVersion = OEMDEV_VERSION;
    return dev;
}

// Unknown modes 0, 5 and 100 fail with ERROR_INVALID_PARAMETER, and a null param fails. OEMDM_SIZE
// reports 7196.
TEST(PluginDevMode, BadModesAndSize)
{
    IPrintOemUni2* pOem = NewPlugin();
    OEMDMPARAM param = {};
    for (DWORD mode : {0u, 5u, 100u}) {
        SetLastError(0);
        EXPECT_EQ(pOem->DevMode(mode, &param), E_FAIL) << mode;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(pOem->DevMode(OEMDM_SIZE, nullptr), E_FAIL);
    EXPECT_EQ(pOem->DevMode(OEMDM_SIZE, &param), S_OK);
    EXPECT_EQ(param.cbBufSize, 7196u);
    pOem->Release();
}

// OEMDM_DEFAULT without a printer writes only the four header fields. Every byte from offset 16
// onward keeps its 0x5A fill.
TEST(PluginDevMode, DefaultWritesOnlyTheHeader)
{
    IPrintOemUni2* pOem = NewPlugin();
    OEMDEV out;
    std::memset(&out, 0x5A, sizeof(out));
    OEMDMPARAM param = {};
    param.pOEMDMOut = &out;
    ASSERT_EQ(pOem->DevMode(OEMDM_DEFAULT, &param), S_OK);
    EXPECT_EQ(out.dwSize, 7196u);
    EXPECT_EQ(out.dwSignature, OEMDEV_SIGNATURE);
    EXPECT_EQ(out.dwVersion, 1u);
    EXPECT_EQ(out.dwReserved1, 0u);
    const BYTE* pBytes = reinterpret_cast<const BYTE*>(&out);
    for (size_t i = 16; i < sizeof(out); ++i) ASSERT_EQ(pBytes[i], 0x5A) << "byte " << i;
    pOem->Release();
}

// copied is the number of leading bytes of the in block expected in out. A different signature
// copies nothing. Otherwise the copy is the smaller of the two sizes, capped at the block size:
// 600 and 7196 give 600, 7196 and 1000 give 1000, and 0xFFFFFFFF and 0x7FFFFFFF give 7196.
TEST(PluginDevMode, ConvertAndMergeCopyBoundedBlocks)
{
    IPrintOemUni2* pOem = NewPlugin();
    struct Case {
        const char* what;
        DWORD mode;
        DWORD inSignature;
        DWORD inSize;
        DWORD outSize;
        size_t copied;  // bytes of the in block found in out
    };
    const Case cases[] = {
        {"other signature", OEMDM_CONVERT, 0x12345678, 7196, 7196, 0},
        {"same signature, full", OEMDM_CONVERT, OEMDEV_SIGNATURE, 7196, 7196, 7196},
        {"shorter in block", OEMDM_CONVERT, OEMDEV_SIGNATURE, 600, 7196, 600},
        {"shorter out block", OEMDM_CONVERT, OEMDEV_SIGNATURE, 7196, 1000, 1000},
        {"sizes beyond the block", OEMDM_MERGE, OEMDEV_SIGNATURE, 0xFFFFFFFF, 0x7FFFFFFF, 7196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OEMDEV in = FilledBlock(0x11);
        in.dwSignature = c.inSignature;
        in.dwSize = c.inSize;
        // 77 marks the in block's reserved field, so a copied value can be told apart from a
        // cleared one.
        in.dwReserved1 = 77;
        OEMDEV out = FilledBlock(0x22);
        out.dwSize = c.outSize;
        DEVMODEW publicDM = {};
        // The public devmode is supplied because the merge reads its dmMediaType, as
        // MergeKeepsTheMediaTypeForImageProcessing shows.
        publicDM.dmMediaType = 260;
        OEMDMPARAM param = {};
        param.pOEMDMIn = &in;
        param.pOEMDMOut = &out;
        param.pPublicDMIn = &publicDM;
        ASSERT_EQ(pOem->DevMode(c.mode, &param), S_OK);

        // Whatever sizes came in, the out block's header is set back to 7196, version 1 and the
        // signature.
        EXPECT_EQ(out.dwSize, 7196u);
        EXPECT_EQ(out.dwVersion, 1u);
        EXPECT_EQ(out.dwSignature, OEMDEV_SIGNATURE);
        // A conversion copies the reserved field with the block; a merge
        // clears it again.
        EXPECT_EQ(out.dwReserved1, (c.mode == OEMDM_CONVERT && c.copied > 12) ? 77u : 0u);
        // The model part (model row, driver name, resolution, limits) is
        // never the incoming block's: without a printer the outgoing block
        // keeps its own.
        const BYTE* pOut = reinterpret_cast<const BYTE*>(&out);
        for (size_t i = 16; i < sizeof(out); ++i) {
            // The model ranges run from nModelIndex up to byUseCurrentPrinter and from
            // szDriverName up to Media, so this check depends on the field order of OEMDEV.
            const bool bModel = (i >= offsetof(OEMDEV, nModelIndex) && i < offsetof(OEMDEV, byUseCurrentPrinter)) ||
                                (i >= offsetof(OEMDEV, szDriverName) && i < offsetof(OEMDEV, Media));
            // A byte must be 0x11 only if it lies in the copied prefix and outside the model
            // ranges; every other byte must keep out's 0x22.
            ASSERT_EQ(pOut[i], i < c.copied && !bModel ? 0x11 : 0x22) << "byte " << i;
        }
    }
    pOem->Release();
}

// A document saved for another printer brings that printer's model in its
// block: the merge takes the block but keeps the driver name, model row,
// resolution and limits of the printer the job prints on.
TEST(PluginDevMode, MergeKeepsThePrintersOwnModel)
{
    PluginMachine machine;
    PluginMachine::AddPrinter(u"Desk", kHK80);
    HANDLE hPrinter = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Desk", &hPrinter, nullptr));
    const int row = FindModelLimitsRow(kHK80);
    ASSERT_GE(row, 0);
    const ModelLimits& limits = ModelLimitsTable[row].Limits;
    IPrintOemUni2* pOem = NewPlugin();
    struct Case {
        const char16_t* driver;
        DWORD dpi;
    } cases[] = {{kHK86, 600}, {u"Nobody", 3000}};
    for (const Case& c : cases) {
        OEMDEV in = FilledBlock(0x11);
        // Clearing the name first and copying at most OEMDEV_TEXT_LEN - 1 characters always leaves
        // a terminator.
        std::memset(in.szDriverName, 0, sizeof in.szDriverName);
        std::u16string(c.driver).copy(in.szDriverName, OEMDEV_TEXT_LEN - 1);
        in.dwDpi = c.dpi;
        in.fMaxWidth = in.fMaxLength = 1e30f;
        OEMDEV out = FilledBlock(0x22);
        DEVMODEW publicDM = {};
        OEMDMPARAM param = {};
        param.hPrinter = hPrinter;
        param.pOEMDMIn = &in;
        param.pOEMDMOut = &out;
        param.pPublicDMIn = &publicDM;
        ASSERT_EQ(pOem->DevMode(OEMDM_MERGE, &param), S_OK);
        EXPECT_EQ(std::u16string(out.szDriverName), kHK80);
        EXPECT_EQ(out.nModelIndex, static_cast<DWORD>(row));
        // Whatever the incoming block claims (600 or 3000 dpi), the kHK80 printer's block carries
        // 203.
        EXPECT_EQ(out.dwDpi, 203u);
        EXPECT_EQ(out.fPrintWidth, limits.fPrintWidth);
        EXPECT_EQ(out.fMinWidth, limits.fMinWidth);
        EXPECT_EQ(out.fMaxWidth, limits.fMaxWidth);
        EXPECT_EQ(out.fMinLength, limits.fMinLength);
        EXPECT_EQ(out.fMaxLength, limits.fMaxLength);
        EXPECT_EQ(out.byDarkness, 0x11) << "the rest is the incoming block's";
    }
    pOem->Release();
    ClosePrinter(hPrinter);
}

TEST(PluginDevMode, CopyNeedsBothBlocks)
{
    // The 0x33 fill makes dwReserved1 read 0x33333333, which shows the failed copies wrote
    // nothing.
    OEMDEV block = FilledBlock(0x33);
    EXPECT_FALSE(CopyOemDevMode(nullptr, &block));
    EXPECT_FALSE(CopyOemDevMode(&block, nullptr));
    EXPECT_EQ(block.dwReserved1, 0x33333333u);
}

TEST(PluginDevMode, MergeKeepsTheMediaTypeForImageProcessing)
{
    IPrintOemUni2* pOem = NewPlugin();
    // The cast reaches the object's class so the test can read dwSavedMediaType directly.
    COemUni2* pObject = static_cast<COemUni2*>(pOem);
    OEMDEV in = FilledBlock(0);
    DEVMODEW publicDM = {};
    publicDM.dmMediaType = 257;
    OEMDMPARAM param = {};
    param.pOEMDMIn = &in;
    param.pPublicDMIn = &publicDM;
    // Each merge overwrites the saved media type with the public devmode's dmMediaType: 257 first,
    // then 259.
    ASSERT_EQ(pOem->DevMode(OEMDM_MERGE, &param), S_OK);  // no out block: only the media type
    EXPECT_EQ(pObject->dwSavedMediaType, 257u);
    publicDM.dmMediaType = 259;
    ASSERT_EQ(pOem->DevMode(OEMDM_MERGE, &param), S_OK);
    EXPECT_EQ(pObject->dwSavedMediaType, 259u);
    pOem->Release();
}

}  // namespace
