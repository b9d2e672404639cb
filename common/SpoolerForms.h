// Spooler forms of the label media: every medium is also a spooler form of the
// same name (FORM_INFO_1, lengths in micrometres), so applications can pick it
// as a paper size.  One computation for the render plug-in, the UI plug-in and
// the media manager.
#pragma once

#include <windows.h>

#include "LabelMedia.h"

// A medium length in millimetres times 1000, computed in single precision and
// truncated toward zero (16.3 mm gives 16299, not 16300).  Values beyond the
// 32-bit range saturate.
LONG MillimetresToMicrometres(FLOAT fMillimetres);

// The medium's form: flags 0 (a user form), pName = pRecord->szMediaName,
// size = width x length, imageable area from the side margins and, for type 3
// only, the top and bottom margins (other types span the whole length).
void MakeSpoolerForm(LabelMediaRecord* pRecord, FORM_INFO_1W* pForm);

// The printer's forms (EnumFormsW level 1: size first, then the data) in a
// buffer to release with HeapFree(GetProcessHeap()).  FALSE with nullptr and 0
// when the printer lists no forms or the calls fail.
BOOL EnumSpoolerForms(HANDLE hPrinter, FORM_INFO_1W** ppForms, DWORD* pcForms);

// The spooler lists a form of that name for the printer (names compared
// ignoring case, MediaNamesEqual).  Always FALSE for the four built-in names,
// so that a built-in form is always offered to AddFormW before it is set.
BOOL SpoolerFormExists(HANDLE hPrinter, LPCWSTR pszFormName);

// Builds the form from a copy of the record, AddFormW when SpoolerFormExists
// answers FALSE (a failure is ignored), then always SetFormW under the form
// name.  Returns the result of SetFormW (the render plug-in ignores it).
BOOL AddOrSetSpoolerForm(HANDLE hPrinter, LPCWSTR pszFormName, const LabelMediaRecord* pRecord);
// The media manager's version: opens the printer by name with
// PRINTER_ALL_ACCESS, registers as above and closes it again; FALSE when the
// printer does not open.
BOOL AddOrSetSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName,
                         const LabelMediaRecord* pRecord);
// Deletes the printer's form of that name (DeleteFormW); nothing is reported,
// and nothing happens when the printer does not open.
void DeleteSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName);
// The printer opened by name for changing its forms (PRINTER_ALL_ACCESS, no
// data type, no DEVMODE); null when it does not open.  ClosePrinter it.
HANDLE OpenPrinterForForms(LPCWSTR pszPrinterName);

// Finds the first form of that name (ignoring case) in the printer's list:
// *pwIndex = its 1-based position, *pSize = its size, *pMargins = left, top,
// right, bottom margins, all in micrometres.  FALSE, with every output
// unchanged, when the name or pMargins is null, the printer lists no forms or
// none has that name.  pwIndex and pSize may be null.
BOOL GetFormSize(HANDLE hPrinter, LPCWSTR pszFormName, WORD* pwIndex, RECTL* pMargins,
                 SIZEL* pSize);

// Registers every medium stored under any local printer of the job printer's
// driver as a form on the job's printer; a medium held by several printers is
// registered once per printer, so the last printer's values stay.  Also the
// UI plug-in's RegisterDriverMediaForms.  Failures are skipped silently.
void SyncDriverForms(HANDLE hPrinter);
