// Script vertex formats: element lists built between vertex_format_begin and
// vertex_format_end, each finished one with a device declaration and an id.
//
// Invariant: a format in the table has id kScriptFormatBit + its slot and
// sits in that one slot; its stride is the sum of its element sizes, its mask
// the union of its element bits. The format under construction is in no slot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GpuVertexDeclaration;

struct VertexFormatElement {
    uint32_t offset = 0;
    int32_t type = 0;
    int32_t usage = 0;
    uint32_t bit = 0;
};

struct VertexFormat {
    int32_t id = -1;
    int32_t elementCount = 0;
    std::vector<VertexFormatElement> elements;
    std::unique_ptr<GpuVertexDeclaration> declaration;
    uint32_t mask = 0;
    uint32_t stride = 0;
    // For the checked writers' one-step search: the bits of the elements of
    // each usage 1..14 and type 1..6 ([0][type]: of any usage), and each
    // element's offset by its bit's position.
    uint32_t bitsOf[15][7] = {};
    uint32_t offsetAt[32] = {};
    ~VertexFormat();
};

// Bytes of an element type 1..6; 0 for any other.
uint32_t VertexFormat_TypeSize(int32_t type);
VertexFormat* VertexFormat_Get(int64_t id);
VertexFormat* VertexFormat_New(VertexFormat* format);
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
void VertexFormat_BuildDeclaration(VertexFormat* format);
void VertexFormat_ReleaseDeclaration(VertexFormat* format);
// Empties its slot, tells the vertex buffers, and frees it.
void VertexFormat_Delete(VertexFormat* format);
// The declaration the batch binds: made now when the format has none yet
// (it ended before there was a device); null when the device refuses it.
const GpuVertexDeclaration* VertexFormat_Declaration(VertexFormat* format);
// The format under construction (tests).
VertexFormat* VertexFormat_Building();
