/*
 * Reads the header and option chunks into g_Header and g_Options and passes the results on to the
 * window, room, surface and timing state. The header is read twice: Header_PreScan settles the
 * version-dependent choices, and Header_Load later rereads the basics and loads the room order.
 * Header_Load uses the version2 flag set by the pre-scan, and Option_Load uses the bytecode
 * version, so the pre-scan has to come first. Fields that a version lacks get fixed defaults
 * instead of being read from words that mean something else there.
 */
#include "runner/data_file/game_header.h"

#include <cstdlib>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/window.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/core/timing.h"
#include "runner/object/instance.h"
#include "runner/room/room_table.h"


// The fixed part before the room count grew with the versions, so the count moves: version 9 has
// it at byte 100, version 12 at 120, and 14 or later at 128.
uint32_t Header_RoomCountOffset(int v) {
    if (v < 8) return 36;
    if (v < 10) return 100;
    if (v == 10) return 104;
    if (v == 11) return 112;
    if (v == 12) return 120;
    if (v == 13) return 124;
    return 128;
}

void Header_PreScan(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    GameHeader& h = g_Header;
    auto word = [&](uint32_t at) { return DataFile_Word(chunk + at); };
    h.address = chunk;
    h.debug = chunk[0];
    h.bytecodeVersion = chunk[1];
    const int v = h.bytecodeVersion;
    // String words are offsets from base, the start of the file data, not from the chunk.
    h.configName = DataFile_String(base, word(8));
    // Before version 8 the place of the game name holds the room order.
    h.gameName = v >= 8 ? DataFile_String(base, word(40)) : "";
    h.gameId = static_cast<int32_t>(word(20));
    h.major = v >= 8 ? static_cast<int32_t>(word(44)) : 0;
    h.windowFlags = v >= 8 ? word(68) : 0;
    // A chained run leaves them out as well, whatever the header's flag says.
    h.externalBuiltinsOff = (h.windowFlags & 0x1000) != 0 || RunControl_IsChained();
    // The registrars that run after the header leave the external-library builtins out.
    if (h.externalBuiltinsOff) g_Launch.noExternalBuiltins = true;
    h.displayName = v >= 10 ? DataFile_String(base, word(100)) : "";
    // Two 32-bit words make one 64-bit value, the low half first.
    h.value104 = v >= 11 ? (uint64_t(word(108)) << 32 | word(104)) : 0;
    // Before version 12 there is no such word, and every flag reads as set.
    h.optionFlags = v >= 12 ? (uint64_t(word(116)) << 32 | word(112)) : ~0ull;
    h.steamAppId = v >= 13 ? static_cast<int32_t>(word(120)) : 0;
    h.value124 = v >= 14 ? static_cast<int32_t>(word(124)) : 0;
    if (v >= 8) {
        h.windowWidth = static_cast<int32_t>(word(60));
        h.windowHeight = static_cast<int32_t>(word(64));
        // A launch in a window overrides the file. Bit 0 must be cleared before the flags are
        // copied to g_HeaderWindowFlags below.
        if (g_Launch.inAWindow) h.windowFlags &= ~1u;
        h.scriptObjects = (h.windowFlags & 0x8000) != 0;
        g_AppSurface.width = h.windowWidth;
        g_AppSurface.height = h.windowHeight;
    }
    h.newLayout = v > 14;
    h.generation = 800;
    h.version2 = h.major > 1;
    g_GameName = h.gameName;
    g_HeaderWindowFlags = h.windowFlags;
    g_HeaderLoaded = true;
    g_Run.gameId = h.gameId;
    (void)size;
}

// Rereads the flags raw from the chunk, so the window override is applied again here. The result
// is always true.
bool Header_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    GameHeader& h = g_Header;
    auto word = [&](uint32_t at) { return DataFile_Word(chunk + at); };
    h.address = chunk;
    h.bytecodeVersion = chunk[1];
    const int v = h.bytecodeVersion;
    h.gameId = static_cast<int32_t>(word(20));
    // The length stops at the next field: before version 8 the room count is at byte 36, so only
    // 12 bytes follow 24; from version 8 the game name's offset is at 40, which leaves 16.
    std::memcpy(h.identifier, chunk + 24, v >= 8 ? 16 : 12);
    h.lastInstanceId = static_cast<int32_t>(word(12));
    h.lastTileId = static_cast<int32_t>(word(16));
    Room_SetLastInstanceID(h.lastInstanceId);
    Room_SetLastTileID(h.lastTileId);
    if (v >= 8) {
        h.windowWidth = static_cast<int32_t>(word(60));
        h.windowHeight = static_cast<int32_t>(word(64));
        h.windowFlags = word(68);
        if (g_Launch.inAWindow) h.windowFlags &= ~1u;
        g_HeaderWindowFlags = h.windowFlags;
    }
    // The returned number of rooms is needed below to step over the room list, whose length
    // varies.
    const int32_t rooms = Room_LoadOrder(chunk + Header_RoomCountOffset(v));
    if (h.version2 && v >= 14) {
        // The speed lies 40 bytes after the end of the room list: with 3 rooms the count is at
        // 128, the list ends at 144 and the speed is at 184.
        h.gameSpeed = DataFile_Float(chunk + Header_RoomCountOffset(v) + 4 + 4 * uint32_t(rooms) + 40);
        // The rate the frame loop of the version-2 model keeps.
        g_GameSpeedClock.SetFPS(h.gameSpeed);
    }
    (void)size;
    (void)base;
    return true;
}

