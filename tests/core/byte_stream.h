// A byte stream for value serialisation tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_serialise.h"

namespace valuetest {

// A little-endian byte stream with the three item types values use.
class ByteStream : public IValueStream {
public:
    std::vector<uint8_t> bytes;
    size_t pos = 0;

    bool Write(int type, RValue* v) override {
        if (type == BUFFER_S32) {
            const int32_t n = RValue_ToInt32(v);
            Put(&n, 4);
        } else if (type == BUFFER_F64) {
            const double d = RValue_ToReal(v);
            Put(&d, 8);
        } else if (type == BUFFER_STRING) {
            const char* t = RValue_GetStringText(v);
            // A value without text is written as an empty string, so the reader still finds a
            // terminator.
            if (!t) t = "";
            Put(t, std::strlen(t) + 1);
        } else {
            return false;
        }
        return true;
    }

    bool Read(int type, RValue* v) override {
        if (type == BUFFER_S32 || type == BUFFER_F64) {
            const size_t n = type == BUFFER_S32 ? 4 : 8;
            // Checked before anything is touched, so a short read leaves both the position and the
            // value unchanged.
            if (bytes.size() - pos < n) return false;
            int32_t i = 0;
            double d = 0;
            std::memcpy(type == BUFFER_S32 ? static_cast<void*>(&i) : static_cast<void*>(&d), &bytes[pos], n);
            pos += n;
            // Both number types come back as reals; a stored integer does not keep its kind.
            RValue_SetReal(v, type == BUFFER_S32 ? i : d);
            return true;
        }
        if (type != BUFFER_STRING) return false;
        // Looks for the terminator within the remaining bytes only, so the strlen below cannot run
        // past the end of the buffer.
        const void* nul = std::memchr(bytes.data() + pos, 0, bytes.size() - pos);
        if (!nul) return false;
        const char* t = reinterpret_cast<const char*>(bytes.data() + pos);
        pos += std::strlen(t) + 1;
        RValue_SetString(v, t);
        return true;
    }

private:
    void Put(const void* p, size_t n) {
        // Bytes are copied as they lie in memory, so the stream is little-endian only on a
        // little-endian machine.
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
};

}  // namespace valuetest
