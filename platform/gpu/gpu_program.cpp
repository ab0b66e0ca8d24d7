// The shader that does what stage 0 of the fixed-function pipeline does
// (modulate or select the texture, alpha test, linear fog, vertex lighting
// by the eight lights, the material and the ambient colour), compiled once
// for each combination of those settings a draw uses: the software
// renderer runs every branch of a shader for every pixel, so a setting
// decided per draw is a compile-time constant and not a uniform.
// Two forms change no pixel and only save the renderer work per pixel:
// without perspective interpolation when every vertex's w is exactly 1
// (a 2-D projection), and without the vertex colour when every vertex of
// the draw is opaque white (the texture times 1.0 is the texture).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

namespace {

enum Uniform { kUMatrix, kUAlphaRef, kUFogColour, kUFogRange, kUBias, kUWorld, kULights, kUMaterial };
const char* const kUniformNames[] = {"u_matrix", "u_alphaRef", "u_fogColour", "u_fogRange", "u_bias",
                                     "u_world",  "u_lights",   "u_material"};

// How far lines and points sit up and left of where triangles put a position,
// in pixels: a line or point exactly between two rows or columns then lands on
// the upper or left one, as on the device the runner was written for; more
// than the software renderer's 1/256 pixel snapping.
constexpr double kLineBiasPixels = 1.0 / 32;
static_assert(sizeof kUniformNames / sizeof kUniformNames[0] <= GpuProgram::kUniformCount);

// The fog depth: device depth 0..1 under an orthographic projection (the
// runner rescales its fog range to it), the distance w under a perspective one.
const char* const kVertexShader = R"(
in vec3 a_position;
in vec4 a_colour;
in vec2 a_texcoord;
uniform mat4 u_matrix;
uniform vec2 u_bias;
#if LIT
// Lighting in world space: per light its diffuse colour, ambient colour,
// direction to it (directional) or position and range (point), and its
// attenuation factors with its kind (0 off, 1 point, 3 directional); then the
// material's diffuse, ambient and emissive colours and the ambient colour.
in vec3 a_normal;
uniform mat4 u_world;
uniform vec4 u_lights[40];
uniform vec4 u_material[4];
// The vertex colour is the diffuse material; a vertex without a normal
// gets the ambient and emissive parts only.
vec4 Light(vec4 diffuse) {
    vec3 p = (u_world * vec4(a_position, 1.0)).xyz;
    vec3 n = mat3(u_world) * a_normal;
    float nl = length(n);
    n = nl > 0.0 ? n / nl : vec3(0.0);
    vec3 c = u_material[2].rgb + u_material[3].rgb * u_material[1].rgb;
    for (int i = 0; i < 8; ++i) {
        vec4 att = u_lights[32 + i];
        if (att.w == 0.0) continue;
        vec3 l = u_lights[16 + i].xyz;
        float a = 1.0;
        if (att.w == 1.0) {
            vec3 d = u_lights[24 + i].xyz - p;
            float dist = length(d);
            if (dist > u_lights[24 + i].w) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0);
            float k = att.x + att.y * dist + att.z * dist * dist;
            a = k > 0.0 ? 1.0 / k : 1.0;
        }
        c += a * (diffuse.rgb * u_lights[i].rgb * max(dot(n, l), 0.0) + u_material[1].rgb * u_lights[8 + i].rgb);
    }
    return vec4(clamp(c, 0.0, 1.0), diffuse.a);
}
#endif
#if !WHITE
INTERP out vec4 v_colour;
#endif
INTERP out vec2 v_texcoord;
#if SAMPLERS > 1
in float a_slot;
flat out float v_slot;
#endif
#if FOG
uniform vec4 u_fogRange;
INTERP out float v_fog;
#endif
void main() {
    vec4 p = u_matrix * vec4(a_position, 1.0);
    gl_Position = vec4(p.xy + u_bias * p.w, p.zw);
#if LIT
    v_colour = Light(a_colour.bgra);
#elif !WHITE
    v_colour = a_colour.bgra;
#endif
    v_texcoord = a_texcoord;
#if SAMPLERS > 1
    v_slot = a_slot;
#endif
#if FOG
    float z = u_fogRange.w != 0.0 ? (p.z / p.w + 1.0) * 0.5 : p.z / p.w;
    float d = u_fogRange.z != 0.0 ? z : p.w;
    float span = u_fogRange.y - u_fogRange.x;
    v_fog = span != 0.0 ? clamp((u_fogRange.y - d) / span, 0.0, 1.0) : (d < u_fogRange.y ? 1.0 : 0.0);
#endif
}
)";

