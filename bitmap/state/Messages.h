// User messages of the render plug-in and small printer queries.  The plug-in
// runs where it cannot show windows, so a message goes to the active console
// session as a box that nobody waits for.
#pragma once

#include <windows.h>

#define MESSAGE_TEXT_LEN 260

// User message ids in the driver resource library.
#define IDS_MSG_NO_BARCODES 74
#define IDS_MSG_CHECK_IMAGE_SIZE 75
#define IDS_MSG_PAGES_CANCELLED 76
#define IDS_MSG_BARCODE_LARGER_THAN_PAPER 77
#define IDS_MSG_ADJUST_BARCODE_SIZE 78
#define IDS_MSG_CANNOT_CROP_BARCODE 79
#define IDS_MSG_NO_FURTHER_PAGES 80
#define IDS_MSG_INSTALL_WIDER_MEDIA 81
#define IDS_MSG_SELECT_SUPPORTED_MEDIA 82

// A new text of the resource library on the process heap (shrunk to its
// length), or null when the library holds no such string.
LPWSTR LoadResourceString(UINT uId);
// Gives a text of LoadResourceString back to the process heap; null is ignored.
void FreeResourceString(LPWSTR pszText);

// Sends title and text to the active console session (OK box, no waiting).
// Nothing happens unless both are given, or when "Wtsapi32.dll" or its
// WTSSendMessageW cannot be had.  Lengths are taken within 260 characters.
void SendConsoleMessage(LPCWSTR pszTitle, LPCWSTR pszText);

// Joins the given texts (null ones are left out) into a 260-character buffer
// and puts nPage in place of every "%d".  The texts are never used as a
// format: nothing else in them is interpreted.  Returns the length; 0 when
// none of the texts was given.
UINT BuildUserMessage(LPWSTR pszOut, UINT cchOut, const LPCWSTR* ppszTexts, UINT cTexts, int nPage);

// The whole pattern: load the texts of the ids, join them with the page
// number, send them under the title, free them.  Texts that cannot be loaded
// are left out; when none loads nothing is sent.
void SendUserMessage(LPCWSTR pszTitle, const UINT* puIds, UINT cIds, int nPage);

// Printer name from the level-2 information into a cleared 260-character
// buffer.  FALSE when the query fails or memory runs out.
BOOL GetPrinterName(HANDLE hPrinter, LPWSTR pszPrinterName);
