// 3D models: the model table, records, the model file, drawing, and the
// model builtins.
#include "runner/graphics/model_3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/colour.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"

namespace {

// Scripts build models here one record at a time, then save, load or draw them. A builtin finds
// its model through GR_Model_Get, and F_Record turns its arguments into a ModelRecord; Save and
// Load carry the same records through a text file. Draw replays them once per texture value into a
// recorder the model keeps, and later draws with that texture reuse the recording. The table owns
// its models, and a null entry marks a destroyed one whose index can be given out again.
std::vector<C3DModel*> g_models;

// Which values of each record kind are whole numbers: a bit per value.
constexpr uint16_t kIntegerValues[16] = {0, 0, 0, 1 << 3, 0, 1 << 5, 0, 1 << 6, 0, 1 << 8,
                                         0, 3 << 8, 3 << 8, 1 << 8, 0, 0};

// A kind outside 0..15, which a loaded file can hold, counts as having no whole numbers. For kind
// 11 the mask 3 << 8 sets bits 8 and 9, the closed flag and the step count.
bool IsInteger(int32_t kind, int value) { return kind >= 0 && kind < 16 && (kIntegerValues[kind] >> value & 1); }

// Picks the union member that was written; reading a whole number through f would give its bit
// pattern as a float.
double AsNumber(const ModelRecord& r, int value) {
    return IsInteger(r.kind, value) ? double(r.values[value].i) : double(r.values[value].f);
}

// The next line of the text: CR, LF and NUL skipped first; "" when none is left.
std::string NextLine(const std::string& text, size_t* at) {
    auto isBreak = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    while (*at < text.size() && isBreak(text[*at])) ++*at;
    const size_t start = *at;
    while (*at < text.size() && !isBreak(text[*at])) ++*at;
    // The position stays on the line break, and the next call skips it. CR LF therefore counts as
    // one break and blank lines vanish, so an empty result can only mean the end of the text.
    return text.substr(start, *at - start);
}

// Binary mode keeps CR characters, which NextLine handles itself. An empty file fails just like
// one that can't be opened.
bool ReadWhole(const char* path, std::string* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->append(chunk, n);
    std::fclose(f);
    return !out->empty();
}

}  // namespace

// All ten values are copied whatever the kind uses, so the caller must pass a full array with the
// unused ones zeroed.
void C3DModel::AddRecord(int32_t kind, const ModelValue* values) {
    ModelRecord r;
    r.kind = kind;
    std::copy(values, values + 10, r.values);
    if (records.capacity() == 0) records.reserve(32);
    records.push_back(r);
}

// The recorders go with the records because they hold what the old records drew.
void C3DModel::Clear() {
    records.clear();
    records.shrink_to_fit();
    recorders.clear();
}

// Writes a line "100", a line with the record count, then one line per record: its kind and ten
// values with four decimals. Whole numbers are written the same way, so colour 16777215 becomes
// 16777215.0000, which a float still holds exactly when Load reads it back.
bool C3DModel::Save(const char* path) const {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f, "%d\n", 100);
    std::fprintf(f, "%d\n", int(records.size()));
    for (const ModelRecord& r : records) {
        std::fprintf(f, "%d", r.kind);
        for (int i = 0; i < 10; ++i) std::fprintf(f, " %10.4f", AsNumber(r, i));
        std::fprintf(f, "\n");
    }
    // Buffered text may only reach the disk at the close, so its result decides success.
    return std::fclose(f) == 0;
}

