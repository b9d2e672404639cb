// A 300-dpi model block for the tests of the vertical halving; the library
// built from it serves the printers of the HK-95 driver.
#include "ModelInfo.h"

ModelBlock g_ModelBlock = {{'T', '3'}, 300, 300, 300, 300, 0, 0x11, 0x22, 0, 1};
const CHAR g_szModelDriverName[] = "Quenwick HK-95 (300 dpi)";
const ExtraRecord* const g_pExtraRecords = nullptr;
