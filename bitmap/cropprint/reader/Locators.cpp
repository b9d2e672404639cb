// The row scan's locator table: one row per two-dimensional symbology, in the
// order their steps run, with the failure points the scan records for each
// step. A locator fills its row from its own header. Beside it, what the
// locators keep for a whole read.
#include "reader/RowScan.h"

#include "datamatrix/DataMatrixLocator.h"
#include "hanxin/HanXinLocator.h"
#include "maxicode/MaxiCodeLocator.h"
#include "pdf417/Pdf417Locator.h"
#include "qr/QrLocator.h"

const ScanLocator g_ScanLocators[SCAN_LOCATOR_COUNT] = {
    // QR Code: finder tests on the shared bar tracks, grouping after the last row.
    kQrScanLocator,
    // Data Matrix: L-finder stripes per row.
    {&ScanConfig::dataMatrix, InitDataMatrixLocator, FreeDataMatrixLocator, TrackDataMatrixRow, 79, nullptr, 0,
     nullptr, 0},
    // Han Xin: finder candidates per row, grouping after the last row.
    kHanXinScanLocator,
    // PDF417: start and stop pattern candidates per row, the locator after the last row.
    kPdf417ScanLocator,
    // MaxiCode: bull's-eye candidates per row, reported after the last row.
    kMaxiCodeScanLocator,
};

void ReleaseScanReadState(ScanReadState* pState)
{
    FreeDataMatrixGreyMemory(static_cast<DataMatrixGreyMemory*>(pState->locator[SCAN_LOCATOR_DATAMATRIX]));
    pState->locator[SCAN_LOCATOR_DATAMATRIX] = nullptr;
    FreeDataMatrixBoxMemory(static_cast<DataMatrixBoxMemory*>(pState->failures[SCAN_LOCATOR_DATAMATRIX]));
    pState->failures[SCAN_LOCATOR_DATAMATRIX] = nullptr;
}
