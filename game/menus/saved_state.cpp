/*
 * Copies puzzle objects, collectables and chosen globals between the running game and the open INI
 * file. Tagged instances are walked kind by kind, and a value's key is the instance's ID text plus
 * a suffix, so writer and reader must build the same key. Reads pass the live value as the
 * default, so a missing or refused entry leaves the game as it is. Walks need Open before them and
 * Close after. KeepPlaced and PutBackPlaced use no file: they keep positions in variables on the
 * units themselves.
 */
#include "game/menus/saved_state.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "runner/core/value.h"

using namespace qbl;

namespace saved {

namespace {

// string(value) of a value the runner holds; frees it.
std::string TextOf(const Scope& q, RValue value) {
    RValue text = q.callValue(f::string, value);
    RValue_Free(&value);
    // `t` may point into `text`, so the characters are copied to `out` before `text` is freed. A
    // null pointer gives an empty string.
    const char* t = RValue_GetStringText(&text);
    std::string out = t ? t : "";
    RValue_Free(&text);
    return out;
}

// string(ID); none for an instance whose tag was never set: the walks skip it.
std::optional<std::string> Tag(const Scope& s) {
    RValue id = ValueOf(s.self, v::ID);
    if (RValue_Kind(&id) == VALUE_UNSET) {
        // This path must free `id` itself; on the other path TextOf takes it over and frees it.
        RValue_Free(&id);
        return std::nullopt;
    }
    return TextOf(s, id);
}

// One saved variable of one object kind. A door whose ID is 12 is stored under "12_doorIsSolved".
// The members are references, so what they name must outlive the table.
struct TaggedKind {
    const CompiledAssetRef& object;
    const CompiledVariableRef& var;
    const char* suffix;
};
// The suffixes are part of the file format: with one changed, values already stored are no longer
// found and the live ones stay. They also differ from kind to kind, so a door and a web with the
// same ID do not collide, but two doors with one ID would share a key.
const TaggedKind kDoors{oDoor, v::doorIsSolved, "_doorIsSolved"};
const TaggedKind kKeyDoors{oKeyDoor, v::lockLocked, "_Locked"};
const TaggedKind kLaserBlocks{oControlBlockLaser, v::blckRotateTarget, "_rotate"};
const TaggedKind kLockOns{oTriggerLockOn, v::triggerActive, "_on"};
const TaggedKind kWebs{oSpiderWeb, v::burned, "_burned"};
const TaggedKind kBunnies{oBunny, v::isCaught, "_isCaught"};
const TaggedKind kSecrets{oSuperSecret, v::isFound, "_found"};

void WriteKind(const Scope& q, const std::string& section, const TaggedKind& kind) {
    q.with(index(kind.object), [&](const Scope& s) {
        if (const auto tag = Tag(s)) Write(s, section, *tag + kind.suffix, s[kind.var]);
    });
}

// `read` takes each instance's stored value (its current one the default);
// `after` runs on the instance once its value is back.
template <class Reader, class After>
void ReadKind(const Scope& q, const std::string& section, const TaggedKind& kind, Reader read, After after) {
    q.with(index(kind.object), [&](const Scope& s) {
        const auto tag = Tag(s);
        if (!tag) return;
        // `read` may be Read or any checked reader with the same four parameters, such as
        // ReadTurn.
        s[kind.var] = read(s, section, *tag + kind.suffix, s[kind.var]);
        after(s);
    });
}
void ReadKind(const Scope& q, const std::string& section, const TaggedKind& kind) {
    ReadKind(q, section, kind, Read, [](const Scope&) {});
}

void WriteUnits(const Scope& q, const std::string& section, File file) {
    // In GameMaker, walking a parent object also visits instances of its child objects, so laser
    // blocks come through here for their position.
    q.with(index(oParUnit), [&](const Scope& s) {
        const auto tag = Tag(s);
        if (!tag || (file == File::Save && !truth(s[v::unitDoSave]))) return;
        Write(s, section, *tag + "_x", s[v::x]);
        Write(s, section, *tag + "_y", s[v::y]);
    });
}

void ReadUnits(const Scope& q, const std::string& section, File file) {
    q.with(index(oParUnit), [&](const Scope& s) {
        const auto tag = Tag(s);
        if (!tag) return;
        // The flag's value at load time decides: a unit that was saved but has the flag off now
        // stays where it is.
        if (file == File::Save && !truth(s[v::unitDoSave])) return;
        if (file == File::Checkpoint && eq(s[v::object_index], index(oPlayer))) return;
        // The two coordinates are checked apart. In a room 1024 wide, a stored x of 1500 is
        // refused and the live x stays, while a good y is still taken.
        s[v::x] = ReadX(s, section, *tag + "_x", s[v::x]);
        s[v::y] = ReadY(s, section, *tag + "_y", s[v::y]);
        if (file == File::Checkpoint) {
            s[v::xSpd] = 0;
            s[v::ySpd] = 0;
        }
    });
}

constexpr int kSavedStops = 10;

// A bucket whose set-up has not run (one made in the step that saves) has no
// stop to keep: the walks pass it by rather than end the run on the read.
bool BucketIsSetUp(const Scope& s) { return IsSet(s.self, v::currentStop); }

// The bucket's keys carry no ID, so a room's section has space for the state of one bucket.
void WriteBucket(const Scope& q, const std::string& section) {
    q.with(index(oBucket), [&](const Scope& s) {
        if (!BucketIsSetUp(s)) return;
        Write(s, section, "bucketCurrentStop", s[v::currentStop]);
        // The counter is the bucket's own variable `i`, not a local, and is left at 10 after the
        // loop.
        for (s[v::i] = 0; lt(s[v::i], kSavedStops); s[v::i] += 1) {
            const int stop = static_cast<int>(s[v::i]);
            Write(s, section, "bucketStopUnlocked_" + std::to_string(stop), GetAt(s.self, v::stopUnlocked, stop));
        }
    });
}

// A stop the bucket's table defines: 0 to 5, and 10 at the top.
bool IsStop(double stop) { return std::trunc(stop) == stop && ((stop >= 0 && stop <= 5) || stop == 10); }

void ReadBucket(const Scope& q, const std::string& section) {
    q.with(index(oBucket), [&](const Scope& s) {
        if (!BucketIsSetUp(s)) return;
        const double stored = Read(s, section, "bucketCurrentStop", s[v::currentStop]);
        // The stop becomes an index into stopY below, so it is checked first: 2.5 is not whole and
        // 7 lies outside the table, while 10 passes.
        if (IsStop(stored)) {
            s[v::currentStop] = stored;
        } else {
            Say(s, "[" + section + "] bucketCurrentStop " + std::to_string(stored) + " is no stop; the bucket stays at its stop");
        }
        // Target, height and startValue are all set from the chosen stop so that they agree, even
        // when the stored stop was refused. startValue copies y and so must come after it.
        s[v::currentTargetStop] = s[v::currentStop];
        s[v::y] = GetAt(s.self, v::stopY, static_cast<int>(std::trunc(s[v::currentStop])));
        s[v::startValue] = s[v::y];
        for (s[v::i] = 0; lt(s[v::i], kSavedStops); s[v::i] += 1) {
            const int stop = static_cast<int>(s[v::i]);
            const std::string key = "bucketStopUnlocked_" + std::to_string(stop);
            SetAt(s.self, v::stopUnlocked, stop, Read(s, section, key, GetAt(s.self, v::stopUnlocked, stop)));
        }
    });
}

}  // namespace

// Entries are looked up by key text, so renaming a key orphans the value already stored. The
// length 7 is also passed by hand in the calls that use this table, and must change with it.
const GlobalKey kInventory[7] = {
    {"hasWand", v::hasWand},   {"hasRedKey", v::hasRedKey},           {"hasBlueKey", v::hasBlueKey},
    {"hasGreen", v::hasGreenKey}, {"hasSkull", v::hasSkull}, {"hasWateringCan", v::hasWateringCan},
    {"hasBook", v::hasBook},
};

void Open(const Scope& q, const CompiledVariableRef& fileName) {
    RValue name = GlobalValueOf(fileName);
    q.callv(f::ini_open, name);
    RValue_Free(&name);
}

// GameMaker holds INI writes in memory until ini_close, so a path that skips this call can lose
// them.
void Close(const Scope& q) {
    q.callv(f::ini_close);
}

void Write(const Scope& q, const std::string& section, const std::string& key, double value) {
    q.callv(f::ini_write_real, section, key, value);
}

double Read(const Scope& q, const std::string& section, const std::string& key, double def) {
    const double d = q.callv(f::ini_read_real, section, key, def);
    // NaN and both infinities stop here, so the range tests built on this see a finite number as
    // long as `def` is finite.
    if (std::isfinite(d)) return d;
    Say(q, "[" + section + "] " + key + " is not a number; it keeps " + std::to_string(def));
    return def;
}

namespace {

// For messages only: %g keeps six significant digits, so 1234567 shows as 1.23457e+06, and 32
// characters are ample.
std::string Shown(double d) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", d);
    return text;
}

// The stored value while `fits` holds for it. A value equal to the default
// changes nothing, and one that is no number has been reported by the read.
template <class Fits>
double ReadFitting(const Scope& q, const std::string& section, const std::string& key, double def, Fits fits,
                   const std::string& range) {
    const double d = Read(q, section, key, def);
    // A missing key comes back as `def` and passes here without a message, even if `def` itself is
    // out of range, as for a unit standing at x = -40.
    if (d == def || fits(d)) return d;
    Say(q, "[" + section + "] " + key + " " + Shown(d) + " is not " + range + "; it keeps " + Shown(def));
    return def;
}

double ReadPosition(const Scope& q, const std::string& section, const std::string& key, double def, double size) {
    return ReadFitting(
        q, section, key, def, [size](double d) { return d >= 0 && d <= size; },
        "within the room (0 to " + Shown(size) + ")");
}

// A laser block's turn target as the game writes it: its placed turn plus 90
// a turn. The bound keeps the turn a whole float, so the spring's angle
// difference stays finite; a block turned that often is beyond any play.
constexpr int64_t kMostTurn = int64_t(1) << 24;

// 450 passes as five quarter turns; 45 and -90 are refused. The highest turn accepted is 16777170,
// the last multiple of 90 below the bound.
double ReadTurn(const Scope& q, const std::string& section, const std::string& key, double def) {
    return ReadFitting(
        q, section, key, def, [](double d) { return d >= 0 && d <= double(kMostTurn) && std::fmod(d, 90) == 0; },
        "a whole multiple of 90 from 0 to " + std::to_string(kMostTurn));
}

}  // namespace