void Option_Reset() {
    g_Options = GameOptions();
    // Bits 4, 9, 10 to 14, 16 and 18 start set. The separate flags are derived from the bits only
    // when Option_Load runs.
    g_Options.bits = (1u << 4) | (1u << 9) | (0x1Fu << 10) | (1u << 16) | (1u << 18);
}

namespace {

// Old-layout word of each option bit of the new layout (-1: none).
constexpr int kOldWord[27] = {0, 1, 2, 3, 4, 6, 7, 9, 13, 15, 16, 17, 18, 19, 20, 22, 23, 27, 29, -1, 31, 32, 33, 34, -1, -1, -1};

// Derives the single flags from the bits. When the launch refuses full screen, bit 0 is cleared
// too, so bits and flag cannot disagree.
void SetFlagsFromBits(GameOptions& o) {
    auto bit = [&](int n) { return ((o.bits >> n) & 1u) != 0; };
    o.fullScreen = bit(0) && !g_Launch.inAWindow;
    if (!o.fullScreen) o.bits &= ~1u;
    o.newAudio = bit(2);
    o.showCursor = bit(4);
    o.applyDisplayMode = bit(7);
    o.altEnter = bit(9);
    o.freezeUnfocused = bit(15);
    o.abortOnError = bit(21);
    o.missingIsNotSet = bit(22);
    o.spatialIndex = bit(26);
}

}  // namespace

bool Option_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base) {
    GameOptions& o = g_Options;
    auto word = [&](uint32_t index) { return DataFile_Word(chunk + 4 * index); };
    // Saved before the bits are overwritten: below bytecode version 5 the file's bit 23 is ignored
    // and the earlier value is put back.
    const uint32_t keep23 = o.bits & (1u << 23);
    const bool read23 = g_Header.bytecodeVersion >= 5;
    uint32_t pairs;
    uint32_t count;
    // A negative first word marks the new layout, where the options come packed in one word. A
    // layout number other than 2 fails before anything in g_Options has changed.
    if (static_cast<int32_t>(word(0)) < 0) {
        if (static_cast<int32_t>(word(1)) != 2) return false;
        o.bits = word(2);
        o.number16 = static_cast<int32_t>(word(4));
        o.windowColour = word(5);
        o.colourDepth = static_cast<int32_t>(word(6));
        o.resolution = static_cast<int32_t>(word(7));
        o.frequency = static_cast<int32_t>(word(8));
        o.number36 = static_cast<int32_t>(word(9));
        o.number40 = static_cast<int32_t>(word(10));
        o.offset52 = word(13);
        o.flag56 = word(14) != 0;
        count = word(15);
        pairs = 16;
    } else {
        // The old layout has no word for bit 26, so its present value is carried over.
        const uint32_t spatial = o.bits & (1u << 26);
        uint32_t bits = 0;
        // In the old layout each option has a whole word, and any nonzero value sets its bit: a
        // nonzero word 9 sets bit 7, since kOldWord[7] is 9.
        for (int b = 0; b < 27; ++b) {
            if (kOldWord[b] >= 0 && word(uint32_t(kOldWord[b])) != 0) bits |= 1u << b;
        }
        o.bits = (bits & ~((1u << 24) | (1u << 25) | (1u << 26))) | spatial;
        o.number16 = static_cast<int32_t>(word(5));
        o.windowColour = word(8);
        o.colourDepth = static_cast<int32_t>(word(10));
        o.resolution = static_cast<int32_t>(word(11));
        o.frequency = static_cast<int32_t>(word(12));
        o.number36 = static_cast<int32_t>(word(14));
        o.number40 = static_cast<int32_t>(word(21));
        o.offset52 = word(26);
        o.flag56 = word(28) != 0;
        count = word(35);
        pairs = 36;
    }
    if (!read23) o.bits = (o.bits & ~(1u << 23)) | keep23;
    SetFlagsFromBits(o);
    // The window shows the game's colour from the load on, around the views.
    GR_Window_SetColour(o.windowColour);
    o.constantNames.assign(count, std::string());
    o.constantValues.assign(count, std::string());
    // Name and value offsets alternate from word pairs on: in the new layout constant 2 has its
    // name at word 20 and its value at word 21. The two version constants are also kept as
    // numbers; text that does not start with a number gives 0.
    for (uint32_t i = 0; i < count; ++i) {
        o.constantNames[i] = DataFile_String(base, word(pairs + 2 * i));
        o.constantValues[i] = DataFile_String(base, word(pairs + 2 * i + 1));
        if (o.constantNames[i] == "VersionMajor") o.versionMajor = std::atoi(o.constantValues[i].c_str());
        if (o.constantNames[i] == "VersionMinor") o.versionMinor = std::atoi(o.constantValues[i].c_str());
    }
    (void)size;
    return true;
}
