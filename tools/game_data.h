// A game stated in code, for the data-file writer: every asset table of the
// data file as plain structs with useful defaults, so that a test can state a
// room, two objects and their events in a few lines and write them out with
// WriteGameData().
//
// Invariant: asset references are indices into the vectors of this struct
// (-1 none); code is referred to by code index, and code index i is the i-th
// name of `codeNames` (the compiled entry that runs it). Nothing here holds
// file offsets: the writer computes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qbw {

struct Header {
    std::string tag = "GEN8";  // "GEN7" and "GENL" are the older tags
    uint8_t debug = 0;
    uint8_t bytecodeVersion = 15;
    std::string fileName = "game";
    std::string configName = "Default";
    int32_t lastInstanceId = -1;  // -1: the largest instance id of the rooms
    int32_t lastTileId = -1;      // -1: the largest tile id of the rooms
    int32_t gameId = 0;
    std::array<uint8_t, 16> identifier{};
    std::string gameName = "TestGame";
    int32_t major = 1, minor = 0, release = 0, build = 0;
    int32_t windowWidth = 640, windowHeight = 480;
    uint32_t windowFlags = 0;
    std::string displayName{};  // empty: none
    uint64_t value104 = 0;
    uint64_t optionFlags = ~0ull;
    int32_t steamAppId = 0;  // signed: a negative id is logged and writes no file
    int32_t value124 = 0;
    bool roomOrderGiven = false;  // false: every present room in index order
    std::vector<int32_t> roomOrder{};
    float gameSpeed = 60.0f;  // version-2 model with bytecode version 14 or later
};

// Option bits of the new layout (the old layout stores one word per option).
enum OptionBit : uint32_t {
    kOptFullScreen = 1u << 0,
    kOptNewAudio = 1u << 2,
    kOptShowCursor = 1u << 4,
    kOptDisplayMode = 1u << 7,
    kOptAltEnter = 1u << 9,
    kOptFreezeUnfocused = 1u << 15,
    kOptAbortOnError = 1u << 21,
    kOptMissingNotSet = 1u << 22,
    kOptBit23 = 1u << 23,
    kOptSpatialIndex = 1u << 26,
};

struct Options {
    bool newLayout = true;
    int32_t layoutVersion = 2;
    uint32_t bits = kOptNewAudio | kOptShowCursor | kOptAltEnter | (0x1Fu << 10) | (1u << 16) | (1u << 18);
    int32_t number16 = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t colourDepth = 0, resolution = 0, frequency = 0;
    int32_t number36 = 0, number40 = 0;
    bool flag56 = true;
    std::vector<std::pair<std::string, std::string>> constants{};
};

struct PageEntry {
    int16_t srcX = 0, srcY = 0, srcW = 16, srcH = 16;
    int16_t tgtX = 0, tgtY = 0, tgtW = 16, tgtH = 16;
    int16_t width = 16, height = 16;
    int16_t page = 0;  // TXTR record index
};

struct Texture {
    uint32_t flags = 0;
    std::vector<uint8_t> image{};  // PNG file bytes
};

struct Sprite {
    bool absent = false;
    std::string name{};
    int32_t width = 16, height = 16;
    int32_t bboxLeft = 0, bboxRight = 15, bboxBottom = 15, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    bool precise = false;
    int32_t xOrigin = 0, yOrigin = 0;
    std::vector<int32_t> frames{};                 // page entries; -1 writes offset 0
    std::vector<std::vector<uint8_t>> masks{};     // width*height bytes of 0/1 each; packed on writing
    bool extended = false;                       // frame count -1, then kind (and speed in the version-2 model)
    int32_t kind = 0;
    float playbackSpeed = 30.0f;
    std::vector<uint8_t> payload{};                // kinds 1 and 2: written after the unread word
};

struct Background {
    bool absent = false;
    std::string name{};
    bool transparent = false, smooth = false, preload = false;
    int32_t page = -1;
    // Version-2 model only: the tile set (written when tileSetVersion >= 2).
    uint32_t tileSetVersion = 0;
    int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0, tileCount = 0;
    uint64_t frameTime = 0;
    std::vector<uint32_t> tileFrames{};
};

struct PathPoint {
    float x = 0, y = 0, speed = 100;
};
struct Path {
    bool absent = false;
    std::string name{};
    int32_t kind = 0;
    bool closed = false;
    int32_t precision = 4;
    std::vector<PathPoint> points{};
};

struct Script {
    bool absent = false;
    std::string name{};
    int32_t code = 0;
};