// With several textures each vertex names its own by a slot number; every
// texture is read and the vertex's one kept.
const char* const kFragmentShader = R"(
#if !WHITE
INTERP in vec4 v_colour;
#endif
INTERP in vec2 v_texcoord;
#if SAMPLERS > 1
flat in float v_slot;
#endif
#if SAMPLERS > 0
uniform sampler2D u_texture0;
#endif
#if SAMPLERS > 1
uniform sampler2D u_texture1;
#endif
#if SAMPLERS > 2
uniform sampler2D u_texture2;
#endif
#if SAMPLERS > 3
uniform sampler2D u_texture3;
#endif
uniform float u_alphaRef;
#if FOG
INTERP in float v_fog;
uniform vec4 u_fogColour;
#endif
void main() {
#if WHITE
    vec4 c = vec4(1.0);
#else
    vec4 c = v_colour;
#endif
#if SAMPLERS > 0
    vec4 t = texture(u_texture0, v_texcoord);
#if SAMPLERS > 1
    t = v_slot > 0.5 ? texture(u_texture1, v_texcoord) : t;
#endif
#if SAMPLERS > 2
    t = v_slot > 1.5 ? texture(u_texture2, v_texcoord) : t;
#endif
#if SAMPLERS > 3
    t = v_slot > 2.5 ? texture(u_texture3, v_texcoord) : t;
#endif
#if COLOUR_SELECT
    c.rgb = t.rgb;
#else
    c.rgb = t.rgb * c.rgb;
#endif
#if ALPHA_SELECT
    c.a = t.a;
#else
    c.a = t.a * c.a;
#endif
#endif
#if ALPHA_FUNC != 0
    float a = floor(c.a * 255.0 + 0.5);
#if ALPHA_FUNC == 1
    bool pass = false;
#elif ALPHA_FUNC == 2
    bool pass = a < u_alphaRef;
#elif ALPHA_FUNC == 3
    bool pass = a == u_alphaRef;
#elif ALPHA_FUNC == 4
    bool pass = a <= u_alphaRef;
#elif ALPHA_FUNC == 5
    bool pass = a > u_alphaRef;
#elif ALPHA_FUNC == 6
    bool pass = a != u_alphaRef;
#else
    bool pass = a >= u_alphaRef;
#endif
    if (!pass) discard;
#endif
#if FOG
    c.rgb = mix(u_fogColour.rgb, c.rgb, v_fog);
#endif
    qb_fragColour = c;
}
)";

// True when a shader compiled or a program linked; else says why.
template <typename GetIv, typename GetLog>
bool Succeeded(GLuint object, GLenum status, GetIv getIv, GetLog getLog, const char* what) {
    GLint ok = 0;
    getIv(object, status, &ok);
    if (ok) return true;
    char log[512] = {};
    getLog(object, sizeof log - 1, nullptr, log);
    SDL_Log("gpu: fixed-function shader does not %s: %s", what, log);
    return false;
}

GLuint CompileShader(const GlFunctions& gl, GLenum kind, const char* header, const char* defines, const char* body) {
    const GLuint s = gl.glCreateShader(kind);
    const GLchar* texts[] = {header, defines, body};
    gl.glShaderSource(s, 3, texts, nullptr);
    gl.glCompileShader(s);
    if (Succeeded(s, GL_COMPILE_STATUS, gl.glGetShaderiv, gl.glGetShaderInfoLog, "compile")) return s;
    gl.glDeleteShader(s);
    return 0;
}

// dest = a x b for row-vector matrices, in double precision.
void Multiply(double* dest, const double* a, const double* b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            dest[r * 4 + c] = sum;
        }
    }
}

}  // namespace

uint32_t GpuProgram::Key(int samplers, bool colourSelect, bool alphaSelect, uint32_t alphaFunc, bool fog, bool flatW,
                         bool white) {
    return uint32_t(samplers) | (colourSelect ? 8u : 0u) | (alphaSelect ? 16u : 0u) | (alphaFunc << 5) | (fog ? 0x200u : 0u) |
           (flatW ? kFlatW : 0u) | (white ? kWhite : 0u);
}

