// The search for a respawn that dies again with no way out. In every room
// where something kills (laser makers, spike walls) and a door of a room a
// door leads into leads in, from every such door's arrival, through the
// walk-in and as a restart or CONTINUE brings the player in, with the room as
// placed and with the saves the route's crossings start it from and leave it
// with (and, where a laser block can be parked over an arrival, that block at
// every pixel around it), the player
// - stands at the arrival and dies there;
// - walks left or right from the moment it is made, past the checkpoint due
//   a second later, and dies where the walk ends or where something kills it
//   on the way;
// - and, where the walk meets something that kills, walks again so that it
//   meets it in the very step the checkpoint is taken.
// After the first death no key is held. The rule: every respawn lives on
// (four seconds here), or dies within a second, never having moved, and a
// later one lives on, with no more than three respawns; a respawn that dies
// later is tried again with a direction held from the respawn on, and must
// live on one way or the other.
//
// The whole search (132 saves, each from a door and as a restart, some 2,000
// trials) runs with QB_RESPAWN_SEARCH=all and prints a line a trial; the
// suite runs the saves of the laser block at x 298 and 299 over the lower
// door, whose beam runs just left of the point the walk-in makes the player
// at.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/crossing_save.h"
#include "game/game_data_fixture.h"
#include "game/game_file_rooms.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_table.h"
#include "tools/game_route.h"

namespace {

using Keys = std::vector<std::vector<uint8_t>>;

constexpr uint8_t kLeft = 37, kRight = 39;
// From a door's arrival the walk-in makes the player in the room's 91st
// frame; a restart or CONTINUE makes it in the first.
constexpr int kWalkInMade = 91, kRestartMade = 1;
// The checkpoint test runs a second of steps on the ground after the player
// is made (counted from the step it is made in).
constexpr int kCheckpointAfter = 59;
// A death this soon after a respawn is one no input could have escaped (the
// reload's own bound: steps counted from the one the respawn is made in).
constexpr int kQuick = 60;
// A respawn that lives this long with no key held lives on.
constexpr int kLivesOn = 240;
constexpr int kMostRespawns = 3;
constexpr int kFrames = 4000;

struct Save {
    std::string name;
    const char* room;
    int x, y;  // the arrival
    std::string section;
    qbw::Progress progress;
};

// One trial's deaths and respawns (room frames), and whether it ended by the rule.
struct Trial {
    std::vector<int> deaths, respawns;
    int made = -1;
    bool livesOn = false;
    std::string Verdict() const {
        if (deaths.empty()) return "no death";
        for (size_t r = 0; r < respawns.size() && r + 1 < deaths.size(); ++r) {
            if (deaths[r + 1] - respawns[r] > kQuick) return "late death";
        }
        if (!livesOn) return "no respawn lives on";
        return "ok";
    }
    std::string Text() const {
        std::string t = "made " + std::to_string(made);
        for (size_t i = 0; i < deaths.size(); ++i) {
            t += " death " + std::to_string(deaths[i]);
            if (i < respawns.size()) t += " respawn " + std::to_string(respawns[i]);
        }
        return t;
    }
};

class RespawnSearch : public game_test::GameFileRooms {
protected:
    // The save, the room entered by a door (or as a restart brings the
    // player in), `keys` held frame by frame, the player killed in
    // `killAt` (a room frame) if it still lives then. Runs until a respawn
    // has lived on, or one too many has died.
    Trial Play(const Save& s, bool door, Keys keys, int killAt) {
        // Nothing held after the keys: a playback that runs out holds its last frame.
        keys.resize(kFrames, {});
        qbw::Crossing c{.name = s.name.c_str(), .room = s.room, .x = s.x, .y = s.y, .saved = s.section};
        qbtest::WriteFile(save.file("save.sav"), game_test::SaveAtStart(c, s.progress));
        std::remove(save.file("checkpoint").c_str());
        for (int i = 0; i < qbw::kItemCount; ++i) room.SetGlobal(qbw::ItemGlobal(qbw::Item(i)), s.progress.items[i]);
        room.SetGlobal("secretCount", s.progress.secrets);
        room.SetGlobal("bunnyCount", s.progress.bunnies);
        room.SetGlobal("inputMethod", 0);
        room.SetGlobal("debugMode", 0);
        room.SetGlobal("didIntro", 1);
        room.SetGlobal("spawnX", s.x);
        room.SetGlobal("spawnY", s.y);
        room.SetGlobal("didDoor", door ? 1 : 0);
        game_test::KeyPlayback playback(keys);
        Enter(s.room);
        const int here = Room_CurrentIndex();
        Trial t;
        bool alive = false;
        for (int frame = 1; frame < kFrames && Room_CurrentIndex() == here; ++frame) {
            const auto player = static_cast<int32_t>(room.Global("plyrObject"));
            // Only the walk's player: one respawned before then is left alone.
            if (frame == killAt && alive && t.deaths.empty()) room.Set(player, "isDeath", 1);
            room.Frames(1);
            const bool now = !game_test::LiveInstancesOf("oPlayer").empty();
            if (now && !alive) {
                if (t.made < 0) {
                    t.made = frame;
                } else {
                    t.respawns.push_back(frame);
                }
            }
            if (!now && alive) t.deaths.push_back(frame);
            alive = now;
            if (alive && !t.respawns.empty() && frame - t.respawns.back() >= kLivesOn) {
                t.livesOn = true;
                break;
            }
            if (static_cast<int>(t.respawns.size()) > kMostRespawns) break;
            if (t.deaths.empty() && t.made >= 0 && frame > killAt + 5 && killAt > 0) break;
        }
        return t;
    }

