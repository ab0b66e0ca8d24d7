// The laser maker (its beam steered by its trigger link, its look) and the
// laser catcher (on while some beam ends on it, one sound on each edge and
// a hum loop while on), and the beam's hums around a death: the dead player
// stops them and frees their emitters, and the next end step makes both
// emitters again.
#include <set>
#include <string>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/puzzle_room.h"
#include "game/qbl.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_voice.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::PuzzleRoom;

constexpr double kNoone = -4;

void PresetBeamGlobals(GameRoom& room) {
    room.Preset("plyrObject", kNoone);
    room.Preset("inputMethod", 0);
    room.Preset("debugMode", 0);
    room.Preset("timeTicker", 0);
}

int32_t ShooterOf(const GameRoom& room, int32_t maker) { return static_cast<int32_t>(room.Get(maker, "blckLaserInstance")); }

// The sound builtins stood in for: every node alive, each play a new voice
// that plays until stopped, a choice takes the first.
class FakeSounds {
public:
    FakeSounds() : m_recorder({"audio_emitter_exists", "audio_play_sound_on", "choose", "audio_is_playing", "audio_stop_sound"}) {
        m_recorder.Answer("audio_emitter_exists", [](const BuiltinCall&) { return 1; });
        m_recorder.Answer("choose", [](const BuiltinCall& c) { return c.args[0]; });
        m_recorder.Answer("audio_play_sound_on", [this](const BuiltinCall& c) {
            const double voice = 500000.0 + double(m_played.size());
            m_played.push_back({c.args.at(1), voice});
            m_playing.insert(voice);
            return voice;
        });
        m_recorder.Answer("audio_is_playing", [this](const BuiltinCall& c) { return double(m_playing.count(c.args.at(0))); });
        m_recorder.Answer("audio_stop_sound", [this](const BuiltinCall& c) {
            m_playing.erase(c.args.at(0));
            return 0.0;
        });
    }
    // How many times the sound was started since the last Clear.
    int Plays(const char* sound) const {
        int n = 0;
        for (const auto& [s, v] : m_played) n += s == GameRoom::SoundIndex(sound);
        return n;
    }
    // The voice of the sound's last start, -1 for none.
    double Voice(const char* sound) const {
        double voice = -1;
        for (const auto& [s, v] : m_played) {
            if (s == GameRoom::SoundIndex(sound)) voice = v;
        }
        return voice;
    }
    bool Playing(double voice) const { return m_playing.count(voice) > 0; }
    void Silence(double voice) { m_playing.erase(voice); }
    void Clear() { m_played.clear(); }

private:
    BuiltinRecorder m_recorder;
    std::vector<std::pair<double, double>> m_played;  // sound, voice
    std::set<double> m_playing;
};

// A maker with no link shoots from its first step in its placed direction
// and animates; its look follows its design (a design outside 0 to 3 keeps
// the sewer maker). Turned at run time, the beam turns in the same step.
TEST(LaserMaker, AnUnlinkedMakerShootsFromItsFirstStep) {
    const struct {
        double design;
        const char* sprite;
    } designs[] = {{0, "sLaserMakerSewer"}, {1, "sLaserMakerGrass"}, {2, "sLaserMakerLibrary"},
                   {3, "sLaserMakerLibrary2"}, {3.7, "sLaserMakerLibrary2"}, {7, "sLaserMakerSewer"}};
    for (const auto& d : designs) {
        GameRoom room;
        PresetBeamGlobals(room);
        room.Preset("roomDesign", d.design);
        const int32_t maker = room.Place("oLaserMaker", 320, 320);
        room.Start();
        const int32_t shooter = ShooterOf(room, maker);
        EXPECT_EQ(room.Get(maker, "targetTrigger"), maker);
        EXPECT_EQ(room.Get(maker, "triggerActive"), 0);
        EXPECT_EQ(room.Get(maker, "startActive"), 1);
        EXPECT_EQ(room.Get(maker, "myDesign"), d.design);
        EXPECT_EQ(room.Get(maker, "init"), 0);
        EXPECT_EQ(room.Get(maker, "phyMaterial"), 0);
        room.Set(maker, "image_angle", 90);
        room.Frames(1);
        EXPECT_EQ(room.Get(maker, "sprite_index"), GameRoom::SpriteIndex(d.sprite)) << d.design;
        EXPECT_EQ(room.Get(maker, "image_speed"), 0.5);
        EXPECT_EQ(room.Get(shooter, "laserShoot"), 1);
        EXPECT_EQ(room.Get(shooter, "laserStartDir"), 90);
        EXPECT_EQ(room.Get(shooter, "pointCount"), 1);
        EXPECT_EQ(qbl::GetAt(room.Instance(shooter), qbl::v::pointListY, 1), 320 - 1000);
        room.Set(maker, "image_angle", 180);
        room.Frames(1);
        EXPECT_EQ(qbl::GetAt(room.Instance(shooter), qbl::v::pointListX, 1), 320 - 1000) << "turned in the same step";
    }
}

