// The texture table on the recording device: everything it made is freed
// after each test, and the on-demand setting and scale are put back.
#pragma once

#include <cstring>
#include <vector>

#include "graphics/draw_fixture.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"

namespace qbtest {

class TextureTest : public RecordingTest {
protected:
    void TearDown() override {
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        for (TextureRecord* r : m_records) GR_D3D_FreeTexture(r);
        g_TextureSettings = GR_TextureSettings();
        g_TextureGlobalScale = 1;
        RecordingTest::TearDown();
    }
    // A record to be freed after the test.
    TextureRecord* Keep(TextureRecord* r) {
        if (r) m_records.push_back(r);
        return r;
    }
    static int RecordCount() {
        int n = 0;
        for (TextureRecord* r = GR_D3D_FirstTexture(); r; r = r->next) ++n;
        return n;
    }
    static std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t kind, const std::vector<uint8_t>& pixels) {
        std::vector<uint8_t> b(16 + pixels.size());
        std::memcpy(b.data(), "RAW ", 4);
        std::memcpy(&b[4], &w, 4);
        std::memcpy(&b[8], &h, 4);
        std::memcpy(&b[12], &kind, 4);
        for (size_t i = 0; i < pixels.size(); ++i) b[16 + i] = pixels[i];
        return b;
    }
    static RValue Ptr(int64_t v) {
        RValue r{};
        r.kind = VALUE_PTR;
        r.ptr = reinterpret_cast<void*>(intptr_t(v));
        return r;
    }

private:
    std::vector<TextureRecord*> m_records;
};

}  // namespace qbtest
