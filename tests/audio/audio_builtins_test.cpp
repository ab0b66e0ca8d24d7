// The audio builtins through the registry, as compiled code calls them: the
// registration order, counts and flags, the game's 21 builtins, "-noaudio",
// and builtins called with fewer arguments than they read.
#include <AL/al.h>

#include <set>
#include <sstream>
#include <string>

#include <filesystem>

#include "audio/audio_fixture.h"
#include "audio/ogg_fixture.h"
#include "runner/core/launch_options.h"
#include "library/builtin_call.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_group.h"

namespace audiotest {
namespace {

using libtest::Held;
using valuetest::Real;

// The registrar's list: name and registered argument count, in order.
const char kRegistered[] =
    "sound_play 1, sound_loop 1, sound_stop 1, sound_stop_all 0, sound_isplaying 1, sound_volume 2, sound_fade 3, "
    "sound_pan 2, sound_background_tempo 1, sound_global_volume 1, sound_set_search_directory 1, sound_effect_set 2, "
    "sound_effect_chorus 8, sound_effect_compressor 7, sound_effect_echo 6, sound_effect_flanger 8, "
    "sound_effect_gargle 3, sound_effect_equalizer 4, sound_effect_reverb 5, sound_3d_set_sound_position 4, "
    "sound_3d_set_sound_velocity 4, sound_3d_set_sound_distance 3, sound_3d_set_sound_cone 7, "
    "cd_init 0, cd_present 0, cd_number 0, cd_playing 0, cd_paused 0, cd_track 0, cd_length 0, cd_track_length 1, "
    "cd_position 0, cd_track_position 0, cd_play 2, cd_stop 0, cd_pause 0, cd_resume 0, cd_set_position 1, "
    "cd_set_track_position 1, cd_open_door 0, cd_close_door 0, MCI_command 1, "
    "audio_listener_position 3, audio_listener_velocity 3, audio_listener_orientation 6, audio_emitter_position 4, "
    "audio_emitter_velocity 4, audio_system 0, audio_emitter_create 0, audio_emitter_free 1, audio_play_sound 3, "
    "audio_play_sound_on 4, audio_play_sound_at 9, audio_falloff_set_model 1, audio_stop_sound 1, "
    "audio_pause_sound 1, audio_resume_sound 1, audio_pause_all 0, audio_resume_all 0, audio_is_playing 1, "
    "audio_is_paused 1, audio_exists 1, audio_master_gain 1, audio_emitter_exists 1, audio_get_type 1, "
    "audio_emitter_gain 2, audio_emitter_pitch 2, audio_emitter_falloff 4, audio_channel_num 1, audio_play_music 2, "
    "audio_stop_music 0, audio_pause_music 0, audio_resume_music 0, audio_music_is_playing 0, audio_music_gain 2, "
    "audio_sound_gain 3, audio_sound_pitch 2, audio_stop_all 0, audio_sound_length 1, audio_emitter_get_gain 1, "
    "audio_emitter_get_pitch 1, audio_emitter_get_x 1, audio_emitter_get_y 1, audio_emitter_get_z 1, "
    "audio_emitter_get_vx 1, audio_emitter_get_vy 1, audio_emitter_get_vz 1, audio_listener_set_position 4, "
    "audio_listener_set_velocity 4, audio_listener_set_orientation 7, audio_listener_get_data 1, "
    "audio_set_master_gain 2, audio_get_master_gain 1, audio_sound_get_gain 1, audio_sound_get_pitch 1, "
    "audio_get_name 1, audio_sound_set_track_position 2, audio_sound_get_track_position 1, audio_group_load 1, "
    "audio_group_unload 1, audio_group_is_loaded 1, audio_group_load_progress 1, audio_group_name 1, "
    "audio_group_stop_all 1, audio_group_set_gain 3, audio_create_buffer_sound 6, audio_free_buffer_sound 1, "
    "audio_create_play_queue 3, audio_free_play_queue 0, audio_queue_sound 4, audio_start_recording 1, "
    "audio_stop_recording 1, audio_get_recorder_count 0, audio_get_recorder_info 1, "
    "audio_sound_get_listener_mask 1, audio_sound_set_listener_mask 2, audio_emitter_get_listener_mask 1, "
    "audio_emitter_set_listener_mask 2, audio_get_listener_mask 0, audio_set_listener_mask 1, "
    "audio_get_listener_info 0, audio_get_listener_count 0, audio_create_sync_group 1, audio_destroy_sync_group 1, "
    "audio_play_in_sync_group 4, audio_start_sync_group 1, audio_pause_sync_group 1, audio_resume_sync_group 1, "
    "audio_stop_sync_group 1, audio_sync_group_get_track_pos 1, audio_sync_group_debug 1, "
    "audio_sync_group_is_playing 1, audio_create_stream 1, audio_destroy_stream 1, audio_debug 1";

// The rows registered with flag 0.
const std::set<std::string> kFlagZero = {
    "sound_play", "sound_loop", "sound_stop", "sound_stop_all", "sound_isplaying", "sound_volume", "sound_fade",
    "sound_pan", "sound_background_tempo", "sound_global_volume", "sound_set_search_directory", "audio_play_music",
    "audio_group_load", "audio_group_unload", "audio_group_is_loaded", "audio_group_load_progress",
    "audio_group_name", "audio_group_stop_all", "audio_group_set_gain", "audio_create_buffer_sound",
    "audio_free_buffer_sound", "audio_create_play_queue", "audio_free_play_queue", "audio_queue_sound",
    "audio_start_recording", "audio_stop_recording", "audio_get_recorder_count", "audio_get_recorder_info",
    "audio_create_sync_group", "audio_destroy_sync_group", "audio_play_in_sync_group", "audio_start_sync_group",
    "audio_pause_sync_group", "audio_resume_sync_group", "audio_stop_sync_group", "audio_sync_group_get_track_pos",
    "audio_sync_group_debug", "audio_sync_group_is_playing", "audio_create_stream", "audio_destroy_stream",
    "audio_debug"};

// Parses the list above into name and count pairs, finds where sound_play sits in the registry and
// compares the records that follow one by one. Positions are relative to sound_play, so builtins
// registered ahead of it do not matter, but a row added, dropped or moved inside the block shifts
// the rest and fails on each shifted row.
TEST_F(AudioTest, TheBuiltinsAreRegisteredInOrderWithTheirCountsAndFlags) {
    Begin();
    std::vector<std::pair<std::string, int>> expected;
    std::stringstream list(kRegistered);
    std::string item;
    // Splitting at commas leaves a leading space on the items after the first; the >> below skips
    // it. The pieces of the literal must therefore keep their trailing comma, or two rows would
    // merge into one item.
    while (std::getline(list, item, ',')) {
        std::stringstream row(item);
        std::string name;
        // An item that ends after its name leaves this at -1, so a forgotten number cannot pass as
        // a count of 0.
        int count = -1;
        row >> name >> count;
        expected.emplace_back(name, count);
    }
    // Checks the test's own tables before the registry: a row lost in editing stops the test here
    // instead of quietly shortening the comparison.
    ASSERT_EQ(expected.size(), 135u);
    // A set keeps a repeated name once, so a duplicate in the table shows up as a smaller size.
    ASSERT_EQ(kFlagZero.size(), 41u);
    int first = -1;
    // Asserted because first would otherwise stay -1 and the loop would ask for records from
    // there.
    ASSERT_TRUE(Function_Find("sound_play", &first));
    int flagZero = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const BuiltinFunctionRecord* r = Function_Record(first + int(i));
        // Asserted, not expected: the lines below dereference r.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->name, expected[i].first) << "row " << i;
        EXPECT_EQ(r->argumentCount, expected[i].second) << r->name;
        // The set's count is 0 or 1, so a name in the set expects flag 0 and any other name
        // expects flag 1.
        EXPECT_EQ(r->flag, kFlagZero.count(r->name) ? 0 : 1) << r->name;
        flagZero += r->flag == 0;
    }
    // Catches what the row checks cannot: a name in the set that matches no row in the list. The
    // rows could then all agree while only 40 records carried flag 0.
    EXPECT_EQ(flagZero, 41);
}

// Every builtin the game's code calls, in one sitting as a room would.
TEST_F(AudioTest, TheGamesBuiltinsWorkThroughTheRegistry) {
    // State carries from step to step: e, v and on are used again further down, and the voice ids
    // 400001 and 400002 expected below hold only while no other sound is played earlier in this
    // test.
    Begin();
    const double e = Num("audio_emitter_create");
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Num("audio_emitter_exists", {e}), 1);
    Do("audio_emitter_position", {e, 10, 20, 0});
    EXPECT_EQ(Num("audio_emitter_get_x", {e}), 10);
    EXPECT_EQ(Num("audio_emitter_get_y", {e}), 20);
    Do("audio_emitter_falloff", {e, 50, 500, 2});
    // Emitter 0 is the one e names. The pointer is kept to check the three falloff values, which
    // arrive in the order reference, maximum, factor, and again later to check which emitter a
    // voice hangs on.
    const CAudioEmitter* em = Audio_GetEmitter(0);
    EXPECT_EQ(em->referenceDistance, 50.0f);
    EXPECT_EQ(em->maxDistance, 500.0f);
    EXPECT_EQ(em->falloffFactor, 2.0f);
    Do("audio_falloff_set_model", {4});
    // Read back from OpenAL itself, so the test shows that model 4 reaches the library and is not
    // merely remembered by the runner.
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
    Do("audio_listener_position", {1, 2, 3});
    // The look-at vector comes first, then the up vector.
    Do("audio_listener_orientation", {0, 0, -1, 0, -1, 0});
    const CAudioListener& l = *g_Audio.listener;
    EXPECT_EQ(std::vector<float>({l.x, l.y, l.z}), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(std::vector<float>({l.lookAtX, l.lookAtY, l.lookAtZ, l.upX, l.upY, l.upZ}),
              std::vector<float>({0, 0, -1, 0, -1, 0}));

    const double v = Num("audio_play_sound", {kLong, 1, 1});
    EXPECT_EQ(v, 400001);
    EXPECT_EQ(Num("audio_is_playing", {v}), 1);
    // The emitter comes first here, then the sound. The voice before it has not been stopped, and
    // this one takes the next id.
    const double on = Num("audio_play_sound_on", {e, kShort, 0, 1});
    EXPECT_EQ(on, 400002);
    EXPECT_EQ(VoiceById(400002)->emitter, em);
    // With 0 as the last argument the new gain reads 0.25 straight away, with no tick in between.
    Do("audio_sound_gain", {v, 0.25, 0});
    EXPECT_EQ(VoiceById(400001)->gain, 0.25f);
    Do("audio_sound_set_track_position", {v, 0.25});
    // The position is compared within 0.001, while the gain above must match exactly.
    EXPECT_NEAR(Audio_GetTrackPos(400001), 0.25f, 1e-3);
    Held name;
    CallBuiltin(name, "audio_get_name", {kLong});
    EXPECT_EQ(name.text(), "snd_long");

    // Group 0 counts as loaded although nothing here loaded it; group 1 does not.
    EXPECT_EQ(Num("audio_group_is_loaded", {0}), 1);
    EXPECT_EQ(Num("audio_group_is_loaded", {1}), 0);
    // Empties the log, so that the comparison below sees the load's message alone.
    TakeLog();
    EXPECT_EQ(Num("audio_group_load", {1}), 0) << "no group file";
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Failed to load audiogroup1.dat"});
    // Changes the gain of the group's sounds, which is kept apart from a voice's own gain: kLong
    // goes to 0.5 here, while its voice was given 0.25 above.
    Do("audio_group_set_gain", {0, 0.5, 0});
    EXPECT_EQ(g_Audio.sounds.Get(kShort)->gain, 0.5f);
    EXPECT_EQ(g_Audio.sounds.Get(kLong)->gain, 0.5f);
    EXPECT_EQ(g_Audio.sounds.Get(kGroupOne)->gain, 1.0f) << "another group";

    // Stopping by voice id marks that voice alone. Both voices can still be looked up afterwards
    // because no tick runs before the end of the test.
    Do("audio_stop_sound", {v});
    EXPECT_EQ(VoiceById(400001)->stopCounter, 1);
    EXPECT_EQ(VoiceById(400002)->stopCounter, 0);
    Do("audio_stop_all");
    EXPECT_EQ(VoiceById(400002)->stopCounter, 1) << "a soft stop";
    // Frees the emitter that em points to, so em is not read after this.
    Do("audio_emitter_free", {e});
    EXPECT_EQ(Num("audio_emitter_exists", {e}), 0);
}

// Right after a stop: a voice id names no playing voice at once, while a
// sound's softly stopped voices count as playing until the next tick.
TEST_F(AudioTest, IsPlayingRightAfterAStopAndAfterTheTick) {
    // One start serves the three cases, so each round has to end with nothing of kLong still
    // playing.
    Begin();
    struct Case {
        const char* stop;
        bool byVoice;  // audio_stop_sound of the voice, else of the sound
    } const cases[] = {{"audio_stop_sound", true}, {"audio_stop_sound", false}, {"audio_stop_all", false}};
    for (const Case& c : cases) {
        // Each round plays anew and asks about its own voice id.
        const double v = Num("audio_play_sound", {kLong, 1, 1});
        ASSERT_EQ(Num("audio_is_playing", {v}), 1) << c.stop;
        // Compared as std::string so that the text decides, not the pointers. audio_stop_all takes
        // no arguments, and byVoice has no effect in its case.
        if (std::string(c.stop) == "audio_stop_all") Do(c.stop, {});
        else Do(c.stop, {c.byVoice ? v : double(kLong)});
        EXPECT_EQ(Num("audio_is_playing", {v}), 0) << c.stop << " " << c.byVoice;
        EXPECT_EQ(Num("audio_is_playing", {kLong}), 1) << c.stop << " " << c.byVoice;
        // Besides ending the stopped voice, this clears the way for the next case: a voice left
        // over from this round could make the next check on kLong pass for the wrong reason.
        SoundTick();
        EXPECT_EQ(Num("audio_is_playing", {v}), 0) << c.stop << " " << c.byVoice;
        EXPECT_EQ(Num("audio_is_playing", {kLong}), 0) << c.stop << " " << c.byVoice;
    }
}

TEST_F(AudioTest, UnderNoAudioTheBuiltinsDoNothingButEveryGroupCountsAsLoaded) {
    // Switched off before Begin, so that the start-up itself already runs without audio.
    Audio_SetEnabled(false);
    Begin();
    // The kind is checked rather than the number, since 0 is a real emitter id: the first emitter
    // created with audio on gets it.
    EXPECT_EQ(Kind("audio_emitter_create"), VALUE_UNDEFINED);
    EXPECT_EQ(Kind("audio_emitter_exists", {0}), VALUE_UNDEFINED);
    EXPECT_EQ(Kind("audio_play_sound", {kShort, 1, 0}), VALUE_UNDEFINED);
    EXPECT_EQ(Kind("audio_group_load", {1}), VALUE_UNDEFINED);
    // Looks past the returned value: the create call left no emitter behind either.
    EXPECT_EQ(g_Audio.emitters.Count(), 0);
    // With audio on, the same question about group 1 answers 0 until the group is loaded. Here it
    // answers 1 although the load just above did nothing.
    EXPECT_EQ(Num("audio_group_is_loaded", {1}), 1) << "the game waits for group 1 before it leaves its first room";
    TakeLog();
    Do("audio_play_music", {0, 1});
    Do("cd_init");
    EXPECT_EQ(Num("cd_present"), 0) << "CD audio is never switched off: it answers, with no disc";
    EXPECT_TRUE(TakeLog().empty()) << "the deprecated rows are switched off";
    SND_Quit();
}

// Checks two kinds of row: those that have nothing to return but still give the caller a real 0,
// and the music rows, which answer and log a notice.
TEST_F(AudioTest, RowsWithoutAValueAnswerZeroAndDeprecatedRowsSaySo) {
    Begin();
    TakeLog();
    // No sync group is created in this test, so the group rows are also being called with an id
    // that names nothing.
    for (const char* name : {"audio_destroy_sync_group", "audio_start_sync_group", "audio_stop_sync_group",
                             "audio_pause_sync_group", "audio_resume_sync_group", "audio_sync_group_debug",
                             "audio_debug"}) {
        EXPECT_EQ(Num(name, {0}), 0) << name;
    }
    // Drops whatever the loop logged; the comparison below wants exactly two lines, in call order.
    TakeLog();
    EXPECT_EQ(Num("audio_music_is_playing"), 0);
    Do("audio_music_gain", {1, 0});
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"audio_music_is_playing :: deprecated function",
                                                   "audio_music_gain :: deprecated function"}));
    // With the current system chosen the legacy rows do nothing at all.
    Do("sound_play", {0});
    Do("sound_isplaying", {12});
    // Unlike the music rows above, these do not even log a deprecation notice.
    EXPECT_TRUE(TakeLog().empty());
}

