// Recording the frame input state, playing it back, and the virtual-key
// record of saved games.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/input/input_record.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace qbtest {
namespace {

using Block = std::vector<uint8_t>;

// Serialises the live frame state through IO_FrameToBlock into a fresh buffer, so that tests can
// compare whole frames byte for byte, fields without an expectation of their own included.
Block FrameBlock() {
    Block b(kInputFrameBlock);
    IO_FrameToBlock(b.data());
    return b;
}

// Drives record and playback against a file in a temporary directory. Open restarts the input with
// the wanted options; Step then either adds the frame's block to the file or fills the frame state
// from the file's next block. A test that records and then plays back calls ResetInput in between,
// so that keys still held from the recording cannot pass for played ones.
class Record : public InputTest {
protected:
    // Ends whatever was running, then sets the launch options before IO_Init, which goes by them.
    // The path is taken from file at the call, so a test may change file beforehand.
    void Open(bool record, bool playback) {
        IO_Shutdown();
        g_Launch.record = record;
        g_Launch.playback = playback;
        g_Launch.ioFile = file;
        IO_Init();
    }
    // Varied input over a few frames; returns each frame's state.
    std::vector<Block> RecordSomeFrames() {
        Open(true, false);
        std::vector<Block> frames;
        Key(true, SDL_SCANCODE_A, SDLK_a);
        Text("ab");
        Mouse(true, SDL_BUTTON_LEFT, 3, 4);
        Move(3, 4);
        Step();
        frames.push_back(FrameBlock());
        Key(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
        // The button events carry 7, 8, but the one motion event was at 3, 4, so the recorded
        // mouseX stays 3, as the playback test expects.
        Mouse(false, SDL_BUTTON_LEFT, 7, 8);
        Wheel(1);
        Step();
        frames.push_back(FrameBlock());
        Key(false, SDL_SCANCODE_A, SDLK_a);
        // Backspace takes the b off the typed "ab", which leaves the "a" that playback has to
        // show.
        Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
        Mouse(true, SDL_BUTTON_MIDDLE, 7, 8);
        Step();
        frames.push_back(FrameBlock());
        // Ends the recording before the callers measure the file or open it for playback.
        IO_Shutdown();
        return frames;
    }
    // Has to be declared before file, whose initialiser calls it: members are initialised in order
    // of declaration.
    TempDir dir;
    std::string file = dir.file("input.rec");
};

TEST_F(Record, EachFrameWritesOneBlockAndPlaybackReproducesThemThenHolds) {
    const std::vector<Block> frames = RecordSomeFrames();
    EXPECT_EQ(ReadFile(file).size(), 3 * kInputFrameBlock);
    // With equal blocks, a playback that stayed on its first frame could pass the loop below.
    EXPECT_NE(frames[0], frames[1]);

    ResetInput();
    Open(false, true);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 1) Key(true, SDL_SCANCODE_Z, SDLK_z);  // the window is not read during playback
        Step();
        EXPECT_EQ(FrameBlock(), frames[i]);
    }
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    // The middle button is 3 in the frame state, while SDL numbers it 2.
    EXPECT_TRUE(IO_GetButtonPressed(3, 0));
    EXPECT_FALSE(IO_GetKeyDown('Z'));
    // After the last block the state stays, without its one-frame flags.
    Step();
    // 161 is the right shift, pressed in the second frame and not let go in the recording.
    EXPECT_TRUE(IO_GetKeyDown(161));
    EXPECT_TRUE(IO_GetButtonDown(3, 0));
    EXPECT_FALSE(IO_GetButtonPressed(3, 0));
    EXPECT_FALSE(IO_GetKeyReleased('A'));
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    EXPECT_EQ(IO_FrameState().mouseX, 3);
    EXPECT_EQ(ReadFile(file).size(), 3 * kInputFrameBlock) << "playback writes nothing";
}

