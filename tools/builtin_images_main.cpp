// qbimages: writes the table of built-in images the runner carries.
//
//   qbimages [--fonts DIR] OUT
#include <cstdio>
#include <string>

#include "tools/builtin_images.h"

// Draws the built-in images and writes their table to the file named by the last argument that is
// not an option. Bad usage ends with status 2, a failure to draw or write with 1; --fonts as the
// last word counts as unknown. Drawing finishes before the file is opened, so an unreadable font
// leaves an older file untouched.
int main(int argc, char** argv) {
    std::string fonts = "/usr/share/fonts/truetype/dejavu", out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fonts" && i + 1 < argc) {
            fonts = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "qbimages: unknown option %s\n", a.c_str());
            return 2;
        } else {
            out = a;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: qbimages [--fonts DIR] OUT\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> images;
    std::string error;
    if (!qbw::BuiltinImages(fonts, &images, &error)) {
        std::fprintf(stderr, "qbimages: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> table = qbw::BuiltinImageTable(images);
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "qbimages: cannot write %s\n", out.c_str());
        return 1;
    }
    const bool ok = std::fwrite(table.data(), 1, table.size(), f) == table.size();
    // Buffered bytes may be written only at the close, so a failing fclose counts as a failed
    // write.
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "qbimages: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
