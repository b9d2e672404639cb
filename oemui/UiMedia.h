// Media and spooler forms as the UI plug-in uses them: form lookups by index
// and by name, the built-in media as forms, the A4/Letter sheet form of crop
// print and the model's default label medium.  Reading the media store and
// registering a medium as a form are the shared routines of MediaStore.h and
// SpoolerForms.h.
#pragma once

#include <windows.h>

#include "LabelMedia.h"
#include "MediaStore.h"
#include "SpoolerForms.h"

// The sheet form used for crop print, by unit: 215.9 x 297.0 mm either way.
#define MEDIA_NAME_UI_DEFAULT_A4LETTER_MM u"215.9 mm X 297 mm"
#define MEDIA_NAME_UI_DEFAULT_A4LETTER_INCH u"8.5\" X 11.69\""
#define A4LETTER_FORM_WIDTH_MM 215.9f
#define A4LETTER_FORM_LENGTH_MM 297.0f

// Built-in media in their list order.
#define BUILTIN_INDEX_2X4 0
#define BUILTIN_INDEX_4X4 1
#define BUILTIN_INDEX_4X6 2
#define BUILTIN_INDEX_6X8 3

// MEDIA_NAME_UI_DEFAULT_A4LETTER of a unit (0 mm, 1 inch); nullptr for any
// other unit.
LPCWSTR GetA4LetterFormName(BYTE byUnit);

// Name and margins (micrometres: left, top, right, bottom) of the spooler
// form at the 1-based position.  FALSE for index 0, a missing output, no
// forms or an index past the last form.
BOOL GetFormName(HANDLE hPrinter, WORD wFormIndex, LPWSTR pszFormName, LONG* plMargins);
// 1-based position of the form (names compared ignoring case).  No forms:
// FALSE, output unchanged.  No match: FALSE with the output set to the
// number of forms + 1.
BOOL GetFormIndex(HANDLE hPrinter, LPCWSTR pszFormName, SHORT* pnFormIndex);
// Registers the built-in media of the printer's model as spooler forms.
void RegisterBuiltInForms(HANDLE hPrinter);
// Registers every medium stored for the printer's driver as a form on it.
void RegisterDriverMediaForms(HANDLE hPrinter);
// Makes sure the A4/Letter form of the unit exists on the printer, and
// removes the form of the other unit.
void AddPageSize(LPCWSTR pszPrinterName, BYTE byUnit);
// The same on a printer already open (the handle needs the right to change
// forms).
void AddPageSizeOnPrinter(HANDLE hPrinter, BYTE byUnit);
// "6X8" for HK-94 and HK-95, otherwise "4X6".
LPCWSTR GetDefaultMediaName(LPCWSTR pszDriverName);
// 0 ("2X4") for MV models, 3 ("6X8") for HK-94 and HK-95, otherwise 2.
int GetDefaultBuiltInIndex(LPCWSTR pszDriverName);
// The default label form of the driver: "2X4" for MV models, otherwise
// GetDefaultMediaName.
LPCWSTR GetDefaultLabelFormName(LPCWSTR pszDriverName);
