// Reed-Solomon correction of one codeword block over GF(16) or GF(256), with
// the field polynomial and the first consecutive root chosen by the caller.
#pragma once

#include <cstdint>

// Field polynomials of the symbologies.
enum : int {
    RS_POLY_GF16 = 0x13,        // Han Xin function information
    RS_POLY_QR = 0x11D,
    RS_POLY_DATAMATRIX = 0x12D,
    RS_POLY_HANXIN = 0x163,
};

enum : int { RS_UNCORRECTABLE = -5 };

// Corrects the k + e symbols of the block in place (the first byte is the
// coefficient of the highest power; over GF(16) each byte holds one 4-bit
// symbol). The field is GF(16) for polynomial 0x13 and GF(256) otherwise;
// syndromes are taken at alpha^(nFirstRoot + i). Returns 0 when the block had
// no error or was corrected, RS_UNCORRECTABLE when it cannot be corrected (the
// block is then left as it came and one decoder failure code is recorded).
// Thread-safe: the field tables are built once per polynomial.
int RsDecode(uint8_t* pBlock, int k, int e, int nFirstRoot, int nFieldPolynomial);

// Corrects one block whose k data symbols and e EC symbols are held apart:
// the data are corrected in place, the EC symbols are read only. The result
// is that of RsDecode.
int RsDecodeSplit(uint8_t* pData, const uint8_t* pEc, int k, int e, int nFirstRoot, int nFieldPolynomial);
