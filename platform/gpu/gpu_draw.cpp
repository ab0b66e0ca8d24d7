// Drawing on the device: vertex buffers, the vertex stream, transforms,
// samplers, and the one shader that does what stage 0 of the fixed-function
// pipeline does (modulate or select the texture, alpha test, linear fog).
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

namespace {

enum Uniform {
    kUMatrix, kUTexture, kUUseTexture, kUColourOp, kUAlphaOp, kUAlphaFunc, kUAlphaRef, kUFogOn, kUFogColour,
    kUFogRange, kUUniformCount,
};
const char* const kUniformNames[kUUniformCount] = {
    "u_matrix", "u_texture", "u_useTexture", "u_colourOp", "u_alphaOp", "u_alphaFunc", "u_alphaRef", "u_fogOn",
    "u_fogColour", "u_fogRange",
};
enum Attribute { kAPosition, kANormal, kAColour, kATexCoord };

// The fog depth: device depth 0..1 under an orthographic projection (the
// runner rescales its fog range to it), the distance w under a perspective one.
const char* const kVertexShader = R"(
in vec3 a_position;
in vec3 a_normal;
in vec4 a_colour;
in vec2 a_texcoord;
uniform mat4 u_matrix;
uniform int u_fogOn;
uniform vec4 u_fogRange;
out vec4 v_colour;
out vec2 v_texcoord;
out float v_fog;
void main() {
    vec4 p = u_matrix * vec4(a_position, 1.0);
    gl_Position = p;
    v_colour = a_colour.bgra;
    v_texcoord = a_texcoord;
    v_fog = 1.0;
    if (u_fogOn != 0) {
        float z = u_fogRange.w != 0.0 ? (p.z / p.w + 1.0) * 0.5 : p.z / p.w;
        float d = u_fogRange.z != 0.0 ? z : p.w;
        float span = u_fogRange.y - u_fogRange.x;
        v_fog = span != 0.0 ? clamp((u_fogRange.y - d) / span, 0.0, 1.0) : (d < u_fogRange.y ? 1.0 : 0.0);
    }
}
)";

const char* const kFragmentShader = R"(
in vec4 v_colour;
in vec2 v_texcoord;
in float v_fog;
uniform sampler2D u_texture;
uniform int u_useTexture;
uniform int u_colourOp;
uniform int u_alphaOp;
uniform int u_alphaFunc;
uniform float u_alphaRef;
uniform int u_fogOn;
uniform vec4 u_fogColour;
void main() {
    vec4 c = v_colour;
    if (u_useTexture != 0) {
        vec4 t = texture(u_texture, v_texcoord);
        c.rgb = u_colourOp == 2 ? t.rgb : t.rgb * c.rgb;
        c.a = u_alphaOp == 2 ? t.a : t.a * c.a;
    }
    if (u_alphaFunc != 0) {
        float a = floor(c.a * 255.0 + 0.5);
        bool pass = u_alphaFunc == 8 || (u_alphaFunc == 2 && a < u_alphaRef) || (u_alphaFunc == 3 && a == u_alphaRef) ||
                    (u_alphaFunc == 4 && a <= u_alphaRef) || (u_alphaFunc == 5 && a > u_alphaRef) ||
                    (u_alphaFunc == 6 && a != u_alphaRef) || (u_alphaFunc == 7 && a >= u_alphaRef);
        if (!pass) discard;
    }
    if (u_fogOn != 0) c.rgb = mix(u_fogColour.rgb, c.rgb, v_fog);
    qb_fragColour = c;
}
)";

GLuint CompileShader(const GlFunctions& gl, GLenum kind, const char* header, const char* body) {
    const GLuint s = gl.glCreateShader(kind);
    const GLchar* texts[] = {header, body};
    gl.glShaderSource(s, 2, texts, nullptr);
    gl.glCompileShader(s);
    GLint ok = 0;
    gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        gl.glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        SDL_Log("gpu: fixed-function shader does not compile: %s", log);
        gl.glDeleteShader(s);
        return 0;
    }
    return s;
}

GLenum PrimitiveMode(uint32_t type) {
    switch (type) {
        case kGpuLineList: return GL_LINES;
        case kGpuLineStrip: return GL_LINE_STRIP;
        case kGpuTriangleList: return GL_TRIANGLES;
        case kGpuTriangleStrip: return GL_TRIANGLE_STRIP;
        case kGpuTriangleFan: return GL_TRIANGLE_FAN;
        default: return GL_POINTS;
    }
}

