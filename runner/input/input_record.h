// Input recording and playback: one 3,034-byte block of the frame input state
// per frame, no header, little-endian; and the virtual-key record that saved
// games carry.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kInputFrameBlock = 3034;
constexpr int kVirtualKeyRecordVersion = 851;

// Opens the "-record" or "-playback" file (playback wins when both are given).
void IO_OpenRecordFile();
void IO_CloseRecordFile();
bool IO_IsPlayingBack();
bool IO_IsRecording();
struct FrameInputState;

// The frame state into one block and back; the block is kInputFrameBlock bytes.
void IO_FrameToBlock(uint8_t* block);
// Any frame state into a block, as a recording tool writes one.
void IO_StateToBlock(const FrameInputState& state, uint8_t* block);
void IO_BlockToFrame(const uint8_t* block, size_t size);
void IO_RecordWriteFrame();
void IO_PlaybackReadFrame();

// The typed writes and reads of a saved-game buffer that the virtual-key
// record uses: numbers travel as reals.
class TypedBufferIO {
public:
    enum Type { kS16 = 4, kS32 = 6 };
    virtual ~TypedBufferIO() = default;
    virtual void Write(Type type, double value) = 0;
    // False when nothing more can be read.
    virtual bool Read(Type type, double* value) = 0;
};

void IO_SaveVirtualKeys(TypedBufferIO* buffer);
// False, and the table unchanged, for another version or a count above the table's size.
bool IO_LoadVirtualKeys(TypedBufferIO* buffer);
