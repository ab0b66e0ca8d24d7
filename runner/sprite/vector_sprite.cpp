// Reading vector sprite data: the header, the characters with their shapes and
// embedded bitmaps, the timeline with its frames, and the run-length masks.
// Every count is proved against the bytes that remain before anything is
// made for it, so the work of one read is bounded by the data's own size.
#include "runner/sprite/vector_sprite.h"

#include <zlib.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runner/graphics/image_decode.h"
#include "runner/graphics/texture_table.h"

namespace {

// Parses vector sprite data in one forward pass and turns its gradients, bitmaps and masks into
// pixels. The parsing functions share one Reader, whose failure is sticky: after the first one,
// reads give 0 and the first message stays, so a parser may read several fields before it tests
// ok(). Fields must be read in stored order, unused ones included, or what follows is misread.
// Vector_Read drives the parsers and, on failure, frees the textures already made before it resets
// the data. The pixel functions after it work on plain buffers and know nothing of the Reader.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, std::string* error) : m_at(data), m_end(data + size), m_error(error) {}
    bool ok() const { return m_ok; }
    size_t Left() const { return size_t(m_end - m_at); }
    const uint8_t* At() const { return m_at; }

    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Later failures are consequences of the first, so only the first message is kept. A text
        // longer than the buffer is cut, and the error pointer may be null.
        if (!m_ok) return;
        m_ok = false;
        char text[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (m_error) *m_error = text;
    }
    uint32_t U32(const char* what) {
        if (!m_ok) return 0;
        if (Left() < 4) {
            Fail("the data ends inside the %s", what);
            return 0;
        }
        uint32_t v;
        // Copied by memcpy because the position need not be aligned for a word; the bytes are
        // taken in the machine's own order.
        std::memcpy(&v, m_at, 4);
        m_at += 4;
        return v;
    }
    int32_t I32(const char* what) { return int32_t(U32(what)); }
    float F32(const char* what) {
        const uint32_t w = U32(what);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // A count of items of at least `minBytes` each that must fit in what is left.
    uint32_t Count(const char* what, size_t minBytes) {
        const uint32_t n = U32(what);
        // The product is made in 64 bits. With 8-byte items a count of 0x20000000 would wrap to 0
        // in 32 bits and pass.
        if (m_ok && uint64_t(n) * minBytes > Left()) Fail("%s %u runs past the end of the data", what, n);
        // A failed count becomes 0, so the caller's resize and loop make nothing.
        return m_ok ? n : 0;
    }
    // A run of bytes padded to a multiple of 4.
    const uint8_t* Blob(uint64_t length, const char* what) {
        // A length of 5 takes 8 bytes and a length of 8 takes 8. The padding must be present too,
        // even at the very end of the data.
        const uint64_t padded = (length + 3) & ~uint64_t(3);
        if (!m_ok) return nullptr;
        if (padded > Left()) {
            Fail("the %s of %llu bytes runs past the end of the data", what, (unsigned long long)length);
            return nullptr;
        }
        // The result points into the input and is not a copy, so it lasts only as long as the data
        // given to the Reader.
        const uint8_t* at = m_at;
        m_at += padded;
        return at;
    }
    // Nine stored floats m0..m8 as the row-vector matrix (m0 m3; m1 m4; m2 m5).
    void Matrix(float* m) {
        float s[9];
        for (float& v : s) v = F32("matrix");
        std::memset(m, 0, 16 * sizeof(float));
        m[0] = s[0], m[1] = s[3];
        m[4] = s[1], m[5] = s[4];
        m[10] = 1;
        // The translation comes from s[2] and s[5]. The last three stored values, s[6] to s[8],
        // are read only to move past them.
        m[12] = s[2], m[13] = s[5], m[15] = 1;
    }
    void Floats(uint32_t count, std::vector<float>* out, const char* what) {
        if (!m_ok) return;
        // Tested before the resize, so a huge count fails without an allocation.
        if (uint64_t(count) * 4 > Left()) return Fail("the %s run past the end of the data", what);
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i) (*out)[i] = F32(what);
    }
    // Indices take the low 16 bits of their word and must name a point.
    void Indices(uint32_t count, uint32_t points, std::vector<uint16_t>* out, const char* what) {
        if (!m_ok) return;
        if (uint64_t(count) * 4 > Left()) return Fail("the %s run past the end of the data", what);
        out->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t v = uint16_t(U32(what));
            // With no points at all, any index fails. The check lets users of the mesh index its
            // points without testing again.
            if (v >= points) return Fail("a %s index %u lies past the %u points", what, v, points);
            (*out)[i] = v;
        }
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
    std::string* m_error;
    bool m_ok = true;
};

