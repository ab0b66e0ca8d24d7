// What the data file's header and option chunks say of the game: its
// identity, window and model choices and option bits. Plain records the
// data-file loader fills; every layer reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameHeader {
    const uint8_t* address = nullptr;  // the header chunk's data inside the data file
    uint8_t debug = 0;
    int bytecodeVersion = 0;
    std::string configName;
    std::string gameName;
    std::string displayName;  // empty: the caption stays "Made with Quorrabel: Caskel"
    int32_t gameId = 0;
    uint8_t identifier[16] = {};
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t major = 0;
    int32_t windowWidth = 1024, windowHeight = 768;
    uint32_t windowFlags = 0;
    uint64_t value104 = 0;
    uint64_t optionFlags = ~0ull;
    int32_t steamAppId = 0;  // signed: a negative id is logged and writes no file
    int32_t value124 = 0;
    bool version2 = false;          // major version above 1
    bool scriptObjects = false;     // window flags bit 15
    bool newLayout = false;         // bytecode version above 14
    bool externalBuiltinsOff = false;
    float gameSpeed = 60.0f;        // version-2 model, bytecode version 14 or later
    int generation = 0;             // 800 after the pre-scan met a header; 700 for GEN7/GENL in the main walk
};

struct GameOptions {
    bool fullScreen = false;
    bool newAudio = false;
    bool showCursor = true;
    bool applyDisplayMode = false;
    bool altEnter = true;
    bool freezeUnfocused = false;
    bool abortOnError = false;
    bool missingIsNotSet = false;
    bool spatialIndex = false;
    uint32_t bits = 0;  // every option bit as read (new layout numbering)
    int32_t number16 = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t colourDepth = 0, resolution = 0, frequency = 0;
    int32_t number36 = 0, number40 = 0;
    uint32_t offset52 = 0;
    bool flag56 = true;
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;
    int32_t versionMajor = 0, versionMinor = 0;
};

extern GameHeader g_Header;
extern GameOptions g_Options;
// The game's name from the header (empty until read).
extern std::string g_GameName;
// Window flags of the header (bit 0x2000: save area under the roaming folder).
extern uint32_t g_HeaderWindowFlags;
extern bool g_HeaderLoaded;
