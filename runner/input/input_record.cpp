/*
 * Records the frame input state as fixed-size blocks, plays such blocks back, and stores the
 * virtual-key table in a saved-game buffer. Opening picks the mode and the file from the launch
 * settings, and the per-frame write and read return at once unless their own mode is set and a
 * file is open. One field table drives both directions, so writer and reader share a single
 * layout. Loading virtual keys fills a copy and replaces the table only after the whole record has
 * been read.
 */
#include "runner/input/input_record.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/core/value_convert.h"
#include "runner/input/input_state.h"
#include "runner/input/virtual_keys.h"

static_assert(std::endian::native == std::endian::little, "the record file is little-endian, as the frame state is held");

namespace {

enum class Mode { None, Record, Playback };

// The mode can be set while g_file is null, after a failed open, so the per-frame functions test
// both.
Mode g_mode = Mode::None;
std::FILE* g_file = nullptr;

// Places one field in the block. The state cannot be copied in one piece because the block has no
// padding: cursorX is at 3018 there, while the struct aligns it to 3020.
struct Field {
    size_t offset;
    size_t size;
    void* (*address)(FrameInputState& f);
};

// The frame state's recorded fields in the block's order.
#define QB_FIELD(name) [](FrameInputState& f) -> void* { return &f.name; }
const Field kFields[] = {
    {0, 2, QB_FIELD(lastChar)},
    {2, 2050, QB_FIELD(typedText)},
    {2052, 4, QB_FIELD(lastKey)},
    {2056, 4, QB_FIELD(currentKey)},
    {2060, 256, QB_FIELD(keyDown)},
    {2316, 256, QB_FIELD(keyReleased)},
    {2572, 256, QB_FIELD(keyPressed)},
    {2828, 40, QB_FIELD(mouseLastButton)},
    {2868, 40, QB_FIELD(mouseButton)},
    {2908, 30, QB_FIELD(buttonDown)},
    {2938, 30, QB_FIELD(buttonReleased)},
    {2968, 30, QB_FIELD(buttonPressed)},
    {2998, 10, QB_FIELD(wheelUp)},
    {3008, 10, QB_FIELD(wheelDown)},
    {3018, 4, QB_FIELD(cursorX)},
    {3022, 4, QB_FIELD(cursorY)},
    {3026, 4, QB_FIELD(mouseX)},
    {3030, 4, QB_FIELD(mouseY)},
};
#undef QB_FIELD

}  // namespace

void IO_OpenRecordFile() {
    // Releases a file still open from before and resets the mode, so an early return below leaves
    // neither recording nor playback on.
    IO_CloseRecordFile();
    const LaunchSettings& s = g_Launch;
    if ((!s.record && !s.playback) || s.ioFile.empty()) return;
    g_mode = s.playback ? Mode::Playback : Mode::Record;
    // Recording empties an existing file of that name; playback opens it for reading only.
    g_file = std::fopen(s.ioFile.c_str(), s.playback ? "rb" : "w+b");
    if (!g_file) {
        // Playback still ignores the window: the run sees no input at all.
        dbg_csol->Output("Unable to open the input %s file \"%s\"\n", s.playback ? "playback" : "record", s.ioFile.c_str());
        return;
    }
    // Every block reaches the disk at once.
    std::setvbuf(g_file, nullptr, _IONBF, 0);
}

// Closing ends the recording or playback: a game started after shut-down
// reads the window again until its own start-up opens a file.
void IO_CloseRecordFile() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_mode = Mode::None;
}

bool IO_IsPlayingBack() { return g_mode == Mode::Playback; }
bool IO_IsRecording() { return g_mode == Mode::Record; }

void IO_FrameToBlock(uint8_t* block) { IO_StateToBlock(IO_FrameState(), block); }

void IO_StateToBlock(const FrameInputState& state, uint8_t* block) {
    // The address functions take a non-const reference, so they work on a copy of the const state.
    FrameInputState f = state;
    for (const Field& field : kFields) std::memcpy(block + field.offset, field.address(f), field.size);
}

