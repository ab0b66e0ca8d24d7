// Values to bytes and back, through a byte buffer's typed Write and Read.
#pragma once

#include "runner/core/buffer_types.h"
#include "runner/core/value.h"


// The part of a byte buffer the value code needs: its first two operations
// after the destructor. Write converts the value to the type at the position
// and advances; Read reads a value of the type and advances. Both return
// false when the buffer cannot take or give the item.
class IValueStream {
public:
    virtual ~IValueStream() = default;
    virtual bool Write(int type, RValue* value) = 0;
    virtual bool Read(int type, RValue* value) = 0;

    // A zero-terminated text item; a null text is accepted.
    bool WriteString(const char* text);
    // A new memory-manager copy of a text item (the caller owns it); null when
    // the item is not a string or has no text.
    char* ReadString();
    // A signed 32-bit item; ReadInt gives 0 when none can be read.
    bool WriteInt(int32_t n);
    bool ReadInt(int32_t& n);
};

void RValue_Serialise(RValue* value, IValueStream* buffer);
// Reads a value into the given one, releasing what it held. A truncated or
// damaged stream ends the read early; what was read stays.
void RValue_Deserialise(RValue* value, IValueStream* buffer);