uint32_t VertexCount(uint32_t type, uint32_t primitives) {
    switch (type) {
        case kGpuLineList: return primitives * 2;
        case kGpuLineStrip: return primitives + 1;
        case kGpuTriangleList: return primitives * 3;
        case kGpuTriangleStrip: case kGpuTriangleFan: return primitives + 2;
        default: return primitives;
    }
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

uint32_t Gpu_FvfStride(uint32_t fvf) {
    const uint32_t known = kGpuFvfXyz | kGpuFvfXyzRhw | kGpuFvfNormal | kGpuFvfDiffuse | kGpuFvfTex1;
    if (fvf & ~known) return 0;
    uint32_t size = 0;
    if (fvf & kGpuFvfXyz) size += 12;
    if (fvf & kGpuFvfXyzRhw) size += 16;
    if (fvf & kGpuFvfNormal) size += 12;
    if (fvf & kGpuFvfDiffuse) size += 4;
    if (fvf & kGpuFvfTex1) size += 8;
    return size;
}

GpuResult GpuTexture::Upload(const uint32_t* argb) {
    if (!m_device || !m_surface.m_valid) return GpuResult::InvalidCall;
    if (!m_device->m_gl) return GpuResult::Ok;
    const GlFunctions& gl = *m_device->m_gl;
    gl.glBindTexture(GL_TEXTURE_2D, m_surface.m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // An ARGB word in memory is the bytes B, G, R, A.
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_surface.m_width, m_surface.m_height, GL_BGRA, GL_UNSIGNED_BYTE, argb);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return GpuResult::Ok;
}

GpuResult GpuTexture::UploadRect(int x, int y, int width, int height, const void* pixels, uint32_t pitch) {
    if (!m_device || !m_surface.m_valid || !pixels) return GpuResult::InvalidCall;
    const bool small = m_surface.m_format == GpuFormat::A4R4G4B4;
    const uint32_t bpp = small ? 2 : 4;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_surface.m_width || y + height > m_surface.m_height ||
        pitch < uint32_t(width) * bpp || pitch % bpp != 0) {
        return GpuResult::InvalidCall;
    }
    if (!m_device->m_gl) return GpuResult::Ok;
    const GlFunctions& gl = *m_device->m_gl;
    gl.glBindTexture(GL_TEXTURE_2D, m_surface.m_texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, small ? 2 : 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / bpp));
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, small ? GL_UNSIGNED_SHORT_4_4_4_4_REV : GL_UNSIGNED_BYTE,
                       pixels);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return GpuResult::Ok;
}

void GpuDevice::Record(GpuOp op, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (!m_gl) m_records.push_back(GpuRecord{op, a, b, c, d});
}

bool GpuDevice::CheckLost() {
    if (!m_gl || !m_gl->glGetGraphicsResetStatus || m_lost) return m_lost != 0;
    if (m_gl->glGetGraphicsResetStatus() != GL_NO_ERROR) m_lost = 1;
    return m_lost != 0;
}

void GpuDevice::SetFVF(uint32_t fvf) {
    m_fvf = fvf;
    Record(GpuOp::Fvf, fvf);
}

void GpuDevice::SetTransform(uint32_t transform, const float* m) {
    float* dest = transform == kGpuTsWorld ? m_world : transform == kGpuTsView ? m_view
                : transform == kGpuTsProjection ? m_projection : nullptr;
    if (!dest) return;
    std::memcpy(dest, m, sizeof(float) * 16);
    m_shaderDirty = true;
    Record(GpuOp::Transform, transform);
}

void GpuDevice::GetTransform(uint32_t transform, float* m) const {
    const float* src = transform == kGpuTsWorld ? m_world : transform == kGpuTsView ? m_view
                     : transform == kGpuTsProjection ? m_projection : nullptr;
    if (src) std::memcpy(m, src, sizeof(float) * 16);
}

void GpuDevice::SetSamplerState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage >= kGpuSamplerStages || state >= kGpuSamplerStateCount) return;
    m_samplers[stage][state] = value;
    Record(GpuOp::SamplerState, stage, state, value);
}

