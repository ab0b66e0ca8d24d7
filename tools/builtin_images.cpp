/*
 * Draws the runner's built-in pictures and packs them into one block of bytes. BuiltinImages fills
 * the entries by turning each particle shape and the debug font's sheet into a raw image file, and
 * BuiltinImageTable then puts the entries behind a head of sizes and offsets. Words are copied in
 * the building machine's byte order, so the reader has to share it.
 */
#include "tools/builtin_images.h"

#include <cstring>

#include "runner/graphics/debug_font.h"
#include "tools/font_render.h"
#include "tools/particle_shapes.h"

namespace qbw {

namespace {

void PutWord(std::vector<uint8_t>* out, size_t at, uint32_t v) { std::memcpy(out->data() + at, &v, 4); }

// What the sheet shows for the characters past ASCII (128 to 136).
constexpr uint32_t kExtraCharacters[] = {0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x25CF, 0x25C6, 0x2605, 0x266A};
// Ties the list to the font's last character: 9 entries serve 128 to 136, so the index c - 128 in
// DebugFontSheet stays inside it.
static_assert(sizeof kExtraCharacters / sizeof kExtraCharacters[0] == kDebugFontLast - 127);

}  // namespace

std::vector<uint8_t> BuiltinImageTable(const std::vector<std::vector<uint8_t>>& images) {
    const size_t head = 4 + 8 * images.size();
    std::vector<uint8_t> out(head, 0);
    PutWord(&out, 0, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        while (out.size() % 4) out.push_back(0);
        PutWord(&out, 4 + 8 * i, uint32_t(images[i].size()));
        // The offset is where the image is about to be appended, after the padding to a multiple
        // of 4. Two images of 5 and 3 bytes have a head of 20 bytes, so their offsets are 20 and
        // 28.
        PutWord(&out, 8 + 8 * i, images[i].empty() ? 0u : uint32_t(out.size()));
        out.insert(out.end(), images[i].begin(), images[i].end());
    }
    return out;
}

std::vector<uint8_t> RawImageFile(const Image& image) {
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), "RAW ", 4);
    PutWord(&out, 4, uint32_t(image.width));
    PutWord(&out, 8, uint32_t(image.height));
    PutWord(&out, 12, 0);
    out.insert(out.end(), image.rgba.begin(), image.rgba.end());
    return out;
}

bool DebugFontSheet(const std::string& fontFile, Image* sheet, std::string* error) {
    GlyphRenderer r;
    // 8 points at 96 dots an inch: ascent and descent fit the 13-pixel rows.
    if (!r.Open(fontFile, 8, true, error)) return false;
    *sheet = Image(kDebugFontSheetWidth, kDebugFontSheetHeight);
    for (int c = kDebugFontFirst; c <= kDebugFontLast; ++c) {
        if (c == ' ') continue;  // the space stays clear (its rectangle runs off the sheet)
        const DebugFontGlyph& g = DebugFontGlyphs[c - kDebugFontFirst];
        const uint32_t character = c < 128 ? uint32_t(c) : kExtraCharacters[c - 128];
        const Image cell = r.RenderCell(character, g.width, g.height, true);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                // A rectangle reaching past the right or bottom edge loses only the pixels
                // outside.
                if (g.x + x >= sheet->width || g.y + y >= sheet->height) continue;
                std::memcpy(sheet->At(g.x + x, g.y + y), cell.At(x, y), 4);
            }
        }
    }
    return true;
}

bool BuiltinImages(const std::string& fontFolder, std::vector<std::vector<uint8_t>>* images, std::string* error) {
    // Entries not filled below stay empty and get size 0 and offset 0 in the table.
    images->assign(kBuiltinImageCount, {});
    // Entry 0 is a plain white square; the particle shapes follow it.
    (*images)[0] = RawImageFile(ParticleShape(2));
    for (int s = 0; s < kParticleShapeCount; ++s) (*images)[size_t(s) + 1] = RawImageFile(ParticleShape(s));
    Image sheet;
    if (!DebugFontSheet(fontFolder + "/DejaVuSans.ttf", &sheet, error)) return false;
    (*images)[kDebugFontImage] = RawImageFile(sheet);
    return true;
}

}  // namespace qbw
