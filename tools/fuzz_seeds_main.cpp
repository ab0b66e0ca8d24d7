// fuzzseeds KIND FOLDER: writes into FOLDER the seeds of the fuzz targets
// whose inputs no file kept in the tree gives: small JPEG ("jpeg") and GIF
// ("gif") files, INI texts ("ini"), texture pages behind their mode byte
// ("page") and bytecode behind its form byte ("vm").
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/library/ini_file.h"
#include "tools/builtin_images.h"
#include "tools/bytecode_assembler.h"
#include "tools/image_files.h"
#include "tools/texture_pages.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> Ramp(int w, int h, int components) {
    std::vector<uint8_t> s(size_t(w) * size_t(h) * size_t(components));
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 7 + i / 13);
    return s;
}

// The fuzz target's first byte, then the rest.
std::vector<uint8_t> Behind(uint8_t first, const std::vector<uint8_t>& rest) {
    std::vector<uint8_t> out(rest.size() + 1, first);
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

qbw::Image Picture(int w, int h) {
    qbw::Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.At(x, y);
            p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 50), p[2] = uint8_t(x ^ y), p[3] = uint8_t(x == y ? 0 : 255);
        }
    }
    return image;
}

bool WriteIni(const std::string& dir) {
    // One written by the runner's own INI writer, and texts with what the
    // reader meets in files written by hand.
    IniFile ini;
    ini.WriteString("game", "name", "plomwick");
    ini.WriteString("game", "lives", "3");
    ini.WriteString("options", "volume", "0.75");
    ini.WriteString("options", "name", "two words");
    ini.WriteString("empty", "k", "");
    bool ok = Write(dir + "written.ini", ini.Flush());
    ok &= Write(dir + "comments.ini", "; top\n# also\n[a]\nk=1 ; after\nj = two # after\n\n[b]\nk=\n");
    ok &= Write(dir + "quoted.ini", "[a]\r\nk=\"quoted; # = value\" tail\r\nj='single'\r\nu=\"unclosed\r\n");
    ok &= Write(dir + "bom_and_stray.ini", "\xEF\xBB\xBFstray=1\n[Windows]\nk=-12\n[Windows]\nk=0x10\n[DEFAULT]\nk = 2.5e3\n");
    return ok;
}

bool WritePages(const std::string& dir) {
    // Mode: bit 0 made on demand, bits 1 and 2 the texture scale.
    const std::vector<uint8_t> png = qbw::EncodePng(Picture(8, 6));
    const std::vector<uint8_t> raw = qbw::RawImageFile(Picture(5, 3));
    bool ok = true;
    for (const uint8_t mode : {0, 1, 2, 7}) ok &= Write(dir + "png_mode" + std::to_string(mode), Behind(mode, png));
    for (const uint8_t mode : {0, 5}) ok &= Write(dir + "raw_mode" + std::to_string(mode), Behind(mode, raw));
    ok &= Write(dir + "png_1x1", Behind(0, qbw::EncodePng(Picture(1, 1))));
    return ok;
}

bool WriteBytecode(const std::string& dir) {
    // An odd first byte takes the rest as the code's words: a loop that
    // counts a local down, then returns a text.
    const qbw::AssembledCode code = qbw::Assemble(
        "push.i 5\nconv.i.v\npop.v.v local.#100000\n"
        "top: push.v local.#100000\npush.i 1\nset.i.v 256\nbt done\n"
        "push.v local.#100000\npush.i 1\nsub.i.v\npop.v.v local.#100000\nb top\n"
        "done: push.s \"text\"\nconv.s.v\nret.v\n");
    if (!code.ok) {
        std::fprintf(stderr, "fuzzseeds: %s\n", code.error.c_str());
        return false;
    }
    std::vector<uint8_t> words(code.words.size() * 4);
    std::memcpy(words.data(), code.words.data(), words.size());
    bool ok = Write(dir + "words_loop", Behind(1, words));
    // An even one builds instructions from templates, a pair of bytes each.
    std::vector<uint8_t> pairs;
    for (int i = 0; i < 48; ++i) pairs.push_back(uint8_t(i * 37 + 11));
    ok &= Write(dir + "templates", Behind(0, pairs));
    return ok;
}

// Inputs of the builtin target: calls spread over the whole list of
// builtins (a position is a fraction of it), each value of the table in turn.
bool WriteBuiltinCalls(const std::string& dir) {
    bool ok = true;
    constexpr int kSeeds = 8, kCalls = 32, kValues = 40;
    for (int s = 0; s < kSeeds; ++s) {
        std::vector<uint8_t> input;
        for (int c = 0; c < kCalls; ++c) {
            const uint32_t position = uint32_t((c * kSeeds + s) * 65536 / (kSeeds * kCalls));
            input.push_back(uint8_t(position & 0xFF));
            input.push_back(uint8_t(position >> 8));
            input.push_back(uint8_t(c % 6));  // a count of 0 to 5 for those that take any number
            for (int a = 0; a < 5; ++a) input.push_back(uint8_t((s * 7 + c * 5 + a * 3) % kValues));
        }
        ok &= Write(dir + "calls_" + std::to_string(s), input);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzzseeds jpeg|gif|ini|page|vm|builtins FOLDER\n");
        return 2;
    }
    const std::string kind = argv[1], dir = std::string(argv[2]) + "/";
    bool ok = true;
    if (kind == "jpeg") {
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
        for (uint8_t& v : local.raster) v &= 1;
        ok &= Write(dir + "local.gif", qbw::MakeGif(local));
        qbw::GifShape offset = s;
        offset.screenWidth = 6, offset.screenHeight = 7, offset.left = 1, offset.top = 2;
        offset.interlaced = true;
        ok &= Write(dir + "offset_interlaced.gif", qbw::MakeGif(offset));
    } else if (kind == "ini") {
        ok = WriteIni(dir);
    } else if (kind == "page") {
        ok = WritePages(dir);
    } else if (kind == "vm") {
        ok = WriteBytecode(dir);
    } else if (kind == "builtins") {
        ok = WriteBuiltinCalls(dir);
    } else {
        std::fprintf(stderr, "fuzzseeds: unknown kind %s\n", kind.c_str());
        return 2;
    }
    if (!ok) std::fprintf(stderr, "fuzzseeds: cannot write into %s\n", argv[2]);
    return ok ? 0 : 1;
}
