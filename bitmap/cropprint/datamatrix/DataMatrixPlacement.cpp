// Codeword placement of ECC200 symbols and correction of the interleaved
// blocks.
#include "datamatrix/DataMatrixDecoder.h"

#include <cstring>

#include "common2d/ReedSolomon.h"
#include "engine/EngineAlloc.h"

namespace {

enum : uint8_t { kModuleRead = 3 };

// The mapping matrix (data regions side by side, without their borders) and
// the marks of modules already read.
struct Placement {
    const uint8_t* modules;
    uint8_t* marks;
    int32_t rows;
    int32_t columns;
};

void CopyDataRegions(const ModuleMatrix* pMatrix, const DataMatrixSize* pSize, uint8_t* pMapping)
{
    const DataMatrixSymbolAttributes& a = *pSize->attributes;
    const int32_t mappingColumns = static_cast<int32_t>(a.mappingColumns);
    for (int32_t r = 0; r < pSize->regionsDown; ++r) {
        for (int32_t q = 0; q < pSize->regionsAcross; ++q) {
            const int32_t fromRow = (a.regionRows + 2) * r + 1, fromColumn = (a.regionColumns + 2) * q + 1;
            const int32_t toRow = r * a.regionRows, toColumn = q * a.regionColumns;
            for (int32_t y = 0; y < a.regionRows; ++y)
                std::memcpy(pMapping + static_cast<size_t>(toRow + y) * mappingColumns + toColumn,
                            pMatrix->pixels + static_cast<size_t>(fromRow + y) * pMatrix->stride + fromColumn,
                            a.regionColumns);
        }
    }
}

// One module of a codeword shape; positions above or left of the matrix
// wrap around to the opposite side as the placement prescribes.
int ReadPlacementModule(Placement* p, int32_t row, int32_t column)
{
    if (row < 0) {
        row += p->rows;
        column += 4 - ((p->rows + 4) % 8);
    }
    if (column < 0) {
        column += p->columns;
        row += 4 - ((p->columns + 4) % 8);
    }
    if (row < 0 || row >= p->rows || column < 0 || column >= p->columns)
        return 0;
    const size_t i = static_cast<size_t>(row) * p->columns + column;
    p->marks[i] = kModuleRead;
    return p->modules[i] ? 1 : 0;
}

bool IsPlacementModuleUsed(const Placement* p, int32_t row, int32_t column)
{
    return p->marks[static_cast<size_t>(row) * p->columns + column] == kModuleRead;
}

// Eight modules, the first the most significant bit.
uint8_t ReadShape(Placement* p, const int32_t (*pShape)[2])
{
    int v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 1) | ReadPlacementModule(p, pShape[i][0], pShape[i][1]);
    return static_cast<uint8_t>(v);
}

// The standard shape of a codeword whose last module is at (row, column).
uint8_t ReadUtahCodeword(Placement* p, int32_t row, int32_t column)
{
    const int32_t shape[8][2] = {{row - 2, column - 2}, {row - 2, column - 1}, {row - 1, column - 2},
                                 {row - 1, column - 1}, {row - 1, column},     {row, column - 2},
                                 {row, column - 1},     {row, column}};
    return ReadShape(p, shape);
}

// The four special shapes that wrap around the corners of the matrix.
uint8_t ReadCornerCodeword(Placement* p, int nCorner)
{
    const int32_t R = p->rows, C = p->columns;
    const int32_t shapes[4][8][2] = {
        {{R - 1, 0}, {R - 1, 1}, {R - 1, 2}, {0, C - 2}, {0, C - 1}, {1, C - 1}, {2, C - 1}, {3, C - 1}},
        {{R - 3, 0}, {R - 2, 0}, {R - 1, 0}, {0, C - 4}, {0, C - 3}, {0, C - 2}, {0, C - 1}, {1, C - 1}},
        {{R - 3, 0}, {R - 2, 0}, {R - 1, 0}, {0, C - 2}, {0, C - 1}, {1, C - 1}, {2, C - 1}, {3, C - 1}},
        {{R - 1, 0}, {R - 1, C - 1}, {0, C - 3}, {0, C - 2}, {0, C - 1}, {1, C - 3}, {1, C - 2}, {1, C - 1}},
    };
    return ReadShape(p, shapes[nCorner]);
}

