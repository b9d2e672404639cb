// The model block and driver name of each build. CMake compiles this file
// once per build with one of the MODEL_BUILD_* names defined.
#include "ModelInfo.h"

#if defined(MODEL_BUILD_QWHK94TF)
ModelBlock g_ModelBlock = {{'C', 'O'}, 203, 203, 203, 203, 0, 0x34810033, 0x203, 0, 1};
const CHAR g_szModelDriverName[] = "Quenwick HK-94 (203 dpi)";
#elif defined(MODEL_BUILD_QWPX220TRF)
ModelBlock g_ModelBlock = {{'C', '5'}, 203, 203, 203, 203, 0, 0x34810033, 0x203, 0, 1};
const CHAR g_szModelDriverName[] = "Quenwick PX-220WR (203 dpi)";
#elif defined(MODEL_BUILD_QWMV620TF)
ModelBlock g_ModelBlock = {{'C', 'A'}, 203, 203, 203, 203, 0, 0x30810023, 0x3, 0, 1};
const CHAR g_szModelDriverName[] = "Quenwick MV-620W (203 dpi)";
#elif defined(MODEL_BUILD_QWHK84TF)
ModelBlock g_ModelBlock = {{'C', 'H'}, 203, 203, 203, 203, 0, 0x34810033, 0x203, 0, 1};
const CHAR g_szModelDriverName[] = "Quenwick HK-84 (203 dpi)";
#elif defined(MODEL_BUILD_QWHK710TF)
ModelBlock g_ModelBlock = {{'C', 'N'}, 203, 203, 203, 203, 0, 0x34810033, 0x203, 0, 1};
const CHAR g_szModelDriverName[] = "Quenwick HK-710N (203 dpi)";
#else
#error "no model build selected"
#endif

// No build of this system answers extra records.
const ExtraRecord* const g_pExtraRecords = nullptr;
