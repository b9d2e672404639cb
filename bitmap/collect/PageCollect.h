// Page collection and deferred spooling: the bands of a page are collected
// into one page bitmap; a complete page is saved to two temporary files (the
// page bits and the page settings file) and printed one page late, when the
// next page is complete or when the document ends.
#pragma once

#include <windows.h>
#include <printoem.h>

#include "OemDev.h"
#include "PageRows.h"
#include "ProcessState.h"

// Bytes before the page bits in a page file: file header and information header.
#define PAGE_FILE_HEADER_SIZE 54

// Prints the page held back one page (last-page flag set at the end of the
// document) and saves the newly completed page otherwise.
void WriteImage(PDEVOBJ pdevobj, BOOL bLastPage);

// Saves the collected page: the "driver_" page file and the settings file.
void WriteImage_PageOut_Tmp(PDEVOBJ pdevobj);

// Prints the saved page, if this process saved one, and removes its files.
void WriteImage_PageOut_Spooler_FromTmp(PDEVOBJ pdevobj, BOOL bLastPage);

// The 6700-byte page settings file of the live block and the job's public
// DEVMODE.
void BuildPageSettings(const OEMDEV* pLive, const DEVMODEW* pPublic, BYTE* pFile);

// Restores every field of the file into a per-page block and a per-page
// public record (form name, paper width and length, copies).  FALSE, reading
// nothing, unless cbFile is exactly 6700.
BOOL ParsePageSettings(const BYTE* pFile, LONG cbFile, OEMDEV* pPage, DEVMODEW* pPagePublic);