// Reads the codewords in placement order: diagonal sweeps up-right and
// down-left, with the corner shapes where the sweeps start at the matrix edge.
void PlaceDataMatrixCodewords(Placement* p, uint8_t* pOut, int32_t nCount)
{
    const int32_t R = p->rows, C = p->columns;
    int32_t n = 0, row = 4, column = 0;
    auto put = [&](uint8_t v) {
        if (n < nCount)
            pOut[n++] = v;
    };
    do {
        if (row == R && column == 0)
            put(ReadCornerCodeword(p, 0));
        if (row == R - 2 && column == 0 && C % 4 != 0)
            put(ReadCornerCodeword(p, 1));
        if (row == R - 2 && column == 0 && C % 8 == 4)
            put(ReadCornerCodeword(p, 2));
        if (row == R + 4 && column == 2 && C % 8 == 0)
            put(ReadCornerCodeword(p, 3));
        do {
            if (row < R && column >= 0 && !IsPlacementModuleUsed(p, row, column))
                put(ReadUtahCodeword(p, row, column));
            row -= 2;
            column += 2;
        } while (row >= 0 && column < C);
        row += 1;
        column += 3;
        do {
            if (row >= 0 && column < C && !IsPlacementModuleUsed(p, row, column))
                put(ReadUtahCodeword(p, row, column));
            row += 2;
            column -= 2;
        } while (row < R && column >= 0);
        row += 3;
        column += 1;
    } while (row < R || column < C);
}

}  // namespace

int ExtractDataMatrixCodewords(const ModuleMatrix* pMatrix, const DataMatrixSize* pSize,
                               DataMatrixCodewords* pCodewords)
{
    const DataMatrixSymbolAttributes& a = *pSize->attributes;
    const size_t nModules = static_cast<size_t>(a.mappingRows) * a.mappingColumns;
    const EngineBuffer<uint8_t> buffer = CallocEngineBuffer<uint8_t>(2 * nModules);
    uint8_t* mapping = buffer.get();
    if (!mapping) {
        SetDecoderError(DECERR_NO_MEMORY, DECMOD_DATAMATRIX, DMERR_MAPPING_NO_MEMORY);
        return DM_NO_MEMORY;
    }
    CopyDataRegions(pMatrix, pSize, mapping);
    Placement p{mapping, mapping + nModules, static_cast<int32_t>(a.mappingRows),
                static_cast<int32_t>(a.mappingColumns)};
    uint8_t all[DM_MAX_DATA_CODEWORDS + DM_MAX_ERROR_CODEWORDS];
    const int32_t nTotal = static_cast<int32_t>(a.dataCodewords + a.errorCodewords);
    std::memset(all, 0, sizeof(all));
    PlaceDataMatrixCodewords(&p, all, nTotal);
    std::memcpy(pCodewords->data, all, a.dataCodewords);
    std::memcpy(pCodewords->error, all + a.dataCodewords, a.errorCodewords);
    return DM_OK;
}

int CorrectDataMatrixBlocks(DataMatrixCodewords* pCodewords, const DataMatrixSize* pSize)
{
    // The codeword stream, data then error correction, is interleaved as one:
    // block i holds the codewords at stream positions i, i + B, i + 2B, ...
    // Where the data count is not a multiple of B (144 x 144: blocks 0 to 7
    // hold 156 data codewords, blocks 8 and 9 hold 155), the error correction
    // codewords of block i therefore do not start at position i of their part.
    const DataMatrixSymbolAttributes& a = *pSize->attributes;
    const int32_t B = a.blockCount;
    const int32_t nData = static_cast<int32_t>(a.dataCodewords);
    const int32_t nTotal = nData + static_cast<int32_t>(a.errorCodewords);
    uint8_t block[255];
    for (int32_t i = 0; i < B; ++i) {
        int32_t k = 0, e = 0, p = i;
        for (; p < nData; p += B)
            block[k++] = pCodewords->data[p];
        for (; p < nTotal; p += B)
            block[k + e++] = pCodewords->error[p - nData];
        const int rc = RsDecode(block, k, e, 1, RS_POLY_DATAMATRIX);
        if (rc != 0)
            return rc;
        for (int32_t j = 0; j < k; ++j)
            pCodewords->data[i + j * B] = block[j];
    }
    return DM_OK;
}