void GpuDevice::ComputeLightUniforms() {
    float (*l)[4] = m_lightUniforms;
    std::memset(m_lightUniforms, 0, sizeof m_lightUniforms);
    for (uint32_t i = 0; i < kGpuLights; ++i) {
        const GpuLight& light = m_lights[i];
        const bool point = light.type == kGpuLightPoint;
        if (!m_lightOn[i] || (!point && light.type != kGpuLightDirectional)) continue;
        std::memcpy(l[i], light.diffuse, sizeof l[i]);
        std::memcpy(l[8 + i], light.ambient, sizeof l[i]);
        // Towards the light; a direction of length 0 lights nothing.
        const float* d = light.direction;
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3 && len > 0; ++k) l[16 + i][k] = -d[k] / len;
        std::memcpy(l[24 + i], light.position, sizeof light.position);
        l[24 + i][3] = light.range;
        l[32 + i][0] = light.attenuation0;
        l[32 + i][1] = light.attenuation1;
        l[32 + i][2] = light.attenuation2;
        l[32 + i][3] = float(light.type);
    }
    std::memcpy(m_materialUniform[0], m_material.diffuse, sizeof m_materialUniform[0]);
    std::memcpy(m_materialUniform[1], m_material.ambient, sizeof m_materialUniform[1]);
    std::memcpy(m_materialUniform[2], m_material.emissive, sizeof m_materialUniform[2]);
    const uint32_t a = m_states[kGpuRsAmbient];
    const float ambient[4] = {((a >> 16) & 0xFF) / 255.0f, ((a >> 8) & 0xFF) / 255.0f, (a & 0xFF) / 255.0f, ((a >> 24) & 0xFF) / 255.0f};
    std::memcpy(m_materialUniform[3], ambient, sizeof ambient);
}

GpuProgram* GpuDevice::UseProgram(int samplers, bool white, bool lines) {
    const GlFunctions& gl = *m_gl;
    if (m_shaderDirty) ComputeShaderState();
    // A lit vertex's colour is worked out, whatever colour it carries.
    if (m_programKey & GpuProgram::kLit) white = false;
    const uint32_t key = m_programKey | uint32_t(samplers) | (white ? GpuProgram::kWhite : 0u);
    auto it = std::find_if(m_programs.begin(), m_programs.end(), [&](const GpuProgram& p) { return p.key == key; });
    if (it == m_programs.end()) {
        GpuProgram p;
        p.key = key;
        if (!LinkProgram(&p)) return nullptr;
        m_programs.push_back(p);
        it = m_programs.end() - 1;
    }
    GpuProgram& p = *it;
    if (m_boundProgram != p.program) {
        gl.glUseProgram(p.program);
        m_boundProgram = p.program;
    }
    if (p.generation != m_shaderGeneration) {
        gl.glUniformMatrix4fv(p.uniforms[kUMatrix], 1, GL_FALSE, m_shaderMatrix);
        gl.glUniform1f(p.uniforms[kUAlphaRef], m_shaderAlphaRef);
        gl.glUniform4f(p.uniforms[kUFogColour], m_shaderFogColour[0], m_shaderFogColour[1], m_shaderFogColour[2], 1.0f);
        gl.glUniform4f(p.uniforms[kUFogRange], m_shaderFogRange[0], m_shaderFogRange[1], m_shaderFogRange[2], m_shaderFogRange[3]);
        if (key & GpuProgram::kLit) {
            gl.glUniformMatrix4fv(p.uniforms[kUWorld], 1, GL_FALSE, m_world);
            gl.glUniform4fv(p.uniforms[kULights], 40, &m_lightUniforms[0][0]);
            gl.glUniform4fv(p.uniforms[kUMaterial], 4, &m_materialUniform[0][0]);
        }
        p.generation = m_shaderGeneration;
    }
    const float bx = lines ? m_lineBias[0] : 0.0f, by = lines ? m_lineBias[1] : 0.0f;
    if (p.bias[0] != bx || p.bias[1] != by) {
        gl.glUniform2f(p.uniforms[kUBias], bx, by);
        p.bias[0] = bx;
        p.bias[1] = by;
    }
    return &p;
}

