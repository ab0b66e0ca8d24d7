// The game's shaders: the table filled from the SHDR chunk, their compilation
// on the device, the uniform lists scripts reach by handle, the selection of
// the shader that draws, and the reserved uniforms the runner uploads itself
// (matrices, base texture, lights). How the model maps onto GL is written
// down in docs/shaders.md.
//
// Invariant: record i of the table has index i; a record has device objects
// exactly when it compiled, and then no error text; the pending and current
// shaders are null or records of the table; `changed` is set exactly when
// they differ; the base-texture stage is 0 without a current shader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GpuShader;

// One uniform as scripts reach it: a handle is its index in the record's list.
struct ShaderUniform {
    std::string name;
    int constant = -1;       // the device's constant
    int registerIndex = 0;   // samplers: their stage; others: the first of their registers
    int registerCount = 1;
    int columns = 1;         // values a register carries
    int rows = 1;            // registers an element takes
    int elements = 1;
    bool sampler = false;
};

struct ShaderDeviceObjects {
    std::unique_ptr<GpuShader> shader;
    std::vector<ShaderUniform> uniforms;
    ShaderDeviceObjects();
    ~ShaderDeviceObjects();
};

enum ShaderReserved : int {
    kShaderBaseTexture,
    kShaderMatrices,
    kShaderLightsDirection,
    kShaderLightsPosRange,
    kShaderLightsColour,
    kShaderAmbientColour,
    kShaderLightingEnabled,
    kShaderReservedCount,
};

// The texts of an entry, in file order.
enum ShaderText : int { kTextEsVertex, kTextEsFragment, kTextVertex, kTextFragment, kTextHlslVertex, kTextHlslFragment };

struct ShaderRecord {
    int index = -1;
    const char* name = "";
    uint32_t type = 0;
    const char* texts[6] = {};       // null where the entry has none
    uint32_t dataBlocks[2] = {};     // offsets, kept and never read
    uint32_t tailBlocks[6] = {};
    uint32_t tailSizes[4] = {};
    bool failed = false;             // the error text holds why
    std::string errorText;
    uint8_t failedStage = 0;         // 0 vertex, 1 fragment (or the link)
    std::vector<const char*> attributes;
    std::unique_ptr<ShaderDeviceObjects> device;
    int reserved[kShaderReservedCount] = {-1, -1, -1, -1, -1, -1, -1};
};

struct GR_ShaderState {
    std::vector<std::unique_ptr<ShaderRecord>> table;
    ShaderRecord* pending = nullptr;
    ShaderRecord* current = nullptr;
    bool changed = false;
    int baseStage = 0;  // the sampler stage the batch binds its texture to; -1 none
};
extern GR_ShaderState g_Shaders;

// The SHDR chunk (offsets are from base; the file is fileSize bytes). Always true.
bool GR_Shader_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t fileSize);
void GR_Shader_FreeAll();
bool GR_D3D_CompileShader(ShaderRecord* record);
void GR_D3D_FetchUniformHandles(ShaderRecord* record);
int GR_D3D_FindUniform(const ShaderRecord* record, const char* name);
int GR_D3D_FindSampler(const ShaderRecord* record, const char* name);
ShaderRecord* GR_Shader_Get(int index);
bool GR_Shader_Exists(int index);
int GR_Shader_FindByName(const char* name);
void GR_Shader_Select(ShaderRecord* record);
void GR_Shader_Apply();
void GR_D3D_BindShader(ShaderRecord* record);
// Uniform setters on the current shader; false when the handle names none of its uniforms.
bool GR_D3D_SetUniformF(int handle, int count, const double* values);
bool GR_D3D_SetUniformI(int handle, int count, const double* values);
bool GR_D3D_SetUniformB(int handle, int count, const double* values);
bool GR_D3D_SetUniformFArray(int handle, int count, const float* values);
bool GR_D3D_SetUniformIArray(int handle, int count, const int32_t* values);
bool GR_D3D_SetUniformMatrix(int handle, int matrices, const float* values);
// After a stored matrix changed: the five matrices to the current shader.
void GR_Shader_UploadMatrices();
void GR_Shader_RegisterBuiltins();
