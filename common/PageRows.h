// The rows of a page of the job's form, as the printing host renders it and
// as the render plug-in's page collection expects them: the band collector
// completes a page at this count, and the print-job runner hands each page
// over at exactly this count.
#pragma once

#include <windows.h>

#include "LabelMedia.h"

// Rows a page of the job's form will have. Letter (form index 1) and A4
// (index 9) have fixed counts by orientation and resolution; every other form
// gives its length less the top and bottom margins (its width less the side
// margins in landscape, orientation 2), in dots, truncated. Sizes and margins
// in micrometres; a length of 0 gives 0, and a count beyond the INT range
// stops at its end.
INT ExpectedPageRows(SHORT dmOrientation, WORD wFormIndex, DWORD dwDpi, LONG lLeft, LONG lTop, LONG lRight,
                     LONG lBottom, LONG lWidth, LONG lLength);

// A medium's margins (millimetres) in micrometres, as a page without a form
// takes them: truncated, a value beyond the LONG range stops at its end.
void MediaMargins(const LabelMediaRecord& media, RECTL* pMargins);