struct Shader {
    bool absent = false;
    std::string name{};
    uint32_t type = 1;
    std::array<std::string, 6> texts{};  // GLSL ES vertex, fragment; GLSL vertex, fragment; HLSL vertex, fragment
    std::vector<std::string> attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    bool extended = false;             // type bit 31 and the tail below
    uint32_t version = 2;
};

struct Glyph {
    uint16_t character = 32;
    int16_t x = 0, y = 0, w = 8, h = 12, shift = 8, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning{};
};
struct Font {
    bool absent = false;
    std::string name{};
    std::string displayName = "Arial";
    int32_t size = 12;
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 1, antialias = 1;
    int32_t last = 127;
    int32_t page = -1;
    float scaleX = 1.0f, scaleY = 1.0f;
    std::vector<Glyph> glyphs{};
};

struct Moment {
    int32_t step = 0;
    int32_t code = 0;
};
struct TimeLine {
    bool absent = false;
    std::string name{};
    std::vector<Moment> moments{};
};

// Event types of an object's event table.
enum EventType : int32_t {
    kEvCreate = 0, kEvDestroy, kEvAlarm, kEvStep, kEvCollision, kEvKeyboard,
    kEvMouse, kEvOther, kEvDraw, kEvKeyPress, kEvKeyRelease, kEvTrigger,
};
constexpr int kEventTypes = 12;

struct Event {
    int32_t type = kEvCreate;
    int32_t number = 0;
    int32_t code = 0;
};
struct Object {
    bool absent = false;
    std::string name{};
    int32_t sprite = -1;
    bool visible = true, solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool physics = false, sensor = false;
    int32_t shape = 1;
    float density = 0.5f, restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
    bool awake = true, kinematic = false;
    std::vector<std::pair<float, float>> shapePoints{};
    std::vector<Event> events{};
};

struct RoomBackground {
    bool visible = false, foreground = false;
    int32_t background = -1, x = 0, y = 0;
    bool tileH = true, tileV = true;
    int32_t speedH = 0, speedV = 0;
    bool stretch = false;
};
struct RoomView {
    bool visible = false;
    int32_t x = 0, y = 0, w = 640, h = 480, portX = 0, portY = 0, portW = 640, portH = 480;
    int32_t borderH = 32, borderV = 32, speedH = -1, speedV = -1, follow = -1;
};
struct RoomInstance {
    int32_t x = 0, y = 0, object = 0;
    int32_t id = 0;  // 0: the next id from 100001 on
    int32_t creationCode = -1;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0;
};
struct RoomTile {
    int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16, depth = 1000000;
    int32_t id = 0;  // 0: the next id from 10000001 on
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
};
// Layer records of a room of format 2 or more (a version-2 data file).
struct RoomLayerTile {
    int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
};
struct RoomLayerSprite {
    std::string name{};  // empty: none
    int32_t sprite = -1, x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1, imageIndex = 0, angle = 0;
};
struct RoomLayer {
    std::string name{};  // empty: none
    int32_t id = 0, kind = 0, depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    // kind 1, background
    bool bgVisible = true, bgForeground = false;
    int32_t bgSprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t bgColour = 0xFFFFFFFF;
    float bgImageIndex = 0, bgImageSpeed = 0;
    // kind 2, instances
    std::vector<int32_t> instanceIds{};
    int32_t writtenCount = -1;  // not -1: the count word written for the ids or the sprite list (a damaged list)
    // kind 3, assets
    std::vector<RoomLayerTile> tiles{};
    std::vector<RoomLayerSprite> sprites{};
    // kind 4, tilemap: width x height cells, row by row
    int32_t tileset = -1, width = 0, height = 0;
    std::vector<uint32_t> cells{};
};

struct Room {
    bool absent = false;
    std::string name{};
    std::string caption{};
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    int32_t creationCode = -1;
    bool viewsEnabled = false, clearWindow = true, noClearDisplay = false;
    int16_t format = 0;
    std::array<RoomBackground, 8> backgrounds{};
    std::array<RoomView, 8> views{};
    std::vector<RoomInstance> instances{};
    std::vector<RoomTile> tiles{};
    std::vector<RoomLayer> layers{};  // written when format is 2 or more
    int32_t writtenLayerCount = -1;   // not -1: the layer list's count word written instead (a damaged list)
    bool physicsWorld = false;
    float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
};

struct Sound {
    bool absent = false;
    std::string name{};
    uint32_t kind = 101;
    std::string type = ".wav";
    std::string file{};
    uint32_t effects = 0;
    float volume = 1.0f, pitch = 1.0f;
    int32_t group = 0;
    int32_t audo = -1;
};