// Both ends are allowed. With `most` 8 and a default of 3, a stored 9 or 2.5 is reported and 3 is
// returned.
double ReadCount(const Scope& q, const std::string& section, const std::string& key, double def, double most) {
    return ReadFitting(
        q, section, key, def, [most](double d) { return d >= 0 && d <= most && std::trunc(d) == d; },
        "a count from 0 to " + Shown(most));
}

// The limit is the width of the room running now, so this suits only positions that belong to that
// room.
double ReadX(const Scope& q, const std::string& section, const std::string& key, double def) {
    return ReadPosition(q, section, key, def, q[v::room_width]);
}

double ReadY(const Scope& q, const std::string& section, const std::string& key, double def) {
    return ReadPosition(q, section, key, def, q[v::room_height]);
}

double ReadFacing(const Scope& q, const std::string& section, const std::string& key, double def) {
    return ReadFitting(q, section, key, def, [](double d) { return d == -1 || d == 1; }, "-1 or 1");
}

// Writes add or replace single keys, so entries of instances that no longer exist stay in a
// section until it is deleted.
void DeleteSection(const Scope& q, const std::string& section) {
    q.callv(f::ini_section_delete, section);
}

// The name returned by the runner is handed straight to TextOf, which frees it.
std::string RoomName(const Scope& q, double r) { return TextOf(q, q.callValue(f::room_get_name, r)); }