bool C3DModel::Load(const char* path) {
    // Comes before the file is opened, so a failed load leaves the model empty instead of keeping
    // its old records.
    Clear();
    std::string text;
    if (!ReadWhole(path, &text)) return false;
    size_t at = 0;
    if (NextLine(text, &at) != "100") {
        dbg_csol->Output("d3d_model_load - %s is not a model file\n", path);
        return false;
    }
    const std::string countLine = NextLine(text, &at);
    const long count = std::strtol(countLine.c_str(), nullptr, 10);
    // No more records than the file has lines left for.
    const size_t lines = size_t(std::count(text.begin() + ptrdiff_t(at), text.end(), '\n')) + 1;
    // The count in the file only sizes the reservation within bounds: a count of 1000000 followed
    // by two lines reserves a handful of records. A negative count reserves none and skips the
    // loop.
    records.reserve(size_t(std::clamp<long>(count, 0, long(std::min<size_t>(lines, 1u << 24)))));
    for (long i = 0; i < count; ++i) {
        const std::string line = NextLine(text, &at);
        if (line.empty()) break;
        ModelRecord r;
        // Values missing at the end of a line stay 0.
        float v[10] = {};
        std::sscanf(line.c_str(), "%d %f %f %f %f %f %f %f %f %f %f", &r.kind, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8], &v[9]);
        for (int k = 0; k < 10; ++k) {
            // Converting a NaN, an infinity or a float beyond the int32_t range is undefined in
            // C++, so such values become 0. Fractions are cut: 3.7 gives 3.
            const bool whole = IsInteger(r.kind, k) && std::isfinite(v[k]) && std::fabs(v[k]) < 2147483520.0f;
            if (IsInteger(r.kind, k)) r.values[k].i = whole ? int32_t(v[k]) : 0;
            else r.values[k].f = v[k];
        }
        records.push_back(r);
    }
    return true;
}

void C3DModel::Draw(float x, float y, float z, int64_t texture) {
    // Recordings are compared by the draw colour without its lowest bit, so two colours differing
    // only in that bit count as the same.
    const uint32_t mark = g_DrawColour.colour & ~1u;
    for (const auto& r : recorders) {
        if (r->texture != texture) continue;
        // A recording made under another draw colour is recoloured, not replayed from the records.
        if (r->colour != mark) GraphicsRecorder_SetColour(r.get(), g_DrawColour.colour);
        GraphicsRecorder_Draw(r.get(), x, y, z);
        return;
    }
    auto made = std::make_unique<GraphicsRecorder>();
    // The plain pointer stays valid after the move, since the recorder itself lives on the heap
    // and only its owner moves into the vector.
    GraphicsRecorder* rec = made.get();
    rec->colour = mark;
    rec->texture = texture;
    recorders.push_back(std::move(made));
    GR_3DPrimitive& p = g_3DPrimitive;
    // The GR_3D calls below go to this recorder while it is set. It must be null again before Draw
    // returns, or later 3D drawing would still be aimed at this model's recording.
    p.recorder = rec;
    bool drawColour = false;
    for (const ModelRecord& r : records) {
        auto f = [&](int k) { return r.values[k].f; };
        auto i = [&](int k) { return r.values[k].i; };
        switch (r.kind) {
            // The primitive kind is stored as a float, hence the rounding: 4.0 becomes 4.
            case 0: GR_3D_PrimitiveBegin(int32_t(std::lround(f(0))), texture); break;
            case 1: GR_3D_PrimitiveEnd(); break;
            case 2: GR_3D_Vertex(f(0), f(1), f(2)); break;
            case 3: GR_3D_VertexColor(f(0), f(1), f(2), uint32_t(i(3)), f(4)); break;
            case 4: GR_3D_VertexTexture(f(0), f(1), f(2), f(3), f(4)); break;
            case 5: GR_3D_VertexTextureColor(f(0), f(1), f(2), f(3), f(4), uint32_t(i(5)), f(6)); break;
            case 6: GR_3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5)); break;
            case 7: GR_3D_VertexNormalColor(f(0), f(1), f(2), f(3), f(4), f(5), uint32_t(i(6)), f(7)); break;
            case 8: GR_3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
            case 9: GR_3D_VertexNormalTextureColor(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), uint32_t(i(8)), f(9)); break;
            case 10: GR_3D_DrawBlock(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            // The flag must be exactly 1, which is what F_Record stores for true; another number
            // from a file means open.
            case 11: GR_3D_DrawCylinder(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), i(8) == 1, i(9)); break;
            case 12: GR_3D_DrawCone(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), i(8) == 1, i(9)); break;
            case 13: GR_3D_DrawEllipsoid(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7), i(8)); break;
            case 14: GR_3D_DrawWall(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            case 15: GR_3D_DrawFloor(f(0), f(1), f(2), f(3), f(4), f(5), texture, f(6), f(7)); break;
            default: break;
        }
        // These kinds carry no colour of their own, so they were recorded in the current draw
        // colour. If none occurs, the recording is marked 0 below.
        if (r.kind == 2 || r.kind == 4 || r.kind == 6 || r.kind == 8 || (r.kind >= 10 && r.kind <= 15)) drawColour = true;
    }
    if (!drawColour) rec->colour = 0;
    p.recorder = nullptr;
    // The position is given here and not stored in the recording, so one recording serves every
    // place the model is drawn.
    GraphicsRecorder_Draw(rec, x, y, z);
}

