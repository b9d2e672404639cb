// A fresh machine per test and small helpers to set up printers, media and
// forms and to read back the registry.
#pragma once

#include <windows.h>
#include <platform_test.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "OemDev.h"
#include "MachineSetUp.h"
#include "OemUI.h"
#include "TestPrinters.h"

namespace uitest {

using ::Narrow;

// Every test runs on a machine folder of its own, removed afterwards.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed folder creation stops SetUp here, before the platform calls below run against a
        // folder that does not exist.
        ASSERT_TRUE(MakeMachineFolder(scratch_, "kw-oemui-"));
        folder_ = scratch_.Path();
        PlatTest_ResetMachine();
        PlatTest_SetLocale(u".", 0);
    }
    // Removes the folder even when the test failed.
    void TearDown() override { scratch_.Remove(); }

    ScratchFolder scratch_;
    std::string folder_;
};

// Takes WCHAR pointers where AddFilePrinter takes a string, so test tables of driver constants can
// be passed directly.
inline bool AddPrinter(const WCHAR* name, const WCHAR* driver) { return AddFilePrinter(name, driver); }

// An open printer, closed with the object.
class Printer {
public:
    explicit Printer(const WCHAR* name)
    {
        PRINTER_DEFAULTSW defaults = {};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        // On failure the handle stays null; callers must check get() before using it.
        if (!OpenPrinterW(name, &h_, &defaults))
            h_ = nullptr;
    }
    ~Printer()
    {
        if (h_)
            ClosePrinter(h_);
    }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_ = nullptr;
};

struct FormInfo {
    std::u16string name;
    SIZEL size;
    RECTL area;
};

inline std::vector<FormInfo> ListForms(HANDLE h)
{
    std::vector<FormInfo> forms;
    DWORD cb = 0, n = 0;
    // The first call only asks for the buffer size; a cb of 0 means there are no forms or the call
    // failed.
    EnumFormsW(h, 1, nullptr, 0, &cb, &n);
    if (cb == 0)
        return forms;
    std::vector<BYTE> buf(cb);
    if (!EnumFormsW(h, 1, buf.data(), cb, &cb, &n))
        return forms;
    // The entries point into buf for their names, so each name is copied here before buf is freed.
    // A null name becomes an empty string.
    const FORM_INFO_1W* p = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < n; ++i)
        forms.push_back({p[i].pName ? std::u16string(p[i].pName) : std::u16string(), p[i].Size, p[i].ImageableArea});
    return forms;
}

// 1-based position of the form with exactly that name, 0 when absent.
inline int FormPosition(HANDLE h, const std::u16string& name)
{
    // This is an exact, case-sensitive match, and the first of any duplicates wins.
    std::vector<FormInfo> forms = ListForms(h);
    for (size_t i = 0; i < forms.size(); ++i)
        if (forms[i].name == name)
            return static_cast<int>(i + 1);
    return 0;
}

// The pointer points into `forms` and is valid only while that vector lives unchanged.
inline const FormInfo* FindForm(const std::vector<FormInfo>& forms, const std::u16string& name)
{
    for (const FormInfo& f : forms)
        if (f.name == name)
            return &f;
    return nullptr;
}

inline std::u16string FormsKey(const std::u16string& printer)
{
    // For printer "Dock" this gives ...\Printers\Dock\PrinterDriverData\Forms under
    // HKEY_LOCAL_MACHINE.
    return u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer + u"\\PrinterDriverData\\Forms";
}

inline void WriteDword(const std::u16string& keyPath, const WCHAR* value, DWORD data)
{
    HKEY h = nullptr;
    // Creates the key if it is missing; a failed assertion ends the call at once.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// A medium in a printer's store; lengths in tenths of a millimetre, in the
// order of the store's value names.
struct StoredMedium {
    // The field order matches the names array in StoreMedium, which pairs each field with its
    // value name by position.
    DWORD type, method, width, length, right, left, top, bottom, sensor, gap, gapOffset, mark, markOffset;
};

inline void StoreMedium(const std::u16string& printer, const std::u16string& name, const StoredMedium& m)
{
    const std::u16string key = FormsKey(printer) + u"\\" + name;
    // values[i] is written under names[i]: for example values[2], the width, goes to mmLabelWidth.
    const DWORD values[13] = {m.type,   m.method, m.width, m.length,    m.right, m.left,      m.top,
                              m.bottom, m.sensor, m.gap,   m.gapOffset, m.mark,  m.markOffset};
    static const WCHAR* const names[13] = {
        u"numLabelMediaType", u"numLabelMediaMethod", u"mmLabelWidth",  u"mmLabelLength", u"mmRightMargin",
        u"mmLeftMargin",      u"mmTopMargin",         u"mmBottomMargin", u"numMediaSensorSetting",
        u"mmGapHeight",       u"mmGapOffset",         u"mmMarkHeight",  u"mmMarkOffset"};
    for (int i = 0; i < 13; ++i)
        WriteDword(key, names[i], values[i]);
}

inline bool KeyExists(const std::u16string& keyPath)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// The DWORD value, or -1 when the key or the value is missing.
inline long long ReadDword(const std::u16string& keyPath, const WCHAR* value)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return -1;
    // With cb at four bytes, a larger value makes the query fail and returns -1. A long long keeps
    // -1 apart from every DWORD, 0xFFFFFFFF included.
    DWORD type = 0, data = 0, cb = sizeof(data);
    const LONG rc = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &cb);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(data) : -1;
}

// The REG_SZ value, or "<missing>".
inline std::u16string ReadString(const std::u16string& keyPath, const WCHAR* value)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return u"<missing>";
    WCHAR buf[MAX_PATH] = {};
    // One WCHAR of the zeroed buffer is held back, so the copy always ends in a terminator;
    // strings that do not fit fail and read as "<missing>".
    DWORD type = 0, cb = sizeof(buf) - sizeof(WCHAR);
    const LONG rc = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &cb);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : std::u16string(u"<missing>");
}

// A fresh plug-in object from the class factory (nullptr on failure).
inline IPrintOemUI* CreateOemUI()
{
    IClassFactory* pFactory = nullptr;
    if (FAILED(DllGetClassObject(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))))
        return nullptr;
    IPrintOemUI* pOemUI = nullptr;
    // If CreateInstance fails, pOemUI stays null. The factory is released either way, since only
    // the instance is handed out.
    pFactory->CreateInstance(nullptr, IID_IPrintOemUI, reinterpret_cast<void**>(&pOemUI));
    pFactory->Release();
    return pOemUI;
}

// Releases the plug-in object with the scope.
struct OemUIRef {
    // The object is created when the ref is built and may be null; operator-> does not check it.
    IPrintOemUI* p = CreateOemUI();
    ~OemUIRef()
    {
        if (p)
            p->Release();
    }
    IPrintOemUI* operator->() const { return p; }
};

}  // namespace uitest
