// The Data Matrix decoder fed a sampled module grid: the first byte picks the
// symbol size from the size table, the rest holds the modules.
#include "ModuleBits.h"
#include "datamatrix/DataMatrixDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const DataMatrixSymbolAttributes& a = g_DataMatrixSymbolTable[data[0] % DM_SYMBOL_SIZE_COUNT];
    const int32_t rows = a.symbolRows, columns = a.symbolColumns;
    std::vector<uint8_t> modules = UnpackModules(data + 1, size - 1, static_cast<size_t>(rows) * columns);
    ModuleMatrix matrix{modules.data(), columns, rows, columns};
    char szText[2048];
    int32_t nLength = 0;
    DecodeDataMatrixModules(&matrix, szText, sizeof szText, &nLength);
    return 0;
}
