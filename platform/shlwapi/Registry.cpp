// Registry helpers of the shell light-weight library.
#include "shlwapi.h"
#include "winerror.h"

extern "C" {

LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey)
{
    // The whole tree goes, the key itself included; an empty subkey name
    // would only empty the open key, which this call never does.
    if (!pszSubKey || !*pszSubKey) return ERROR_INVALID_PARAMETER;
    return RegDeleteTreeW(hKey, pszSubKey);
}

}  // extern "C"
