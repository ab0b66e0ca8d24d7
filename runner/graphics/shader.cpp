// The shader table, compilation on the device, uniform lookup, selection and
// the uniform setters.
#include "runner/graphics/shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/gpu_device.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/matrix.h"

// Selection runs in two steps through this state: GR_Shader_Select sets pending and changed, and
// GR_Shader_Apply makes pending current and binds it. The table owns the records; current and
// pending only point into it.
GR_ShaderState g_Shaders;

ShaderDeviceObjects::ShaderDeviceObjects() = default;
ShaderDeviceObjects::~ShaderDeviceObjects() = default;

namespace {

// Longest name the lookup takes: with "_" in front and its terminator it
// fills the 1,024 bytes the lookup builds it in.
constexpr size_t kLongestUniformName = 1022;

// Reads the chunk's words and texts, refusing anything outside the file.
struct ChunkReader {
    const uint8_t* base;
    size_t size;
    bool Word(size_t at, uint32_t* out) const {
        // Subtracting only after the first test keeps the unsigned sum at + 4 from wrapping. With
        // size 10, a word at 6 fits and one at 7 does not.
        if (at > size || size - at < 4) return false;
        *out = DataFile_Word(base + at);
        return true;
    }
    // The text at a file offset; null for 0 or a text that does not end inside the file.
    const char* Text(uint32_t offset) const {
        if (offset == 0 || offset >= size) return nullptr;
        const void* end = std::memchr(base + offset, 0, size - offset);
        return end ? reinterpret_cast<const char*>(base + offset) : nullptr;
    }
};

// One entry as laid out in the chunk; false when it does not fit in the file.
bool ReadEntry(const ChunkReader& f, size_t at, ShaderRecord* r) {
    uint32_t word = 0;
    if (!f.Word(at, &word)) return false;
    // A missing name becomes an empty text, not null, since GR_Shader_FindByName hands it to
    // strcmp.
    r->name = f.Text(word) ? f.Text(word) : "";
    if (!f.Word(at + 4, &word)) return false;
    // The top bit marks an extended entry and the other 31 are the type: 0x80000001 is type 1 with
    // a tail.
    const bool extended = (word & 0x80000000u) != 0;
    r->type = word & 0x7FFFFFFFu;
    for (int i = 0; i < 6; ++i) {
        if (!f.Word(at + 8 + 4 * size_t(i), &word)) return false;
        r->texts[i] = f.Text(word);
    }
    if (!f.Word(at + 32, &r->dataBlocks[0]) || !f.Word(at + 36, &r->dataBlocks[1])) return false;
    uint32_t count = 0;
    // The count is checked against the words left in the file before the list grows, so a damaged
    // count is refused at once and the reads in the loop below cannot fail. std::min keeps the
    // subtraction from wrapping when the entry ends at the file's edge.
    if (!f.Word(at + 40, &count) || count > (f.size - std::min(f.size, at + 44)) / 4) return false;
    size_t p = at + 44;
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        f.Word(p, &word);
        r->attributes.push_back(f.Text(word) ? f.Text(word) : "");
    }
    if (!extended) return true;
    uint32_t version = 0;
    if (!f.Word(p, &version)) return false;
    p += 4;
    // Version 0 has no pairs, version 1 has four, and version 2 or later has six, at 8 bytes a
    // pair.
    const int pairs = version >= 2 ? 6 : version >= 1 ? 4 : 0;
    for (int i = 0; i < pairs; ++i, p += 8) {
        uint32_t size = 0;
        if (!f.Word(p, &r->tailBlocks[i]) || !f.Word(p + 4, &size)) return false;
        if (i < 4) r->tailSizes[i] = size;  // the last two sizes are not kept
    }
    return true;
}

// The applied shader, or null when there is none or it has no device objects, as after a failed
// compilation. The setters go through this and then return false.
ShaderRecord* Current() {
    ShaderRecord* r = g_Shaders.current;
    return r && r->device ? r : nullptr;
}

// A handle is an index into the shader's uniform list. The -1 of a failed lookup is refused here,
// so callers may pass it on untested. A non-null r must have its device objects, as Current
// ensures.
const ShaderUniform* UniformOf(const ShaderRecord* r, int handle) {
    if (!r || handle < 0 || handle >= int(r->device->uniforms.size())) return nullptr;
    return &r->device->uniforms[size_t(handle)];
}

bool Upload(const ShaderRecord* r, const ShaderUniform& u, const float* registers, int count) {
    GpuDevice* d = g_D3D.device.get();
    return d && d->SetShaderConstant(r->device->shader.get(), u.constant, registers, count) == GpuResult::Ok;
}

