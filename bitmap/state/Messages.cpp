/*
 * Loads user message texts from the resource library, joins them with a page number and shows them
 * as an OK box in the active console session; it also reads a printer's name. SendUserMessage
 * drives the chain: LoadResourceString for each id, BuildUserMessage to join the texts and put the
 * page number in, SendConsoleMessage to deliver, and FreeResourceString to give each text back.
 * The texts live on the process heap between load and free. g_process.hResourceModule must be set
 * before any text can load.
 */
#include "Messages.h"

#include <cstdio>

#include "HeapBlock.h"
#include "MediaStore.h"
#include "OemPdev.h"

namespace {

// Length of a text within cchMax characters (a text that is not terminated
// within them counts as cchMax long).
size_t BoundedLength(LPCWSTR psz, size_t cchMax)
{
    size_t n = 0;
    while (n < cchMax && psz[n] != 0) ++n;
    return n;
}

// Copies at most cchOut - 1 characters of the source and terminates.
void CopyBounded(LPWSTR pszOut, size_t cchOut, LPCWSTR pszIn)
{
    if (cchOut == 0) return;
    size_t n = 0;
    if (pszIn != nullptr) {
        // Stops one character short of cchOut so the terminator always fits. A null source gives
        // an empty text.
        for (; n + 1 < cchOut && pszIn[n] != 0; ++n) pszOut[n] = pszIn[n];
    }
    pszOut[n] = 0;
}


}  // namespace

LPWSTR LoadResourceString(UINT uId)
{
    HANDLE hHeap = GetProcessHeap();
    if (hHeap == nullptr || g_process.hResourceModule == nullptr) return nullptr;
    LPWSTR pszText = static_cast<LPWSTR>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, MESSAGE_TEXT_LEN * sizeof(WCHAR)));
    if (pszText == nullptr) return nullptr;
    // LoadStringW cuts the text to MESSAGE_TEXT_LEN characters and returns its length without the
    // terminator; 0 means there is no such string.
    int cch = LoadStringW(g_process.hResourceModule, uId, pszText, MESSAGE_TEXT_LEN);
    if (cch <= 0) {
        HeapFree(hHeap, 0, pszText);
        return nullptr;
    }
    // Shrinks the block to cch + 1 characters. If the shrink fails, the full-size block is still
    // valid and is returned instead.
    LPVOID pShrunk = HeapReAlloc(hHeap, 0, pszText, (static_cast<SIZE_T>(cch) + 1) * sizeof(WCHAR));
    return pShrunk ? static_cast<LPWSTR>(pShrunk) : pszText;
}

void FreeResourceString(LPWSTR pszText)
{
    if (pszText != nullptr) HeapFree(GetProcessHeap(), 0, pszText);
}

void SendConsoleMessage(LPCWSTR pszTitle, LPCWSTR pszText)
{
    if (pszTitle == nullptr || pszText == nullptr) return;

    // The library is loaded for each call and freed at the end, so no reference to it outlasts the
    // message.
    HMODULE hWtsApi = LoadLibraryW(u"Wtsapi32.dll");
    if (hWtsApi == nullptr) return;
    PFN_WTSSendMessageW pfnSend =
        reinterpret_cast<PFN_WTSSendMessageW>(
            reinterpret_cast<void (*)()>(GetProcAddress(hWtsApi, "WTSSendMessageW")));
    if (pfnSend != nullptr) {
        // WTSSendMessageW takes lengths in bytes: a title of 12 characters gives 24.
        DWORD cbTitle = static_cast<DWORD>(BoundedLength(pszTitle, MESSAGE_TEXT_LEN) * sizeof(WCHAR));
        DWORD cbText = static_cast<DWORD>(BoundedLength(pszText, MESSAGE_TEXT_LEN) * sizeof(WCHAR));
        DWORD dwResponse = 0;
        pfnSend(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), const_cast<LPWSTR>(pszTitle), cbTitle,
                const_cast<LPWSTR>(pszText), cbText, 0 /* OK box */, 0, &dwResponse, FALSE);
    }
    FreeLibrary(hWtsApi);
}

UINT BuildUserMessage(LPWSTR pszOut, UINT cchOut, const LPCWSTR* ppszTexts, UINT cTexts, int nPage)
{
    if (pszOut == nullptr || cchOut == 0) return 0;
    pszOut[0] = 0;

    // Join first, bounded to the message buffer, as the texts are meant to be
    // read together.
    WCHAR szJoined[MESSAGE_TEXT_LEN] = {};
    size_t cchJoined = 0;
    bool bAny = false;
    for (UINT i = 0; i < cTexts; ++i) {
        LPCWSTR pszText = ppszTexts ? ppszTexts[i] : nullptr;
        if (pszText == nullptr) continue;
        bAny = true;
        // Stops at 259 joined characters, leaving room for the terminator. Texts after that point
        // are cut or dropped.
        for (size_t j = 0; pszText[j] != 0 && cchJoined + 1 < MESSAGE_TEXT_LEN; ++j) szJoined[cchJoined++] = pszText[j];
    }
    if (!bAny) return 0;

    // The page number replaces each "%d"; every other character is copied.
    char szNumber[16];
    int cchNumber = snprintf(szNumber, sizeof(szNumber), "%d", nPage);
    size_t cchOutText = 0;
    for (size_t i = 0; i < cchJoined && cchOutText + 1 < cchOut; ++i) {
        // Example: the joined text "Page %d of x" with nPage 3 becomes "Page 3 of x". A "%" at the
        // end of the text, or before any letter other than d, is copied as it stands.
        if (szJoined[i] == u'%' && i + 1 < cchJoined && szJoined[i + 1] == u'd') {
            // The narrow digits are widened one by one, and the number is cut too when the output
            // is full.
            for (int k = 0; k < cchNumber && cchOutText + 1 < cchOut; ++k) pszOut[cchOutText++] = szNumber[k];
            ++i;
        } else {
            pszOut[cchOutText++] = szJoined[i];
        }
    }
    pszOut[cchOutText] = 0;
    return static_cast<UINT>(cchOutText);
}

void SendUserMessage(LPCWSTR pszTitle, const UINT* puIds, UINT cIds, int nPage)
{
    const UINT kMaxTexts = 8;
    LPWSTR apszTexts[kMaxTexts] = {};
    // Ids beyond the eighth are dropped.
    if (cIds > kMaxTexts) cIds = kMaxTexts;
    bool bAnyLoaded = false;
    for (UINT i = 0; i < cIds; ++i) {
        apszTexts[i] = puIds ? LoadResourceString(puIds[i]) : nullptr;
        bAnyLoaded = bAnyLoaded || apszTexts[i] != nullptr;
    }

    if (bAnyLoaded) {
        WCHAR szMessage[MESSAGE_TEXT_LEN];
        BuildUserMessage(szMessage, MESSAGE_TEXT_LEN, apszTexts, cIds, nPage);
        SendConsoleMessage(pszTitle, szMessage);
    }
    for (UINT i = 0; i < cIds; ++i) FreeResourceString(apszTexts[i]);
}

BOOL GetPrinterName(HANDLE hPrinter, LPWSTR pszPrinterName)
{
    if (pszPrinterName == nullptr) return FALSE;
    pszPrinterName[0] = 0;
    PRINTER_INFO_2W* pInfo = GetPrinterInfo2(hPrinter);
    if (pInfo == nullptr) return FALSE;
    const ProcessHeapBlock<PRINTER_INFO_2W> info(pInfo);
    CopyBounded(pszPrinterName, MAX_PATH, pInfo->pPrinterName);
    return TRUE;
}