uint32_t GpuDevice::GetSamplerState(uint32_t stage, uint32_t state) const {
    return (stage < kGpuSamplerStages && state < kGpuSamplerStateCount) ? m_samplers[stage][state] : 0;
}

void GpuDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    if (stage != 0) return;  // only stage 0 of the fixed-function path is drawn
    if (state == kGpuTssColorOp) m_colourOp = value;
    else if (state == kGpuTssAlphaOp) m_alphaOp = value;
    m_shaderDirty = true;
}

GpuResult GpuDevice::SetTexture(uint32_t stage, GpuTexture* texture) {
    if (stage >= kGpuSamplerStages) return GpuResult::InvalidCall;
    if (texture && texture->m_device != this) return GpuResult::InvalidCall;
    m_stageTextures[stage] = texture;
    Record(GpuOp::Texture, stage, texture ? 1 : 0);
    return GpuResult::Ok;
}

bool GpuDevice::EnsureDrawObjects() {
    if (m_program) return true;
    const GlFunctions& gl = *m_gl;
    const char* version = reinterpret_cast<const char*>(gl.glGetString(GL_VERSION));
    const bool glsl330 = Gl_VersionAtLeast(version, 3, 3);
    const char* vheader = glsl330 ? "#version 330 core\n" : "#version 130\n";
    const char* fheader = glsl330 ? "#version 330 core\nout vec4 qb_fragColour;\n" : "#version 130\n#define qb_fragColour gl_FragColor\n";
    const GLuint vs = CompileShader(gl, GL_VERTEX_SHADER, vheader, kVertexShader);
    const GLuint fs = CompileShader(gl, GL_FRAGMENT_SHADER, fheader, kFragmentShader);
    if (!vs || !fs) {
        if (vs) gl.glDeleteShader(vs);
        if (fs) gl.glDeleteShader(fs);
        return false;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    gl.glBindAttribLocation(program, kAPosition, "a_position");
    gl.glBindAttribLocation(program, kANormal, "a_normal");
    gl.glBindAttribLocation(program, kAColour, "a_colour");
    gl.glBindAttribLocation(program, kATexCoord, "a_texcoord");
    gl.glLinkProgram(program);
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint ok = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        gl.glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        SDL_Log("gpu: fixed-function shader does not link: %s", log);
        gl.glDeleteProgram(program);
        return false;
    }
    m_program = program;
    for (int i = 0; i < kUUniformCount; ++i) m_uniforms[i] = gl.glGetUniformLocation(program, kUniformNames[i]);
    gl.glGenVertexArrays(1, &m_vao);
    gl.glGenBuffers(1, &m_upBuffer);
    gl.glUseProgram(program);
    gl.glUniform1i(m_uniforms[kUTexture], 0);
    m_shaderDirty = true;
    return true;
}

void GpuDevice::FreeDrawObjects() {
    if (!m_gl || !m_program) return;
    const GlFunctions& gl = *m_gl;
    gl.glDeleteProgram(m_program);
    gl.glDeleteVertexArrays(1, &m_vao);
    gl.glDeleteBuffers(1, &m_upBuffer);
    m_program = m_vao = m_upBuffer = 0;
}

void GpuDevice::UploadShaderState() {
    const GlFunctions& gl = *m_gl;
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
    Multiply(clip, wvp, fix);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(clip[i]);
    // Row-major rows for row vectors read as GL's columns: the GL matrix is
    // the transpose, which applied to a column vector gives the same result.
    gl.glUniformMatrix4fv(m_uniforms[kUMatrix], 1, GL_FALSE, m);
    gl.glUniform1i(m_uniforms[kUColourOp], int(m_colourOp));
    gl.glUniform1i(m_uniforms[kUAlphaOp], int(m_alphaOp));
    const bool alphaTest = m_states[kGpuRsAlphaTestEnable] != 0;
    const uint32_t func = m_states[kGpuRsAlphaFunc];
    gl.glUniform1i(m_uniforms[kUAlphaFunc], alphaTest ? int(func >= 1 && func <= 8 ? func : 8) : 0);
    gl.glUniform1f(m_uniforms[kUAlphaRef], float(m_states[kGpuRsAlphaRef] & 0xFF));
    const bool fogModes = m_states[kGpuRsFogTableMode] != kGpuFogNone || m_states[kGpuRsFogVertexMode] != kGpuFogNone;
    gl.glUniform1i(m_uniforms[kUFogOn], m_states[kGpuRsFogEnable] && fogModes ? 1 : 0);
    const uint32_t fc = m_states[kGpuRsFogColor];
    gl.glUniform4f(m_uniforms[kUFogColour], ((fc >> 16) & 0xFF) / 255.0f, ((fc >> 8) & 0xFF) / 255.0f, (fc & 0xFF) / 255.0f, 1.0f);
    float start = 0, end = 0;
    std::memcpy(&start, &m_states[kGpuRsFogStart], 4);
    std::memcpy(&end, &m_states[kGpuRsFogEnd], 4);
    // An orthographic projection (no w from z) fogs by device depth.
    const bool ortho = m_projection[11] == 0.0f && m_projection[15] == 1.0f;
    gl.glUniform4f(m_uniforms[kUFogRange], start, end, ortho ? 1.0f : 0.0f, m_caps.upperLeftOrigin ? 0.0f : 1.0f);
    m_shaderDirty = false;
}