    // Every trial of one save and arrival kind; the ones that break the rule.
    std::vector<std::string> Search(const Save& s, bool door) {
        std::vector<std::string> broken;
        const int made = door ? kWalkInMade : kRestartMade;
        // A trial and its verdict. A respawn that dies later than any input
        // could have helped is tried again with a direction held from the
        // respawn on: when either way lives on, the death had a way out.
        const auto trial = [&](const std::string& what, const Keys& keys, int killAt) {
            const Trial t = Play(s, door, keys, killAt);
            std::string verdict = t.Verdict();
            if (verdict == "late death") {
                for (uint8_t dir : {kLeft, kRight}) {
                    Keys away = keys;
                    away.resize(t.respawns[0] - 1, {});
                    away.insert(away.end(), 60, std::vector<uint8_t>{dir});
                    const Trial escape = Play(s, door, away, killAt);
                    if (escape.deaths.size() == 1 && escape.livesOn) {
                        verdict = std::string("late death, escaped by walking ") + (dir == kLeft ? "left" : "right");
                        break;
                    }
                }
            }
            const std::string line = s.name + (door ? " door " : " restart ") + what + ": " + verdict + " (" +
                                     t.Text() + ")";
            if (std::getenv("QB_RESPAWN_SEARCH")) std::printf("%s\n", line.c_str());
            verdicts[verdict.substr(0, verdict.find(','))] += 1;
            if (verdict != "ok" && verdict.find("escaped") == std::string::npos) broken.push_back(line);
            return t;
        };
        trial("stands", Keys(made + 30), made + 30);
        for (uint8_t dir : {kLeft, kRight}) {
            const char* way = dir == kLeft ? "left" : "right";
            const int walk = 150;
            Keys keys(made, std::vector<uint8_t>{});
            keys.insert(keys.end(), walk, std::vector<uint8_t>{dir});
            const Trial probe = trial(std::string("walks ") + way, keys, made + walk + 1);
            if (probe.deaths.empty() || probe.deaths[0] > made + walk) continue;
            // The step the killer was met in (the death is the next step's),
            // moved onto the first checkpoint step at or after it.
            const int met = probe.deaths[0] - 1;
            int checkpoint = made + kCheckpointAfter;
            while (checkpoint < met) checkpoint += 60;
            for (int shift = checkpoint - met - 2; shift <= checkpoint - met + 2; ++shift) {
                if (shift < 0) continue;
                Keys late(made + shift, std::vector<uint8_t>{});
                late.insert(late.end(), walk, std::vector<uint8_t>{dir});
                trial(std::string("walks ") + way + " " + std::to_string(shift) + " steps later", late,
                      made + shift + walk + 1);
            }
        }
        return broken;
    }