void Say(const Scope& q, const std::string& text) {
    q.callv(f::show_debug_message, text);
}

void WritePuzzle(const Scope& q, const std::string& section, File file) {
    WriteKind(q, section, kDoors);
    WriteKind(q, section, kKeyDoors);
    WriteUnits(q, section, file);
    // A laser block is stored in two steps: its position with the units above, its turn target
    // here.
    WriteKind(q, section, kLaserBlocks);
    WriteKind(q, section, kLockOns);
    WriteKind(q, section, kWebs);
    WriteBucket(q, section);
}

void ReadPuzzle(const Scope& q, const std::string& section, File file) {
    ReadKind(q, section, kDoors);
    ReadKind(q, section, kKeyDoors);
    ReadUnits(q, section, file);
    // For the save file only the target changes, and blckRotateCurrent keeps its value. In a
    // checkpoint the copy runs even when ReadTurn refused the stored turn, so the two still match.
    ReadKind(q, section, kLaserBlocks, ReadTurn, [file](const Scope& s) {
        // The checkpoint shows the block at its rotation at once.
        if (file == File::Checkpoint) s[v::blckRotateCurrent] = s[v::blckRotateTarget];
    });
    ReadKind(q, section, kLockOns);
    ReadKind(q, section, kWebs);
    ReadBucket(q, section);
}

