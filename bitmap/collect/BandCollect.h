// The band collector: the bands of a page, as the host renders them, are
// gathered into the device object's page block until the page is complete.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemPdev.h"

// The first band of a page: its header (all but the height and size, which
// grow band by band) and its colour table for the band's callback id.
// FALSE when the colour table cannot be made.
BOOL TakePageHeader(COemPDEV* pdev, const BITMAPINFOHEADER* pBitmapInfoHeader, DWORD dwCallbackID);

// Adds a band to the page: the page's height and size grow by the band's,
// and its bytes (white for a blank band) land after the rows collected so
// far, or at the start of the block on a new page.  FALSE, with the page
// dropped, when the sizes would overflow, a band has no bits or the block
// cannot grow.
BOOL AddBand(COemPDEV* pdev, const BYTE* pSrcBitmap, const BITMAPINFOHEADER* pBitmapInfoHeader,
             const IPPARAMS* pIPParams);

// Size, margins (thousandths of a millimetre) and index of the job's form;
// without a form name, the paper size with the live medium's margins.
// FALSE when the form, or a continuous medium of the paper width, is not
// found.
BOOL GetPageFormSize(PDEVOBJ pdevobj, WORD* pwFormIndex, RECTL* pMargins, SIZEL* pSize);

// Sets the rows the page is expected to have; a page that has them, or that
// a band added no rows to, goes to WriteImage and collection starts over.
void CheckPageComplete(PDEVOBJ pdevobj, COemPDEV* pdev, WORD wFormIndex, const RECTL& margins, const SIZEL& size);