// One register of up to four values (the rest 0).
bool SetRegister(int handle, int count, const double* values, bool truncate) {
    ShaderRecord* r = Current();
    const ShaderUniform* u = UniformOf(r, handle);
    if (!u) return false;
    float reg[4] = {};
    // At most four values fit one register. A count of 0 still uploads, and sets the register to
    // zeros.
    count = std::clamp(count, 0, 4);
    for (int i = 0; i < count; ++i) reg[i] = float(truncate ? std::trunc(values[i]) : values[i]);
    return Upload(r, *u, reg, 1);
}

// Values spread into registers by the uniform's shape. GL reads each
// register of a matrix as a column, which is the layout the runner's
// row-major matrices need for `m * v` in GLSL: nothing is transposed here.
template <typename T>
bool SetArray(int handle, int count, const T* values) {
    ShaderRecord* r = Current();
    const ShaderUniform* u = UniformOf(r, handle);
    if (!u || count <= 0 || !values) return false;
    std::vector<float> regs;
    // Arrays of vec4 given in whole fours already have the register layout and are copied as they
    // are, up to the registers the uniform has.
    if (u->columns == 4 && u->rows == 1 && count % 4 == 0) {
        const int n = std::min(count / 4, u->registerCount);
        regs.assign(values, values + size_t(n) * 4);
    } else {
        const int perElement = u->rows * u->columns;
        // Rounded up, so a partly given element is sent whole with zeros at its end. Seven values
        // for a vec3 array make (7 + 2) / 3 = 3 elements and three registers: values 0 to 2, 3 to
        // 5, and value 6 followed by zeros.
        const int64_t elements = (int64_t(count) + perElement - 1) / perElement;
        const int n = int(std::min<int64_t>(elements * u->rows, u->registerCount));
        regs.assign(size_t(n) * 4, 0.0f);
        // Each register takes u->columns values and leaves the rest of its four at 0. The nine
        // values of a mat3 thus fill three registers of three.
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < u->columns; ++k) {
                const int64_t at = int64_t(i) * u->columns + k;
                if (at < count) regs[size_t(i) * 4 + size_t(k)] = float(values[at]);
            }
        }
    }
    return Upload(r, *u, regs.data(), int(regs.size() / 4));
}

// Must follow a successful Current(), as GR_Shader_Apply arranges, because the record is used
// without a test. Lights the shader does not declare have handle -1, and their setters do nothing.
void UploadLights() {
    const GR_LightState& l = g_Lights;
    const ShaderRecord* r = Current();
    float ambient[4];
    // The lowest byte becomes the first component: 0x00FF8000 gives 0, about 0.502, 1 and 0.
    for (int i = 0; i < 4; ++i) ambient[i] = float((l.ambient >> (8 * i)) & 0xFF) / 255.0f;
    GR_D3D_SetUniformFArray(r->reserved[kShaderAmbientColour], 4, ambient);
    GR_D3D_SetUniformFArray(r->reserved[kShaderLightsDirection], 32, &l.direction[0][0]);
    float colours[8][4];
    for (int i = 0; i < 8; ++i) {
        // A light that is off is sent as black, so the shader needs no separate list of enabled
        // lights.
        for (int k = 0; k < 4; ++k) colours[i][k] = l.colour[i][k] * l.enabled[i];
    }
    GR_D3D_SetUniformFArray(r->reserved[kShaderLightsColour], 32, &colours[0][0]);
    GR_D3D_SetUniformFArray(r->reserved[kShaderLightsPosRange], 32, &l.posRange[0][0]);
    const double on = l.lighting ? 1 : 0;
    GR_D3D_SetUniformB(r->reserved[kShaderLightingEnabled], 1, &on);
}

}  // namespace

// Returns true even for a damaged chunk: loading stops at the first entry that does not fit and
// keeps the shaders before it. The device should exist by now, because without one each shader
// loaded is marked as failed.
bool GR_Shader_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t fileSize) {
    GR_Shader_FreeAll();
    if (!chunk || !base || chunk < base || size_t(chunk - base) > fileSize) return true;
    const ChunkReader file{base, fileSize};
    const size_t start = size_t(chunk - base);
    // Only the list of offsets is held to the chunk; the entries and texts it leads to may lie
    // anywhere in the file.
    const size_t end = start + std::min<size_t>(size, fileSize - start);
    uint32_t count = 0;
    if (!file.Word(start, &count)) return true;
    for (uint32_t i = 0; i < count && start + 4 + 4 * size_t(i) + 4 <= end; ++i) {
        uint32_t offset = 0;
        file.Word(start + 4 + 4 * size_t(i), &offset);
        if (offset == 0) continue;  // takes no index
        auto record = std::make_unique<ShaderRecord>();
        if (!ReadEntry(file, offset, record.get())) break;
        // The index is the place in the table, not in the chunk: offsets A, 0, B give A index 0
        // and B index 1. A shader that fails to compile keeps its place, so the indices after it
        // do not shift.
        record->index = int(g_Shaders.table.size());
        ShaderRecord* r = record.get();
        g_Shaders.table.push_back(std::move(record));
        // A compiler error has already been printed and recorded on the record. This covers the
        // other cases: empty texts, no device, or a device that compiles nothing.
        if (!GR_D3D_CompileShader(r) && !r->failed) {
            dbg_csol->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", r->name);
            r->failed = true;
            r->errorText = "Invalid shader";
        }
    }
    return true;
}