TEST_F(Record, TheBlockHoldsTheFieldsAtTheirOffsets) {
    FrameInputState& f = IO_FrameState();
    f.lastChar = 0x1234;
    f.typedText[0] = 'q';
    f.lastKey = 65;
    f.currentKey = 66;
    f.keyDown[255] = 1;
    f.mouseButton[9] = 3;
    f.wheelDown[9] = 1;
    f.cursorX = -2;
    // Four different bytes, so the checks at 3030 and 3033 also show that the low byte comes
    // first. This is the last field: 3030 + 4 = 3034, the block size.
    f.mouseY = 0x01020304;
    const Block b = FrameBlock();
    // Copied rather than read through an int32_t pointer because the fields are packed: cursorX
    // starts at 3018, which is not a multiple of 4.
    auto i32 = [&b](size_t at) {
        int32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(b[2], 'q');
    EXPECT_EQ(i32(2052), 65);
    EXPECT_EQ(i32(2056), 66);
    EXPECT_EQ(b[2060 + 255], 1);
    // keyDown takes one byte a key, but mouseButton four a button, so index 9 lies 9 * 4 = 36
    // bytes in.
    EXPECT_EQ(i32(2868 + 36), 3);
    EXPECT_EQ(b[3008 + 9], 1);
    EXPECT_EQ(i32(3018), -2);
    EXPECT_EQ(b[3030], 0x04);
    EXPECT_EQ(b[3033], 0x01);
}

TEST_F(Record, RecordAndPlaybackTogetherPlayBackOnly) {
    const std::vector<Block> frames = RecordSomeFrames();
    ResetInput();
    Open(true, true);
    Step();
    EXPECT_EQ(FrameBlock(), frames[0]);
    // Two frames run, so a recording would show in the size below: two blocks if the file had been
    // truncated, five if they had been appended.
    Step();
    IO_Shutdown();
    EXPECT_EQ(ReadFile(file).size(), 3 * kInputFrameBlock) << "the file is neither truncated nor added to";
}

TEST_F(Record, AShortLastBlockIsReadAsFarAsItGoes) {
    {
        Block partial(2052 + 4 + 2, 0);  // last character, text, last key and half the current key
        partial[0] = 'x';
        partial[2] = 'y';
        partial[2052] = 9;
        partial[2056] = 0x22;
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(partial.data(), 1, partial.size(), f);
        std::fclose(f);
    }
    Open(false, true);
    // Set beforehand to show what the file does not reach. It ends at 2058, two bytes into
    // currentKey (2056 to 2059): the low half is read as 0x0022 and the high half keeps 0x1111,
    // giving 0x11110022. keyDown starts at 2060 and stays as set here.
    IO_FrameState().currentKey = 0x11110000;
    IO_FrameState().keyDown[5] = 1;
    Step();
    EXPECT_EQ(IO_GetLastChar(), 'x');
    EXPECT_STREQ(IO_GetKeyboardString(), "y");
    EXPECT_EQ(IO_GetLastKey(), 9);
    EXPECT_EQ(IO_GetCurrentKey(), 0x11110022);
    EXPECT_TRUE(IO_GetKeyDown(5));
}

TEST_F(Record, AFileThatDoesNotOpenIsNamedAndPlaybackThenIgnoresTheWindow) {
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    // The directory "missing" does not exist, so the open fails.
    file = dir.file("missing/none.rec");
    Open(false, true);
    Console_SetDebugOutputFile(nullptr);
    EXPECT_NE(ReadFile(dir.file("debug.txt")).find("\"" + file + "\""), std::string::npos);
    Key(true, SDL_SCANCODE_A, SDLK_a);
    Step();
    EXPECT_FALSE(IO_GetKeyDown('A'));
}

// A saved-game buffer: s16 and s32 little-endian, read back in order.
class ByteBuffer : public TypedBufferIO {
public:
    // Appends the low n bytes of the 32-bit value, which on a little-endian machine are the ones
    // the format wants: -5 as s32 becomes FB FF FF FF.
    void Write(Type type, double value) override {
        const int32_t v = int32_t(value);
        const size_t n = type == kS16 ? 2 : 4;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + n);
    }
    // With fewer than n bytes left it fails and leaves both the position and *value alone; this is
    // how a record cut short shows itself to the loader.
    bool Read(Type type, double* value) override {
        const size_t n = type == kS16 ? 2 : 4;
        if (at + n > bytes.size()) return false;
        int32_t v = 0;
        std::memcpy(&v, &bytes[at], n);
        // Only the low half of the zeroed v was filled, so the sign must be extended: FF FF would
        // otherwise read as 65535 instead of -1.
        if (n == 2) v = int16_t(v);
        at += n;
        *value = v;
        return true;
    }
    void Set32(size_t offset, int32_t v) { std::memcpy(&bytes[offset], &v, 4); }
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

TEST_F(Record, TheVirtualKeyRecordRoundTrips) {
    VirtualKey* keys = IO_VirtualKeyTable();
    keys[0] = VirtualKey{uint16_t(kVirtualKeyActive | kVirtualKeyShown), 0, 1, 2, 4, 6, 3, 4, 7, 8, 37, 0};
    keys[127] = VirtualKey{kVirtualKeyActive, 127, -5, -6, 5, 6, 10, 12, 0, 0, 0, 2};
    ByteBuffer saved;
    IO_SaveVirtualKeys(&saved);
    // A head of two s32 (version and count), then 128 entries of two s16 and ten s32, 44 bytes
    // each: 8 + 128 * 44 = 5640.
    ASSERT_EQ(saved.bytes.size(), 5640u);
    int32_t head[2];
    std::memcpy(head, saved.bytes.data(), 8);
    EXPECT_EQ(head[0], 851);
    EXPECT_EQ(head[1], 128);
    // Each entry: flags and index as s16, then left, top, right, bottom,
    // width, height, u, v, key and button as s32, little-endian.
    auto entry = [&](int i) { return std::vector<uint8_t>(saved.bytes.begin() + 8 + 44 * i, saved.bytes.begin() + 8 + 44 * (i + 1)); };
    const std::vector<uint8_t> first = {3, 0, 0, 0,  1, 0, 0, 0,  2, 0, 0, 0,  4, 0, 0, 0,  6, 0, 0, 0,  3, 0, 0, 0,
                                        4, 0, 0, 0,  7, 0, 0, 0,  8, 0, 0, 0,  37, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> last = {1, 0, 127, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0xFA, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 6, 0, 0, 0,
                                       10, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(entry(0), first);
    EXPECT_EQ(entry(127), last);

    // The raw bytes of the whole table, so that the entries between 0 and 127 must come back
    // unchanged as well.
    const std::vector<uint8_t> table(reinterpret_cast<uint8_t*>(keys), reinterpret_cast<uint8_t*>(keys + kVirtualKeys));
    IO_ResetVirtualKeys();
    EXPECT_TRUE(IO_LoadVirtualKeys(&saved));
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(keys), reinterpret_cast<uint8_t*>(keys + kVirtualKeys)), table);

    // Another version, a count above the table's (with its entry there) and a
    // record cut short change nothing.
    struct Case {
        size_t offset;
        int32_t value;
        size_t keep;
    };
    // The second case lengthens the buffer by one entry, so that the count of 129 is refused for
    // itself and not because the bytes run out. The last keeps the right version but ends inside
    // entry 113 (8 + 113 * 44 = 4980, 20 bytes before the cut); entry 0 could be read whole, yet
    // it must not reach the table.
    for (const Case c : {Case{0, 850, 5640}, Case{4, 129, 5640 + 44}, Case{4, -1, 5640}, Case{0, 851, 5000}}) {
        SCOPED_TRACE(c.value);
        ByteBuffer bad = saved;
        // The load above read saved to its end and the copy took that position along; from there
        // the first read would fail whatever the case had changed.
        bad.at = 0;
        bad.Set32(c.offset, c.value);
        bad.bytes.resize(c.keep);
        IO_ResetVirtualKeys();
        EXPECT_FALSE(IO_LoadVirtualKeys(&bad));
        EXPECT_EQ(keys[0].flags, 0);
        EXPECT_EQ(keys[127].button, 0);
        EXPECT_EQ(IO_VirtualKeyCount(), kVirtualKeys);
    }
}

// A recording written from a plan of held keys plays back with the one-frame
// flags a typist's frames would have: pressed on the first frame held,
// released on the first frame after.
TEST_F(Record, APlanOfHeldKeysPlaysBackWithItsPressesAndReleases) {
    // Each step of the plan is a number of frames and the keys held in them: 2 + 1 + 1 = 4 blocks.
    ASSERT_TRUE(qbw::WriteKeyboardRecording(file, {{2, {'A'}}, {1, {'A', 'B'}}, {1, {}}}));
    EXPECT_EQ(ReadFile(file).size(), 4 * kInputFrameBlock);
    Open(false, true);
    struct Frame {
        bool aDown, aPressed, aReleased, bDown, bPressed, bReleased;
    } frames[] = {
        {true, true, false, false, false, false},
        {true, false, false, false, false, false},
        {true, false, false, true, true, false},
        {false, false, true, false, false, true},
    };
    for (const Frame& f : frames) {
        Step();
        SCOPED_TRACE(&f - frames);
        EXPECT_EQ(IO_GetKeyDown('A'), f.aDown);
        EXPECT_EQ(IO_GetKeyPressed('A'), f.aPressed);
        EXPECT_EQ(IO_GetKeyReleased('A'), f.aReleased);
        EXPECT_EQ(IO_GetKeyDown('B'), f.bDown);
        EXPECT_EQ(IO_GetKeyPressed('B'), f.bPressed);
        EXPECT_EQ(IO_GetKeyReleased('B'), f.bReleased);
    }
    IO_Shutdown();
}

// Shut-down ends a playback or a recording: the window's own keys reach the
// frame again, and nothing more is written to the file.
TEST_F(Record, ShutDownEndsPlaybackAndRecording) {
    for (const bool playback : {true, false}) {
        SCOPED_TRACE(playback ? "playback" : "record");
        // Four frames of A with one Step before shut-down leave three unplayed, so a playback that
        // went on would show A held below.
        ASSERT_TRUE(qbw::WriteKeyboardRecording(file, {{4, {'A'}}}));
        Open(!playback, playback);
        EXPECT_EQ(IO_IsPlayingBack(), playback);
        EXPECT_EQ(IO_IsRecording(), !playback);
        Step();
        IO_Shutdown();
        EXPECT_FALSE(IO_IsPlayingBack());
        EXPECT_FALSE(IO_IsRecording());
        const size_t written = ReadFile(file).size();
        ResetInput();
        Key(true, SDL_SCANCODE_B, SDLK_b);
        Step();
        EXPECT_TRUE(IO_GetKeyDown('B'));
        EXPECT_FALSE(IO_GetKeyDown('A'));
        // A second frame with input after shut-down: a recording still running would have added
        // two blocks by the size check.
        Key(false, SDL_SCANCODE_B, SDLK_b);
        Step();
        EXPECT_EQ(ReadFile(file).size(), written);
    }
}

}  // namespace
}  // namespace qbtest