// RGBA bytes in a word as ARGB.
uint32_t Argb(uint32_t rgba) {
    // Red is the lowest byte: 0x80FF8040 has red 0x40, green 0x80, blue 0xFF and alpha 0x80, and
    // becomes 0x804080FF.
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

void ReadMesh(Reader& r, uint32_t version, VectorMesh* m) {
    r.U32("mesh word");
    m->fillStyle = r.I32("fill style");
    m->lineStyle = r.I32("line style");
    uint32_t n[9] = {};
    // Version 5 adds the counts of fill edges and fill normals, version 6 those of line edges and
    // line normals. Counts a version lacks stay 0, and their arrays come out empty.
    const int words = version >= 6 ? 9 : version >= 5 ? 7 : 5;
    for (int i = 0; i < words; ++i) n[i] = r.U32("mesh count");
    if (!r.ok()) return;
    // fill points, index pairs, fill triangles, line points, line triangles,
    // fill edges, fill normals, line edges, line normals
    if (n[0] > kVectorMaxPoints || n[3] > kVectorMaxPoints) return r.Fail("a mesh has more than 65536 points");
    // Normals are optional, but when present there must be one for each point, so the two arrays
    // can be walked by the same index.
    if (n[6] != 0 && n[6] != n[0]) return r.Fail("a mesh has %u fill normals for %u points", n[6], n[0]);
    if (n[8] != 0 && n[8] != n[3]) return r.Fail("a mesh has %u line normals for %u points", n[8], n[3]);
    uint64_t words64 = 0;
    // Triangles, entries 2 and 4, take three words an item and the others two. Four fill points
    // and two fill triangles make 8 + 6 = 14 words, or 56 bytes.
    for (int i = 0; i < 9; ++i) words64 += uint64_t(n[i]) * (i == 2 || i == 4 ? 3 : 2);
    if (words64 * 4 > r.Left()) return r.Fail("a mesh's arrays run past the end of the data");
    r.Floats(n[0] * 2, &m->fillPoints, "fill points");
    // The index pairs are not kept; they are read to reach the fill triangles.
    for (uint32_t i = 0; i < n[1] * 2; ++i) r.U32("index pairs");
    // Fill indices are checked against the fill points, n[0], and line indices against the line
    // points, n[3]; the two sets are numbered apart.
    r.Indices(n[2] * 3, n[0], &m->fillTriangles, "fill triangle");
    r.Floats(n[3] * 2, &m->linePoints, "line points");
    r.Indices(n[4] * 3, n[3], &m->lineTriangles, "line triangle");
    r.Indices(n[5] * 2, n[0], &m->fillEdges, "fill fringe edge");
    r.Floats(n[6] * 2, &m->fillNormals, "fill normals");
    r.Indices(n[7] * 2, n[3], &m->lineEdges, "line fringe edge");
    r.Floats(n[8] * 2, &m->lineNormals, "line normals");
}

void ReadFill(Reader& r, VectorFillStyle* f) {
    f->kind = r.I32("fill kind");
    if (f->kind == 1) {
        f->colour = Argb(r.U32("fill colour"));
    } else if (f->kind == 2) {
        f->gradientType = r.I32("gradient type");
        r.Matrix(f->matrix);
        // A stop takes 8 bytes, a ratio word and a colour word.
        const uint32_t stops = r.Count("gradient stop count", 8);
        f->stopRatios.resize(stops);
        f->stopColours.resize(stops);
        for (uint32_t i = 0; i < stops; ++i) {
            f->stopRatios[i] = r.U32("gradient stop");
            f->stopColours[i] = Argb(r.U32("gradient stop"));
        }
    } else if (f->kind == 3) {
        f->bitmapKind = r.I32("bitmap fill kind");
        f->bitmapId = r.I32("bitmap fill character");
        r.Matrix(f->matrix);
    } else {
        // Only the kind word is consumed here. The slot itself stays, so the positions of later
        // fills do not shift.
        f->kind = 0;  // an empty slot
    }
}

int MakeTexture(const std::vector<uint32_t>& pixels, int w, int h) {
    return GR_Texture_CreateFromPixels(w, h, pixels.data(), uint32_t(w) * uint32_t(h) * 4);
}

void ReadShape(Reader& r, uint32_t version, bool makeTextures, VectorData* d, size_t index) {
    VectorCharacter& c = d->characters[index];
    for (float& b : c.bounds) b = r.F32("shape bounds");
    // The 12 bytes are the three counts that open a sub-shape.
    const uint32_t subs = r.Count("sub-shape count", 12);
    c.subShapes.resize(subs);
    for (uint32_t s = 0; s < subs && r.ok(); ++s) {
        VectorSubShape& sub = c.subShapes[s];
        const uint32_t fills = r.U32("fill-style count");
        const uint32_t lines = r.U32("line-style count");
        const uint32_t meshes = r.U32("mesh count");
        // Each fill takes a word, each line a word, each mesh at least eight;
        // counts read before the data ran out make nothing.
        if (!r.ok()) return;
        // A mesh's least size is 32 bytes: its leading word, two style words and the five counts
        // of the oldest layout.
        if (uint64_t(fills) * 4 + uint64_t(lines) * 4 + uint64_t(meshes) * 32 > r.Left()) {
            return r.Fail("sub-shape %u's styles and meshes run past the end of the data", s);
        }
        sub.fills.resize(fills);
        for (uint32_t i = 0; i < fills && r.ok(); ++i) {
            VectorFillStyle& f = sub.fills[i];
            ReadFill(r, &f);
            // The ok test keeps a half-read gradient from becoming a texture. Textures made here
            // are released by Vector_Read if a later part fails.
            if (f.kind == 2 && makeTextures && r.ok()) {
                std::vector<uint32_t> px;
                int w = 0, h = 0;
                if (Vector_GradientPixels(f, &px, &w, &h)) f.textureId = MakeTexture(px, w, h);
            }
            if (f.kind == 3) {
                // Only characters before this one are searched, so a bitmap is found only if it is
                // stored ahead of the shape. With duplicate ids the first wins, and with no match
                // bitmapIndex keeps its initial value.
                for (size_t k = 0; k < index; ++k) {
                    if (d->characters[k].id == f.bitmapId) {
                        f.bitmapIndex = int32_t(k);
                        break;
                    }
                }
            }
        }
        sub.lineStyles.resize(lines);
        for (uint32_t i = 0; i < lines; ++i) sub.lineStyles[i] = Argb(r.U32("line style"));
        // A gradient or bitmap fill takes more than the one word the check above allowed for, so
        // the data can run out before this point; then no meshes are made.
        sub.meshes.resize(r.ok() ? meshes : 0);
        for (uint32_t i = 0; i < meshes && r.ok(); ++i) ReadMesh(r, version, &sub.meshes[i]);
    }
}

void ReadBitmap(Reader& r, bool makeTextures, const uint8_t* tables, size_t tablesLength, VectorCharacter* c) {
    const int32_t kind = r.I32("bitmap kind");
    const int32_t w = r.I32("bitmap width");
    const int32_t h = r.I32("bitmap height");
    const uint32_t la = r.U32("bitmap length"), lb = r.U32("bitmap length"), lc = r.U32("bitmap length");
    // The three parts lie end to end and only their total is padded. Lengths 5, 3 and 4 put the
    // second part at byte 5 and the third at byte 8. The sum is 64-bit, so three large lengths
    // cannot wrap.
    const uint8_t* a = r.Blob(uint64_t(la) + lb + lc, "bitmap data");
    // The bytes are consumed even when no textures are wanted, which leaves the Reader at the next
    // character.
    if (!r.ok() || !makeTextures) return;
    std::vector<uint32_t> px;
    int ow = 0, oh = 0;
    // A bitmap that does not decode is no read failure: the character just keeps its initial
    // texture id and size, and reading goes on.
    if (Vector_DecodeBitmap(kind, w, h, a, la, a + la, lb, a + la + lb, lc, tables, tablesLength, &px, &ow, &oh)) {
        c->textureId = MakeTexture(px, ow, oh);
        c->width = ow;
        c->height = oh;
    }
}

}  // namespace

