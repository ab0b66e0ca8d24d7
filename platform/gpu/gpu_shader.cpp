// Script shaders: GLSL texts compiled and linked with the entry's attribute
// names, their uniform table, register writes, and the draws they make.
//
// Each text is wrapped so that the device's conventions hold under it too:
// its main becomes a function that our own main calls, after which the vertex
// stage maps the position from the clip space the runner's matrices give to
// GL's (the pixel-centre offset, the row order, depth 0..1 and the guard band
// of ApplyViewportAndScissor), and the fragment stage applies the alpha test
// of the render states, which the device the runner was written for applies
// after any pixel shader.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gl_functions.h"
#include "platform/gpu/gpu_device.h"

namespace {

const char* const kVertexEpilogue = R"(
#undef main
uniform vec4 qb_gpu_clip;
uniform vec2 qb_gpu_depth;
void main() {
    qb_gpu_main();
    gl_Position.xy = gl_Position.xy * qb_gpu_clip.xy + qb_gpu_clip.zw * gl_Position.w;
    gl_Position.z = gl_Position.z * qb_gpu_depth.x + qb_gpu_depth.y * gl_Position.w;
}
)";

// x: the compare function of the alpha test (0: none), y: its reference.
const char* const kFragmentEpilogue = R"(
#undef main
uniform vec2 qb_gpu_alpha;
void main() {
    qb_gpu_main();
    if (qb_gpu_alpha.x > 0.5) {
        float a = floor(gl_FragColor.a * 255.0 + 0.5);
        int f = int(qb_gpu_alpha.x + 0.5);
        float r = qb_gpu_alpha.y;
        bool pass = f == 2 ? a < r : f == 3 ? a == r : f == 4 ? a <= r : f == 5 ? a > r : f == 6 ? a != r : f == 7 ? a >= r : false;
        if (!pass) discard;
    }
}
)";

// The text with its main renamed and the epilogue after it. The version
// line stays first; a #line keeps the compiler's line numbers those of the text.
std::string Wrap(const std::string& text, const char* epilogue) {
    // Stays 0 when the text has no version line, so the rename goes in before everything else.
    size_t bodyAt = 0;
    // GLSL takes a text without #version as 1.10, so that is the default for choosing the #line
    // rule.
    int version = 110;
    size_t p = text.find_first_not_of(" \t\r\n");
    if (p != std::string::npos && text.compare(p, 8, "#version") == 0) {
        std::sscanf(text.c_str() + p + 8, "%d", &version);
        const size_t eol = text.find('\n', p);
        bodyAt = eol == std::string::npos ? text.size() : eol + 1;
    }
    int line = 0;
    for (size_t i = 0; i < bodyAt; ++i) line += text[i] == '\n';
    // Before 3.30 a #line names the number of the line before the next.
    const int next = line + 1;
    std::string out = text.substr(0, bodyAt);
    // GLSL allows only comments and blank space before #version, so the define has to follow the
    // copied head.
    out += "#define main qb_gpu_main\n#line " + std::to_string(version >= 330 ? next : next - 1) + "\n";
    out.append(text, bodyAt, std::string::npos);
    out += "\n";
    out += epilogue;
    return out;
}