// Takes the first free slot before growing: with models 0, 1 and 2, destroying 1 makes the next
// create return 1.
int32_t GR_Model_Create() {
    auto empty = std::find(g_models.begin(), g_models.end(), nullptr);
    if (empty == g_models.end()) {
        if (g_models.size() == g_models.capacity()) g_models.reserve(g_models.size() + 16);
        empty = g_models.insert(g_models.end(), nullptr);
    }
    *empty = new C3DModel;
    return int32_t(empty - g_models.begin());
}

// Null for a negative index, one past the table or a destroyed model; callers rely on this as
// their only index check.
C3DModel* GR_Model_Get(int32_t index) {
    return index >= 0 && size_t(index) < g_models.size() ? g_models[size_t(index)] : nullptr;
}

void GR_Model_Destroy(int32_t index) {
    C3DModel* m = GR_Model_Get(index);
    if (!m) return;
    delete m;
    // The slot stays in the table so that the other models keep their indices.
    g_models[size_t(index)] = nullptr;
}

void GR_Model_DestroyAll() {
    for (C3DModel*& m : g_models) {
        delete m;
        m = nullptr;
    }
    // With the slots gone too, numbering starts again at 0.
    g_models.clear();
}

void GR_Model_ReleaseDeviceBuffers() {
    for (C3DModel* m : g_models) {
        if (!m) continue;
        for (const auto& r : m->recorders) GraphicsRecorder_ReleaseBuffers(r.get());
    }
}

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// A record of a kind from the arguments after the model index: 'f' a float,
// 'i' a whole number, 'b' the closed flag.
template <int Kind>
QB_BUILTIN(F_Record) {
    (void)result, (void)argc;
    // Letter k describes argument k + 1, since argument 0 is the model. Kind 3, "fffif", takes
    // three floats, a whole number and a float. The letters must agree with kIntegerValues, with
    // the switch in C3DModel::Draw and with the argument counts registered below: eight letters
    // for a block make nine arguments.
    static constexpr const char* kShapes[16] = {"f",         "",          "fff",        "fffif",      "fffff",
                                                "fffffif",   "ffffff",    "ffffffif",   "ffffffff",   "ffffffffif",
                                                "ffffffff",  "ffffffffbi", "ffffffffbi", "ffffffffi", "ffffffff",
                                                "ffffffff"};
    C3DModel* m = GR_Model_Get(ZZGI32(args, 0));
    if (!m) return;
    ModelValue v[10] = {};
    const char* shape = kShapes[Kind];
    for (int k = 0; shape[k]; ++k) {
        if (shape[k] == 'f') v[k].f = ZZGF(args, k + 1);
        else if (shape[k] == 'i') v[k].i = ZZGI32(args, k + 1);
        else v[k].i = ZZGB(args, k + 1) ? 1 : 0;
    }
    m->AddRecord(Kind, v);
}