bool GpuDevice::LinkProgram(GpuProgram* p) {
    const GlFunctions& gl = *m_gl;
    const uint32_t key = p->key;
    const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    const bool glsl330 = Gl_VersionAtLeast(version, 3, 3);
    const char* vheader = glsl330 ? "#version 330 core\n" : "#version 130\n";
    const char* fheader = glsl330 ? "#version 330 core\nout vec4 qb_fragColour;\n" : "#version 130\n#define qb_fragColour gl_FragColor\n";
    char defines[256];
    std::snprintf(defines, sizeof defines,
                  "#define SAMPLERS %u\n#define COLOUR_SELECT %u\n#define ALPHA_SELECT %u\n#define ALPHA_FUNC %u\n#define FOG %u\n"
                  "#define WHITE %u\n#define INTERP %s\n#define LIT %u\n",
                  key & 7u, (key >> 3) & 1u, (key >> 4) & 1u, (key >> 5) & 15u, (key >> 9) & 1u, (key & GpuProgram::kWhite) ? 1u : 0u,
                  (key & GpuProgram::kFlatW) ? "noperspective" : "", (key & GpuProgram::kLit) ? 1u : 0u);
    const GLuint vs = CompileShader(gl, GL_VERTEX_SHADER, vheader, defines, kVertexShader);
    const GLuint fs = CompileShader(gl, GL_FRAGMENT_SHADER, fheader, defines, kFragmentShader);
    if (!vs || !fs) {
        if (vs) gl.glDeleteShader(vs);
        if (fs) gl.glDeleteShader(fs);
        return false;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    gl.glBindAttribLocation(program, kGpuAttribPosition, "a_position");
    gl.glBindAttribLocation(program, kGpuAttribNormal, "a_normal");
    gl.glBindAttribLocation(program, kGpuAttribColour, "a_colour");
    gl.glBindAttribLocation(program, kGpuAttribTexCoord, "a_texcoord");
    gl.glBindAttribLocation(program, kGpuAttribSlot, "a_slot");
    gl.glLinkProgram(program);
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    if (!Succeeded(program, GL_LINK_STATUS, gl.glGetProgramiv, gl.glGetProgramInfoLog, "link")) {
        gl.glDeleteProgram(program);
        return false;
    }
    p->program = program;
    for (int i = 0; i < int(sizeof kUniformNames / sizeof kUniformNames[0]); ++i) {
        p->uniforms[i] = gl.glGetUniformLocation(program, kUniformNames[i]);
    }
    p->bias[0] = p->bias[1] = 0;  // GL's initial value
    gl.glUseProgram(program);
    m_boundProgram = program;
    static const char* const kSamplers[] = {"u_texture0", "u_texture1", "u_texture2", "u_texture3"};
    for (int i = 0; i < kGpuMergedTextures; ++i) gl.glUniform1i(gl.glGetUniformLocation(program, kSamplers[i]), i);
    return true;
}

void GpuDevice::ComputeShaderState() {
    double w[16], v[16], p[16], wv[16], wvp[16], clip[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = m_world[i];
        v[i] = m_view[i];
        p[i] = m_projection[i];
    }
    Multiply(wv, w, v);
    Multiply(wvp, wv, p);
    // From the clip space of the device the runner was written for to GL's:
    // its pixel centres lie on integer window coordinates, GL's half a pixel
    // further on, so positions move half a pixel right and down; a context
    // without the upper-left origin also turns rows over, and one without
    // depth 0..1 maps depth to -1..1.
    const double vw = std::max(1, m_viewport.width), vh = std::max(1, m_viewport.height);
    double fix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0 / vw, -1.0 / vh, 0, 1};
    if (!m_caps.upperLeftOrigin) {
        fix[5] = -1;
        fix[13] = 1.0 / vh;
        fix[10] = 2;
        fix[14] = -1;
    }
    // The guard band's wider GL viewport: x and y shrink by its factor.
    const double k = 1.0 / m_guard;
    for (int i : {0, 12}) fix[i] *= k;
    for (int i : {5, 13}) fix[i] *= k;
    Multiply(clip, wvp, fix);
    // Script shaders write the device's clip space: the same mapping after their own.
    const float clipFix[6] = {float(fix[0]), float(fix[5]), float(fix[12]), float(fix[13]), float(fix[10]), float(fix[14])};
    std::memcpy(m_clipFix, clipFix, sizeof clipFix);
    // GL's clip units are vw * k / 2 pixels across; a smaller window y is up
    // in both row orders, which with the upper-left origin is a larger clip y.
    m_lineBias[0] = float(-2.0 * kLineBiasPixels / (vw * m_guard));
    m_lineBias[1] = float((m_caps.upperLeftOrigin ? 2.0 : -2.0) * kLineBiasPixels / (vh * m_guard));
    // Row-major rows for row vectors read as GL's columns: the GL matrix is
    // the transpose, which applied to a column vector gives the same result.
    for (int i = 0; i < 16; ++i) m_shaderMatrix[i] = float(clip[i]);
    // w = x * m[3] + y * m[7] + z * m[11] + m[15], exactly 1 for every vertex.
    const bool flatW = m_shaderMatrix[3] == 0.0f && m_shaderMatrix[7] == 0.0f && m_shaderMatrix[11] == 0.0f &&
                       m_shaderMatrix[15] == 1.0f;
    // GL's clip units are k * width / 2 pixels across, k * height / 2 down.
    m_shaderPixelScale = std::fabs(clip[0] * clip[5] - clip[1] * clip[4]) * (vw * m_guard / 2) * (vh * m_guard / 2);
    const bool alphaTest = m_states[kGpuRsAlphaTestEnable] != 0;
    const uint32_t func = m_states[kGpuRsAlphaFunc];
    // "Always" passes every pixel: the same as no test.
    const uint32_t alphaFunc = alphaTest && func >= 1 && func <= 7 ? func : 0;
    m_shaderAlphaFunc = alphaFunc;
    m_shaderAlphaRef = float(m_states[kGpuRsAlphaRef] & 0xFF);
    const bool fogModes = m_states[kGpuRsFogTableMode] != kGpuFogNone || m_states[kGpuRsFogVertexMode] != kGpuFogNone;
    const bool fog = m_states[kGpuRsFogEnable] && fogModes;
    const uint32_t fc = m_states[kGpuRsFogColor];
    m_shaderFogColour[0] = ((fc >> 16) & 0xFF) / 255.0f;
    m_shaderFogColour[1] = ((fc >> 8) & 0xFF) / 255.0f;
    m_shaderFogColour[2] = (fc & 0xFF) / 255.0f;
    std::memcpy(&m_shaderFogRange[0], &m_states[kGpuRsFogStart], 4);
    std::memcpy(&m_shaderFogRange[1], &m_states[kGpuRsFogEnd], 4);
    // An orthographic projection (no w from z) fogs by device depth.
    const bool ortho = m_projection[11] == 0.0f && m_projection[15] == 1.0f;
    m_shaderFogRange[2] = ortho ? 1.0f : 0.0f;
    m_shaderFogRange[3] = m_caps.upperLeftOrigin ? 0.0f : 1.0f;
    m_programKey = GpuProgram::Key(0, m_colourOp == kGpuTopSelectArg1, m_alphaOp == kGpuTopSelectArg1, alphaFunc, fog, flatW, false);
    if (m_states[kGpuRsLighting]) {
        m_programKey |= GpuProgram::kLit;
        ComputeLightUniforms();
    }
    ++m_shaderGeneration;
    m_shaderDirty = false;
}