// Vector size and columns of a uniform type; false for a type the device
// cannot set (samplers are told apart before).
bool Shape(GLenum type, GpuConstantKind* kind, int* components, int* columns) {
    struct Entry {
        GLenum type;
        GpuConstantKind kind;
        int components, columns;
    };
    // GL names a matrix columns by rows, while the entries hold rows first: GL_FLOAT_MAT2x3 has 2
    // columns of 3 values, hence 3, 2. Swapping them would break the register layout
    // UploadConstant packs from.
    static const Entry kTypes[] = {
        {GL_FLOAT, GpuConstantKind::Float, 1, 1},        {GL_FLOAT_VEC2, GpuConstantKind::Float, 2, 1},
        {GL_FLOAT_VEC3, GpuConstantKind::Float, 3, 1},   {GL_FLOAT_VEC4, GpuConstantKind::Float, 4, 1},
        {GL_INT, GpuConstantKind::Int, 1, 1},            {GL_INT_VEC2, GpuConstantKind::Int, 2, 1},
        {GL_INT_VEC3, GpuConstantKind::Int, 3, 1},       {GL_INT_VEC4, GpuConstantKind::Int, 4, 1},
        {GL_BOOL, GpuConstantKind::Bool, 1, 1},          {GL_BOOL_VEC2, GpuConstantKind::Bool, 2, 1},
        {GL_BOOL_VEC3, GpuConstantKind::Bool, 3, 1},     {GL_BOOL_VEC4, GpuConstantKind::Bool, 4, 1},
        {GL_FLOAT_MAT2, GpuConstantKind::Float, 2, 2},   {GL_FLOAT_MAT3, GpuConstantKind::Float, 3, 3},
        {GL_FLOAT_MAT4, GpuConstantKind::Float, 4, 4},   {GL_FLOAT_MAT2x3, GpuConstantKind::Float, 3, 2},
        {GL_FLOAT_MAT2x4, GpuConstantKind::Float, 4, 2}, {GL_FLOAT_MAT3x2, GpuConstantKind::Float, 2, 3},
        {GL_FLOAT_MAT3x4, GpuConstantKind::Float, 4, 3}, {GL_FLOAT_MAT4x2, GpuConstantKind::Float, 2, 4},
        {GL_FLOAT_MAT4x3, GpuConstantKind::Float, 3, 4},
    };
    for (const Entry& e : kTypes) {
        if (e.type != type) continue;
        *kind = e.kind;
        *components = e.components;
        *columns = e.columns;
        return true;
    }
    // Nothing has been written to the outputs here; the caller drops the uniform from its table.
    return false;
}

// Asked before Shape, which has no sampler entries. A sampler type absent from this list fails
// there too, so it gets neither a table entry nor a texture unit.
bool IsSampler(GLenum type) {
    switch (type) {
        case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
        case GL_SAMPLER_1D_SHADOW: case GL_SAMPLER_2D_SHADOW:
            return true;
        default:
            return false;
    }
}

// Attributes with other names give -1, which leaves their location to the linker. Both spellings
// of colour share one location, as do the texture coordinate with and without the 0.
int AttributeLocation(const std::string& name) {
    if (name == "in_Position") return kGpuAttribPosition;
    if (name == "in_Normal") return kGpuAttribNormal;
    if (name == "in_Colour" || name == "in_Color") return kGpuAttribColour;
    if (name == "in_TextureCoord" || name == "in_TextureCoord0") return kGpuAttribTexCoord;
    return -1;
}

