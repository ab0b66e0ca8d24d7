// The drain pipes and the nature sounds on the audio system (OpenAL Soft's
// loopback device): each one's node (falloff and place), its looping voice,
// the node made again with its loop when its emitter is freed, the room end
// that stops only a started loop, the small pipe's sprite by design and the
// debug circles. Then the game's rooms that hold these objects, the water,
// the dust and the particles, run with audio off for 600 frames.
#include <filesystem>
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/entries.h"
#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_voice.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"

namespace {

using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

class SoundScenery : public game_test::GameAudioTest {
protected:
    // Made after the audio starts, as a room's placed instances are once it runs.
    int32_t Make(GameRoom& room, int32_t at, const char* object, double x, double y) {
        return int32_t(CallByName(room, at, "instance_create", {x, y, double(GameRoom::ObjectIndex(object))}));
    }
    // The emitter and the loop's voice an instance holds, checked.
    static void ExpectNode(GameRoom& room, int32_t id, double reference, double maximum, double x, double y) {
        const CAudioEmitter* e = Audio_GetEmitter(int32_t(room.Get(id, "node")));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->referenceDistance, reference);
        EXPECT_EQ(e->maxDistance, maximum);
        EXPECT_EQ(e->falloffFactor, 1);
        EXPECT_EQ(e->x, x);
        EXPECT_EQ(e->y, y);
    }
    static void ExpectLoop(GameRoom& room, int32_t id, const char* sound) {
        const CAudioVoice* voice = Audio_GetVoice(int32_t(room.Get(id, "soLoop")));
        ASSERT_NE(voice, nullptr) << sound;
        EXPECT_EQ(voice->soundId, GameRoom::SoundIndex(sound));
        EXPECT_TRUE(voice->loop);
        EXPECT_TRUE(Audio_VoiceIsPlaying(voice));
        EXPECT_EQ(voice->emitter, Audio_GetEmitter(int32_t(room.Get(id, "node"))));
    }
    static bool Playing(GameRoom& room, int32_t at, double voice) {
        return CallByName(room, at, "audio_is_playing", {voice}) > 0.5;
    }
};

// The small pipe: node 64/256/1 at its centre, moved every step; sprite by
// the room's design on the first step.
TEST_F(SoundScenery, TheSmallPipeLeaksFromItsCentreInItsDesignsSprite) {
    const struct {
        double design;
        const char* sprite;
    } cases[] = {{0, "sDrainAlpha"}, {1, "sDrainAlphaGrass"}, {2, "sDrainAlpha"}, {3, "sDrainAlpha"}};
    for (const auto& c : cases) {
        GameRoom room;
        room.Preset("roomDesign", c.design);
        const int32_t at = room.Place("oWall", 0, 0);
        Start(room);
        LoadAudioGroupOne();
        const int32_t pipe = Make(room, at, "oDrainPipe", 100, 60);
        EXPECT_FLOAT_EQ(room.Get(pipe, "image_speed"), 0.2f);
        EXPECT_EQ(room.Get(pipe, "init"), 0);
        ExpectNode(room, pipe, 64, 256, 100, 60);
        ExpectLoop(room, pipe, "soDrainPipe_Leak");
        room.Frames(1);
        EXPECT_EQ(room.Get(pipe, "sprite_index"), GameRoom::SpriteIndex(c.sprite)) << c.design;
        ExpectNode(room, pipe, 64, 256, 116, 76);
        room.Set(pipe, "x", 300);
        room.Frames(1);
        ExpectNode(room, pipe, 64, 256, 316, 76);
        EXPECT_EQ(room.Global("audioNodes"), 1);
    }
}

// A freed emitter: a new node with the default falloff, and the loop started
// on it again (the small pipe and the nature sounds at the centre, the large
// pipes at the top-left corner).
TEST_F(SoundScenery, ALostNodeIsMadeAgainWithItsLoop) {
    const struct {
        const char* object;
        const char* sound;
        double reference, maximum, dx;
        bool moves;
    } cases[] = {
        {"oDrainPipe", "soDrainPipe_Leak", 64, 256, 16, true},
        {"oDrainPipeLarge", "soDrainpipe_Leaking", 128, 320, 32, false},
        {"oDrainPipeLargeGrass", "soDrainpipe_Leaking", 128, 320, 32, false},
        {"oNatureSounds", "soEnd_Amb", 128, 640, 16, true},
    };
    for (const auto& c : cases) {
        GameRoom room;
        const int32_t at = room.Place("oWall", 0, 0);
        Start(room);
        LoadAudioGroupOne();
        const int32_t owner = Make(room, at, c.object, 200, 100);
        room.Frames(1);
        ExpectNode(room, owner, c.reference, c.maximum, 200 + c.dx, 100 + c.dx);
        ExpectLoop(room, owner, c.sound);
        room.Set(owner, "x", 240);
        room.Frames(1);
        ExpectNode(room, owner, c.reference, c.maximum, c.moves ? 240 + c.dx : 200 + c.dx, 100 + c.dx);

        const double oldNode = room.Get(owner, "node"), oldLoop = room.Get(owner, "soLoop");
        CallByName(room, at, "audio_emitter_free", {oldNode});
        room.Frames(1);
        EXPECT_TRUE(Audio_EmitterExists(int32_t(room.Get(owner, "node")))) << c.object;
        EXPECT_NE(room.Get(owner, "soLoop"), oldLoop) << c.object;
        const double x = c.moves ? 240 + c.dx : 240, y = c.moves ? 100 + c.dx : 100;
        ExpectNode(room, owner, 96, 256, x, y);
        ExpectLoop(room, owner, c.sound);
        EXPECT_EQ(room.Global("audioNodes"), 2) << "one node made again, once";
        room.Frames(3);
        EXPECT_EQ(room.Global("audioNodes"), 2);
    }
}