void GpuDevice::ApplySamplers(GpuTexture* texture, uint32_t stage) {
    const GlFunctions& gl = *m_gl;
    const uint32_t* s = m_samplers[stage];
    auto filter = [](uint32_t f) { return f == kGpuTexfLinear ? GL_LINEAR : GL_NEAREST; };
    auto address = [](uint32_t a) {
        return a == kGpuAddressClamp ? GL_CLAMP_TO_EDGE : a == kGpuAddressMirror ? GL_MIRRORED_REPEAT : GL_REPEAT;
    };
    gl.glActiveTexture(GL_TEXTURE0 + stage);
    gl.glBindTexture(GL_TEXTURE_2D, texture ? texture->m_surface.m_texture : 0);
    if (!texture) return;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(s[kGpuSampMagFilter]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(s[kGpuSampMinFilter]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, address(s[kGpuSampAddressU]));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, address(s[kGpuSampAddressV]));
}

void GpuDevice::PrepareDraw(uint32_t fvf, uint32_t glBuffer, uint32_t offset, uint32_t stride) {
    const GlFunctions& gl = *m_gl;
    gl.glUseProgram(m_program);
    gl.glBindVertexArray(m_vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, glBuffer);
    uintptr_t at = offset;
    auto attribute = [&](int index, bool present, int size, GLenum type, bool normalised, uint32_t bytes,
                         float x, float y, float z, float w) {
        if (present) {
            gl.glEnableVertexAttribArray(GLuint(index));
            gl.glVertexAttribPointer(GLuint(index), size, type, normalised ? GL_TRUE : GL_FALSE, GLsizei(stride),
                                     reinterpret_cast<const void*>(at));
            at += bytes;
        } else {
            gl.glDisableVertexAttribArray(GLuint(index));
            gl.glVertexAttrib4f(GLuint(index), x, y, z, w);
        }
    };
    attribute(kAPosition, true, 3, GL_FLOAT, false, 12, 0, 0, 0, 1);
    attribute(kANormal, (fvf & kGpuFvfNormal) != 0, 3, GL_FLOAT, false, 12, 0, 0, 0, 0);
    // Without a colour a vertex is opaque white.
    attribute(kAColour, (fvf & kGpuFvfDiffuse) != 0, 4, GL_UNSIGNED_BYTE, true, 4, 1, 1, 1, 1);
    attribute(kATexCoord, (fvf & kGpuFvfTex1) != 0, 2, GL_FLOAT, false, 8, 0, 0, 0, 1);
    GpuTexture* texture = m_stageTextures[0];
    if (texture && !texture->m_surface.m_valid) texture = nullptr;
    ApplySamplers(texture, 0);
    if (m_shaderDirty) UploadShaderState();
    gl.glUniform1i(m_uniforms[kUUseTexture], texture && (fvf & kGpuFvfTex1) ? 1 : 0);
}

