// Symbologies that the label finders count as one when they ask whether all
// labels of a sheet carry the same kind of barcode.
#pragma once

#include <cstdint>

#include "reader/BarcodeReader.h"

// An EAN-13 code that begins with 0 is printed exactly as a UPC-A symbol,
// and the reader names it UPC-A; both take the same label margins. A sheet of
// EAN-13 labels where some codes begin with 0 is therefore one symbology.
inline bool SameLabelSymbology(int32_t a, int32_t b)
{
    auto group = [](int32_t s) { return s == SYMBOLOGY_UPC_A ? SYMBOLOGY_EAN13 : s; };
    return group(a) == group(b);
}