// Room end stops the loop and frees the node; the ambience, which starts no
// loop, stops nothing (another voice of any sound plays on).
TEST_F(SoundScenery, RoomEndStopsOnlyAStartedLoopAndFreesTheNode) {
    GameRoom room;
    const int32_t at = room.Place("oWall", 0, 0);
    Start(room);
    LoadAudioGroupOne();
    for (const char* object : {"oDrainPipe", "oDrainPipeLarge", "oDrainPipeLargeGrass", "oNatureSounds", "oNatureAmbience"}) {
        const double other = CallByName(room, at, "audio_play_sound", {0, 0, 1});
        ASSERT_TRUE(Playing(room, at, other));
        const int32_t owner = Make(room, at, object, 64, 64);
        const double nodes = room.Global("audioNodes");
        const double node = room.Get(owner, "node");
        ASSERT_TRUE(Audio_EmitterExists(int32_t(node))) << object;
        const bool loops = std::string(object) != "oNatureAmbience";
        const double loop = loops ? room.Get(owner, "soLoop") : -1;
        if (loops) {
            ASSERT_TRUE(Playing(room, at, loop)) << object;
        }
        CInstance* inst = room.Instance(owner);
        const std::string name = object;
        if (name == "oDrainPipe") qbl_Object_oDrainPipe_Other_5(inst, inst);
        if (name == "oDrainPipeLarge") qbl_Object_oDrainPipeLarge_Other_5(inst, inst);
        if (name == "oDrainPipeLargeGrass") qbl_Object_oDrainPipeLargeGrass_Other_5(inst, inst);
        if (name == "oNatureSounds") qbl_Object_oNatureSounds_Other_5(inst, inst);
        if (name == "oNatureAmbience") qbl_Object_oNatureAmbience_Other_5(inst, inst);
        if (loops) {
            EXPECT_FALSE(Playing(room, at, loop)) << object;
        }
        EXPECT_TRUE(Playing(room, at, other)) << object << ": only its own loop stops";
        EXPECT_FALSE(Audio_EmitterExists(int32_t(node))) << object;
        EXPECT_EQ(room.Global("audioNodes"), nodes - 1) << object;
        CallByName(room, at, "audio_stop_sound", {other});
        CallByName(room, owner, "instance_destroy", {});
    }
}

// A pipe made before its sound's group is loaded starts nothing (the play
// gives 0); its room end stops no voice of sound 0, which 0 would name.
TEST_F(SoundScenery, RoomEndOfALoopThatNeverStartedStopsNothing) {
    GameRoom room;
    const int32_t at = room.Place("oWall", 0, 0);
    Start(room);
    const double other = CallByName(room, at, "audio_play_sound", {0, 0, 1});
    ASSERT_TRUE(Playing(room, at, other));
    for (const char* object : {"oDrainPipe", "oDrainPipeLarge"}) {
        const int32_t pipe = Make(room, at, object, 64, 64);
        EXPECT_EQ(room.Get(pipe, "soLoop"), 0) << object << ": nothing started";
        CInstance* inst = room.Instance(pipe);
        if (std::string(object) == "oDrainPipe") qbl_Object_oDrainPipe_Other_5(inst, inst);
        if (std::string(object) == "oDrainPipeLarge") qbl_Object_oDrainPipeLarge_Other_5(inst, inst);
        EXPECT_TRUE(Playing(room, at, other)) << object;
    }
}

// The ambience: a wide node where it stands, nothing played, never moved.
TEST_F(SoundScenery, TheAmbienceIsAWideSilentNode) {
    GameRoom room;
    const int32_t at = room.Place("oWall", 0, 0);
    Start(room);
    const int32_t ambience = Make(room, at, "oNatureAmbience", 500, 400);
    room.Frames(2);
    ExpectNode(room, ambience, 1024, 2048, 500, 400);
    EXPECT_EQ(CallByName(room, at, "audio_is_playing", {double(GameRoom::SoundIndex("soEnd_Amb"))}), 0);
}