// Linked to the floor button, a maker reads the press a step late (makers
// step before buttons): it stops in the frame after the button's press step
// and shows its first frame; with startActive 0 it shoots only while pressed.
TEST(LaserMaker, ALinkedMakerFollowsTheButtonAStepLate) {
    for (const double startActive : {1.0, 0.0}) {
        PuzzleRoom p;
        PresetBeamGlobals(p.room);
        const int32_t maker = p.room.Place("oLaserMaker", 320, 64);
        p.Start();
        const int32_t shooter = ShooterOf(p.room, maker);
        p.Link(maker, p.button);
        p.room.Set(maker, "startActive", startActive);
        const double on = startActive, off = 1 - startActive;
        p.room.Frames(2);
        EXPECT_EQ(p.room.Get(shooter, "laserShoot"), on);
        EXPECT_EQ(p.room.Get(shooter, "pointCount"), on);
        p.Press();
        p.room.Frames(1);
        ASSERT_EQ(p.room.Get(p.button, "triggerActive"), 1);
        EXPECT_EQ(p.room.Get(shooter, "pointCount"), on) << "the press step";
        p.room.Frames(1);
        EXPECT_EQ(p.room.Get(shooter, "laserShoot"), off);
        EXPECT_EQ(p.room.Get(shooter, "pointCount"), off);
        EXPECT_EQ(p.room.Get(maker, "image_speed"), off * 0.5);
        if (off == 0) {
            EXPECT_EQ(p.room.Get(maker, "image_index"), 0);
            EXPECT_EQ(p.room.Get(shooter, "laserHit"), shooter);
        }
    }
}

// A maker whose beam has been destroyed steers nothing: its steps go on
// (the writes to the missing beam are skipped, not the run's end), it still
// animates while engaged and rests while not.
TEST(LaserMaker, AMakerWhoseBeamIsGoneGoesOnWithoutIt) {
    PuzzleRoom p;
    PresetBeamGlobals(p.room);
    const int32_t maker = p.room.Place("oLaserMaker", 320, 64);
    p.Start();
    p.Link(maker, p.button);
    p.room.Frames(1);
    CallByName(p.room, ShooterOf(p.room, maker), "instance_destroy", {});
    p.room.Frames(2);
    EXPECT_EQ(game_test::LiveInstancesOf("oLaserShooter").size(), 0u);
    EXPECT_EQ(p.room.Get(maker, "image_speed"), 0.5);
    p.Press();
    p.room.Frames(2);
    EXPECT_EQ(p.room.Get(maker, "active"), 1);
    EXPECT_EQ(p.room.Get(maker, "image_speed"), 0);
    EXPECT_EQ(p.room.Get(maker, "image_index"), 0);
}

