/*
 * Test helpers that build a medium's stored values and its key path below a printer's Forms key.
 * They write, overwrite or delete those values directly under HKEY_LOCAL_MACHINE, so a test can
 * set up complete or broken media. SetUp resets the machine first, so keys from one test never
 * reach the next.
 */
#include "MediaFixture.h"

#include <platform_test.h>

#include <cstring>

#include "MediaStore.h"
#include "TestPrinters.h"

MediaValues DefaultValues(DWORD type, DWORD width, DWORD length)
{
    // Zero-initialised, so the method, margins, sensor and both offsets are stored as 0.
    MediaValues v = {};
    v[V_TYPE] = type;
    v[V_WIDTH] = width;
    v[V_LENGTH] = length;
    v[V_GAP] = 30;
    v[V_MARK] = 30;
    return v;
}

std::u16string FormsKeyOf(const std::u16string& printer)
{
    return std::u16string(g_szPrintersKey) + u"\\" + printer + u"\\PrinterDriverData\\Forms";
}

std::u16string Narrow16(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p != 0; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

void MediaTest::SetUp()
{
    PlatTest_ResetMachine();
}

void MediaTest::AddPrinter(const std::u16string& name, const WCHAR* driver) { AddTestPrinter(name, driver); }

void MediaTest::StoreMedium(const std::u16string& printer, const std::u16string& name,
                            const MediaValues& values)
{
    const std::u16string path = FormsKeyOf(printer) + u"\\" + name;
    HKEY hKey = nullptr;
    // In a void helper, a failed ASSERT returns from this helper only. The calling test goes on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // Value i is written under MediaValueNames[i], so MediaValues indices must follow that array's
    // order.
    for (int i = 0; i < MEDIA_VALUE_COUNT; ++i)
        EXPECT_EQ(RegSetValueExW(hKey, MediaValueNames[i], 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&values[i]), sizeof(DWORD)),
                  ERROR_SUCCESS);
    RegCloseKey(hKey);
}

void MediaTest::SetRawValue(const std::u16string& printer, const std::u16string& name,
                            const WCHAR* valueName, DWORD type, const void* data, DWORD cb)
{
    const std::u16string path = FormsKeyOf(printer) + u"\\" + name;
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // The type and size are passed as given, so a test can store a value of the wrong type or
    // length.
    EXPECT_EQ(RegSetValueExW(hKey, valueName, 0, type, static_cast<const BYTE*>(data), cb), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

void MediaTest::DeleteValue(const std::u16string& printer, const std::u16string& name,
                            const WCHAR* valueName)
{
    const std::u16string path = FormsKeyOf(printer) + u"\\" + name;
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(hKey, valueName), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

LabelMediaRecord MediaTest::Patterned(BYTE fill)
{
    LabelMediaRecord record;
    // Every byte gets the fill, padding included, so a memcmp after a call shows whether the call
    // wrote anything.
    std::memset(&record, fill, sizeof(record));
    return record;
}

HANDLE MediaTest::Open(const std::u16string& printer)
{
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    // On failure, the printer's name is added to the message. The caller closes the returned
    // handle with ClosePrinter.
    EXPECT_TRUE(OpenPrinterW(printer.c_str(), &h, &defaults)) << ToUtf8(printer);
    return h;
}
