// imageseeds KIND FOLDER: writes small JPEG (KIND "jpeg") or GIF ("gif")
// files into FOLDER, the seeds of the image decoders' fuzz targets.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/image_files.h"

namespace {

// Opening, a short write and a failed close each give false. An empty vector still leaves an empty
// file and gives true.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the test so the handle is released after a short write too, and so an
    // error met while flushing counts.
    return std::fclose(f) == 0 && ok;
}

// The cast keeps the low eight bits: sample 13 is 91 + 1 = 92, sample 37 is 259 + 2 = 261, stored
// as 5.
std::vector<uint8_t> Ramp(int w, int h, int components) {
    std::vector<uint8_t> s(size_t(w) * size_t(h) * size_t(components));
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 7 + i / 13);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: imageseeds jpeg|gif FOLDER\n");
        return 2;
    }
    const std::string kind = argv[1], dir = std::string(argv[2]) + "/";
    bool ok = true;
    if (kind == "jpeg") {
        // Nine by seven pixels are no whole number of 8 x 8 blocks, so this file has partly filled
        // blocks.
        ok &= Write(dir + "gray.jpg", qbw::MakeJpeg(9, 7, 1, Ramp(9, 7, 1)));
        ok &= Write(dir + "rgb.jpg", qbw::MakeJpeg(16, 8, 3, Ramp(16, 8, 3)));
        ok &= Write(dir + "cmyk.jpg", qbw::MakeJpeg(8, 9, 4, Ramp(8, 9, 4)));
        ok &= Write(dir + "progressive.jpg", qbw::MakeJpeg(17, 11, 3, Ramp(17, 11, 3), true));
    } else if (kind == "gif") {
        qbw::GifShape s;
        s.globalMap = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        s.transparent = 2;
        for (int i = 0; i < 16; ++i) s.raster.push_back(uint8_t(i % 4));
        ok &= Write(dir + "global.gif", qbw::MakeGif(s));
        qbw::GifShape local = s;
        local.globalMap.clear();
        local.localMap = {{1, 2, 3}, {4, 5, 6}};
        local.transparent = -1;
        // The local table has two entries, so the indices 0 to 3 are folded to 0 and 1.
        for (uint8_t& v : local.raster) v &= 1;
        ok &= Write(dir + "local.gif", qbw::MakeGif(local));
        qbw::GifShape offset = s;
        // The 4 x 4 image covers columns 1 to 4 and rows 2 to 5, which leaves bare screen on all
        // four sides.
        offset.screenWidth = 6, offset.screenHeight = 7, offset.left = 1, offset.top = 2;
        offset.interlaced = true;
        ok &= Write(dir + "offset_interlaced.gif", qbw::MakeGif(offset));
    } else {
        std::fprintf(stderr, "imageseeds: unknown kind %s\n", kind.c_str());
        return 2;
    }
    if (!ok) std::fprintf(stderr, "imageseeds: cannot write into %s\n", argv[2]);
    return ok ? 0 : 1;
}
