// The typed values of saved games through a buffer: numbers go in as reals
// and come back truncated or narrowed; a read that fails marks the stream.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/library/buffer_value_stream.h"

struct SaveWriter {
    BufferValueStream& b;
    void S32(double v) { b.Put(BUFFER_S32, v); }
    void F32(float v) { b.Put(BUFFER_F32, v); }
    void U32(uint32_t v) { b.Put(BUFFER_U32, v); }
    void Text(const char* t) { b.WriteString(t ? t : ""); }
};

struct SaveReader {
    BufferValueStream& b;
    int32_t S32() { return Real_TruncInt32(b.Number(BUFFER_S32)); }
    // A flag is true when nonzero.
    uint8_t Flag() { return b.Number(BUFFER_S32) != 0 ? 1 : 0; }
    float F32() { return float(b.Number(BUFFER_F32)); }
    // Rounded to the nearest integer, its low 32 bits.
    uint32_t U32() { return uint32_t(int64_t(std::nearbyint(b.Number(BUFFER_U32)))); }
    std::string Text() {
        char* t = b.ReadString();
        if (!t) {
            b.failed = true;
            return std::string();
        }
        std::string s(t);
        MemoryManager::Free(t);
        return s;
    }
    int64_t Left() const { return int64_t(b.Buffer()->m_size) - b.Buffer()->m_position; }
    // A count of items of at least `bytes` each that the bytes left can hold.
    bool Count(int32_t* n, int64_t bytes) {
        *n = S32();
        return !b.failed && *n >= 0 && int64_t(*n) * bytes <= Left();
    }
};