void GR_Shader_FreeAll() {
    // The shader is taken off the device before the table that owns it is replaced, or the device
    // would be left with a destroyed one. The new state also clears current and pending.
    if (g_Shaders.current && g_Shaders.current->device && g_D3D.device) {
        GraphicsFlush();
        g_D3D.device->SetShader(nullptr);
    }
    g_Shaders = GR_ShaderState();
}

// The texts compiled are the desktop GLSL pair; the writer leaves the HLSL pair empty.
bool GR_D3D_CompileShader(ShaderRecord* r) {
    const char* vertex = r->texts[kTextVertex];
    const char* fragment = r->texts[kTextFragment];
    if (!vertex || !*vertex || !fragment || !*fragment) return false;
    GpuDevice* d = g_D3D.device.get();
    if (!d) return false;
    auto objects = std::make_unique<ShaderDeviceObjects>();
    const std::vector<std::string> attributes(r->attributes.begin(), r->attributes.end());
    std::string log;
    int stage = 0;
    const GpuResult result = d->CreateShader(vertex, fragment, attributes, &objects->shader, &log, &stage);
    // The failed flag is left unset here, so GR_Shader_Load supplies the general message.
    if (result == GpuResult::NotAvailable) return false;  // a device that compiles nothing
    if (result != GpuResult::Ok) {
        r->failed = true;
        r->errorText = log.empty() ? "D3DXCompile failed - result\n" : log;
        r->failedStage = uint8_t(stage);
        if (stage == 0) {
            dbg_csol->Output("Error in vertex shader \"%s\":\n\n %s\n", r->name, r->errorText.c_str());
        } else {
            dbg_csol->Output("Error in fragment shader \"%s\"\n\n %s\n", r->name, r->errorText.c_str());
        }
        return false;
    }
    // Device objects are attached only on success, so having them is what marks a shader as
    // usable. They must be in place before the handles are fetched, which reads the constants
    // through them.
    r->device = std::move(objects);
    GR_D3D_FetchUniformHandles(r);
    return true;
}

// Makes one entry per device constant in the same order, so a handle, a list index and the
// constant's number agree.
void GR_D3D_FetchUniformHandles(ShaderRecord* r) {
    std::vector<ShaderUniform>& list = r->device->uniforms;
    list.clear();
    const std::vector<GpuConstant>& constants = r->device->shader->Constants();
    int nextRegister = 0;
    for (size_t i = 0; i < constants.size(); ++i) {
        const GpuConstant& c = constants[i];
        ShaderUniform u;
        u.name = c.name;
        u.constant = int(i);
        u.sampler = c.kind == GpuConstantKind::Sampler;
        // Samplers carry their texture unit and use up no registers. The others are numbered in a
        // row: a vec4, a sampler and a mat4 give the vec4 register 0 and the mat4 registers 1 to
        // 4.
        u.registerIndex = u.sampler ? c.samplerUnit : nextRegister;
        u.registerCount = c.registerCount;
        u.columns = c.components;
        u.rows = c.registersPerElement;
        u.elements = c.elements;
        if (!u.sampler) nextRegister += c.registerCount;
        list.push_back(u);
    }
    // Indexed by the kShader constants, so the order here must match theirs. The base texture is
    // kept as a stage, the rest as uniform handles; names the shader lacks become -1.
    static const char* const kNames[kShaderReservedCount] = {
        "qb_BaseTexture", "qb_Matrices", "qb_Lights_Direction", "qb_Lights_PosRange", "qb_Lights_Colour",
        "qb_AmbientColour", "qb_LightingEnabled",
    };
    r->reserved[kShaderBaseTexture] = GR_D3D_FindSampler(r, kNames[kShaderBaseTexture]);
    for (int i = 1; i < kShaderReservedCount; ++i) r->reserved[i] = GR_D3D_FindUniform(r, kNames[i]);
}