bool Vector_Read(const uint8_t* data, size_t size, bool makeTextures, VectorData* d, std::string* error) {
    *d = VectorData();
    if (!data) {
        if (error) *error = "there is no data";
        return false;
    }
    Reader r(data, size, error);
    const uint32_t h = r.U32("header");
    uint32_t tablesLength = h;
    // The top bit says that a version word follows. 0x80000010 means 16 bytes of tables with the
    // version next; without the bit the whole word is the length and the version keeps its
    // default.
    if (h & 0x80000000u) {
        tablesLength = h & 0x7FFFFFFFu;
        d->version = r.U32("version");
    }
    // No tables leave the pointer null, and Vector_DecodeBitmap then decodes the JPEG data on its
    // own.
    const uint8_t* tables = tablesLength > 0 ? r.Blob(tablesLength, "JPEG tables") : nullptr;
    // A character takes at least 8 bytes, its type and its id.
    const uint32_t count = r.Count("character count", 8);
    d->characters.resize(count);
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        VectorCharacter& c = d->characters[i];
        c.type = r.I32("character type");
        c.id = r.I32("character id");
        // The characters read so far are passed along through d, since a shape looks up its
        // bitmaps among them. A type other than 1 or 2 consumes only its two words.
        if (c.type == 1) ReadShape(r, d->version, makeTextures, d, i);
        else if (c.type == 2) ReadBitmap(r, makeTextures, tables, tablesLength, &c);
    }
    r.U32("timeline word");
    // A frame takes at least 20 bytes: its placement count and four bounds.
    const uint32_t frames = r.Count("frame count", 20);
    // Bounds are stored in twentieths, so 200 becomes 10, and their order is left, right, top,
    // bottom.
    d->left = r.F32("timeline bounds") * 0.05f;
    d->right = r.F32("timeline bounds") * 0.05f;
    d->top = r.F32("timeline bounds") * 0.05f;
    d->bottom = r.F32("timeline bounds") * 0.05f;
    // The masks' count stands here, but their bytes come after the frames, so it is held until
    // then.
    const uint32_t masks = r.Count("mask count", 4);
    d->width = r.I32("timeline width");
    d->height = r.I32("timeline height");
    d->frames.resize(r.ok() ? frames : 0);
    for (uint32_t f = 0; f < frames && r.ok(); ++f) {
        VectorFrame& fr = d->frames[f];
        const uint32_t n = r.U32("placement count");
        fr.left = r.F32("frame bounds") * 0.05f;
        fr.right = r.F32("frame bounds") * 0.05f;
        fr.top = r.F32("frame bounds") * 0.05f;
        fr.bottom = r.F32("frame bounds") * 0.05f;
        if (!r.ok()) break;
        // A placement is 25 words, or 100 bytes: four fields, eight colour transform values, four
        // bounds and a nine-value matrix.
        if (uint64_t(n) * 100 > r.Left()) {
            r.Fail("frame %u's %u placements run past the end of the data", f, n);
            break;
        }
        fr.placements.resize(n);
        for (VectorPlacement& p : fr.placements) {
            p.drawn = r.I32("placement");
            p.character = r.I32("placement");
            p.depth = r.I32("placement");
            p.clipDepth = r.I32("placement");
            int32_t mul[4], add[4];
            for (int32_t& v : mul) v = r.I32("colour transform");
            for (int32_t& v : add) v = r.I32("colour transform");
            // Stored red, green, blue, alpha; kept in the byte order of ARGB.
            const int order[4] = {2, 1, 0, 3};
            // Slot 0 takes stored value 2, blue, and slot 2 takes stored value 0, red. Slot k thus
            // belongs to bits 8k to 8k + 7 of an ARGB word.
            for (int k = 0; k < 4; ++k) p.mul[k] = mul[order[k]], p.add[k] = add[order[k]];
            // The placement's own bounds are not kept; they are read to reach the matrix.
            for (int k = 0; k < 4; ++k) r.F32("placement bounds");
            r.Matrix(p.matrix);
        }
    }
    // Each mask's runs give at most 128 bytes a byte, so a mask larger than
    // its runs can fill is refused before it is made.
    std::vector<std::pair<const uint8_t*, uint32_t>> runs(r.ok() ? masks : 0);
    // This pass only notes where the runs lie and checks them, so no mask is unpacked before the
    // whole data has been proved.
    for (auto& m : runs) {
        m.second = r.U32("mask length");
        m.first = r.Blob(m.second, "mask");
        if (!r.ok()) break;
        // The signs are tested first, because a negative size would turn into a huge number in the
        // cast. A mask of 64 x 32 is 2048 pixels and needs at least 16 bytes of runs.
        if (d->width < 0 || d->height < 0 || uint64_t(d->width) * uint64_t(d->height) > uint64_t(m.second) * 128) {
            r.Fail("a mask of %d x %d pixels cannot come from %u bytes of runs", d->width, d->height, m.second);
            break;
        }
    }
    if (r.ok()) {
        for (const auto& m : runs) d->masks.push_back(Vector_UnpackMask(m.first, m.second, d->width, d->height));
    }
    if (!r.ok()) {
        // The order matters: the reset drops the texture ids, and textures not freed before it
        // could no longer be reached.
        Vector_FreeTextures(d);
        *d = VectorData();
        return false;
    }
    return true;
}

