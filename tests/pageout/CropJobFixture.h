// Crop-print jobs in this process: a machine whose driver folder holds the
// resource library, so that the user messages have their texts, and a clean
// crop state (no held label, page counters at 0, no console message).
// KW_RESOURCE_LIBRARY names the built resource library.
#pragma once

#include <string>

#include "CropLabelOut.h"
#include "CropPrint.h"
#include "JobFixture.h"
#include "Messages.h"

class CropJobTest : public testing::Test {
protected:
    void SetUp() override
    {
        WCHAR dir[MAX_PATH] = {};
        DWORD cb = 0;
        ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &cb));
        std::u16string folder = std::u16string(dir) + u"\\3";
        for (size_t pos = folder.find(u'\\', 3);; pos = folder.find(u'\\', pos + 1)) {
            CreateDirectoryW((pos == std::u16string::npos ? folder : folder.substr(0, pos)).c_str(), nullptr);
            if (pos == std::u16string::npos) break;
        }
        const std::string src = KW_RESOURCE_LIBRARY;
        ASSERT_TRUE(CopyFileW(std::u16string(src.begin(), src.end()).c_str(), (folder + u"\\KWMD37Ar.so").c_str(),
                              FALSE));
        m_hResources = LoadLibraryW((folder + u"\\KWMD37Ar.dll").c_str());
        ASSERT_NE(m_hResources, nullptr);
        g_hResourceModule = m_hResources;
        PlatTest_ClearConsoleMessages();
        ResetHeldLabel();
        g_nPageCount = 0;
        g_nPageCount_Crop = 0;
    }
    void TearDown() override
    {
        g_hResourceModule = nullptr;
        if (m_hResources) FreeLibrary(m_hResources);
        ResetHeldLabel();
    }

    // The text of the index-th console message.
    static std::u16string ConsoleText(int index)
    {
        WCHAR title[300] = {}, text[300] = {};
        EXPECT_TRUE(PlatTest_GetConsoleMessage(index, title, 300, text, 300));
        return text;
    }

    HMODULE m_hResources = nullptr;
};
