// The checkpoint: what scSafeBufferSave writes (every unit, the safe place,
// the unit in control, the inventory and the collectables), and what
// scSafeBufferLoad puts back when the player has died: the room as it was,
// a new player at the safe place, the fades swapped and every unit still.
#include <cmath>
#include <string>
#include <utility>

#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "game/save_area.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;
using game_test::IniSections;
using game_test::SaveArea;
using game_test::Tag;

constexpr int kFloor = 128;

std::string Fixed(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// A floor, the controller, the player made by create_player at (100, 128), a
// block kept from the save file (unitDoSave 0), a laser block, a bunny and a
// secret, tagged as creation code tags them.
struct CheckpointRoom {
    CheckpointRoom() {
        // The controller runs: the set-up's globals it reads first.
        game_test::PresetSetUpGlobals(room, 100, kFloor);
        for (int x = 0; x < 640; x += 32) room.Place("oWall", x, kFloor);
        controller = room.Place("oController", 0, 0);
        block = room.Place("oControlBlock", 300, 96);
        laser = room.Place("oControlBlockLaser", 500, 96);
        bunny = room.Place("oBunny", 400, 112);
        secret = room.Place("oSuperSecret", 450, 112);
        room.Preset("debugMode", 0);
        room.Preset("didDoor", 0);
        room.Preset("inputMethod", 0);
        room.Start();
        // The tests run the room-start scripts themselves.
        room.Set(controller, "init", 0);
        saves.Use(room);
        Tag(room, block, "oControlBlock_1");
        Tag(room, laser, "oControlBlockLaser_1");
        Tag(room, bunny, "oBunny_Bob");
        Tag(room, secret, "oSuperSecret_1");
        room.Set(controller, "roomBEAT", 0);
        room.Set(block, "unitDoSave", 0);
        room.Set(laser, "unitDoSave", 1);
        room.Set(laser, "blckRotateTarget", 90);
        room.Set(laser, "blckRotateCurrent", 90);
        room.Set(laser, "xSpd", 0);
        room.Set(laser, "ySpd", 0);
        room.Set(bunny, "isCaught", 0);
        room.Set(secret, "isFound", 1);
        room.Run(controller, qbl_Script_create_player, {100, kFloor});
        player = static_cast<int32_t>(room.Global("plyrObject"));
        room.Set(player, "plyrFacingDir", -1);
        room.SetGlobal("hasWand", 1);
        room.SetGlobal("hasGreenKey", 1);
        room.SetGlobal("bunnyCount", 2);
        room.SetGlobal("secretCount", 1);
        room.SetGlobal("didIntro", 1);
    }
    double Count(const char* object) {
        return CallByName(room, controller, "instance_number", {static_cast<double>(GameRoom::ObjectIndex(object))});
    }
    double Create(const char* object, double x, double y) {
        return CallByName(room, controller, "instance_create",
                          {x, y, static_cast<double>(GameRoom::ObjectIndex(object))});
    }
    // As the player's death leaves the room: the player gone, control with nobody, the death fade running.
    void Die() {
        CallByName(room, player, "instance_destroy", {});
        room.SetGlobal("inControl", -4);
        Create("oFadeDeath", 0, 0);
    }

    GameRoom room;
    SaveArea saves;
    int32_t controller, block, laser, bunny, secret, player;
};

TEST(Checkpoint, KeepsEveryUnitTheSafePlaceTheInventoryAndThePlayerInControl) {
    CheckpointRoom c;
    c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
    const IniSections file = c.saves.Sections("checkpoint");
    EXPECT_EQ(file.at("ROOM"), (std::map<std::string, std::string>{
                                   {"PLAYER_x", "100.000000"},
                                   {"PLAYER_y", "128.000000"},
                                   {"oControlBlock_1_x", "300.000000"},  // unitDoSave 0 counts only for save.sav
                                   {"oControlBlock_1_y", "96.000000"},
                                   {"oControlBlockLaser_1_x", "500.000000"},
                                   {"oControlBlockLaser_1_y", "96.000000"},
                                   {"oControlBlockLaser_1_rotate", "90.000000"},
                                   {"oBunny_Bob_isCaught", "0.000000"},
                                   {"oSuperSecret_1_found", "1.000000"},
                                   {"roomBEAT", "0.000000"},
                               }));
    EXPECT_EQ(file.at("Misc"),
              (std::map<std::string, std::string>{{"inControl", "10101010101010.000000"}, {"didIntro", "1.000000"}}));
    EXPECT_EQ(file.at("Player"), (std::map<std::string, std::string>{
                                     {"safeX", "100.000000"},
                                     {"safeY", "128.000000"},
                                     {"facingDir", "-1.000000"},
                                     {"hasWand", "1.000000"},
                                     {"hasRedKey", "0.000000"},
                                     {"hasBlueKey", "0.000000"},
                                     {"hasGreen", "1.000000"},
                                     {"hasSkull", "0.000000"},
                                     {"hasWateringCan", "0.000000"},
                                     {"hasBook", "0.000000"},
                                     {"bunnyCount", "2.000000"},
                                     {"secretCount", "1.000000"},
                                 }));
    EXPECT_EQ(file.size(), 3u);

    // A block in control is kept by its id.
    c.room.SetGlobal("inControl", c.block);
    c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
    EXPECT_EQ(c.saves.Sections("checkpoint").at("Misc").at("inControl"), Fixed(c.block));
}

// The walk-in makes the player 2 px right of itself, and that is where a
// respawn stands (a beam can cross the figure's own x and miss the player's).
TEST(Checkpoint, TheWalkInThroughADoorGivesThePlaceItMakesThePlayerAt) {
    CheckpointRoom c;
    c.Create("oPlayerEnterRoom", 200, kFloor);
    c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
    const auto player = c.saves.Sections("checkpoint").at("Player");
    EXPECT_EQ(player.at("safeX"), "202.000000");
    EXPECT_EQ(player.at("safeY"), "128.000000");
    EXPECT_EQ(player.at("facingDir"), "1.000000");
}

TEST(Checkpoint, AfterDeathTheRoomIsAsItWasAndANewPlayerStandsAtTheSafePlace) {
    CheckpointRoom c;
    c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
    // What happens after the checkpoint: a block pushed, a laser block turned,
    // a bunny caught, the wand lost; then the player dies.
    c.room.Set(c.block, "x", 340);
    c.room.Set(c.block, "y", 64);
    c.room.Set(c.block, "xSpd", 3);
    c.room.Set(c.laser, "blckRotateTarget", 180);
    c.room.Set(c.laser, "blckRotateCurrent", 150);
    c.room.Set(c.laser, "ySpd", -2);
    c.room.Set(c.bunny, "isCaught", 1);
    c.room.SetGlobal("bunnyCount", 3);
    c.room.SetGlobal("hasWand", 0);
    c.Create("oBunnyCatch", 400, 112);
    c.Die();

    c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
    const struct {
        int32_t id;
        const char* var;
        double expected;
    } kBack[] = {
        {c.block, "x", 300},
        {c.block, "y", 96},
        {c.block, "xSpd", 0},
        {c.laser, "blckRotateTarget", 90},
        {c.laser, "blckRotateCurrent", 90},
        {c.laser, "ySpd", 0},
        {c.bunny, "isCaught", 0},
    };
    for (const auto& b : kBack) EXPECT_EQ(c.room.Get(b.id, b.var), b.expected) << b.var << " of " << b.id;
    EXPECT_EQ(c.room.Global("bunnyCount"), 2);
    EXPECT_EQ(c.room.Global("hasWand"), 1);
    EXPECT_EQ(c.Count("oBunnyCatch"), 0);
    EXPECT_EQ(c.Count("oFadeDeath"), 0);
    EXPECT_EQ(c.Count("oFadeFromDeath"), 1);
    EXPECT_EQ(c.Count("oPlayer"), 1);
    const auto fresh = static_cast<int32_t>(c.room.Global("plyrObject"));
    EXPECT_NE(fresh, c.player);
    EXPECT_EQ(c.room.Global("inControl"), fresh);
    EXPECT_EQ(c.room.Get(fresh, "x"), 100);
    EXPECT_EQ(c.room.Get(fresh, "y"), kFloor);
    EXPECT_EQ(c.room.Get(fresh, "plyrFacingDir"), -1);
    EXPECT_EQ(c.room.Get(fresh, "xSpd"), 0);
    EXPECT_EQ(c.room.Get(fresh, "ySpd"), 0);
}

TEST(Checkpoint, APlayerKilledInItsStepComesBackAtTheSafePlace) {
    CheckpointRoom c;
    c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
    c.room.Set(c.player, "x", 200);
    c.room.Set(c.player, "isDeath", 1);  // as a spike, a spiked block or a laser leaves it
    c.room.Frames(1);
    ASSERT_EQ(c.Count("oPlayer"), 0);
    ASSERT_EQ(c.Count("oFadeDeath"), 1);
    EXPECT_EQ(c.room.Global("inControl"), -4);
    // What the death fade does when its count runs out.
    c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
    EXPECT_EQ(c.Count("oPlayer"), 1);
    EXPECT_EQ(c.Count("oFadeDeath"), 0);
    EXPECT_EQ(c.Count("oFadeFromDeath"), 1);
    const auto fresh = static_cast<int32_t>(c.room.Global("plyrObject"));
    EXPECT_EQ(c.room.Get(fresh, "x"), 100);
    EXPECT_EQ(c.room.Global("inControl"), fresh);
}

// A respawned player killed within a second (60 steps) of being made there,
// never more than 4 px from that point, had no way out. With the checkpoint
// taken in play (here at 100, facing left), the next respawn stands where the
// arrival made the player (300, facing right), the block where the
// checkpoint keeps it, and the checkpoint is written there; killed later, or
// after going further, it stands at the checkpoint's place again.
TEST(Checkpoint, ARespawnKilledWithinASecondWhereItStoodComesBackAtTheArrival) {
    const struct {
        const char* why;
        int lived;
        double moved;
        bool toArrival;
    } kCases[] = {
        {"killed in its 60th step", 60, 0, true},
        {"killed in its 61st step", 61, 0, false},
        {"killed 4 px from where it was made", 10, 4, true},
        {"killed 5 px from where it was made", 10, 5, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.why);
        CheckpointRoom c;
        // As the controller notes a door's arrival, the checkpoint since taken in play.
        for (const auto& [name, value] : {std::pair<const char*, double>{"arrivalKnown", 1},
                                          {"arrivalX", 298},
                                          {"arrivalY", kFloor},
                                          {"arrivalPlayerX", 300},
                                          {"arrivalCheckpoint", 0},
                                          {"leftArrival", 1}}) {
            c.room.Set(c.controller, name, value);
        }
        c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
        c.room.Set(c.block, "x", 340);
        c.Die();
        c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
        const auto respawned = static_cast<int32_t>(c.room.Global("plyrObject"));
        ASSERT_EQ(c.room.Get(respawned, "x"), 100);
        c.room.Set(respawned, "x", 100 + k.moved);
        c.room.Frames(k.lived);
        c.room.Set(respawned, "isDeath", 1);
        c.room.Frames(1);
        ASSERT_EQ(c.Count("oPlayer"), 0);
        c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
        const auto again = static_cast<int32_t>(c.room.Global("plyrObject"));
        EXPECT_EQ(c.room.Get(again, "x"), k.toArrival ? 300 : 100);
        EXPECT_EQ(c.room.Get(again, "y"), kFloor);
        EXPECT_EQ(c.room.Get(again, "plyrFacingDir"), k.toArrival ? 1 : -1);
        EXPECT_EQ(c.room.Global("inControl"), again);
        EXPECT_EQ(c.room.Get(c.block, "x"), 300);
        EXPECT_EQ(c.saves.Sections("checkpoint").at("Player").at("safeX"), k.toArrival ? "300.000000" : "100.000000");
    }
}

TEST(Checkpoint, ControlStaysWithTheBlockThatHadIt) {
    CheckpointRoom c;
    c.room.SetGlobal("inControl", c.block);
    c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
    c.Die();
    c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
    EXPECT_EQ(c.room.Global("inControl"), c.block);
    EXPECT_NE(c.room.Global("plyrObject"), c.player);
}

TEST(Checkpoint, WithoutAFileTheNewPlayerStandsAtTheSpawnPointWithControl) {
    CheckpointRoom c;
    c.room.SetGlobal("spawnX", 64);
    c.room.SetGlobal("spawnY", kFloor);
    c.room.Set(c.block, "x", 340);
    c.Die();
    c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
    const auto fresh = static_cast<int32_t>(c.room.Global("plyrObject"));
    EXPECT_EQ(c.room.Get(fresh, "x"), 64);
    EXPECT_EQ(c.room.Get(fresh, "y"), kFloor);
    EXPECT_EQ(c.room.Global("inControl"), fresh);
    EXPECT_EQ(c.room.Get(c.block, "x"), 340);
    EXPECT_EQ(c.room.Global("hasWand"), 1);
}

// Values of a damaged checkpoint that would strand the new player keep their
// defaults, each with a line: a safe place or unit place outside the room
// (2048 by 2048 here), a facing that is not -1 or 1, a unit in control that
// is nothing in the room, counts out of their ranges.
TEST(Checkpoint, ADamagedFileCannotStrandTheNewPlayer) {
    {
        CheckpointRoom c;
        c.room.SetGlobal("spawnX", 64);
        c.room.SetGlobal("spawnY", kFloor);
        c.saves.Put("checkpoint",
                    "[ROOM]\r\noControlBlock_1_x=\"1e30\"\r\noControlBlock_1_y=\"5000\"\r\n"
                    "[Player]\r\nsafeX=\"1e30\"\r\nsafeY=\"-3\"\r\nfacingDir=\"1e30\"\r\nbunnyCount=\"40\"\r\n"
                    "secretCount=\"-2\"\r\n[Misc]\r\ninControl=\"123456\"\r\n");
        c.Die();
        c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
        const auto fresh = static_cast<int32_t>(c.room.Global("plyrObject"));
        EXPECT_EQ(c.room.Get(fresh, "x"), 64);
        EXPECT_EQ(c.room.Get(fresh, "y"), kFloor);
        EXPECT_EQ(c.room.Get(fresh, "plyrFacingDir"), 1) << "as the player's creation gives it";
        EXPECT_EQ(c.room.Global("inControl"), fresh);
        EXPECT_EQ(c.room.Global("bunnyCount"), 2);
        EXPECT_EQ(c.room.Global("secretCount"), 1);
        EXPECT_EQ(c.room.Get(c.block, "x"), 300);
        EXPECT_EQ(c.room.Get(c.block, "y"), 96);
        const std::string said = c.saves.Output();
        for (const char* key : {"oControlBlock_1_x", "oControlBlock_1_y", "safeX", "safeY", "facingDir", "bunnyCount",
                                "secretCount", "inControl"}) {
            EXPECT_NE(said.find(key), std::string::npos) << key << " in " << said;
        }
    }
    // In range they are taken: the room's edge, the other facing, a repeater's turn in control.
    CheckpointRoom edge;
    const double repeater = edge.Create("oRepeater", 200, 96);
    edge.saves.Put("checkpoint",
                   "[Player]\r\nsafeX=\"2048\"\r\nsafeY=\"0\"\r\nfacingDir=\"-1\"\r\n[Misc]\r\ninControl=\"" +
                       Fixed(repeater) + "\"\r\n");
    edge.Die();
    edge.room.Run(edge.controller, qbl_Script_scSafeBufferLoad);
    const auto back = static_cast<int32_t>(edge.room.Global("plyrObject"));
    EXPECT_EQ(edge.room.Get(back, "x"), 2048);
    EXPECT_EQ(edge.room.Get(back, "y"), 0);
    EXPECT_EQ(edge.room.Get(back, "plyrFacingDir"), -1);
    EXPECT_EQ(edge.room.Global("inControl"), repeater);
    EXPECT_EQ(edge.saves.Output(), "");
}

TEST(Checkpoint, ALoadWhileThePlayerLivesMakesNoSecondPlayer) {
    CheckpointRoom c;
    c.room.SetGlobal("inControl", c.block);
    c.room.Run(c.controller, qbl_Script_scSafeBufferSave);
    c.room.SetGlobal("inControl", c.player);
    c.room.Set(c.player, "x", 150);  // the player's own entries are written, never read
    c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
    EXPECT_EQ(c.room.Get(c.player, "x"), 150);
    EXPECT_EQ(c.Count("oPlayer"), 1);
    EXPECT_EQ(c.room.Global("plyrObject"), c.player);
    EXPECT_EQ(c.room.Global("inControl"), c.block) << "as the file says";
}

// A laser block's stored turn is kept only as the game writes it, a whole
// multiple of 90 from 0 to 2^24, in the save and the checkpoint alike (they
// share the read); any other keeps the block's turn with a line saying so.
// Kept, 1e300 would turn the spring's angle difference infinite and the
// block and its beam to NaN.
TEST(Checkpoint, ALaserBlocksStoredTurnIsKeptOnlyAsTheGameWritesIt) {
    const struct {
        const char* stored;
        bool kept;
    } kCases[] = {{"1e300", false}, {"-90", false},   {"45", false},      {"16777260", false},
                  {"90", true},     {"450", true},    {"16777170", true}, {"0", true}};
    for (const bool checkpoint : {false, true}) {
        for (const auto& k : kCases) {
            SCOPED_TRACE(std::string(checkpoint ? "checkpoint " : "save ") + k.stored);
            CheckpointRoom c;
            c.room.Set(c.laser, "blckRotateTarget", 180);
            c.room.Set(c.laser, "blckRotateCurrent", 180);
            const std::string line = std::string("oControlBlockLaser_1_rotate=\"") + k.stored + "\"\r\n";
            if (checkpoint) {
                c.saves.Put("checkpoint", "[ROOM]\r\n" + line);
                c.Die();
                c.room.Run(c.controller, qbl_Script_scSafeBufferLoad);
            } else {
                c.saves.Put("save.sav", "[rmTest]\r\n" + line);
                c.room.Run(c.controller, qbl_Script_scLoadGame, {0, 1, 0});
            }
            const double turn = k.kept ? std::stod(k.stored) : 180;
            EXPECT_EQ(c.room.Get(c.laser, "blckRotateTarget"), turn);
            EXPECT_EQ(c.room.Get(c.laser, "blckRotateCurrent"), checkpoint ? turn : 180);
            EXPECT_EQ(c.saves.Output().find("oControlBlockLaser_1_rotate") != std::string::npos, !k.kept) << c.saves.Output();
            c.room.Frames(2);
            EXPECT_TRUE(std::isfinite(c.room.Get(c.laser, "blckRotateCurrent")));
            EXPECT_TRUE(std::isfinite(c.room.Get(c.laser, "image_angle")));
        }
    }
}

}  // namespace
