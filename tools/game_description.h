// The game's assets as described in the repository (game/assets/*.json): the
// readable, editable source from which the generator writes the data file.
//
// Invariant: after a successful load, every table is in index order with
// index i at position i (no gaps), every name a record refers to (parent,
// sprite, mask, wall and instance objects, door rooms) names an entry of its
// table, and each room's described instances run in ascending id order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qbw {

struct SpriteDesc {
    std::string name;
    int32_t width = 32, height = 32, xOrigin = 0, yOrigin = 0, frames = 1;
    bool boxGiven = false;
    bool boxEmpty = false;
    int32_t left = 0, top = 0, right = 31, bottom = 31;  // the whole image unless given
    std::string art = "pattern";                          // pattern, diamond, empty, glyphs, "fill #RRGGBB"
    std::vector<std::string> chosen;                      // what the description chose where nothing was given
};

struct ObjectDesc {
    std::string name, parent, sprite, mask;  // empty: none
    int32_t depth = 0;
    bool visible = true, solid = false, persistent = false;
    std::vector<std::string> events;  // "Create_0", "Step_1", ...
};

struct SoundDesc {
    std::string name;
    bool music = false;  // streamed from its own file beside the game
    int32_t group = 0;
    bool unnamed = false;
};

struct DoorDesc {
    std::string room;
    int32_t x = 0, y = 0;
    bool partner = true;  // a door of the destination room stands there and leads back
};

struct InstanceDesc {
    int32_t id = 0;
    std::string object;
    int32_t x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    float rotation = 0;  // degrees, anticlockwise
    std::string code;  // creation-code entry name, empty when none
    bool isDoor = false;
    DoorDesc door;
    // Chosen by the layout where nothing fixed it: the
    // position ("authored"), or only the id of a given position ("authored_id").
    bool authored = false, authoredId = false;
};

struct WallsDesc {
    std::string object;  // the wall object of a run that names none
    int32_t firstId = 0;
    std::vector<std::array<int32_t, 4>> runs;  // x, y (pixels), columns, rows of 32 x 32 cells
    std::vector<std::string> kinds;            // each run's wall object, in the order of the runs
};

struct RoomDesc {
    std::string name;
    int32_t width = 640, height = 480, speed = 60;
    uint32_t colour = 0;  // 0xBBGGRR
    bool view = false;
    int32_t viewWidth = 0, viewHeight = 0;
    std::string design;
    std::vector<InstanceDesc> instances;
    bool walkable = false;  // laid out with walls
    WallsDesc walls;
};

struct FontDesc {
    std::string name, face;
    int32_t size = 12, first = 32, last = 127;
};

struct BackgroundDesc {
    std::string name;
    int32_t width = 64, height = 64;
};

struct GameDescription {
    std::string name;
    int32_t windowWidth = 640, windowHeight = 360;
    std::vector<std::string> audioGroups, shaders, scripts;
    std::vector<FontDesc> fonts;
    std::vector<BackgroundDesc> backgrounds;
    std::vector<ObjectDesc> objects;
    std::vector<SpriteDesc> sprites;
    std::vector<SoundDesc> sounds;
    std::vector<RoomDesc> rooms;

    int FindObject(const std::string& name) const;
    int FindSprite(const std::string& name) const;
    int FindRoom(const std::string& name) const;
};

// Reads game.json, objects.json, sprites.json, sounds.json and rooms.json of
// the folder; false with a message naming the file and the entry when one is
// missing or wrong.
bool LoadGameDescription(const std::string& folder, GameDescription* out, std::string* error);

}  // namespace qbw
