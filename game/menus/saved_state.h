// The keys under which the save file and the checkpoint keep a room's puzzle
// objects and collectables: which instances are walked, in which order, under
// which key each variable goes, and how it is put back. Both files walk with
// these; each script opens its file first and closes it after.
#pragma once

#include <string>

#include "game/qbl.h"

namespace saved {

// The game's one open INI file, named by a global that holds its name.
void Open(const qbl::Scope& q, const CompiledVariableRef& fileName);
void Close(const qbl::Scope& q);
void Write(const qbl::Scope& q, const std::string& section, const std::string& key, double value);
// The stored value, or `def` when the file lacks it. A value that is not a
// finite number is damage: the default stays, and the debug output says so.
double Read(const qbl::Scope& q, const std::string& section, const std::string& key, double def);
// A number the game cannot hold is damage as well, and keeps the default the
// same way: a count that is not a whole number from 0 to `most`, a position
// outside the current room (0 to room_width, 0 to room_height), a facing that
// is not -1 or 1 (it scales the player's mask).
double ReadCount(const qbl::Scope& q, const std::string& section, const std::string& key, double def, double most);
double ReadX(const qbl::Scope& q, const std::string& section, const std::string& key, double def);
double ReadY(const qbl::Scope& q, const std::string& section, const std::string& key, double def);
double ReadFacing(const qbl::Scope& q, const std::string& section, const std::string& key, double def);
// The bunnies to catch and the secrets to find in the whole game.
constexpr double kBunnyTotal = 8;
constexpr double kSecretTotal = 26;
void DeleteSection(const qbl::Scope& q, const std::string& section);
// string(room_get_name(r)).
std::string RoomName(const qbl::Scope& q, double r);
// A line on the debug output.
void Say(const qbl::Scope& q, const std::string& text);

// The save file keeps a unit only while its unitDoSave is true and puts it
// back as it stands; the checkpoint keeps every unit and puts back every one
// but the player, standing still, with laser blocks shown at their target.
enum class File { Save, Checkpoint };

// The puzzle group: doors, key doors, units, laser blocks, lock-on triggers,
// spider webs and the bucket lift, in that order.
void WritePuzzle(const qbl::Scope& q, const std::string& section, File file);
void ReadPuzzle(const qbl::Scope& q, const std::string& section, File file);
// The units as the room placed them (its creation codes applied), kept
// before the save moves them, and put back standing still with laser blocks
// shown at their placed turn. A unit made later has none and stays.
void KeepPlaced(const qbl::Scope& q);
void PutBackPlaced(const qbl::Scope& q);
// The collectables group, kind by kind: the files put their counters between.
void WriteBunnies(const qbl::Scope& q, const std::string& section);
void ReadBunnies(const qbl::Scope& q, const std::string& section);
void WriteSecrets(const qbl::Scope& q, const std::string& section);
void ReadSecrets(const qbl::Scope& q, const std::string& section);
void WriteBeaten(const qbl::Scope& q, const std::string& section);
void ReadBeaten(const qbl::Scope& q, const std::string& section);

// The inventory keys both files keep in "Player", in their order ("hasGreen"
// holds hasGreenKey).
struct GlobalKey {
    const char* key;
    const CompiledVariableRef& global;
};
extern const GlobalKey kInventory[7];
void WriteGlobals(const qbl::Scope& q, const char* section, const GlobalKey* keys, int count);
void ReadGlobals(const qbl::Scope& q, const char* section, const GlobalKey* keys, int count);

}  // namespace saved
