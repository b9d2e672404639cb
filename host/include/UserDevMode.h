// The user's printing preferences of a printer: the whole DEVMODE (public
// part followed by the driver's private block) that the preferences sheet
// saved when it was applied, kept where the printing host keeps it, in the
// user's registry under "Printers\DevModePerUser", one binary value per
// printer.  The print-job runner starts every job from it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

inline constexpr char16_t kUserDevModeKey[] = u"Printers\\DevModePerUser";

// Saves a DEVMODE of dmSize + dmDriverExtra bytes for the printer.
inline bool SaveUserDevMode(const std::u16string& printer, const DEVMODEW* pDevMode, DWORD* pdwError = nullptr)
{
    HKEY hKey = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kUserDevModeKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                              nullptr, &hKey, nullptr);
    if (rc == ERROR_SUCCESS) {
        const DWORD cb = static_cast<DWORD>(pDevMode->dmSize) + pDevMode->dmDriverExtra;
        rc = RegSetValueExW(hKey, printer.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(pDevMode), cb);
        RegCloseKey(hKey);
    }
    if (pdwError)
        *pdwError = static_cast<DWORD>(rc);
    return rc == ERROR_SUCCESS;
}

// The saved DEVMODE of the printer when there is one whose public part is
// this platform's DEVMODEW and whose private block has cbPrivate bytes.
// False also when none is saved; *pdwError is then ERROR_SUCCESS, or the
// registry's status when the preferences could not be read (the registry's
// lock could not be had, say), which the caller must not take for "none
// saved".
inline bool LoadUserDevMode(const std::u16string& printer, DWORD cbPrivate, std::vector<BYTE>* pDevMode,
                            DWORD* pdwError = nullptr)
{
    if (pdwError)
        *pdwError = ERROR_SUCCESS;
    const auto failed = [pdwError](LONG rc) {
        if (pdwError && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_MORE_DATA)
            *pdwError = static_cast<DWORD>(rc);
        return false;
    };
    HKEY hKey = nullptr;
    if (const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kUserDevModeKey, 0, KEY_READ, &hKey); rc != ERROR_SUCCESS)
        return failed(rc);
    std::vector<BYTE> data(sizeof(DEVMODEW) + cbPrivate);
    DWORD type = 0, cb = static_cast<DWORD>(data.size());
    const LONG rc = RegQueryValueExW(hKey, printer.c_str(), nullptr, &type, data.data(), &cb);
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS)
        return failed(rc);
    if (type != REG_BINARY || cb != data.size())
        return false;
    DEVMODEW header;
    std::memcpy(&header, data.data(), sizeof(header));
    if (header.dmSize != sizeof(DEVMODEW) || header.dmDriverExtra != cbPrivate)
        return false;
    *pDevMode = std::move(data);
    return true;
}
