// The data file's header chunk (GEN8, or the older GEN7 and GENL) and option
// chunk (OPTN): the game's identity, window and model choices, the room
// order, the game options and the game's named constants.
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
    uint32_t steamAppId = 0;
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

// Byte offset of the room count inside the header for a bytecode version.
uint32_t Header_RoomCountOffset(int bytecodeVersion);

// The pre-scan's reading of a header chunk (the chunk has been checked).
void Header_PreScan(const uint8_t* chunk, uint32_t size, const uint8_t* base);
// The main walk's reading; fills the room order of the room table.
bool Header_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);

void Option_Reset();
bool Option_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);

// Reads a little-endian word of the data file (range checked by the caller).
uint32_t DataFile_Word(const uint8_t* at);
inline int32_t DataFile_Int(const uint8_t* at) { return static_cast<int32_t>(DataFile_Word(at)); }
float DataFile_Float(const uint8_t* at);
// The text of a string reference (offset from the file's start), "" for 0.
const char* DataFile_String(const uint8_t* base, uint32_t offset);
