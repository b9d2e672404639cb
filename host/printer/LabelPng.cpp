// PNG output of a label: 1-bit grey, where a 0 bit is black, which is the
// graphic's own convention (a 0 bit is a printed dot), so the rows of the
// view go out as they are.
#include "PrinterSim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace kwprinter {

bool WriteLabelPng(const std::string& path, const PrintRun& run, LabelView view, std::string& error)
{
    if (run.stride == 0 || run.rows == 0) {
        error = "an empty label cannot be written as PNG";
        return false;
    }
    const std::vector<uint8_t> image = ImageInView(run, view);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        error = "out of memory writing " + path;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, run.stride * 8, run.rows, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < run.rows; ++y)
        png_write_row(png, const_cast<png_bytep>(image.data() + size_t(y) * run.stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace kwprinter
