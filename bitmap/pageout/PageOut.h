// Page-out of one saved page: the label medium and its checks, the page
// image, then the command stream and its recording.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemDev.h"
#include "PageImage.h"

// A named medium into *pMedia: its record in the driver's media store, then
// the size and margins of the spooler form of that name (thousandths of a
// millimetre) when the printer has one.  FALSE when the record cannot be read.
BOOL ReadFormMedium(HANDLE hPrinter, LPCWSTR pszDriverName, LPCWSTR pszFormName, LabelMediaRecord* pMedia);

// A page as the page-outs get it: its information header and its bits (at
// least biSizeImage bytes).
struct PageBitmap {
    BITMAPINFOHEADER bmiHeader;
    BYTE* pBits;
};

// Prints one saved page: medium, checks, image, command stream, recording.
void WriteImage_PageOut_Spooler(PDEVOBJ pdevobj, const PageBitmap* pPageImage, DEVMODEW* pPagePublic, OEMDEV* pPage,
                                BOOL bLastPage);