void Vector_FreeTextures(VectorData* d) {
    for (VectorCharacter& c : d->characters) {
        if (c.textureId >= 0) GR_Texture_Free(c.textureId);
        // The ids go back to -1, so calling this again on the same data frees nothing twice.
        c.textureId = -1;
        for (VectorSubShape& s : c.subShapes) {
            for (VectorFillStyle& f : s.fills) {
                if (f.textureId >= 0) GR_Texture_Free(f.textureId);
                f.textureId = -1;
            }
        }
    }
}

uint32_t VectorFill_GradientColour(const VectorFillStyle* fill, int32_t t) {
    // No fill or no stops gives 0, which is fully transparent.
    if (!fill || fill->stopRatios.empty()) return 0;
    t = t < 0 ? 0 : t > 255 ? 255 : t;
    const std::vector<uint32_t>& ratio = fill->stopRatios;
    const std::vector<uint32_t>& colour = fill->stopColours;
    // Positions before the first stop take its colour unblended, and positions after the last stop
    // take the last colour below.
    if (uint32_t(t) < ratio[0]) return colour[0];
    size_t k = 1;
    while (k < ratio.size() && ratio[k] < uint32_t(t)) ++k;
    if (k >= ratio.size()) return colour.back();
    // Avoids a division by zero. It is reached only when the first two stops share a ratio and t
    // equals it, since beyond k = 1 the previous ratio is below t.
    if (ratio[k] == ratio[k - 1]) return colour[k - 1];
    // The blend factor runs from 0 to 256. With stops at 0 and 200, t = 50 gives 50 * 256 / 200 =
    // 64, a quarter of the way.
    const int64_t f = (int64_t(t) - int64_t(ratio[k - 1])) * 256 / (int64_t(ratio[k]) - int64_t(ratio[k - 1]));
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t hi = (colour[k] >> shift) & 0xFF, lo = (colour[k - 1] >> shift) & 0xFF;
        // Both products round down on their own, so a blend can fall one short: 255 with 255 at f
        // = 64 gives 63 + 191 = 254. At f = 0 or 256 the stop's value comes out exact.
        out |= uint32_t((((hi * f) >> 8) + ((lo * (256 - f)) >> 8)) & 0xFF) << shift;
    }
    return out;
}

