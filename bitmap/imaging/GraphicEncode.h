// The embedded graphic of a print run: the 16-byte graphic header and the
// run-length ("!R") and LZSS ("!S") codings of the 1-bit label image.
#pragma once

#include <windef.h>

constexpr DWORD GRAPHIC_HEADER_SIZE = 16;

// Values of byGraphicFormat; any other value sends the image uncoded after a
// "BITMAP" line.
enum : BYTE {
    GRAPHIC_FORMAT_LZSS = 0,
    GRAPHIC_FORMAT_RLE = 1,
};

// Fills the 16-byte header (little-endian): "!R" with 0x80 0x03 at the end
// for byGraphicFormat 1, else "!S" with 0 0; bytes per row and rows are
// stored as their low 16 bits.
void MakeGraphicHeader(BYTE* pHeader, BYTE byGraphicFormat, DWORD dwStride, DWORD dwRows);

// Run-length code of cbData bytes. Returns a new buffer of *pcbOut bytes,
// to be released with FreeGraphicData, or nullptr (with *pcbOut 0) when the
// input or pcbOut is missing, nothing was produced, or memory ran out.
BYTE* RleEncode(const BYTE* pData, DWORD cbData, DWORD* pcbOut);

// LZSS code (4096-byte ring, matches of 3 to 18 bytes) of cbData bytes;
// returns as RleEncode does.
BYTE* LzssEncode(const BYTE* pData, DWORD cbData, DWORD* pcbOut);

// Releases a buffer returned by RleEncode or LzssEncode.
void FreeGraphicData(BYTE* pData);
