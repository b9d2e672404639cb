// Row scan of one reading pass: speck removal, runs, candidate tests and
// tracking of candidates from row to row, each locator's steps, symbol
// erasure. The tracks, covers and erasing it shares with the locators lie
// below it (engine/ScanTracks.h).
#pragma once

#include <cstdint>

#include "engine/BinaryImage.h"
#include "engine/CropTypes.h"
#include "engine/ScanTracks.h"

// The locator table, indexed by SCAN_LOCATOR_*; built from each locator's
// header in reader/Locators.cpp.
extern const ScanLocator g_ScanLocators[SCAN_LOCATOR_COUNT];

// SCAN_OK; SCAN_NO_MEMORY; or the code of a locator's failing set-up.
ScanStep InitScanContext(ScanContext* pContext, ImageBuffer* pImage, const ScanConfig* pConfig,
                    int32_t nRowStep, BarcodeResultList* pResults);
void FreeScanContext(ScanContext* pContext);

// Scans the binary image every nRowStep rows and appends what it reads.
// pMatrixImage, when given, is the image before speck filling (see
// ScanContext::matrixImage); with pTurnFrom it is only a buffer of the
// image's size, into which pTurnFrom is turned by nTurn degrees when a
// decoder first samples it. pGrey, when given, is the upright grey page
// the image was binarised from, turned by nTurn degrees into pImage (see
// ScanContext::greyImage). pReadState, when given, is what the locators
// keep for the whole read the scan is part of. SCAN_OK, or the code of the
// first failing step (SCAN_NO_MEMORY when the scan's own allocation fails).
ScanStep ScanRows(ImageBuffer* pImage, int32_t nRowStep, BarcodeResultList* pResults,
                  const ScanConfig* pConfig, ImageBuffer* pMatrixImage = nullptr,
                  const ImageBuffer* pTurnFrom = nullptr, int32_t nTurn = 0,
                  const ImageBuffer* pGrey = nullptr, ScanReadState* pReadState = nullptr);

// Frees what the locators made in a read's state (each makes its entry
// when it first needs it) and empties it (reader/Locators.cpp, beside the
// table).
void ReleaseScanReadState(ScanReadState* pState);
// Polarity 0 fills light specks, 1 removes dark specks. SCAN_OK or
// SCAN_NO_MEMORY.
ScanStep RemoveSpecks(ImageBuffer* pImage, int nPolarity);

// Step of one row for linear and QR candidates: SCAN_OK, or the code of the
// first failing step (a linear track's, or a locator's on the tracks).
ScanStep FindBarCandidates(ScanContext* pContext, const int32_t* pRuns, int32_t nRuns, int32_t y);
