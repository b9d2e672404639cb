// Crop print: a held page is not printed as one label; the crop-print engine
// finds the labels on it and every label is printed as a label of its own on
// the crop medium. The last label of a page is held back in a "driver_" file
// until the first label of the next page that yields labels, or until the
// end of the job.
#pragma once

#include <windows.h>
#include <printoem.h>

#include <vector>

#include "engine/CropTypes.h"
#include "CropLabelOut.h"
#include "OemDev.h"
#include "PageOut.h"

// Crop status of a page (byCropStatus).
enum CropStatus : BYTE {
    CROP_SUCCESSED = 0,          // the page's labels were printed (or held)
    CROP_BARCODE_TOO_LARGE = 1,  // a crop or label does not fit the printable label
    CROP_IMAGE_SIZE_ERROR = 2,   // a barcode cannot be shrunk to the label width
    CROP_MEDIA_TOO_NARROW = 3,   // anti-aliased rescaled barcodes the model does not accept
    CROP_NOTHING_DETECTED = 4,   // no crop, no label with barcodes, or an engine failure
    CROP_INVALID_PARAM = 10,     // the crop medium's name is empty
    CROP_SURFOBJ_FAILED = 11,    // a label surface could not be made
};

// Registry key (under HKEY_LOCAL_MACHINE, followed by the model name) and
// value that let a model accept anti-aliased, rescaled barcodes.
#define CROP_ANTIALIAS_KEY_PREFIX u"SOFTWARE\\Quenwick Systems\\Quill-mark\\Driver\\3.0\\"
#define CROP_ANTIALIAS_VALUE_NAME u"Accept_CropPrint_AntiAliasingBarcode"

// Fills a model name block from a driver name.
void BuildModelNameBlock(const WCHAR* pszDriverName, BYTE* pBlock);

// Prints one held page in crop mode; pPage receives byCropStatus and
// dwCropPageCount. Nothing is done without a per-page block.
void WriteImage_CropPrint(PDEVOBJ pdevobj, const PageBitmap* pPageImage, DEVMODEW* pPagePublic, OEMDEV* pPage,
                          BOOL bLastPage);

// Holds a label: writes it to a new "driver_" file named in the live block.
void WriteImage_CropPrint_PageOut_Tmp(SURFOBJ* psoLabel, PDEVOBJ pdevobj);

// Prints the held label, if this process made it for this job, and deletes
// it; the live block's szHeldLabelFile is cleared in every case.
void WriteImage_CropPrint_PageOut_Spooler_FromTmp(CropPrintSettings* pSettings, const BYTE* pModelNameBlock,
                                                  PDEVOBJ pdevobj, BOOL bLastPage);

// The page drivers. Each is made for one page and holds no state.
class CropPrint {
public:
    // Continuous media (types 2 and 3), grid labels (mode A).
    BYTE DCLLFRPrint(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj, BOOL bLastPage);
    // Continuous media, free layout (mode B).
    BYTE DCLLFRPrintForShippingLabel(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj,
                                     BOOL bLastPage);
    // Die-cut and marked media, grid labels (mode A).
    BYTE DieCutLabelPrint(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj, BOOL bLastPage);
    // Die-cut and marked media, free layout (mode B).
    BYTE DieCutLabelPrintForShippingLabel(SURFOBJ* psoPage, CropPrintSettings* pSettings, PDEVOBJ pdevobj,
                                          BOOL bLastPage);

    // The crops of mode A on the page; empty when the engine finds none or fails.
    std::vector<CropRect> GetCropList(SURFOBJ* psoPage);
    // Copies the crop into the label's top-left corner.
    void CopyCropToLabel(SURFOBJ* psoLabel, SURFOBJ* psoPage, const CropRect& crop);
    // Label n of N: the first releases the label held from the previous
    // page, every label but the last is printed now, the last is held.
    void PrintLabel(SURFOBJ* psoLabel, CropPrintSettings* pSettings, PDEVOBJ pdevobj, UINT nLabel, UINT cLabels);
    // True when some label has anti-aliased, rescaled barcodes and the model
    // does not accept them.
    bool IsAntiAliasingBarcodeRejected(const std::vector<LabelImage>& labels, const BYTE* pModelNameBlock);

    // Printable label size in dots of the medium at the model's resolution.
    static LONG GetPrintableLabelWidth(const LabelMediaRecord* pMedia, DWORD dwDpi);
    static LONG GetPrintableLabelLength(const LabelMediaRecord* pMedia, DWORD dwDpi);
};