bool Vector_GradientPixels(const VectorFillStyle& fill, std::vector<uint32_t>* px, int* w, int* h) {
    // The ramp is one row of 256 pixels, where column i holds the colour at position i.
    if (fill.gradientType == 0) {
        *w = 256, *h = 1;
        px->resize(256);
        for (int i = 0; i < 256; ++i) (*px)[size_t(i)] = VectorFill_GradientColour(&fill, i);
        return true;
    }
    // For other gradient types the outputs are left untouched and ReadShape makes no texture.
    if (fill.gradientType != 1) return false;
    *w = 64, *h = 64;
    px->resize(64 * 64);
    for (int row = 0; row < 64; ++row) {
        for (int col = 0; col < 64; ++col) {
            // The centre is pixel (31, 31), so column 0 in its row is exactly one radius away.
            // Column 63 is 32 away and gives 263, which VectorFill_GradientColour clamps to 255,
            // as it does for the corners.
            const float sq = float((col - 31) * (col - 31) + (row - 31) * (row - 31));
            const float d = std::sqrt(sq);
            const float q = d / 31.0f;
            (*px)[size_t(row) * 64 + size_t(col)] = VectorFill_GradientColour(&fill, int32_t(q * 255.0f));
        }
    }
    return true;
}

std::vector<uint8_t> Vector_UnpackMask(const uint8_t* runs, size_t length, int32_t width, int32_t height) {
    // A width or height of 0 or less gives an empty mask.
    const size_t total = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    std::vector<uint8_t> mask(total, 0);
    size_t at = 0;
    for (size_t i = 0; i < length && at < total; ++i) {
        // The top bit of a byte is the pixel value and the low seven bits are the run length less
        // one: 0x83 is four ones, 0x05 six zeros. A run past the end is cut, and runs that stop
        // early leave the rest 0.
        const size_t n = std::min<size_t>((runs[i] & 127u) + 1, total - at);
        std::memset(mask.data() + at, runs[i] >> 7, n);
        at += n;
    }
    return mask;
}