namespace {

// The first entry named "_" + name, else the first named name; -1 for none.
int FindEntry(const ShaderRecord* r, const char* name) {
    if (!r || !r->device || !name) return -1;
    if (std::strlen(name) > kLongestUniformName) return -1;
    const std::vector<ShaderUniform>& list = r->device->uniforms;
    const std::string underscored = std::string("_") + name;
    // The whole list is searched for the underscored name before the plain one is tried. With
    // "tint" at 0 and "_tint" at 1, asking for "tint" gives 1.
    for (const std::string& wanted : {underscored, std::string(name)}) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].name == wanted) return int(i);
        }
    }
    return -1;
}

}  // namespace

int GR_D3D_FindUniform(const ShaderRecord* r, const char* name) { return FindEntry(r, name); }

// A uniform that is not a sampler has no stage in GL: -1.
int GR_D3D_FindSampler(const ShaderRecord* r, const char* name) {
    const int i = FindEntry(r, name);
    if (i < 0 || !r->device->uniforms[size_t(i)].sampler) return -1;
    return r->device->uniforms[size_t(i)].registerIndex;
}

ShaderRecord* GR_Shader_Get(int index) {
    return index >= 0 && index < int(g_Shaders.table.size()) ? g_Shaders.table[size_t(index)].get() : nullptr;
}

bool GR_Shader_Exists(int index) { return GR_Shader_Get(index) != nullptr; }

// Compares case and all, and the lowest index wins when two shaders share a name.
int GR_Shader_FindByName(const char* name) {
    if (!name) return -1;
    for (const auto& r : g_Shaders.table) {
        if (std::strcmp(r->name, name) == 0) return r->index;
    }
    return -1;
}

// Touches nothing on the device. Choosing another shader and then the current one again clears
// changed, so such a round trip needs no rebinding.
void GR_Shader_Select(ShaderRecord* r) {
    if (r == g_Shaders.pending) return;
    g_Shaders.pending = r;
    g_Shaders.changed = r != g_Shaders.current;
}

void GR_Shader_Apply() {
    // Flushed before the switch, so that drawing issued earlier still goes out with the old
    // shader.
    GraphicsFlush();
    g_Shaders.changed = false;
    // current must be set before the uploads below, since the setters send to the shader that
    // Current() gives.
    g_Shaders.current = g_Shaders.pending;
    GR_D3D_BindShader(g_Shaders.current);
    ShaderRecord* r = Current();
    if (!r) {
        // Also for a shader that failed: drawing goes on through stage 0 of our own.
        g_Shaders.baseStage = 0;
        return;
    }
    GR_Shader_UploadMatrices();
    g_Shaders.baseStage = r->reserved[kShaderBaseTexture];
    UploadLights();
}

// Binds null for a shader without device objects, and then reports the compile error each time a
// failed shader is bound. The error context is borrowed for the report and put back after it.
void GR_D3D_BindShader(ShaderRecord* r) {
    GpuDevice* d = g_D3D.device.get();
    if (d) d->SetShader(r && r->device ? r->device->shader.get() : nullptr);
    if (!r || !r->failed) return;
    const ErrorContext saved = g_ErrorContext;
    g_ErrorContext.eventType = -1;
    g_ErrorContext.shaderName = r->name;
    g_ErrorContext.fragmentShader = r->failedStage == 1;
    Error_ReportScript(r->errorText.c_str(), true);
    g_ErrorContext = saved;
}

bool GR_D3D_SetUniformF(int handle, int count, const double* values) { return SetRegister(handle, count, values, false); }
// Integers and booleans also travel as floats, with the fraction cut toward zero: -1.7 is sent as
// -1.
bool GR_D3D_SetUniformI(int handle, int count, const double* values) { return SetRegister(handle, count, values, true); }
bool GR_D3D_SetUniformB(int handle, int count, const double* values) { return SetRegister(handle, count, values, true); }
bool GR_D3D_SetUniformFArray(int handle, int count, const float* values) { return SetArray(handle, count, values); }
bool GR_D3D_SetUniformIArray(int handle, int count, const int32_t* values) { return SetArray(handle, count, values); }

bool GR_D3D_SetUniformMatrix(int handle, int matrices, const float* values) {
    ShaderRecord* r = Current();
    const ShaderUniform* u = UniformOf(r, handle);
    if (!u || matrices <= 0 || !values) return false;
    // Each matrix takes four registers, and the count stops at what the uniform declares. Five
    // matrices sent to an array of three upload 12 registers, not 20.
    const int n = int(std::min<int64_t>(int64_t(matrices) * 4, u->registerCount));
    return Upload(r, *u, values, n);
}

void GR_Shader_UploadMatrices() {
    const ShaderRecord* r = Current();
    // Sends five matrices in one upload, so g_Matrices.stored must keep them one after another, 80
    // floats in the order the shader's array expects.
    if (r) GR_D3D_SetUniformMatrix(r->reserved[kShaderMatrices], 5, &g_Matrices.stored[0][0]);
}
