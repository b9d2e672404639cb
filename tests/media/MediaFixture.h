// A fresh machine per test, with helpers that add printers and store media
// the way the media manager leaves them in the registry.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string>

#include "LabelMedia.h"
#include "TestPrinters.h"

// The 13 stored values, in MediaValueNames order (lengths in tenths of a mm).
using MediaValues = std::array<DWORD, MEDIA_VALUE_COUNT>;

enum MediaValueIndex {
    V_TYPE, V_METHOD, V_WIDTH, V_LENGTH, V_RIGHT, V_LEFT, V_TOP, V_BOTTOM,
    V_SENSOR, V_GAP, V_GAP_OFFSET, V_MARK, V_MARK_OFFSET,
};

// A die-cut 101.6 x 152.4 mm medium with 3.0 mm gap and mark heights.
MediaValues DefaultValues(DWORD type = 0, DWORD width = 1016, DWORD length = 1524);

std::u16string FormsKeyOf(const std::u16string& printer);
std::u16string Narrow16(const char* text);
std::string ToUtf8(const std::u16string& text);

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;

    static void AddPrinter(const std::u16string& name, const WCHAR* driver);
    // Writes the medium's key with every value as REG_DWORD.
    static void StoreMedium(const std::u16string& printer, const std::u16string& name,
                            const MediaValues& values);
    static void SetRawValue(const std::u16string& printer, const std::u16string& name,
                            const WCHAR* valueName, DWORD type, const void* data, DWORD cb);
    static void DeleteValue(const std::u16string& printer, const std::u16string& name,
                            const WCHAR* valueName);
    // A record filled with a byte pattern, to see what a read leaves alone.
    static LabelMediaRecord Patterned(BYTE fill = 0xAB);
    static HANDLE Open(const std::u16string& printer);
};