// A catcher (box 464..495 x 304..335) between two makers facing it. It
// turns on in the step after the first cast, with one switch-on sound and
// the hum; it stays on, silent, while either beam ends on it, and goes off
// a step after the last one leaves, with one switch-off sound and the hum
// stopped. A hum silenced by something else is started again.
TEST(LaserCatcher, IsOnFromTheNextStepWhileEitherBeamEndsOnIt) {
    GameRoom room;
    PresetBeamGlobals(room);
    const int32_t catcher = room.Place("oLaserCatcher", 480, 320);
    const int32_t left = room.Place("oLaserMaker", 320, 320);
    const int32_t right = room.Place("oLaserMaker", 640, 320);
    room.Start();
    room.Set(right, "image_angle", 180);
    room.Set(catcher, "image_angle", 90);
    EXPECT_EQ(room.Get(catcher, "soHum"), -1);
    EXPECT_EQ(room.Get(catcher, "init"), 0);
    FakeSounds sounds;
    room.Frames(1);
    EXPECT_EQ(room.Get(ShooterOf(room, left), "laserHit"), catcher);
    EXPECT_EQ(room.Get(ShooterOf(room, right), "laserHit"), catcher);
    EXPECT_EQ(qbl::GetAt(room.Instance(ShooterOf(room, right)), qbl::v::pointListX, 1), 496);
    EXPECT_EQ(room.Get(catcher, "triggerActive"), 0) << "the beams cast after its step";
    EXPECT_EQ(room.Get(catcher, "shadowRot"), 90);
    room.Frames(1);
    EXPECT_EQ(room.Get(catcher, "triggerActive"), 1);
    EXPECT_EQ(room.Get(catcher, "image_index"), 1);
    EXPECT_EQ(sounds.Plays("soLaserBlock_Activate_1"), 1);
    EXPECT_EQ(sounds.Plays("soLaser_Hum_Switch"), 1);
    EXPECT_EQ(room.Get(catcher, "soOn"), sounds.Voice("soLaserBlock_Activate_1"));
    const double hum = room.Get(catcher, "soHum");
    EXPECT_EQ(hum, sounds.Voice("soLaser_Hum_Switch"));

    room.Set(left, "startActive", 0);
    room.Frames(3);
    EXPECT_EQ(room.Get(catcher, "triggerActive"), 1) << "one beam still ends on it";
    EXPECT_EQ(sounds.Plays("soLaserBlock_Activate_1"), 1);
    EXPECT_EQ(sounds.Plays("soLaser_Hum_Switch"), 1) << "the hum loops on";
    sounds.Silence(hum);
    room.Frames(1);
    EXPECT_EQ(sounds.Plays("soLaser_Hum_Switch"), 2) << "started again";

    room.Set(right, "startActive", 0);
    room.Frames(1);
    EXPECT_EQ(room.Get(catcher, "triggerActive"), 1) << "the last beam's end of the frame before";
    room.Frames(1);
    EXPECT_EQ(room.Get(catcher, "triggerActive"), 0);
    EXPECT_EQ(room.Get(catcher, "image_index"), 0);
    EXPECT_EQ(sounds.Plays("soLaserBlock_Deactivate_1"), 1);
    EXPECT_FALSE(sounds.Playing(room.Get(catcher, "soHum")));
    room.Frames(2);
    EXPECT_EQ(sounds.Plays("soLaserBlock_Deactivate_1"), 1);
}

// A beam that passes a laser block and then ends on the catcher lights it;
// one ending on a wall in front of it does not.
TEST(LaserCatcher, ABeamLightsItWhereverItEndsOnIt) {
    for (const bool wallInFront : {false, true}) {
        GameRoom room;
        PresetBeamGlobals(room);
        const int32_t catcher = room.Place("oLaserCatcher", 600, 128);
        const int32_t block = room.Place("oControlBlockLaser", 600, 320);
        if (wallInFront) room.Place("oWall", 584, 192);
        room.Place("oLaserMaker", 320, 320);
        room.Start();
        room.Set(block, "blckNoLaserTicks", 0);
        room.Set(block, "blckRotateTarget", 90);
        FakeSounds sounds;
        room.Frames(2);
        EXPECT_EQ(room.Get(catcher, "triggerActive"), wallInFront ? 0 : 1) << wallInFront;
    }
}