GpuResult GpuDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    Record(GpuOp::DrawPrimitive, type, startVertex, primitiveCount);
    if (m_lost) return GpuResult::Ok;  // calls on a lost device do nothing
    if (!m_stream || m_stream->m_locked || primitiveCount == 0) return GpuResult::InvalidCall;
    const uint64_t vertices = VertexCount(type, primitiveCount);
    const uint32_t stride = m_streamStride ? m_streamStride : Gpu_FvfStride(m_fvf);
    if (!(m_fvf & kGpuFvfXyz) || stride < Gpu_FvfStride(m_fvf) ||
        m_streamOffset + (uint64_t(startVertex) + vertices) * stride > m_stream->Size()) {
        return GpuResult::InvalidCall;
    }
    if (!m_gl) return GpuResult::Ok;
    if (!EnsureDrawObjects()) return GpuResult::NotAvailable;
    m_stream->Upload(uint32_t(m_streamOffset + uint64_t(startVertex) * stride),
                     uint32_t(m_streamOffset + (uint64_t(startVertex) + vertices) * stride));
    PrepareDraw(m_fvf, m_stream->m_buffer, m_streamOffset, stride);
    m_gl->glDrawArrays(PrimitiveMode(type), GLint(startVertex), GLsizei(vertices));
    return GpuResult::Ok;
}

GpuResult GpuDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t startIndex, uint32_t primitiveCount) {
    Record(GpuOp::DrawIndexedPrimitive, type, uint32_t(baseVertex), startIndex, primitiveCount);
    if (m_lost) return GpuResult::Ok;
    if (!m_stream || !m_indices || m_stream->m_locked || m_indices->m_locked || primitiveCount == 0) {
        return GpuResult::InvalidCall;
    }
    const uint32_t stride = m_streamStride ? m_streamStride : Gpu_FvfStride(m_fvf);
    const uint64_t count = VertexCount(type, primitiveCount);
    const uint32_t indexSize = m_indices->m_indexSize;
    if (!(m_fvf & kGpuFvfXyz) || stride < Gpu_FvfStride(m_fvf) || (uint64_t(startIndex) + count) * indexSize > m_indices->Size()) {
        return GpuResult::InvalidCall;
    }
    // Every index must name a vertex the stream holds: GL would read past it.
    const uint8_t* ix = m_indices->m_memory.data() + size_t(startIndex) * indexSize;
    int64_t lowest = INT64_MAX, highest = INT64_MIN;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        if (indexSize == 2) {
            uint16_t h = 0;
            std::memcpy(&h, ix + i * 2, 2);
            v = h;
        } else {
            std::memcpy(&v, ix + i * 4, 4);
        }
        lowest = std::min<int64_t>(lowest, int64_t(v) + baseVertex);
        highest = std::max<int64_t>(highest, int64_t(v) + baseVertex);
    }
    if (lowest < 0 || m_streamOffset + (uint64_t(highest) + 1) * stride > m_stream->Size()) return GpuResult::InvalidCall;
    if (!m_gl) return GpuResult::Ok;
    if (!EnsureDrawObjects()) return GpuResult::NotAvailable;
    m_stream->Upload(uint32_t(m_streamOffset + uint64_t(lowest) * stride), uint32_t(m_streamOffset + (uint64_t(highest) + 1) * stride));
    m_indices->Upload(startIndex * indexSize, uint32_t((startIndex + count) * indexSize));
    PrepareDraw(m_fvf, m_stream->m_buffer, m_streamOffset, stride);
    // The element binding belongs to the vertex array object bound now.
    m_gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->m_buffer);
    m_gl->glDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                   reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize), baseVertex);
    return GpuResult::Ok;
}

GpuResult GpuDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    Record(GpuOp::DrawPrimitiveUP, type, primitiveCount, stride);
    // As on the device it stands for, the stream source is unset afterwards.
    m_stream = nullptr;
    if (m_lost) return GpuResult::Ok;
    if (!vertices || primitiveCount == 0 || !(m_fvf & kGpuFvfXyz) || stride < Gpu_FvfStride(m_fvf)) {
        return GpuResult::InvalidCall;
    }
    if (!m_gl) return GpuResult::Ok;
    if (!EnsureDrawObjects()) return GpuResult::NotAvailable;
    const GlFunctions& gl = *m_gl;
    const uint32_t count = VertexCount(type, primitiveCount);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
    // New storage each time: the previous draw may still read the old.
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uint64_t(count) * stride), vertices, GL_STREAM_DRAW);
    PrepareDraw(m_fvf, m_upBuffer, 0, stride);
    gl.glDrawArrays(PrimitiveMode(type), 0, GLsizei(count));
    return GpuResult::Ok;
}