// GL counts the terminating zero in the length, so 1 means an empty log. A log "ab" reports 3, is
// read into 3 characters and cut back to 2.
std::string InfoLog(const GlFunctions& gl, GLuint object, bool program) {
    GLint length = 0;
    program ? gl.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : gl.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::string log(size_t(length), '\0');
    program ? gl.glGetProgramInfoLog(object, length, nullptr, log.data()) : gl.glGetShaderInfoLog(object, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}

// A program of the two texts, their attributes bound to the device's
// locations; 0 with the log and failing stage (0 vertex, 1 fragment or link).
GLuint LinkTexts(const GlFunctions& gl, const std::string& vertexText, const std::string& fragmentText,
                   const std::vector<std::string>& attributes, std::string* log, int* failedStage) {
    const std::string* texts[2] = {&vertexText, &fragmentText};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    // Zeroed so that a failing vertex stage can run the same clean-up while no fragment shader
    // exists yet.
    GLuint shaders[2] = {};
    for (int stage = 0; stage < 2; ++stage) {
        shaders[stage] = gl.glCreateShader(kinds[stage]);
        const GLchar* source = texts[stage]->c_str();
        gl.glShaderSource(shaders[stage], 1, &source, nullptr);
        gl.glCompileShader(shaders[stage]);
        GLint ok = 0;
        gl.glGetShaderiv(shaders[stage], GL_COMPILE_STATUS, &ok);
        if (!ok) {
            *log = InfoLog(gl, shaders[stage], false);
            *failedStage = stage;
            for (GLuint s : shaders) {
                if (s) gl.glDeleteShader(s);
            }
            return 0;
        }
    }
    const GLuint program = gl.glCreateProgram();
    for (GLuint s : shaders) gl.glAttachShader(program, s);
    // Bindings take effect only at the next link, so they have to be made before glLinkProgram.
    for (const std::string& a : attributes) {
        const int location = AttributeLocation(a);
        if (location >= 0) gl.glBindAttribLocation(program, GLuint(location), a.c_str());
    }
    gl.glLinkProgram(program);
    // Attached shaders are merely marked here; GL frees them together with the program, so from
    // now on the program is the single object to delete.
    for (GLuint s : shaders) gl.glDeleteShader(s);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The link joins the two stages; its failure is told as the later one's.
    *failedStage = 1;
    if (!linked) {
        *log = InfoLog(gl, program, true);
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

// Takes the shader out of the device before its programs go. Without a device there is nothing to
// unregister or delete.
GpuShader::~GpuShader() {
    if (!m_device) return;
    GpuDevice* d = m_device;
    // SetShader flushes the merged draws when the shader changes, so this has to run while the
    // programs still exist.
    if (d->m_userShader == this) d->SetShader(nullptr);
    d->m_shaders.erase(std::remove(d->m_shaders.begin(), d->m_shaders.end(), this), d->m_shaders.end());
    // Checked only after the list is updated, since the device's raw pointer must go even when
    // there is no GL left.
    if (!d->m_gl) return;
    for (const uint32_t program : {m_program, m_plainProgram}) {
        if (!program) continue;
        // GL may hand a deleted program's number out again. A stale m_boundProgram would then
        // match the new program and its glUseProgram would be skipped.
        if (d->m_boundProgram == program) {
            d->m_gl->glUseProgram(0);
            d->m_boundProgram = 0;
        }
        d->m_gl->glDeleteProgram(program);
    }
}

// Links the wrapped program, tries the plain one, then builds the constant table from the wrapped
// program's active uniforms. The caller owns the result; the device keeps a raw pointer that the
// destructor removes. On failure out stays empty.
GpuResult GpuDevice::CreateShader(const std::string& vertexText, const std::string& fragmentText,
                                  const std::vector<std::string>& attributes, std::unique_ptr<GpuShader>* out,
                                  std::string* log, int* failedStage) {
    out->reset();
    log->clear();
    *failedStage = 0;
    if (!m_gl) return GpuResult::NotAvailable;
    // Programs are bound further down, so pending merged draws go out first.
    FlushMerged();
    const GlFunctions& gl = *m_gl;
    // A fragment text that writes gl_FragData cannot be read back through gl_FragColor.
    const bool alphaTest = fragmentText.find("gl_FragData") == std::string::npos;
    const std::string vertex = Wrap(vertexText, kVertexEpilogue);
    const GLuint program = LinkTexts(gl, vertex, alphaTest ? Wrap(fragmentText, kFragmentEpilogue) : fragmentText,
                                     attributes, log, failedStage);
    if (!program) return GpuResult::InvalidCall;
    std::unique_ptr<GpuShader> shader(new GpuShader);
    shader->m_device = this;
    shader->m_program = program;
    // Without the alpha test's epilogue; drawing falls back on the other should this fail.
    if (alphaTest) {
        // A failing plain program is no error for the caller, so its log and stage are kept away
        // from the real outputs.
        std::string unused;
        int stage = 0;
        shader->m_plainProgram = LinkTexts(gl, vertex, fragmentText, attributes, &unused, &stage);
    }
    GLint count = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // Unit 0 is reserved for the base texture, even when the shader doesn't use it.
    int nextUnit = 1;
    for (GLint i = 0; i < count; ++i) {
        char name[1024];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, GLuint(i), sizeof name, &length, &size, &type, name);
        std::string n(name, size_t(std::max<GLsizei>(length, 0)));
        // Built-ins and the epilogues' own uniforms stay out of the table, so an index into
        // m_constants is not GL's uniform index.
        if (n.compare(0, 3, "gl_") == 0 || n.compare(0, 7, "qb_gpu_") == 0) continue;
        // An array is reported by its first element.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        GpuConstant c;
        c.name = n;
        c.glType = type;
        // Looked up by the name as GL reported it, not by the shortened one. A uniform absent from
        // the plain program gets -1 there, which GL's uniform calls ignore.
        c.location = gl.glGetUniformLocation(program, name);
        if (shader->m_plainProgram) c.plainLocation = gl.glGetUniformLocation(shader->m_plainProgram, name);
        c.elements = std::max(1, int(size));
        if (IsSampler(type)) {
            c.kind = GpuConstantKind::Sampler;
            // With the base texture and two other samplers the units are 0, 1 and 2, wherever the
            // base texture comes in GL's order.
            c.samplerUnit = n == kGpuBaseTextureName ? 0 : nextUnit++;
        } else if (!Shape(type, &c.kind, &c.components, &c.registersPerElement)) {
            continue;  // no script setter can reach it
        }
        c.matrix = c.registersPerElement > 1;
        // A mat4 array of 2 has 2 elements of 4 columns, so 8 registers; a vec3 array of 5 has 5.
        c.registerCount = c.elements * c.registersPerElement;
        shader->m_constants.push_back(c);
    }
    // nextUnit is one past the highest unit given out. If there were 8 stages, seven samplers
    // besides the base texture would end at 8 and pass, an eighth at 9 would fail.
    if (nextUnit > int(kGpuSamplerStages)) {
        *log = "more samplers than the device's " + std::to_string(kGpuSamplerStages) + " texture stages\n";
        return GpuResult::InvalidCall;  // the shader's destructor deletes the program
    }
    for (const GpuConstant& c : shader->m_constants) {
        // m_registers runs parallel to m_constants, so samplers get an empty vector to keep the
        // indices aligned.
        shader->m_registers.emplace_back(c.kind == GpuConstantKind::Sampler ? 0 : size_t(c.registerCount) * 4, 0.0f);
        if (c.kind == GpuConstantKind::Sampler) shader->m_samplerMask |= 1u << c.samplerUnit;
    }
    // Uniform values belong to a program and are set on the one in use, so both need their units.
    // The wrapped program comes last because m_boundProgram records it as bound after the loop.
    for (const GLuint p : {shader->m_plainProgram, program}) {
        if (!p) continue;
        gl.glUseProgram(p);
        for (const GpuConstant& c : shader->m_constants) {
            if (c.kind == GpuConstantKind::Sampler) gl.glUniform1i(p == program ? c.location : c.plainLocation, c.samplerUnit);
        }
    }
    m_boundProgram = program;
    shader->m_clipLocation = gl.glGetUniformLocation(program, "qb_gpu_clip");
    shader->m_depthLocation = gl.glGetUniformLocation(program, "qb_gpu_depth");
    shader->m_alphaLocation = gl.glGetUniformLocation(program, "qb_gpu_alpha");
    if (shader->m_plainProgram) {
        shader->m_plainClipLocation = gl.glGetUniformLocation(shader->m_plainProgram, "qb_gpu_clip");
        shader->m_plainDepthLocation = gl.glGetUniformLocation(shader->m_plainProgram, "qb_gpu_depth");
    }
    m_shaders.push_back(shader.get());
    *failedStage = 0;
    *out = std::move(shader);
    return GpuResult::Ok;
}

// Null is allowed and turns script shaders off; a shader of another device is refused. Merged
// draws are flushed before the switch, as they were made under the previous shader.
GpuResult GpuDevice::SetShader(GpuShader* shader) {
    if (shader && shader->m_device != this) return GpuResult::InvalidCall;
    if (shader != m_userShader) FlushMerged();
    // Going from no shader to a shader after something was drawn hands the queued commands to GL
    // early. glFlush doesn't wait for them to finish, and the per-frame limit bounds how often
    // this happens.
    if (shader && !m_userShader && m_gl && !m_lost && m_drawnSinceHandOn &&
        m_shaderHandOnsThisFrame < kGpuShaderHandOnsPerFrame) {
        m_drawnSinceHandOn = false;
        ++m_shaderHandOnsThisFrame;
        ++m_shaderHandOns;
        m_gl->glFlush();
    }
    m_userShader = shader;
    Record(GpuOp::Shader, shader ? 1 : 0);
    return GpuResult::Ok;
}

// The count is in registers, and four floats are read for each even when the constant uses fewer,
// so a vec2 still needs four.
GpuResult GpuDevice::SetShaderConstant(GpuShader* shader, int constant, const float* registers, int count) {
    if (!shader || shader->m_device != this || constant < 0 || constant >= int(shader->m_constants.size()) || count < 0 ||
        (count > 0 && !registers)) {
        return GpuResult::InvalidCall;
    }
    const GpuConstant& c = shader->m_constants[size_t(constant)];
    if (c.kind == GpuConstantKind::Sampler) return GpuResult::InvalidCall;
    // Surplus registers are dropped: 5 registers for a vec4 array of 2 become 2.
    count = std::min(count, c.registerCount);
    Record(GpuOp::ShaderConstant, uint32_t(constant), uint32_t(count));
    if (count == 0) return GpuResult::Ok;
    std::vector<float>& r = shader->m_registers[size_t(constant)];
    // A short write replaces the leading registers and the rest keep their earlier values, which
    // is why the upload can send the whole constant.
    std::copy(registers, registers + size_t(count) * 4, r.begin());
    UploadConstant(shader, constant);
    return GpuResult::Ok;
}

// Packs the stored registers tightly and sends them to both programs, leaving the last one used
// bound. Without GL the values just remain in m_registers.
void GpuDevice::UploadConstant(GpuShader* shader, int constant) {
    if (!m_gl) return;
    const GlFunctions& gl = *m_gl;
    const GpuConstant& c = shader->m_constants[size_t(constant)];
    const std::vector<float>& r = shader->m_registers[size_t(constant)];
    // Each register gives its first `components` values; a matrix's registers are its columns.
    const int n = c.registerCount * c.components;
    std::vector<float> f(static_cast<size_t>(n));
    for (int i = 0; i < c.registerCount; ++i) {
        // For a mat3, register 1's third value is read from r[6] and lands in f[5], because each
        // register gives 3 values and skips its fourth.
        for (int k = 0; k < c.components; ++k) f[size_t(i * c.components + k)] = r[size_t(i) * 4 + size_t(k)];
    }
    std::vector<GLint> v;
    // GL refuses the float calls for int uniforms, so these kinds need an integer copy.
    if (c.kind != GpuConstantKind::Float) {
        v.resize(f.size());
        for (size_t i = 0; i < f.size(); ++i) v[i] = GLint(f[i]);  // truncated toward zero
    }
    // GL counts array elements here, not registers or floats: a mat4 array of 2 passes 2 although
    // it fills 8 registers.
    const GLsizei e = c.elements;
    // Both programs of the shader hold every value.
    for (int which = 0; which < 2; ++which) {
        const uint32_t program = which == 0 ? shader->m_program : shader->m_plainProgram;
        const GLint location = which == 0 ? c.location : c.plainLocation;
        if (!program) continue;
        if (m_boundProgram != program) {
            gl.glUseProgram(program);
            m_boundProgram = program;
        }
        if (c.kind != GpuConstantKind::Float) {
            switch (c.components) {
                case 1: gl.glUniform1iv(location, e, v.data()); break;
                case 2: gl.glUniform2iv(location, e, v.data()); break;
                case 3: gl.glUniform3iv(location, e, v.data()); break;
                default: gl.glUniform4iv(location, e, v.data()); break;
            }
            continue;
        }
        // The type decides, since a vec3, a mat3 and a mat2x3 all have 3 components. Each continue
        // moves on to the next program, past the vector calls below; GL_FALSE fits because the
        // data is already column by column.
        switch (c.glType) {
            case GL_FLOAT_MAT2: gl.glUniformMatrix2fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT3: gl.glUniformMatrix3fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT4: gl.glUniformMatrix4fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT2x3: gl.glUniformMatrix2x3fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT2x4: gl.glUniformMatrix2x4fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT3x2: gl.glUniformMatrix3x2fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT3x4: gl.glUniformMatrix3x4fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT4x2: gl.glUniformMatrix4x2fv(location, e, GL_FALSE, f.data()); continue;
            case GL_FLOAT_MAT4x3: gl.glUniformMatrix4x3fv(location, e, GL_FALSE, f.data()); continue;
            default: break;
        }
        switch (c.components) {
            case 1: gl.glUniform1fv(location, e, f.data()); break;
            case 2: gl.glUniform2fv(location, e, f.data()); break;
            case 3: gl.glUniform3fv(location, e, f.data()); break;
            default: gl.glUniform4fv(location, e, f.data()); break;
        }
    }
}

// Called with GL and a user shader present, as both are used unchecked. Picks the program,
// refreshes its device uniforms where they are out of date and binds the textures its samplers
// read.
bool GpuDevice::PrepareShaderDraw(uint32_t type) {
    const GlFunctions& gl = *m_gl;
    GpuShader* s = m_userShader;
    // Has to come before the choice of program, which depends on the alpha function.
    if (m_shaderDirty) ComputeShaderState();
    // The plain program serves only while the alpha test is off; if it failed to link, the wrapped
    // one draws with a function of 0, which skips the test.
    const int which = s->m_plainProgram && m_shaderAlphaFunc == 0 ? 1 : 0;
    const uint32_t program = which ? s->m_plainProgram : s->m_program;
    if (m_boundProgram != program) {
        gl.glUseProgram(program);
        m_boundProgram = program;
    }
    // Points and lines get an extra offset that other primitives do not, so switching between them
    // re-sends the clip uniform even when the render state is unchanged.
    const bool lines = type == kGpuPointList || type == kGpuLineList || type == kGpuLineStrip;
    const float bx = lines ? m_lineBias[0] : 0.0f, by = lines ? m_lineBias[1] : 0.0f;
    float* bias = s->m_bias[which];
    // Kept per program, because a value sent to one leaves the other's uniforms as they were.
    if (s->m_generation[which] != m_shaderGeneration || bias[0] != bx || bias[1] != by) {
        gl.glUniform4f(which ? s->m_plainClipLocation : s->m_clipLocation, m_clipFix[0], m_clipFix[1], m_clipFix[2] + bx,
                       m_clipFix[3] + by);
        gl.glUniform2f(which ? s->m_plainDepthLocation : s->m_depthLocation, m_clipFix[4], m_clipFix[5]);
        // The plain program has no alpha uniform. A fragment text left unwrapped has none either,
        // and its location of -1 makes GL ignore the call.
        if (!which) gl.glUniform2f(s->m_alphaLocation, float(m_shaderAlphaFunc), m_shaderAlphaRef);
        s->m_generation[which] = m_shaderGeneration;
        bias[0] = bx;
        bias[1] = by;
    }
    for (uint32_t unit = 0; unit < kGpuSamplerStages; ++unit) {
        // Only stages the shader samples are touched; a mask of binary 101 applies units 0 and 2.
        if (s->m_samplerMask & (1u << unit)) ApplySamplers(ValidTexture(unit), unit, unit);
    }
    return true;
}