QB_BUILTIN(F_Create) {
    (void)argc, (void)args;
    RValue_SetReal(result, GR_Model_Create());
}
QB_BUILTIN(F_Destroy) {
    (void)result, (void)argc;
    GR_Model_Destroy(ZZGI32(args, 0));
}
QB_BUILTIN(F_Clear) {
    (void)result, (void)argc;
    if (C3DModel* m = GR_Model_Get(ZZGI32(args, 0))) m->Clear();
}
QB_BUILTIN(F_Draw) {
    (void)result, (void)argc;
    if (C3DModel* m = GR_Model_Get(ZZGI32(args, 0))) {
        m->Draw(ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3), int64_t(ZZGPtrOrInt(args, 4)));
    }
}
QB_BUILTIN(F_Load) {
    (void)argc;
    // Set first so that each early return reports 0.
    RValue_SetReal(result, 0);
    const int32_t index = ZZGI32(args, 0);
    const char* name = ZZGS(args, 1);
    if (!name) return;
    std::string path;
    // A file in the save area wins over one of the same name in the read area.
    if (LoadSave_FileExistsBySaveName(name)) path = LoadSave_MapSaveName(name);
    else if (LoadSave_FileExistsByReadName(name)) path = LoadSave_MapReadName(name);
    if (path.empty()) {
        dbg_csol->Output("d3d_model_load - unable to find file %s\n", name);
        return;
    }
    const std::string existing = LoadSave_FindExisting(path);
    if (!existing.empty()) path = existing;
    if (path.size() > 1024) path.resize(1024);
    if (C3DModel* m = GR_Model_Get(index)) m->Load(path.c_str());
    RValue_SetReal(result, 1);
}
QB_BUILTIN(F_Save) {
    (void)result, (void)argc;
    const int32_t index = ZZGI32(args, 0);
    const char* name = ZZGS(args, 1);
    if (!name) return;
    const std::string path = LoadSave_MapSaveName(name);
    C3DModel* m = GR_Model_Get(index);
    // Checked before the directories are made, so a bad index creates no folders.
    if (path.empty() || !m) return;
    File_CreateDirectoriesFor(path);
    m->Save(path.c_str());
}

}  // namespace

void GR_Model_RegisterBuiltins() {
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"d3d_model_create", F_Create, 0},
        {"d3d_model_destroy", F_Destroy, 1},
        {"d3d_model_clear", F_Clear, 1},
        {"d3d_model_load", F_Load, 2},
        {"d3d_model_save", F_Save, 2},
        {"d3d_model_draw", F_Draw, 5},
        {"d3d_model_primitive_begin", F_Record<0>, 2},
        {"d3d_model_primitive_end", F_Record<1>, 1},
        {"d3d_model_vertex", F_Record<2>, 4},
        {"d3d_model_vertex_color", F_Record<3>, 6},
        {"d3d_model_vertex_colour", F_Record<3>, 6},
        {"d3d_model_vertex_texture", F_Record<4>, 6},
        {"d3d_model_vertex_texture_color", F_Record<5>, 8},
        {"d3d_model_vertex_texture_colour", F_Record<5>, 8},
        {"d3d_model_vertex_normal", F_Record<6>, 7},
        {"d3d_model_vertex_normal_color", F_Record<7>, 9},
        {"d3d_model_vertex_normal_colour", F_Record<7>, 9},
        {"d3d_model_vertex_normal_texture", F_Record<8>, 9},
        {"d3d_model_vertex_normal_texture_color", F_Record<9>, 11},
        {"d3d_model_vertex_normal_texture_colour", F_Record<9>, 11},
        {"d3d_model_block", F_Record<10>, 9},
        {"d3d_model_cylinder", F_Record<11>, 11},
        {"d3d_model_cone", F_Record<12>, 11},
        {"d3d_model_ellipsoid", F_Record<13>, 10},
        {"d3d_model_wall", F_Record<14>, 9},
        {"d3d_model_floor", F_Record<15>, 9},
    };
    // Both spellings of colour share one function, and each count includes the model index.
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
}