// Fills the fields in block order until size bytes are used up; later fields keep their values.
// With size 2054 the text is complete, lastKey gets its two low bytes, and the loop stops at
// currentKey.
void IO_BlockToFrame(const uint8_t* block, size_t size) {
    FrameInputState& f = IO_FrameState();
    for (const Field& field : kFields) {
        if (field.offset >= size) break;
        // The break above ensures that offset is below size, so this unsigned subtraction cannot
        // wrap.
        const size_t n = size - field.offset < field.size ? size - field.offset : field.size;
        std::memcpy(field.address(f), block + field.offset, n);
    }
    // A file's text may lack its terminator.
    f.typedText[kTypedTextUnits - 1] = 0;
}

void IO_RecordWriteFrame() {
    if (g_mode != Mode::Record || !g_file) return;
    uint8_t block[kInputFrameBlock];
    IO_FrameToBlock(block);
    std::fwrite(block, 1, sizeof block, g_file);
    std::fflush(g_file);
}

void IO_PlaybackReadFrame() {
    // The end-of-file flag is set only once a read runs into the end, so a file of whole blocks
    // gets one more read, of 0 bytes. From then on keys held in the last block stay down, since
    // IO_StartFrame wipes only the one-frame flags.
    if (g_mode != Mode::Playback || !g_file || std::feof(g_file)) return;
    uint8_t block[kInputFrameBlock];
    const size_t got = std::fread(block, 1, sizeof block, g_file);
    // A short last block is read as far as it goes.
    IO_BlockToFrame(block, got);
}

void IO_SaveVirtualKeys(TypedBufferIO* buffer) {
    const int count = IO_VirtualKeyCount();
    // Numbers travel as doubles, which hold every 32-bit integer exactly.
    buffer->Write(TypedBufferIO::kS32, kVirtualKeyRecordVersion);
    buffer->Write(TypedBufferIO::kS32, count);
    const VirtualKey* keys = IO_VirtualKeyTable();
    for (int i = 0; i < count; ++i) {
        const VirtualKey& k = keys[i];
        buffer->Write(TypedBufferIO::kS16, k.flags);
        buffer->Write(TypedBufferIO::kS16, k.index);
        // The order of these ten values is part of the format. IO_LoadVirtualKeys lists the same
        // ten, and both lists must change together.
        for (int32_t v : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.key, k.button}) {
            buffer->Write(TypedBufferIO::kS32, v);
        }
    }
}

bool IO_LoadVirtualKeys(TypedBufferIO* buffer) {
    // On a failed read out is not written, so callers must test the result before they use the
    // value.
    auto readInt = [buffer](TypedBufferIO::Type type, int32_t* out) {
        double d;
        if (!buffer->Read(type, &d)) return false;
        *out = Real_TruncInt32(d);
        return true;
    };
    int32_t version, count;
    if (!readInt(TypedBufferIO::kS32, &version) || version != kVirtualKeyRecordVersion) return false;
    // A count the table cannot hold, or a record cut short, changes nothing.
    if (!readInt(TypedBufferIO::kS32, &count) || count < 0 || count > kVirtualKeys) return false;
    VirtualKey loaded[kVirtualKeys];
    // Starting from the present table keeps the entries from count upward as they are.
    std::memcpy(loaded, IO_VirtualKeyTable(), sizeof loaded);
    for (int i = 0; i < count; ++i) {
        VirtualKey& k = loaded[i];
        int32_t flags, index;
        if (!readInt(TypedBufferIO::kS16, &flags) || !readInt(TypedBufferIO::kS16, &index)) return false;
        // The cast restores the unsigned value if the 16-bit read comes back signed: -1 becomes
        // 65535.
        k.flags = uint16_t(flags);
        k.index = uint16_t(index);
        for (int32_t* v : {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.key, &k.button}) {
            if (!readInt(TypedBufferIO::kS32, v)) return false;
        }
    }
    std::memcpy(IO_VirtualKeyTable(), loaded, sizeof loaded);
    IO_SetVirtualKeyCount(count);
    return true;
}
