// The built plug-in as the host meets it: loaded by name from the machine's
// printer-driver folder, and a whole job through the runner.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameTestUtil.h"
#include "OemDev.h"

#include <printoem.h>

namespace {

template <typename To, typename From>
To CastFunction(From pfn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(pfn));
}

typedef HRESULT (*PFN_DllGetClassObject)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*PFN_DllCanUnloadNow)();

TEST(LoadPlugin, FromTheDriverFolderThroughItsExports)
{
    TestMachine machine;
    TestMachine::InstallDriverFile("KWMD37Av6.so");
    TestMachine::InstallDriverFile("KWMD37Ar.so");
    std::u16string path = TestMachine::DriverFolder() + u"\\KWMD37Av6.dll";

    HMODULE hPlugin = LoadLibraryW(path.c_str());
    ASSERT_NE(hPlugin, nullptr);
    auto pfnGetClassObject = CastFunction<PFN_DllGetClassObject>(GetProcAddress(hPlugin, "DllGetClassObject"));
    auto pfnCanUnloadNow = CastFunction<PFN_DllCanUnloadNow>(GetProcAddress(hPlugin, "DllCanUnloadNow"));
    ASSERT_NE(pfnGetClassObject, nullptr);
    ASSERT_NE(pfnCanUnloadNow, nullptr);
    EXPECT_NE(GetProcAddress(hPlugin, "DllMain"), nullptr);
    EXPECT_EQ(GetProcAddress(hPlugin, "ResourceStringTable"), nullptr);

    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(pfnGetClassObject(CLSID_OEMUI, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(pv, nullptr);

    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(pfnGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
    IPrintOemUni2* pOem = nullptr;
    ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IPrintOemUni2, reinterpret_cast<void**>(&pOem)), S_OK);
    pFactory->Release();
    EXPECT_EQ(pfnCanUnloadNow(), S_FALSE);

    DWORD dwSignature = 0, cbNeeded = 0;
    EXPECT_EQ(pOem->GetInfo(OEMGI_GETSIGNATURE, &dwSignature, sizeof(dwSignature), &cbNeeded), S_OK);
    EXPECT_EQ(dwSignature, OEMDEV_SIGNATURE);
    OEMDMPARAM param = {};
    EXPECT_EQ(pOem->DevMode(OEMDM_SIZE, &param), S_OK);
    EXPECT_EQ(param.cbBufSize, 7196u);

    pOem->Release();
    EXPECT_EQ(pfnCanUnloadNow(), S_OK);
    EXPECT_TRUE(FreeLibrary(hPlugin));
}

TEST(LoadPlugin, LoadsWithoutTheResourceLibrary)
{
    TestMachine machine;
    TestMachine::InstallDriverFile("KWMD37Av3.so");
    std::u16string path = TestMachine::DriverFolder() + u"\\KWMD37Av3.dll";
    HMODULE hPlugin = LoadLibraryW(path.c_str());
    ASSERT_NE(hPlugin, nullptr);
    EXPECT_NE(GetProcAddress(hPlugin, "DllGetClassObject"), nullptr);
    EXPECT_TRUE(FreeLibrary(hPlugin));
}

// The machine tool and the runner, run as programs in a machine of the test.
class RunnerJob : public ::testing::Test {
protected:
    int Run(const std::string& command)
    {
        std::string line = "KW_MACHINE='" + m_machine.Folder() + "' " + command + " >>'" + m_machine.Folder() +
                           "/out.txt' 2>&1";
        int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Output()
    {
        std::ifstream in(m_machine.Folder() + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string WritePage(const char* pszName, int width, int height)
    {
        std::string path = m_machine.Folder() + "/" + pszName;
        std::ofstream out(path, std::ios::binary);
        out << "P5\n# page\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.put(static_cast<char>((x / 8 + y / 8) % 2 ? 0 : 255));
        return path;
    }

    TestMachine m_machine;
    const std::string m_bin = KW_BIN_DIR;
};

TEST_F(RunnerJob, RunsAJobToItsEnd)
{
    ASSERT_EQ(Run(m_bin + "/kw-machine init"), 0) << Output();
    ASSERT_EQ(Run(m_bin + "/kw-machine add-printer 'Desk Printer' 'Quenwick HK-94 (203 dpi)'"), 0) << Output();
    std::string page1 = WritePage("page1.pgm", 200, 150);
    std::string page2 = WritePage("page2.pgm", 200, 150);
    std::string spool = m_machine.Folder() + "/job.prn";
    ASSERT_EQ(Run(m_bin + "/kw-runjob --printer 'Desk Printer' --doc 'Shipping labels' --out '" + spool +
                  "' --band-rows 32 --copies 2 --set byDarkness=9 --set szLogDirectory=C:\\\\logs '" + page1 +
                  "' '" + page2 + "'"),
              0)
        << Output();
    EXPECT_NE(Output().find("\"Shipping labels\" on \"Desk Printer\": 2 page(s)"), std::string::npos) << Output();
    EXPECT_TRUE(std::ifstream(spool).good());
}

TEST_F(RunnerJob, RefusesBadInput)
{
    ASSERT_EQ(Run(m_bin + "/kw-machine init"), 0) << Output();
    ASSERT_EQ(Run(m_bin + "/kw-machine add-printer 'Desk Printer' 'Quenwick HK-94 (203 dpi)'"), 0) << Output();
    std::string page = WritePage("page.pgm", 16, 16);
    std::string spool = m_machine.Folder() + "/job.prn";
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"--printer 'No Such Printer' --out '" + spool + "' '" + page + "'", "cannot open printer"},
        {"--printer 'Desk Printer' --out '" + spool + "' --set byNoSuchField=1 '" + page + "'",
         "no private settings field named byNoSuchField"},
        {"--printer 'Desk Printer' --out '" + spool + "' --set byDarkness=256 '" + page + "'", "bad value 256"},
        {"--printer 'Desk Printer' --out '" + spool + "' '" + m_machine.Folder() + "/missing.pgm'", "cannot open"},
        {"--printer 'Desk Printer' --out '" + spool + "' --copies 0 '" + page + "'", "--copies"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Run(m_bin + "/kw-runjob " + c.args), 0) << c.args;
        EXPECT_NE(Output().find(c.message), std::string::npos) << c.args << "\n" << Output();
    }
}

}  // namespace