// Follows one group from creation to destruction, with the overlay flags checked while it plays.
TEST_F(AudioTest, TheSyncGroupRowsReachTheGroupsAndTheOverlaySwitches) {
    // Copied before Begin, so that the music file is already in the game folder when the audio
    // starts.
    std::filesystem::copy_file(OggPath(kMono), s_gameFolder + "snd_music.ogg");
    Begin();
    EXPECT_EQ(Num("audio_create_sync_group", {1}), 0);
    // Here 0 means success and -1 a refusal, as the next call shows. Adding a sound does not start
    // the group: it reports not playing until audio_start_sync_group.
    EXPECT_EQ(Num("audio_play_in_sync_group", {0, kMusic}), 0) << "two arguments behave as four";
    EXPECT_EQ(Num("audio_play_in_sync_group", {0, kShort, 0, 0}), -1) << "not an Ogg sound";
    EXPECT_EQ(Num("audio_sync_group_is_playing", {0}), 0);
    EXPECT_EQ(Num("audio_start_sync_group", {0}), 0);
    EXPECT_EQ(Num("audio_sync_group_is_playing", {0}), 1);
    // -1 keeps an unknown group distinct from one standing at position 0.
    EXPECT_EQ(Num("audio_sync_group_get_track_pos", {7}), -1) << "no such group";
    // The answer is 0 whatever the switch does; the effect shows in the overlay flags.
    EXPECT_EQ(Num("audio_debug", {1}), 0);
    EXPECT_EQ(g_Launch.debugOverlayFlags, 16);
    Num("audio_sync_group_debug", {0});
    // The group's overlay replaces the one set before: 16 becomes 32, not 48.
    EXPECT_EQ(g_Launch.debugOverlayFlags, 32);
    // A group of -1 turns the overlay off, leaving no flag set.
    Num("audio_sync_group_debug", {-1});
    EXPECT_EQ(g_Launch.debugOverlayFlags, 0);
    Num("audio_stop_sync_group", {0});
    EXPECT_EQ(Num("audio_sync_group_is_playing", {0}), 0);
    Num("audio_destroy_sync_group", {0});
    // A destroyed group's id answers as one that never existed, like 7 above.
    EXPECT_EQ(Num("audio_sync_group_get_track_pos", {0}), -1);
}

