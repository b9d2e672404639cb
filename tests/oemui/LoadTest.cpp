// The built plug-in libraries, loaded from the driver folder as the host
// loads them.

#include "UiTestSupport.h"

#include <restable.h>

#include <filesystem>

using namespace uitest;

namespace {

// Signatures of the two entry points that are looked up by name below; the casts through void*
// turn the address GetProcAddress returns into these function types.
typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*PFN_DllCanUnloadNow)();

// Builds on the machine fixture, so the Windows paths used here resolve inside the test machine
// and a library copied by Install can be loaded by its driver-folder path.
class LoadTest : public MachineTest {
protected:
    // Copies a built library into the machine's driver folder as NAME.so.
    void Install(const char* builtPath, const char* name)
    {
        char hostDir[4096];
        // The driver folder is mapped to a host path first; if the mapping fails, the assertion
        // ends Install before any folder is created or any file is copied.
        ASSERT_TRUE(PlatTest_ToHostPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3", hostDir, sizeof(hostDir)));
        std::filesystem::create_directories(hostDir);
        // Overwriting lets a test install the same name again; the file is placed with a .so
        // suffix, while the test below loads the same base names through .dll paths.
        std::filesystem::copy_file(builtPath, std::filesystem::path(hostDir) / (std::string(name) + ".so"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

TEST_F(LoadTest, BothLibraryNamesServeThePlugIn)
{
    // Both built libraries are installed under their two names, and the loop then puts each
    // through the same checks.
    Install(KW_OEMUI_SO, "KWMD37Au6");
    Install(KW_OEMUI32_SO, "KWMD37Au3");
    // A printer of the model must exist, because DevMode below reads the defaults through a handle
    // opened on that printer.
    ASSERT_TRUE(AddPrinter(u"Label", kHK95));
    for (const WCHAR* path : {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KWMD37Au6.dll",
                              u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KWMD37Au3.dll"}) {
        SCOPED_TRACE(Narrow(path));
        HMODULE hModule = LoadLibraryW(path);
        ASSERT_NE(hModule, nullptr);
        auto pGetClassObject = reinterpret_cast<PFN_DllGetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(hModule, "DllGetClassObject")));
        auto pCanUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(
            reinterpret_cast<void*>(GetProcAddress(hModule, "DllCanUnloadNow")));
        ASSERT_NE(pGetClassObject, nullptr);
        ASSERT_NE(pCanUnloadNow, nullptr);
        // Looking up an internal function by name must fail, which shows that the symbol table
        // exposes nothing beyond the entry points.
        EXPECT_EQ(GetProcAddress(hModule, "SetRegist_Quillmark"), nullptr) << "only the entry points are exported";

        IClassFactory* pFactory = nullptr;
        ASSERT_EQ(pGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
        IPrintOemUI* pOemUI = nullptr;
        ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&pOemUI)), S_OK);
        // The factory is released at once, so the unload check that follows sees only the plug-in
        // object still holding the library.
        pFactory->Release();
        // S_FALSE means a live object remains, so the library must not be unloaded yet.
        EXPECT_EQ(pCanUnloadNow(), S_FALSE);

        // The loaded library answers with the model's defaults.
        Printer h(u"Label");
        // Zeroed so that the paper size compared below can only have come from DevMode.
        OEMDEV dev = {};
        OEMDMPARAM param = {};
        param.hPrinter = h.get();
        param.pOEMDMOut = &dev;
        EXPECT_EQ(pOemUI->DevMode(OEMDM_DEFAULT, &param), S_OK);
        EXPECT_EQ(std::u16string(dev.szLabelPaperSize), u"6X8");
        pOemUI->Release();
        // After the last object is released, no object is left alive and unloading is allowed.
        EXPECT_EQ(pCanUnloadNow(), S_OK);

        // The own module carries the texts of the model lists.
        WCHAR text[64] = {};
        // LoadStringW returns the number of characters it copied, without the terminator: 3 for
        // "Cut" and 21 for the longer text below.
        EXPECT_EQ(LoadStringW(hModule, 16, text, 64), 3);
        EXPECT_EQ(std::u16string(text), u"Cut");
        EXPECT_EQ(LoadStringW(hModule, 19, text, 64), 21);
        EXPECT_EQ(std::u16string(text), u"After idential copies");
        FreeLibrary(hModule);
    }
}

TEST_F(LoadTest, EntryRoutineFallsBackToTheOwnModule)
{
    HINSTANCE hOwn = reinterpret_cast<HINSTANCE>(&g_cComponents);  // any address stands for the own module
    // Precondition: no resource module is chosen before attach, otherwise the fallback could not
    // be told apart from an earlier choice.
    ASSERT_EQ(g_hResourceModule, nullptr);
    EXPECT_TRUE(DllMain(hOwn, DLL_PROCESS_ATTACH, nullptr));
    // With no resource library in the driver folder, attach keeps the handle it was given.
    EXPECT_EQ(g_hResourceModule, hOwn) << "no resource library installed";
    EXPECT_TRUE(DllMain(hOwn, DLL_PROCESS_DETACH, nullptr));
    // Detach sets the chosen module back to null, so a later attach starts over.
    EXPECT_EQ(g_hResourceModule, nullptr);
}

TEST_F(LoadTest, EntryRoutineLoadsTheInstalledResourceLibrary)
{
    // Puts the separate resource library into the driver folder under the name this test expects
    // attach to load.
    Install(KW_RESOURCE_SO, "KWMD37Ar");
    HINSTANCE hOwn = reinterpret_cast<HINSTANCE>(&g_cComponents);
    ASSERT_TRUE(DllMain(hOwn, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_NE(g_hResourceModule, nullptr);
    // A handle that differs from hOwn shows that the module was loaded from the installed file and
    // is not the fallback.
    EXPECT_NE(g_hResourceModule, hOwn);
    HINSTANCE hLoaded = g_hResourceModule;
    // A second attach keeps the library already chosen.
    DllMain(hOwn, DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(g_hResourceModule, hLoaded);
    DllMain(hOwn, DLL_PROCESS_DETACH, nullptr);
    // A single detach clears the handle, even after two attaches.
    EXPECT_EQ(g_hResourceModule, nullptr);
}

TEST(StringTable, ModelListTexts)
{
    UINT count = 0;
    // count receives the number of entries; the whole table is scanned because entries are matched
    // by id and not by position.
    const RESOURCE_STRING* table = ResourceStringTable(&count);
    ASSERT_NE(table, nullptr);
    std::u16string cut, mms;
    for (UINT i = 0; i < count; ++i) {
        if (table[i].uId == 17)
            cut = table[i].pszText;
        if (table[i].uId == 87)
            mms = table[i].pszText;
    }
    EXPECT_EQ(cut, u"Partial cut");
    EXPECT_EQ(mms, u"mm/s");
}

}  // namespace
