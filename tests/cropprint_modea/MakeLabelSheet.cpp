// Writes an A4 sheet of labels (PGM) for trying crop print by hand:
//   make-label-sheet OUT.pgm [dpi [columns rows [ean13]]]
// Defaults: 300 dpi, 2 columns x 5 rows of Code 128 labels.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SheetFixture.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-label-sheet OUT.pgm [dpi [columns rows [ean13]]]\n");
        return 2;
    }
    sheet::Layout layout;
    if (argc > 2) layout.dpi = std::atoi(argv[2]) == 203 ? 203 : 300;
    if (argc > 4) {
        layout.columns = std::atoi(argv[3]);
        layout.rows = std::atoi(argv[4]);
        if (layout.columns < 1 || layout.rows < 1 || layout.columns * layout.rows > 99) {
            std::fprintf(stderr, "make-label-sheet: 1 to 99 labels\n");
            return 2;
        }
    }
    if (argc > 5 && std::strcmp(argv[5], "ean13") == 0) layout.kind = sheet::Kind::Ean13;
    const sheet::Sheet s = sheet::MakeSheet(layout, 1, layout.columns * layout.rows);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "P5\n%d %d\n255\n", s.page.width, s.page.height);
    for (int32_t y = 0; y < s.page.height; ++y)
        std::fwrite(&s.page.bits[static_cast<size_t>(y) * s.page.stride], 1, static_cast<size_t>(s.page.width), f);
    const bool ok = std::fclose(f) == 0;
    for (const std::string& t : s.texts) std::printf("%s\n", t.c_str());
    return ok ? 0 : 1;
}
