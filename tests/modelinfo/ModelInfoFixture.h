// A fresh machine per test, helpers that add printers, media of the store and
// spooler forms, and a loaded model information library with its export.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "TestPrinters.h"

typedef DWORD(WINAPI* MyDeviceCapabilitiesProc)(LPCSTR, LPCSTR, WORD, LPSTR, const DEVMODEA*);

// The host path of a built library of the bin folder ("qwhk94tf6.so").
std::string BuiltLibrary(const std::string& baseName);
// The host path of the 300-dpi test build.
std::string Block300Library();

// Values of a medium as stored (tenths of a mm); a name left out is not written.
using StoredValues = std::map<std::u16string, DWORD>;
StoredValues Medium(DWORD type, DWORD width, DWORD length, DWORD left = 0, DWORD right = 0, DWORD top = 0,
                    DWORD bottom = 0);

// One loaded library; unloaded when it goes out of scope.
class ModelLibrary {
public:
    explicit ModelLibrary(const std::string& hostPath);
    ~ModelLibrary();
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    bool Loaded() const { return m_hModule != nullptr; }
    DWORD LoadError() const { return m_dwLoadError; }
    DWORD Query(WORD wCapability, void* pOutput, const std::vector<BYTE>* pDevMode) const;
    // Papers written by capability 0x101 into a buffer pre-filled with 0xCD
    // (138 bytes each, plus 16 guard bytes at the end).
    std::vector<BYTE> Papers(const std::vector<BYTE>& devMode, DWORD* pdwCount) const;
    void Unload();

private:
    HMODULE m_hModule = nullptr;
    DWORD m_dwLoadError = 0;
    MyDeviceCapabilitiesProc m_pfn = nullptr;
};

// An 8-bit DEVMODE with private bytes; the edge flag is written at dmSize + 22
// (even when dmDriverExtra says the private part is shorter).
std::vector<BYTE> MakeDevMode(short printQuality, short yResolution, bool edge = false, WORD driverExtra = 32);

// Little-endian fields of an output record.
uint16_t U16(const std::vector<BYTE>& buffer, size_t offset);
uint32_t U32(const std::vector<BYTE>& buffer, size_t offset);
std::string Text(const std::vector<BYTE>& buffer, size_t offset, size_t cbMax = 50);

class ModelInfoTest : public ::testing::Test {
protected:
    void SetUp() override;

    static void AddPrinter(const std::u16string& name, const WCHAR* driver);
    static void StoreMedium(const std::u16string& printer, const std::u16string& name, const StoredValues& values);
    // A spooler form of that name on the printer.
    static void AddForm(const std::u16string& printer, const std::u16string& name);
    // The spooler's paper number (DC_PAPERS) of that name on the printer, 0 when none.
    static WORD PaperNumber(const std::u16string& printer, const std::u16string& name);
    // Offset of the paper record with that name in a 0x101 output, or -1.
    static long FindPaper(const std::vector<BYTE>& papers, DWORD dwCount, const std::string& name);
};
