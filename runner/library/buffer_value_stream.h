// A buffer seen as the value serialisation's stream: typed writes and reads
// at its position. A refused write or a read past the end sets `failed`,
// which stays set, so a reader can tell a truncated stream from a whole one.
#pragma once

#include "runner/core/value_serialise.h"
#include "runner/library/buffer.h"

class BufferValueStream : public IValueStream {
public:
    explicit BufferValueStream(IBuffer* buffer) : m_buffer(buffer) {}
    bool Write(int type, RValue* value) override {
        if (m_buffer->Write(type, value) == 0) return true;
        failed = true;
        return false;
    }
    bool Read(int type, RValue* value) override {
        if (m_buffer->Read(type, value) == 0) return true;
        failed = true;
        return false;
    }
    // Reads a number of the type; 0 and failed when none could be read.
    double Number(int type) {
        RValue v{};
        RValue_SetReal(&v, 0);
        if (!Read(type, &v) || RValue_Kind(&v) == VALUE_STRING) {
            RValue_Free(&v);
            failed = true;
            return 0;
        }
        const double d = RValue_Kind(&v) == VALUE_INT64 ? double(v.v64) : v.val;
        return d;
    }
    void Put(int type, double number) {
        RValue v{};
        RValue_SetReal(&v, number);
        Write(type, &v);
    }
    IBuffer* Buffer() const { return m_buffer; }

    bool failed = false;

private:
    IBuffer* m_buffer;
};