GpuResult GpuDevice::SetLight(uint32_t index, const GpuLight& light) {
    if (index >= kGpuLights) return GpuResult::InvalidCall;
    FlushMerged();
    m_lights[index] = light;
    Record(GpuOp::Light, index, light.type);
    m_shaderDirty = true;
    return GpuResult::Ok;
}

GpuResult GpuDevice::GetLight(uint32_t index, GpuLight* light) const {
    if (index >= kGpuLights) return GpuResult::InvalidCall;
    *light = m_lights[index];
    return GpuResult::Ok;
}

GpuResult GpuDevice::LightEnable(uint32_t index, bool on) {
    if (index >= kGpuLights) return GpuResult::InvalidCall;
    FlushMerged();
    m_lightOn[index] = on;
    Record(GpuOp::LightEnable, index, on ? 1 : 0);
    m_shaderDirty = true;
    return GpuResult::Ok;
}

void GpuDevice::SetMaterial(const GpuMaterial& material) {
    FlushMerged();
    m_material = material;
    Record(GpuOp::Material);
    m_shaderDirty = true;
}

void GpuDevice::FreeDrawObjects() {
    if (!m_gl || !m_vao) return;
    const GlFunctions& gl = *m_gl;
    for (const GpuProgram& p : m_programs) gl.glDeleteProgram(p.program);
    m_programs.clear();
    gl.glDeleteVertexArrays(1, &m_vao);
    gl.glDeleteBuffers(1, &m_upBuffer);
    m_vao = m_upBuffer = m_boundProgram = 0;
}
