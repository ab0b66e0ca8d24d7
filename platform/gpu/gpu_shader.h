// Script shaders on the device: a vertex and a fragment text compiled and
// linked into one program, with the table of its uniforms ("constants").
//
// A constant is written in registers of four values, as the runner sets them:
// one register is one element of a scalar or vector constant (its first
// components used) or one column of a matrix. The device keeps every
// constant's registers and uploads the whole constant with the GL call of its
// own type and size, so a register write never needs the rest of it.
//
// Invariant: a shader's constants list each active uniform once, by its name
// without "[0]"; registerCount = elements x registersPerElement; every
// sampler has a unit in 0 .. kGpuSamplerStages - 1, the base texture unit 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GpuDevice;

enum class GpuConstantKind { Float, Int, Bool, Sampler };

struct GpuConstant {
    std::string name;
    GpuConstantKind kind = GpuConstantKind::Float;
    uint32_t glType = 0;
    int location = -1;
    int plainLocation = -1;       // in the shader's program without the alpha test, if any
    int components = 1;           // values a register carries: vector size, or a matrix's rows
    int registersPerElement = 1;  // a matrix's columns
    int elements = 1;
    int registerCount = 1;
    int samplerUnit = -1;
    bool matrix = false;
};

// The sampler that drawing binds the batch's texture to.
inline constexpr const char* kGpuBaseTextureName = "qb_BaseTexture";

class GpuShader {
public:
    ~GpuShader();
    GpuShader(const GpuShader&) = delete;
    GpuShader& operator=(const GpuShader&) = delete;
    const std::vector<GpuConstant>& Constants() const { return m_constants; }
    // Stages whose texture a draw binds (bit n: stage n).
    uint32_t SamplerMask() const { return m_samplerMask; }

private:
    friend class GpuDevice;
    GpuShader() = default;
    GpuDevice* m_device = nullptr;
    uint32_t m_program = 0;
    // The same texts without the alpha test, drawn with while the test is
    // off: the software renderer runs a fragment text's every branch, taken
    // or not. 0 when the fragment text is not wrapped.
    uint32_t m_plainProgram = 0;
    std::vector<GpuConstant> m_constants;
    std::vector<std::vector<float>> m_registers;  // 4 values a register, per constant
    uint32_t m_samplerMask = 0;
    int m_clipLocation = -1, m_depthLocation = -1, m_alphaLocation = -1;
    int m_plainClipLocation = -1, m_plainDepthLocation = -1;
    // Per program (0 wrapped, 1 plain): the generation of the device's shader
    // state its device uniforms hold, and the line bias they carry.
    uint64_t m_generation[2] = {};
    float m_bias[2][2] = {};
};
