// The drawing core on a recording device (no GL): the render-state cache,
// the batch, the matrices and the viewport run as the runner runs them, and
// the device keeps a list of what it was asked. Builtins are called by name;
// the text of the last error they reported is kept.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/script_arrays.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/viewport.h"
#include "runner/run/entry.h"

namespace qbtest {

inline void ResetDrawingCore() {
    GR_VB_ReleaseAll();
    g_Batch = GR_BatchState();
    g_GPUState = CGPUState();
    g_StateSettings = GR_StateSettings();
    g_View = GR_ViewState();
    g_Matrices = GR_MatrixState();
}

// Builtins called by name, as scripts call them; the values they return and
// the arrays made for them are kept until the end of the test.
class BuiltinCalls {
public:
    ~BuiltinCalls() {
        for (RValue& v : m_keep) RValue_Free(&v);
    }

    static RValue Real(double d) {
        RValue v{};
        v.kind = VALUE_REAL;
        v.val = d;
        return v;
    }
    // A pointer value carrying a number (texture-page handles reach scripts so).
    static RValue Pointer(int64_t v) {
        RValue r{};
        r.kind = VALUE_PTR;
        r.v64 = v;
        return r;
    }
    // A string value, held until the end of the test.
    RValue Text(const std::string& text) {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        RValue_SetString(&v, text.c_str());
        m_keep.push_back(v);
        return v;
    }
    // Held by the fixture until the end of the test; no value owns it, so a
    // builtin that writes to it takes a copy.
    RValue Array(const std::vector<double>& values) {
        RValue made{};
        made.kind = VALUE_UNDEFINED;
        RValue_SetRealArray(&made, values.data(), int(values.size()));
        made.pRefArray->owner = nullptr;
        m_keep.push_back(made);
        return made;
    }

    // Calls the builtin; `error` holds the report it made ("" when none).
    RValue Call(const char* name, std::vector<RValue> args = {}) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        const BuiltinFunctionRecord* r = Function_Record(index);
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        error.clear();
        if (!r) return result;
        ErrorReport_ClearAbortReported();
        ErrorReport_SetOccurred(false);
        ErrorReport_SetLastError("");
        r->function(&result, nullptr, nullptr, int(args.size()), args.data());
        if (RefCountedString* s = ErrorReport_LastError()) error = s->m_thing ? s->m_thing : "";
        if (RValue_Kind(&result) == VALUE_ARRAY && result.pRefArray) result.pRefArray->owner = nullptr;
        m_keep.push_back(result);
        return result;
    }
    bool Reported(const std::string& text) const { return error.find(text) != std::string::npos; }

    // The first row of an array result.
    static std::vector<double> Values(const RValue& v) {
        std::vector<double> out;
        int32_t n = 0;
        RValue* row = GR_ArrayFirstRow(const_cast<RValue*>(&v), &n);
        for (int32_t i = 0; i < n; ++i) out.push_back(row[i].val);
        return out;
    }

    std::string error;

private:
    std::vector<RValue> m_keep;
};

class RecordingTest : public ::testing::Test, public BuiltinCalls {
protected:
    void SetUp() override {
        ResetDrawingCore();
        g_D3D = GR_D3DState();
        GpuPresentParams p;
        p.backBufferWidth = 640;
        p.backBufferHeight = 480;
        g_D3D.device = GpuDevice::CreateRecording(p);
        g_D3D.caps = g_D3D.device->Caps();
        GR_D3D_SetViewport(0, 0, 640, 480);
        g_GPUState.Apply();
        Device()->ClearRecords();
        m_launch = g_Launch;
        g_Launch.headless = true;
        Runner_InstallHooks();
        g_Chain.chained = true;  // fatal errors return instead of ending the test program
        Console_SetHeadless(true);
        g_Header.version2 = true;
        Function_Free();
        GR_RegisterBuiltins();
    }
    void TearDown() override {
        ResetDrawingCore();
        g_D3D = GR_D3DState();
        Function_Free();
        g_Header = GameHeader();
        g_Chain.chained = false;
        Console_SetHeadless(false);
        ErrorReport_ClearAbortReported();
        ErrorReport_SetOccurred(false);
        g_Launch = m_launch;
        g_RoomRequest = -1;
    }

    static GpuDevice* Device() { return g_D3D.device.get(); }

    int Count(GpuOp op) const {
        int n = 0;
        for (const GpuRecord& r : Device()->Records()) n += r.op == op;
        return n;
    }
    std::vector<GpuRecord> Of(GpuOp op) const {
        std::vector<GpuRecord> out;
        for (const GpuRecord& r : Device()->Records()) {
            if (r.op == op) out.push_back(r);
        }
        return out;
    }

private:
    LaunchSettings m_launch;
};

}  // namespace qbtest