// Calls builtins with fewer arguments than they read, whatever count they are registered with:
// none for audio_get_listener_info, one of nine for audio_play_sound_at, none for
// audio_emitter_get_x.
TEST_F(AudioTest, MissingArgumentsReadAsUndefinedNeverPastTheArguments) {
    Begin();
    // Registered with 0 arguments, reads one: the missing one is undefined.
    Held info;
    // The helper runs the call and hands back the text of the runtime error it raised, which lets
    // the test go on after it.
    const std::string error = valuetest::RuntimeErrorOf([&] { CallBuiltin(info, "audio_get_listener_info", {}); });
    EXPECT_NE(error, "") << "an undefined argument is a type error";
    // Nine read, one given: the play reads eight undefined values.
    Held at;
    // The error text is ignored here: what counts is that the result is still a real number,
    // whether or not the undefined values raise an error.
    valuetest::RuntimeErrorOf([&] { CallBuiltin(at, "audio_play_sound_at", {kShort}); });
    EXPECT_EQ(at.kind(), VALUE_REAL);
    Held pair;
    // The missing emitter id does not spoil the result, which is a plain real 0.
    valuetest::RuntimeErrorOf([&] { CallBuiltin(pair, "audio_emitter_get_x", {}); });
    EXPECT_EQ(pair.kind(), VALUE_REAL);
    EXPECT_EQ(pair.real(), 0) << "emitter 0 does not exist";
}

}  // namespace
}  // namespace audiotest
