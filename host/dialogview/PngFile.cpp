// PNG output of a dialog picture, through libpng.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "DialogView.h"

namespace dialogview {

bool WritePng(const Picture& picture, const std::string& path, std::string* pError)
{
    // A zero or negative size is refused before any file is opened, so no empty file is left
    // behind.
    if (picture.width <= 0 || picture.height <= 0) {
        *pError = "there is nothing to draw";
        return false;
    }
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) {
        *pError = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // With no error handlers of its own, libpng reports an error by jumping back to the setjmp
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One row of 3 bytes per pixel, filled again for each picture row.
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * 3);
    bool ok = png && info;
    // setjmp returns nonzero only when libpng jumps back after an error in the calls below; the
    // write then counts as failed.
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, pFile);
        png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t c = picture.At(x, y);
                // A pixel 0xRRGGBB splits high byte first: 0x336699 gives the bytes 0x33, 0x66 and
                // 0x99 in that order.
                row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(c >> 16);
                row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(c >> 8);
                row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    // Only the parts that were made are handed over; a null pointer stands for a part that was
    // not.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // A failed close can mean buffered bytes never reached the file, so it also fails the write.
    if (std::fclose(pFile) != 0)
        ok = false;
    if (!ok) {
        *pError = "cannot write " + path;
        // On any failure the partly written file is deleted, so no cut-short PNG stays at the
        // path.
        std::remove(path.c_str());
    }
    return ok;
}

}  // namespace dialogview