namespace {

// The JPEG image's alpha replaced from zlib data, one byte a pixel; false
// when the alpha does not inflate to a whole image.
bool InflateAlpha(const uint8_t* b, size_t lb, std::vector<uint32_t>* px) {
    std::vector<uint8_t> alpha(px->size());
    // On entry this is the room in the buffer and on return the bytes written. Too much data makes
    // uncompress fail, and too little is caught by the comparison.
    uLongf got = uLongf(alpha.size());
    if (uncompress(alpha.data(), &got, b, uLong(lb)) != Z_OK || got != alpha.size()) return false;
    // Reached only after the alpha has proved whole, so a failure leaves the pixels as they were.
    for (size_t i = 0; i < px->size(); ++i) (*px)[i] = ((*px)[i] & 0xFFFFFFu) | uint32_t(alpha[i]) << 24;
    return true;
}

}  // namespace

bool Vector_DecodeBitmap(int32_t kind, int32_t w, int32_t h, const uint8_t* a, size_t la, const uint8_t* b, size_t lb,
                         const uint8_t* c, size_t lc, const uint8_t* tables, size_t lt, std::vector<uint32_t>* px,
                         int* ow, int* oh) {
    DecodedImage image;
    bool decoded = false;
    if (kind == 0 && tables && lt > 0) {
        // The shared tables go in front of the bitmap's own bytes, in a copy, because the decoder
        // takes one continuous run.
        std::vector<uint8_t> joined(tables, tables + lt);
        joined.insert(joined.end(), a, a + la);
        decoded = JPEG_Decode(joined.data(), joined.size(), &image);
    } else if (kind == 0 || kind == 1 || kind == 2) {
        decoded = JPEG_Decode(a, la, &image);
        // Alpha that does not inflate rejects the whole bitmap; the image is not kept as an opaque
        // one.
        if (decoded && kind == 2 && !InflateAlpha(b, lb, &image.pixels)) decoded = false;
    } else if (kind == 3) {
        // For the encoded kinds, 0 to 4, the size comes from the decoded image and the stored
        // width and height are not consulted.
        decoded = PNG_Decode(a, la, false, &image);
    } else if (kind == 4) {
        decoded = GIF_Decode(a, la, &image);
    } else if (kind == 5 || kind == 8) {
        // Rows of indices padded to a multiple of 4 into a palette of RGBA words;
        // an index past the palette is transparent.
        const uint64_t stride = (uint64_t(w) + 3) & ~uint64_t(3);
        // A width of 5 gives a stride of 8, so 5 x 3 pixels need 24 bytes, padding of the last row
        // included. Stride comes from an unchecked width, but the sign tests here run before it is
        // used.
        if (w <= 0 || h <= 0 || stride * uint64_t(h) > la) return false;
        image.width = w, image.height = h;
        image.pixels.resize(size_t(w) * size_t(h));
        // Leftover bytes that do not fill a palette entry are not counted, so the copy below stays
        // inside the palette.
        const size_t entries = lc / 4;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t i = a[size_t(y) * stride + size_t(x)];
                uint32_t rgba = 0;
                if (i < entries) std::memcpy(&rgba, c + size_t(i) * 4, 4);
                image.pixels[size_t(y) * size_t(w) + size_t(x)] = Argb(rgba);
            }
        }
        decoded = true;
    } else if (kind == 6 || kind == 7 || kind == 9) {
        // Once both sizes are known to be positive, the 64-bit product cannot wrap, even at the
        // largest 32-bit values.
        if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 4 > la) return false;
        image.width = w, image.height = h;
        image.pixels.resize(size_t(w) * size_t(h));
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            uint32_t rgba;
            std::memcpy(&rgba, a + i * 4, 4);
            image.pixels[i] = Argb(rgba);
        }
        decoded = true;
    }
    // The outputs are written only past this point, so on failure the caller's pixels and size are
    // unchanged.
    if (!decoded || image.pixels.empty()) return false;
    *px = std::move(image.pixels);
    *ow = image.width, *oh = image.height;
    return true;
}