// Needs no ID, so untagged units are kept too. A second call after units have moved would replace
// their placed positions with the new ones.
void KeepPlaced(const Scope& q) {
    q.with(index(oParUnit), [](const Scope& u) {
        u[v::PLACED_X] = u[v::x];
        u[v::PLACED_Y] = u[v::y];
        // Set on laser blocks alone; PutBackPlaced tells them apart by whether this variable
        // exists.
        if (eq(u[v::object_index], index(oControlBlockLaser))) u[v::PLACED_ROT] = u[v::blckRotateTarget];
    });
}

void PutBackPlaced(const Scope& q) {
    q.with(index(oParUnit), [](const Scope& u) {
        // PLACED_X and PLACED_Y are set together, so one test covers both. Neither unitDoSave nor
        // the object is looked at: a unit with a placed position goes back.
        if (!IsSet(u.self, v::PLACED_X)) return;
        u[v::x] = u[v::PLACED_X];
        u[v::y] = u[v::PLACED_Y];
        u[v::xSpd] = 0;
        u[v::ySpd] = 0;
        if (IsSet(u.self, v::PLACED_ROT)) {
            u[v::blckRotateTarget] = u[v::PLACED_ROT];
            u[v::blckRotateCurrent] = u[v::PLACED_ROT];
        }
    });
}

// Only the flags on the instances are handled here; the global counters are not recounted, so the
// caller must store and read them alongside.
void WriteBunnies(const Scope& q, const std::string& section) { WriteKind(q, section, kBunnies); }
void ReadBunnies(const Scope& q, const std::string& section) { ReadKind(q, section, kBunnies); }
void WriteSecrets(const Scope& q, const std::string& section) { WriteKind(q, section, kSecrets); }
void ReadSecrets(const Scope& q, const std::string& section) { ReadKind(q, section, kSecrets); }

// The key has no ID: the section's room name alone tells one room's flag from another's.
void WriteBeaten(const Scope& q, const std::string& section) {
    q.with(index(oController), [&](const Scope& s) { Write(s, section, "roomBEAT", s[v::roomBEAT]); });
}

void ReadBeaten(const Scope& q, const std::string& section) {
    q.with(index(oController), [&](const Scope& s) { s[v::roomBEAT] = Read(s, section, "roomBEAT", s[v::roomBEAT]); });
}

// `count` must not exceed the length of `keys`; nothing here checks it.
void WriteGlobals(const Scope& q, const char* section, const GlobalKey* keys, int count) {
    for (int k = 0; k < count; ++k) Write(q, section, keys[k].key, global(keys[k].global));
}

// Takes any finite number, with no range check. The spawn point read this way is tested later by
// CheckSavedSpawn, once its room is running.
void ReadGlobals(const Scope& q, const char* section, const GlobalKey* keys, int count) {
    for (int k = 0; k < count; ++k) global(keys[k].global) = Read(q, section, keys[k].key, global(keys[k].global));
}

}  // namespace saved
