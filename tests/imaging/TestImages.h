// Images for the imaging tests: random bytes and label-like 1-bit pages.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Random bytes from a fixed seed.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);

// A 1-bit label as sent to the printer (a 0 bit is a printed dot, so blank
// rows are 0xFF): a few text lines of small glyphs, a barcode of random bar
// widths, a frame; stride x rows bytes.
std::vector<uint8_t> LabelLikeImage(uint32_t stride, uint32_t rows, uint32_t seed);
