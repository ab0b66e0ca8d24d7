// The recording device with the vertex-format, vertex-buffer and buffer
// builtins registered, and helpers that build formats and buffers as
// scripts do.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "graphics/draw_fixture.h"
#include "runner/core/error_report.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"
#include "runner/graphics/model_3d.h"
#include "runner/graphics/primitives_3d.h"
#include "runner/graphics/vertex_buffer.h"
#include "runner/graphics/vertex_format.h"

namespace qbtest {

class VertexTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        VertexFormat_RegisterFunctions();
        Vertex_RegisterFunctions();
        Buffer_RegisterFunctions();
    }
    void TearDown() override {
        Buffer_DeleteAll();
        VertexBuffer_DeleteAll();
        VertexFormat_DeleteAll();
        GR_Model_DestroyAll();
        g_3DPrimitive = GR_3DPrimitive();
        Vertex_SelectWriters(true);
        RecordingTest::TearDown();
    }

    // A finished format of the named adds ("position", "colour", "texcoord", "normal", "position_3d").
    int Format(const std::vector<std::string>& adds) {
        Call("vertex_format_begin");
        for (const std::string& a : adds) Call(("vertex_format_add_" + a).c_str());
        return int(Call("vertex_format_end").val);
    }
    // A format of position, colour and texcoord (stride 20).
    int PosColourUv() { return Format({"position", "colour", "texcoord"}); }

    int NewBuffer() { return int(Call("vertex_create_buffer").val); }
    // count vertices of a position-colour-texcoord format, vertex i at (i, 2i).
    void WriteVertices(int buffer, int format, int count) {
        Call("vertex_begin", {Real(buffer), Real(format)});
        for (int i = 0; i < count; ++i) {
            Call("vertex_position", {Real(buffer), Real(i), Real(2 * i)});
            Call("vertex_colour", {Real(buffer), Real(0xFFFFFF), Real(1)});
            Call("vertex_texcoord", {Real(buffer), Real(0), Real(0)});
        }
        Call("vertex_end", {Real(buffer)});
    }
    // True when the last call made a report that ends the run.
    static bool EndedRun() { return ErrorReport_AbortReported(); }
};

}  // namespace qbtest