// The catcher's debug view: its node's falloff circles (128 and 256) in green.
TEST(LaserCatcher, DrawsItsNodeInGreenWhenNodesAreShown) {
    GameRoom room;
    PresetBeamGlobals(room);
    room.Preset("showNodes", 1);
    const int32_t catcher = room.Place("oLaserCatcher", 480, 320);
    room.Start();
    BuiltinRecorder draws({"draw_self", "draw_circle", "draw_set_colour"});
    qbl_Object_oLaserCatcher_Draw_0(room.Instance(catcher), room.Instance(catcher));
    ASSERT_EQ(draws.Of("draw_self").size(), 1u);
    const std::vector<BuiltinCall> circles = draws.Of("draw_circle");
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].args[2], 128);
    EXPECT_EQ(circles[1].args[2], 256);
    EXPECT_EQ(draws.Of("draw_set_colour")[0].args, (std::vector<double>{32768}));
}

class LaserHums : public game_test::GameAudioTest {
protected:
    static bool Playing(double voice) { return Audio_IsPlaying(static_cast<int32_t>(voice)); }
    static bool Exists(double emitter) { return Audio_EmitterExists(static_cast<int32_t>(emitter)); }
    void StartRoom() {
        PresetBeamGlobals(room);
        wall = room.Place("oWall", 480, 304);
        maker = room.Place("oLaserMaker", 320, 320);
        Start(room);
        LoadAudioGroupOne();
        shooter = ShooterOf(room, maker);
    }
    double Get(const char* name) const { return room.Get(shooter, name); }
    GameRoom room;
    int32_t wall = -1, maker = -1, shooter = -1;
};

// The hums start with the beam, the maker's at the maker and the other at
// the beam's end; a death stops both and frees both emitters, and the next
// end step makes two new emitters (not a node some other instance took in
// between) and starts the loops again. Switched off, the hums go on.
TEST_F(LaserHums, ADeathStopsThemAndTheNextEndStepStartsThemAgain) {
    StartRoom();
    room.Frames(1);
    const double shoot = Get("soShoot"), hit = Get("soHit");
    const double caster = Get("caster"), hitNode = Get("hit");
    ASSERT_TRUE(Playing(shoot));
    ASSERT_TRUE(Playing(hit));
    EXPECT_EQ(CallByName(room, wall, "audio_emitter_get_x", {hitNode}), 479);
    EXPECT_EQ(CallByName(room, wall, "audio_emitter_get_x", {caster}), 320);

    CallByName(room, wall, "instance_create", {400, 400, double(GameRoom::ObjectIndex("oDeadPlayer"))});
    EXPECT_FALSE(Playing(shoot));
    EXPECT_FALSE(Playing(hit));
    EXPECT_FALSE(Exists(caster));
    EXPECT_FALSE(Exists(hitNode));
    // Another instance is given a node now: one of the numbers just freed.
    const double taken = room.Run(wall, qbl_Script_scNodeCreate);
    EXPECT_TRUE(taken == caster || taken == hitNode) << taken;

    room.Frames(1);
    EXPECT_TRUE(Exists(Get("caster")));
    EXPECT_TRUE(Exists(Get("hit")));
    EXPECT_NE(Get("caster"), taken);
    EXPECT_NE(Get("hit"), taken);
    EXPECT_NE(Get("caster"), Get("hit"));
    EXPECT_TRUE(Playing(Get("soShoot")));
    EXPECT_TRUE(Playing(Get("soHit")));

    room.Set(maker, "startActive", 0);
    room.Frames(3);
    EXPECT_EQ(Get("pointCount"), 0);
    EXPECT_TRUE(Playing(Get("soShoot"))) << "switched off, the hums go on";
    EXPECT_TRUE(Playing(Get("soHit")));
}

// At room end the shooter stops both loops and frees both emitters.
TEST_F(LaserHums, RoomEndStopsThemAndFreesTheEmitters) {
    StartRoom();
    room.Frames(1);
    const double shoot = Get("soShoot"), hit = Get("soHit");
    const double caster = Get("caster"), hitNode = Get("hit");
    ASSERT_TRUE(Playing(shoot));
    qbl_Object_oLaserShooter_Other_5(room.Instance(shooter), room.Instance(shooter));
    EXPECT_FALSE(Playing(shoot));
    EXPECT_FALSE(Playing(hit));
    EXPECT_FALSE(Exists(caster));
    EXPECT_FALSE(Exists(hitNode));
}

}  // namespace