// With node debugging on: two circles of the node's radii in the object's colour.
TEST_F(SoundScenery, NodesAreDrawnOnlyWhileShown) {
    const struct {
        const char* object;
        double colour, reference, maximum;
        bool draws;
    } cases[] = {{"oDrainPipe", 65280, 64, 256, true},
                 {"oDrainPipeLarge", 65280, 128, 320, true},
                 {"oNatureSounds", 65280, 128, 640, false},
                 {"oNatureAmbience", 16711935, 1024, 2048, false}};
    for (const auto& c : cases) {
        for (const double shown : {0.0, 1.0}) {
            GameRoom room;
            const int32_t at = room.Place("oWall", 0, 0);
            Start(room);
            const int32_t owner = Make(room, at, c.object, 32, 32);
            room.SetGlobal("showNodes", shown);
            BuiltinRecorder draws({"draw_self", "draw_circle", "draw_set_colour", "draw_text"});
            CInstance* inst = room.Instance(owner);
            const std::string name = c.object;
            if (name == "oDrainPipe") qbl_Object_oDrainPipe_Draw_0(inst, inst);
            if (name == "oDrainPipeLarge") qbl_Object_oDrainPipeLarge_Draw_0(inst, inst);
            if (name == "oNatureSounds") qbl_Object_oNatureSounds_Draw_0(inst, inst);
            if (name == "oNatureAmbience") qbl_Object_oNatureAmbience_Draw_0(inst, inst);
            EXPECT_EQ(draws.Of("draw_self").size(), c.draws ? 1u : 0u) << c.object;
            const auto circles = draws.Of("draw_circle");
            if (shown == 0) {
                EXPECT_TRUE(circles.empty()) << c.object;
                continue;
            }
            ASSERT_EQ(circles.size(), 2u) << c.object;
            EXPECT_EQ(circles[0].args[2], c.reference);
            EXPECT_EQ(circles[1].args[2], c.maximum);
            EXPECT_EQ(draws.Of("draw_set_colour").front().args[0], c.colour) << c.object;
        }
    }
}

// The main shaft's nature sounds, from the game's own file.
TEST_F(SoundScenery, TheMainShaftsAmbienceSitsAtItsPlace) {
    qbtest::TempDir save;
    game_test::GameFolders folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path());
    GameRoom room(Game_FillDescriptor);
    room.UseDataFile(QB_GAME_DATA_FILE);
    room.BeforeFirstRoom([&folders] { folders.Install(); });
    Start(room);
    SwitchRoom(game_test::RoomIndex("rmMainShaft"));
    room.Frames(2);
    const std::vector<CInstance*> sounds = LiveInstancesOf("oNatureSounds");
    ASSERT_EQ(sounds.size(), 1u);
    ExpectNode(room, sounds[0]->id, 128, 640, 1040, 1536);
    ExpectLoop(room, sounds[0]->id, "soEnd_Amb");
}

// With audio off ("-noaudio") every node holds undefined and no step makes
// one again: each room with these objects runs 600 frames without a runtime
// error (which would end the run), and the node count does not grow.
TEST_F(SoundScenery, TheirRoomsRunWithAudioOff) {
    for (const char* name : {"rmMainShaft", "rmGrassLand", "rmGrassLand2", "rmGrassLand3", "rmGrassLand3A",
                             "rmGrassLand3AB", "rmGrassLand4", "rmGrassShrine", "rmGrassSecret", "rmGrassBonus"}) {
        qbtest::TempDir save;
        game_test::GameFolders folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path());
        GameRoom room(Game_FillDescriptor);
        room.UseDataFile(QB_GAME_DATA_FILE);
        room.BeforeFirstRoom([&folders] { folders.Install(); });
        Start(room, false);
        const int index = game_test::RoomIndex(name);
        ASSERT_GE(index, 0) << name;
        SwitchRoom(index);
        room.Frames(1);
        const double nodes = room.Global("audioNodes");
        room.Frames(599);
        ASSERT_EQ(std::string(Room_Name(Room_CurrentIndex())), name);
        EXPECT_LE(room.Global("audioNodes"), nodes) << name;
        for (CInstance* dust : LiveInstancesOf("oAmbientDust")) EXPECT_EQ(room.Get(dust->id, "init"), 1) << name;
        for (CInstance* water : LiveInstancesOf("oWater")) {
            const double width = room.Get(water->id, "width");
            for (int i = 0; i < int(room.Get(water->id, "num")); ++i) {
                const double p = qbl::GetAt(water, qbl::v::p, i);
                EXPECT_TRUE(p >= 0 && p <= width - 1) << name;
            }
        }
    }
}

}  // namespace