struct ExtensionFunction {
    std::string name{};
    uint32_t id = 0;
    uint32_t callKind = 12, returnKind = 2;
    std::string externalName{};
    std::vector<uint32_t> args{};
};
struct ExtensionFile {
    std::string name{}, finalFunction{}, initFunction{};
    uint32_t kind = 1;
    std::vector<ExtensionFunction> functions{};
};
struct Extension {
    std::string name{}, name2{}, name3{};
    std::vector<ExtensionFile> files{};
};

struct LanguageEntry {
    std::string key{}, second{};
    std::vector<std::string> texts{};  // one per language
};
struct Language {
    std::vector<std::string> languages{};
    std::vector<LanguageEntry> entries{};
};

// Bytecode games: code entries with their variable and function references.
struct CodeEntry {
    std::string name{};
    std::vector<uint8_t> bytecode{};
    uint16_t locals = 0, arguments = 0;
    uint32_t startOffset = 0;  // new layout: where the code begins (not 0: a function nested in other code)
};
struct Occurrence {
    int32_t code = 0;    // code entry index
    uint32_t offset = 0; // byte offset of the instruction inside its bytecode
};
struct VariableRef {
    std::string name{};
    int32_t scope = -1;  // -6 builtin, -5 global, -1 instance, -7 local
    int32_t id = 0;
    std::vector<Occurrence> occurrences{};
};
struct FunctionRef {
    std::string name{};
    std::vector<Occurrence> occurrences{};
};
struct CodeLocals {
    std::string codeName{};
    std::vector<std::string> names{};
};

struct RawChunk {
    std::string tag{};
    std::vector<uint8_t> data{};
};

struct GameData {
    Header header;
    Options options;
    Language language;
    std::vector<Extension> extensions{};
    std::vector<Sound> sounds{};
    std::vector<std::string> audioGroups{};
    std::vector<Sprite> sprites{};
    std::vector<Background> backgrounds{};
    std::vector<Path> paths{};
    std::vector<Script> scripts{};
    std::vector<int32_t> globalInit{};
    std::vector<Shader> shaders{};
    std::vector<Font> fonts{};
    std::array<uint16_t, 256> fontCodes = DefaultFontCodes();
    std::vector<TimeLine> timeLines{};
    std::vector<Object> objects{};
    std::vector<Room> rooms{};
    std::vector<PageEntry> pageEntries{};
    std::vector<CodeEntry> code{};
    int32_t globalCount = 0, instanceCount = 0, localCount = 0;  // VARI header (new layout)
    std::vector<VariableRef> variables{};
    std::vector<FunctionRef> functions{};
    std::vector<CodeLocals> codeLocals{};
    std::vector<std::string> codeStrings{};     // STRG entries 0.. in this order (push.s indices)
    std::vector<Texture> textures{};
    std::vector<std::vector<uint8_t>> audio{};  // AUDO entries
    std::vector<RawChunk> extraChunks{};        // written after the standard chunks
    std::vector<std::string> omitChunks{};      // tags of standard chunks to leave out

    // Names of the compiled entries by code index.
    std::vector<std::string> codeNames{};
    // The code index of a compiled entry name (added when new).
    int32_t Code(const std::string& entryName);

    // Small helpers that return the new index.
    int32_t AddObject(const std::string& name, int32_t parent = -1);
    void AddEvent(int32_t object, int32_t type, int32_t number, const std::string& entryName);
    int32_t AddRoom(const std::string& name, int32_t width = 640, int32_t height = 480);
    void AddInstance(int32_t room, int32_t object, int32_t x, int32_t y);
    int32_t AddScript(const std::string& name);

    static std::array<uint16_t, 256> DefaultFontCodes();
};

// Writes the game as a data file, chunk by chunk in the usual order.
std::vector<uint8_t> WriteGameData(const GameData& game);
// Writes it to a file; false when the file cannot be written.
bool WriteGameDataFile(const GameData& game, const std::string& path);
// An audio-group file "audiogroup%d.dat": a FORM whose only chunk is AUDO
// with these entries, its offsets counted from the file's start.
std::vector<uint8_t> WriteAudioGroupFile(const std::vector<std::vector<uint8_t>>& entries);

// The standard entry names of compiled code.
std::string ObjectEntryName(const std::string& object, const std::string& event, int number);
std::string ScriptEntryName(const std::string& script);

}  // namespace qbw