    std::map<std::string, int> verdicts;
};

const qbw::Crossing& Named(const char* name) {
    for (const auto* crossings : {&qbw::RouteCrossings(), &qbw::SideCrossings()}) {
        for (const qbw::Crossing& c : *crossings) {
            if (std::string(c.name) == name) return c;
        }
    }
    ADD_FAILURE() << "no crossing " << name;
    return qbw::RouteCrossings()[0];
}

// A laser block of a crossing's start save at every x from `from` to `to`.
std::vector<Save> BlockAlong(const char* crossing, const char* key, int from, int to, int arrivalX, int arrivalY) {
    const qbw::Crossing& c = Named(crossing);
    std::vector<Save> saves;
    for (int x = from; x <= to; ++x) {
        const std::string change = std::string(key) + "=" + std::to_string(x);
        saves.push_back({std::string(crossing) + " " + change, c.room, arrivalX, arrivalY,
                         qbw::Changed(qbw::SavedAt(c).c_str(), change.c_str()), qbw::ProgressAt(c)});
    }
    return saves;
}

// Every door's arrival into a room where something kills (a door of a room
// no door leads into is no way in), with the room as placed and with each
// save a crossing of the route starts that room from or leaves it with.
std::vector<Save> RoomsThatKill() {
    const std::vector<qbw::RoomDesc>& rooms = game_test::Description().rooms;
    std::set<std::string> entered;
    for (const qbw::RoomDesc& r : rooms) {
        for (const qbw::InstanceDesc& i : r.instances) {
            if (i.isDoor && i.door.room != r.name) entered.insert(i.door.room);
        }
    }
    std::vector<Save> saves;
    for (const qbw::RoomDesc& r : rooms) {
        bool kills = false;
        for (const qbw::InstanceDesc& i : r.instances) {
            kills = kills || i.object == "oLaserMaker" || i.object.rfind("oWall_Spikes", 0) == 0;
        }
        if (!kills) continue;
        std::set<std::string> sections = {""};
        std::map<std::string, std::pair<std::string, qbw::Progress>> named = {{"", {"as placed", {}}}};
        for (const auto* crossings : {&qbw::RouteCrossings(), &qbw::SideCrossings()}) {
            for (const qbw::Crossing& c : *crossings) {
                if (r.name != c.room) continue;
                for (const std::string& section : {qbw::SavedAt(c), c.leaves}) {
                    if (named.count(section)) continue;
                    named[section] = {std::string(section == c.leaves ? "as " : "as the start of ") + c.name +
                                          (section == c.leaves ? " leaves it" : ""),
                                      qbw::ProgressAt(c)};
                }
            }
        }
        for (const qbw::RoomDesc& from : rooms) {
            if (!entered.count(from.name)) continue;
            for (const qbw::InstanceDesc& d : from.instances) {
                if (!d.isDoor || d.door.room != r.name || from.name == r.name) continue;
                for (const auto& [section, what] : named) {
                    saves.push_back({r.name + " from " + from.name + " " + what.first, r.name.c_str(), d.door.x,
                                     d.door.y, section, what.second});
                }
            }
        }
    }
    return saves;
}

TEST_F(RespawnSearch, NoRespawnDiesAgainWithoutAWayOut) {
    const bool all = std::getenv("QB_RESPAWN_SEARCH") && std::string(std::getenv("QB_RESPAWN_SEARCH")) == "all";
    std::vector<Save> saves;
    if (all) {
        saves = RoomsThatKill();
        for (auto more : {BlockAlong("LibrarySecretBeamOverTheLowerDoor", "oControlBlockLaser_1_x", 288, 320, 304, 672),
                          BlockAlong("LibrarySecretBeamOverTheShaftDoor", "oControlBlockLaser_3_x", 784, 816, 800, 768),
                          BlockAlong("LibraryBonusBeamOverTheKeyDoor", "oControlBlockLaser_4_x", 512, 544, 528, 672)}) {
            saves.insert(saves.end(), more.begin(), more.end());
        }
    } else {
        saves = BlockAlong("LibrarySecretBeamOverTheLowerDoor", "oControlBlockLaser_1_x", 298, 299, 304, 672);
    }
    std::vector<std::string> broken;
    for (const Save& s : saves) {
        for (bool door : {true, false}) {
            for (const std::string& b : Search(s, door)) broken.push_back(b);
        }
    }
    std::string all_broken;
    for (const std::string& b : broken) all_broken += b + "\n";
    if (std::getenv("QB_RESPAWN_SEARCH")) {
        std::printf("%zu saves, each from a door and as a restart brings the player in:", saves.size());
        for (const auto& [verdict, n] : verdicts) std::printf(" %s %d;", verdict.c_str(), n);
        std::printf("\n");
    }
    EXPECT_TRUE(broken.empty()) << all_broken;
}

}  // namespace
