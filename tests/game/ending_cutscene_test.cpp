// The ending in the game's own rmEnding: its set-up room run for the
// globals (what was collected set after it), then the ending entered
// directly and stepped headless. Step k runs with `tick` k - 1; the sounds
// of a step are noted under that tick.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/call_recorder.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/play_room.h"
#include "runner/audio/audio_system.h"
#include "runner/core/value.h"
#include "runner/library/ini_builtins.h"
#include "runner/room/room_table.h"
#include "runner/run/room_switch.h"
#include "support/test_support.h"
#include "tools/input_recording.h"

namespace {

using game_test::CallRecorder;
using game_test::GameRoom;
using game_test::LiveInstancesOf;
using game_test::RoomIndex;

// Virtual-key codes, which for letters equal the capital's ASCII code. X is the confirm key here;
// Z, R and Q are the debug keys.
constexpr uint8_t kX = 88, kZ = 90, kR = 82, kQ = 81;

// Filled by position, so the order of the fields matters: {3, 1, 0, 1, 5} is 3 bunnies, the skull,
// no watering can, the book and 5 eyes. Fields left out are 0, so {} means nothing found.
struct Collected {
    double bunnies = 0, skull = 0, can = 0, book = 0, eyes = 0;
};

// A running game that stands in rmEnding with no step of it taken yet, so tick is still 0 when a
// test gets it. Each test builds its own, and the destructor undoes the audio switch.
struct Ending {
    explicit Ending(const Collected& c, double debugMode = 0)
        : folders(std::filesystem::path(QB_GAME_DATA_FILE).parent_path().string(), save.path()) {
        // The tests judge sounds by the recorded audio_play_sound calls, so no audio output is
        // needed.
        Audio_SetEnabled(false);
        room.UseDataFile(QB_GAME_DATA_FILE);
        // The folders have to be in place before the first room runs. The hook captures this,
        // which is fine because folders is constructed before the constructor's body starts.
        room.BeforeFirstRoom([this] { folders.Install(); });
        room.Start();
        // Set between Start and the switch: the set-up room must not run after them, and the
        // cutscene takes its own bunnyCount, gotSkull, gotBook and secretCount from them when
        // rmEnding is entered.
        room.SetGlobal("bunnyCount", c.bunnies);
        room.SetGlobal("hasSkull", c.skull);
        room.SetGlobal("hasWateringCan", c.can);
        room.SetGlobal("hasBook", c.book);
        room.SetGlobal("secretCount", c.eyes);
        room.SetGlobal("debugMode", debugMode);
        SwitchRoom(RoomIndex("rmEnding"));
        // No frame is run between the switch and this lookup, which is why the first step a test
        // makes is the one of tick 0.
        Find();
    }
    ~Ending() {
        // The body of a destructor runs before the members are destroyed, so an ini file left open
        // is closed while its temporary folder still exists.
        Ini_CloseOpen();
        Audio_SetEnabled(true);
    }
    // Has to be called again after a room restart, because the restarted room has a new cutscene
    // instance with another id. A failed ASSERT returns from this function alone: the caller goes
    // on with the old id, which is -1 the first time.
    void Find() {
        const auto found = LiveInstancesOf("oEndingCutscene");
        ASSERT_EQ(found.size(), 1u);
        cutscene = found[0]->id;
    }
    double Get(const char* name) const { return room.Get(cutscene, name); }
    // Read after a step, this is the tick the next step will run with: 1 after the step of tick 0.
    double Tick() const { return Get("tick"); }

    // The order of these members is needed: folders is initialised from save.path(), so save must
    // be declared first. Destruction goes the other way, so the room goes first and the temporary
    // folder last.
    qbtest::TempDir save;
    game_test::GameFolders folders;
    GameRoom room;
    int32_t cutscene = -1;
};

// The sounds Note looks for. One that is not listed is ignored even if it plays, so a new sound of
// the ending must be added here to be checked. A listed one missing from a test's full expected
// map, such as soEnd_Amb, must stay unheard in the recorded steps.
const char* const kEndingSounds[] = {
    "soEnd_Amb",          "soEnd_Bucket_MoveUp", "soEnd_Bucket_Glitch",    "soEnd_Bucket_Drop",
    "soEnd_Bucket_Crash", "soEnd_Bucket_Rumble", "musEnding",              "soBucket_Stop",
    "soPlayer_Jump_Stone_1", "soPlayer_Land_Grass_1", "soPlayer_Hat_Off", "soBunny_Hop_1",
    "soBunny_Hop_2",      "soBunny_Hop_3",       "soBunny_Land_1",         "soBunny_Land_2",
    "soBunny_Land_3",     "soEnd_Bunny_Text",    "soEnd_Bunny_1",          "soEnd_Bunny_2",
    "soEnd_Bunny_3",      "soEnd_Bunny_4",       "soEnd_Bunny_5",          "soEnd_Bunny_6",
    "soEnd_Bunny_7",      "soEnd_Bunny_All",     "soEnd_Artefacts_Text",   "soEnd_Artefacts_Skull",
    "soEnd_Artefacts_Book", "soEnd_Artefacts_WateringCan", "soEnd_Eyes_Text", "soEnd_Secret_Count",
    "soEnd_Secret_All",   "soEnd_Results_FadeOut",
};

using Heard = std::map<std::string, std::vector<int>>;

// The hops and landings are drawn from three each: noted under one name.
std::string Family(const std::string& name) {
    // rfind with position 0 can match at the start alone, so this is a prefix test: soBunny_Hop_2
    // becomes soBunny_Hop. Without it the key would depend on which of the three was drawn.
    if (name.rfind("soBunny_Hop_", 0) == 0) return "soBunny_Hop";
    if (name.rfind("soBunny_Land_", 0) == 0) return "soBunny_Land";
    return name;
}

// Adds the tick once per matching call, so a sound played twice in one step is listed twice. It
// reads all calls recorded since the last Clear, so the caller must clear before the step, or
// older sounds are noted again under a later tick.
void Note(const CallRecorder& sounds, int tick, Heard* heard) {
    for (const auto& args : sounds.Of("audio_play_sound")) {
        for (const char* name : kEndingSounds) {
            if (args.at(0) == GameRoom::SoundIndex(name)) (*heard)[Family(name)].push_back(tick);
        }
    }
}

// Runs with 0 and with 8 bunnies because one entry depends on them: tickPlayerHatOn is 1245 or
// 1245 + 20 x 8 = 1405. The rest must be the same in both. tickPlayerHatOnDone, tickResultsEnd and
// tickToMenu are checked here as first set; later steps overwrite them, as the tests below show.
TEST(EndingCutscene, TheSetUpGivesTheTimeline) {
    for (const double bunnies : {0.0, 8.0}) {
        Ending e({bunnies, 1, 0, 1, 7});
        const struct {
            const char* name;
            double value;
        } ticks[] = {
            {"tickPlayerCreate", 120},          {"tickBlockFlicker", 220},          {"tickFloatStop", 420},
            {"tickFloatPoof", 480},             {"tickPlayerYippee1", 570},         {"tickFloatRumble", 660},
            {"tickPlayerJumpStart", 690},       {"tickPlayerJump", 698},            {"tickFloatFall", 780},
            {"tickPlayerLand", 1000},           {"tickPlayerLandEnd", 1020},        {"tickPlayerHatOff", 1140},
            {"tickBunnyCreate", 1185},          {"tickPlayerHatOn", 1245 + 20 * bunnies},
            {"tickPlayerHatOnDone", 2000},      {"tickPlayerYippee2", 2045},        {"tickFloatCrash", 2090},
            {"tickPlayerUnScare", 2120},        {"tickCreditsLogoStart", 2630},     {"tickCreditsLogoEnd", 3080},
            {"tickCreditsQuillonBitStart", 3140}, {"tickCreditsQuillonBitEnd", 3440},
            {"tickCreditsMarrowBitStart", 3500}, {"tickCreditsMarrowBitEnd", 3800},
            {"tickCreditsTesselBitStart", 3860}, {"tickCreditsTesselBitEnd", 4160},
            {"tickCreditsGrummetBitStart", 4220}, {"tickCreditsGrummetBitEnd", 4520},
            {"tickCreditsSpecThanksTitStart", 4640}, {"tickCreditsSpecThanksTitEnd", 4790},
            {"tickCreditsSpecThanksStart", 4820}, {"tickCreditsSpecThanksEnd", 5420},
            {"tickCreditsTHANKYOUStart", 5540}, {"tickCreditsTHANKYOUEnd", 6140},   {"tickResultsStart", 6380},
            {"tickResultsWIN", 6500},           {"tickResultsBunnies", 6680},       {"tickResultsArtefacts", 7040},
            {"tickResultsEyes", 7340},          {"tickResultsButton", 7580},        {"tickResultsEnd", 100000},
            {"tickToMenu", 100420},
        };
        for (const auto& t : ticks) EXPECT_EQ(e.Get(t.name), t.value) << t.name << ", " << bunnies << " bunnies";
        // The state before the first step. The -4 entries are noone: neither the player's figure
        // nor the bucket exists yet. The skull and the book are given but not the can, so a mix-up
        // with the can would show.
        const struct {
            const char* name;
            double value;
        } rest[] = {{"tick", 0},          {"endWitchInst", -4},  {"endBucket", -4},     {"bunnyCount", bunnies},
                    {"gotSkull", 1},      {"gotWateringCan", 0}, {"gotBook", 1},        {"secretCount", 7},
                    {"bunnI", 0},         {"cameraOffset", 120}, {"cameraTarget", 0},   {"whiteAlph", 1},
                    {"letterboxDist", 72}, {"letterboxTarget", 36}, {"letterboxFactor", 20},
                    {"c_grass", 122 + 233 * 256 + 97 * 65536}, {"view_wview", 321}, {"view_hview", 181}};
        for (const auto& r : rest) EXPECT_EQ(e.Get(r.name), r.value) << r.name;
        // Job titles with a person each: a name and a handle on two lines; six thanked names.
        CInstance* self = e.room.Instance(e.cutscene);
        for (int n = 0; n < 11; ++n) {
            RValue text = qbl::GetElementValue(self, qbl::v::credits, n);
            const char* t = RValue_GetStringText(&text);
            ASSERT_NE(t, nullptr) << n;
            // The text is copied before RValue_Free, since t points to characters the value may
            // own.
            const std::string s = t;
            RValue_Free(&text);
            const size_t lines = std::count(s.begin(), s.end(), '#');
            // A # is a line break in these strings, so five of them make the six thanked names.
            // This case must come before the odd one: 9 is odd too and would be expected to have a
            // single break.
            if (n == 9) {
                EXPECT_EQ(lines, 5u) << s;
            } else if (n % 2 == 1) {
                EXPECT_EQ(lines, 1u) << s;
                EXPECT_NE(s.find("#(@"), std::string::npos) << s;
            } else {
                EXPECT_EQ(lines, 0u) << s;
            }
        }
        EXPECT_EQ(LiveInstancesOf("oRenderer").size(), 1u);
        EXPECT_EQ(LiveInstancesOf("oSFXEditor").size(), 1u);
        EXPECT_EQ(LiveInstancesOf("oMusic").size(), 1u);
    }
}

// The whole ending with confirm held from the start: 3 bunnies, the skull
// and the book, 5 eyes.
TEST(EndingCutscene, HeldConfirmEndsTheResultsAt7581AndReachesTheMenuAt8001) {
    Ending e({3, 1, 0, 1, 5});
    // 8100 frames of input outlast the 8002 steps made below (ticks 0 to 8000 and one more), so
    // the key is never released during the test.
    game_test::KeyPlayback keys(std::vector<std::vector<uint8_t>>(8100, {kX}));
    CallRecorder sounds({"audio_play_sound"});
    Heard heard;
    std::map<int, double> sprite, creditAlpha;
    std::vector<int> letterbox181;
    const int menu = RoomIndex("rmMainMenu");
    int player = -1;
    for (int tick = 0; tick <= 8000; ++tick) {
        sounds.Clear();
        e.room.Frames(1);
        // Keeps the loop's tick and the game's counter together. If a step were skipped or
        // doubled, all ticks noted after it would be wrong, so the test stops here.
        ASSERT_EQ(e.Tick(), tick + 1);
        Note(sounds, tick, &heard);
        // The figure is made in the step of tick 120, so its id is read once, right after that
        // step. Earlier ticks get no entry in sprite, and reading one would give 0.
        if (tick == 120) player = static_cast<int>(e.Get("endWitchInst"));
        if (player > 0) sprite[tick] = e.room.Get(player, "sprite_index");
        creditAlpha[tick] = e.Get("creditAlpha");
        // 181 is the height of the view (view_hview), so this target closes the letterbox over the
        // whole picture.
        if (e.Get("letterboxTarget") == 181) letterbox181.push_back(tick);
        // Looked at some steps after the confirm. The button comes at 7580 and the held key counts
        // one step later, so the end moves from 100000 to 7581, and the menu follows 420 steps
        // after it: 7581 + 420 = 8001.
        if (tick == 7600) {
            EXPECT_EQ(e.Get("tickResultsEnd"), 7581);
            EXPECT_EQ(e.Get("tickToMenu"), 8001);
        }
    }
    ASSERT_EQ(Room_CurrentIndex(), RoomIndex("rmEnding")) << "through tick 8000";
    sounds.Clear();
    e.room.Frames(1);
    EXPECT_EQ(Room_CurrentIndex(), menu) << "after the step of tick 8001";

    // The landing follows from the jump's movement and is no entry of the timeline, so it is held
    // to a range and then put into the expected map. There it also proves that the sound plays
    // once. With no landing at all, at(0) throws.
    const int land = static_cast<int>(heard["soPlayer_Land_Grass_1"].at(0));
    EXPECT_GT(land, 730);
    EXPECT_LT(land, 760);
    // Compared as a whole, so an extra, missing or shifted sound fails. Three bunnies hop at 1185,
    // 1205 and 1225; the counts start 30 steps after their text, as in 6680 + 30 = 6710 for the
    // first bunny and 7340 + 30 = 7370 for the first eye. No watering can is expected, since none
    // was given.
    const Heard expected = {
        {"soEnd_Bucket_MoveUp", {120}},  {"soEnd_Bucket_Glitch", {280}},  {"soBucket_Stop", {480}},
        {"soEnd_Bucket_Rumble", {660}},  {"soPlayer_Jump_Stone_1", {690}}, {"soEnd_Bucket_Drop", {780, 780}},
        {"soPlayer_Land_Grass_1", {land}}, {"soPlayer_Hat_Off", {1140}},  {"soBunny_Hop", {1185, 1205, 1225}},
        {"soEnd_Bucket_Crash", {2080}},  {"musEnding", {2180}},           {"soEnd_Bunny_Text", {6680}},
        {"soEnd_Bunny_1", {6710}},       {"soEnd_Bunny_2", {6730}},       {"soEnd_Bunny_3", {6750}},
        {"soEnd_Artefacts_Text", {7040}}, {"soEnd_Artefacts_Skull", {7070}}, {"soEnd_Artefacts_Book", {7100}},
        {"soEnd_Eyes_Text", {7340}},     {"soEnd_Secret_Count", {7370, 7380, 7390, 7400, 7410}},
        {"soEnd_Results_FadeOut", {7581}},
    };
    // The ticks at which bunnies land are not fixed here, so their number is checked and the entry
    // removed before the exact comparison.
    Heard without = heard;
    ASSERT_EQ(without["soBunny_Land"].size(), 3u) << "every bunny comes down";
    without.erase("soBunny_Land");
    EXPECT_EQ(without, expected);
    EXPECT_EQ(LiveInstancesOf("oEndBunny").size(), 0u) << "gone with the room";

    const double S = GameRoom::SpriteIndex("sPlayer_Idle");
    EXPECT_EQ(sprite[1019], GameRoom::SpriteIndex("sPlayer_Land"));
    EXPECT_EQ(sprite[1020], S) << "LandEnd";
    EXPECT_EQ(sprite[1140], GameRoom::SpriteIndex("sPlayer_NoWand_GETINTHEHAT")) << "HatOff";
    EXPECT_EQ(sprite[2044], GameRoom::SpriteIndex("sPlayer_NoWand_Idle"));
    EXPECT_EQ(sprite[2045], GameRoom::SpriteIndex("sPlayer_Victory")) << "Yippee2";
    EXPECT_EQ(sprite[2090], GameRoom::SpriteIndex("sPlayer_Death")) << "FloatCrash";
    EXPECT_EQ(sprite[2120], GameRoom::SpriteIndex("sPlayer_NoWand_Idle")) << "UnScare";
    // Credit windows from 2630 to 6140: the opacity moves only inside them.
    EXPECT_EQ(creditAlpha[2630], 0);
    EXPECT_GT(creditAlpha[2631], 0);
    // The window runs from 2630 to 3080, so its middle is (2630 + 3080) / 2 = 2855. The value
    // peaks above 1 there.
    EXPECT_NEAR(creditAlpha[2855], 2, 1e-9) << "the middle of the logo's window";
    // 6139 is the last step inside the window that ends at 6140, so an equal value ten steps later
    // shows that nothing moved it since.
    EXPECT_EQ(creditAlpha[6150], creditAlpha[6139]) << "kept after the last window";
    EXPECT_EQ(creditAlpha[3100], creditAlpha[3079]) << "kept between windows";
    ASSERT_FALSE(letterbox181.empty());
    EXPECT_EQ(letterbox181.front(), 7582) << "closing from the step after the confirm";
}

// Nobody confirms: the results end at the placeholder 100000 (with their
// sound) and the menu comes at 100420. The 26th eye sounds the whole set.
// After tick 8000 the test moves the counter on to 99990: nothing but the
// pan and the sky happens in between.
TEST(EndingCutscene, WithoutConfirmTheResultsEndAt100000AndTheMenuComesAt100420) {
    // No key playback is set up, so no confirm arrives.
    Ending e({0, 0, 0, 0, 26});
    CallRecorder sounds({"audio_play_sound"});
    Heard heard;
    // Clears, steps, then notes, so that each sound is filed under the tick of the step that
    // played it.
    auto step = [&](int tick) {
        sounds.Clear();
        e.room.Frames(1);
        Note(sounds, tick, &heard);
    };
    for (int tick = 0; tick <= 8000; ++tick) step(tick);
    EXPECT_EQ(e.Get("tickResultsEnd"), 100000);
    EXPECT_EQ(e.Get("letterboxTarget"), 36);
    // The next step reads this value, so the loop below starts at the same number and the two stay
    // in line.
    e.room.Set(e.cutscene, "tick", 99990);
    for (int tick = 99990; tick <= 100419; ++tick) {
        step(tick);
        if (tick == 100000) {
            EXPECT_NE(e.Get("letterboxTarget"), 181) << "closing from the next step";
        }
        if (tick == 100001) {
            EXPECT_EQ(e.Get("letterboxTarget"), 181);
        }
    }
    ASSERT_EQ(Room_CurrentIndex(), RoomIndex("rmEnding"));
    EXPECT_EQ(e.Get("tickToMenu"), 100420);
    // The step of tick 100420, which is 100000 + 420.
    e.room.Frames(1);
    EXPECT_EQ(Room_CurrentIndex(), RoomIndex("rmMainMenu"));
    EXPECT_EQ(heard["soEnd_Results_FadeOut"], std::vector<int>{100000});
    EXPECT_TRUE(heard["soEnd_Bunny_1"].empty()) << "no bunny caught";
    EXPECT_TRUE(heard["soEnd_Artefacts_Skull"].empty());
    std::vector<int> counts;
    // Eyes 1 to 25 sound every 10 steps from 7370 to 7610. The 26th would be next at 7370 + 250 =
    // 7620, and there the sound for the whole set takes its place.
    for (int c = 0; c < 25; ++c) counts.push_back(7370 + 10 * c);
    EXPECT_EQ(heard["soEnd_Secret_Count"], counts);
    EXPECT_EQ(heard["soEnd_Secret_All"], std::vector<int>{7620});
}

// With nothing found no counting sound plays at all (a count below 0 is
// none), and with no bunny the empty-hat pose shows at 1185 and the hat
// goes back on at 1245.
TEST(EndingCutscene, NothingFoundCountsInSilenceAndShowsTheEmptyHat) {
    Ending e({});
    CallRecorder sounds({"audio_play_sound"});
    Heard heard;
    std::map<int, double> sprite;
    for (int tick = 0; tick <= 7700; ++tick) {
        sounds.Clear();
        e.room.Frames(1);
        Note(sounds, tick, &heard);
        // Read anew after each step. It is -4 until the figure is made, and the test for above 0
        // leaves those ticks out.
        const double player = e.Get("endWitchInst");
        if (player > 0) sprite[tick] = e.room.Get(static_cast<int32_t>(player), "sprite_index");
    }
    for (const char* counted : {"soEnd_Secret_Count", "soEnd_Secret_All", "soEnd_Bunny_1", "soEnd_Artefacts_Skull",
                                "soEnd_Artefacts_Book", "soEnd_Artefacts_WateringCan", "soBunny_Hop"}) {
        EXPECT_TRUE(heard[counted].empty()) << counted;
    }
    EXPECT_EQ(heard["soEnd_Eyes_Text"], std::vector<int>{7340});
    EXPECT_EQ(sprite[1185], GameRoom::SpriteIndex("sPlayer_NoBunnies"));
    EXPECT_EQ(sprite[1245], GameRoom::SpriteIndex("sPlayer_NoWand_GETINTHEHAT"));
    EXPECT_TRUE(LiveInstancesOf("oEndBunny").empty());
    // The 2000 of the set-up has been replaced by the time the hat is really on, which lies
    // strictly between 1274 and 1278.
    EXPECT_GT(e.Get("tickPlayerHatOnDone"), 1245 + 29);
    EXPECT_LT(e.Get("tickPlayerHatOnDone"), 1245 + 33);
}

// The bunnies hop out one every 20 steps, each further right, and land on the ground.
TEST(EndingCutscene, EightBunniesHopOutOfTheHatAndLand) {
    Ending e({8, 0, 0, 0, 0});
    // 1326 steps, the last of which runs with tick 1325 = 1185 + 20 x 7, the release of the eighth
    // bunny. It has therefore not fallen yet when its speeds are read.
    e.room.Frames(1186 + 20 * 7);
    const auto bunnies = LiveInstancesOf("oEndBunny");
    ASSERT_EQ(bunnies.size(), 8u);
    EXPECT_EQ(e.Get("bunnI"), 8);
    // Compared as floats because 0.6 x 8 has no exact binary value. The speed grows with the
    // bunny's number, which is what spreads them out to the right.
    EXPECT_FLOAT_EQ(float(e.room.Get(bunnies[7]->id, "hspeed")), float(0.6 * 8)) << "the last, released in this step";
    EXPECT_EQ(e.room.Get(bunnies[7]->id, "vspeed"), -3);
    // Long enough for the last bunny to come down as well.
    e.room.Frames(60);
    double lastX = 0;
    for (const CInstance* b : LiveInstancesOf("oEndBunny")) {
        EXPECT_EQ(e.room.Get(b->id, "y"), 140);
        EXPECT_EQ(e.room.Get(b->id, "sprite_index"), GameRoom::SpriteIndex("sBunny"));
        // Relies on the list being in the order the bunnies were made: each must lie strictly to
        // the right of the one before.
        EXPECT_GT(e.room.Get(b->id, "x"), lastX);
        lastX = e.room.Get(b->id, "x");
    }
}

// Debug keys: "Z" held runs 600 steps a second, "R" restarts the ending, "Q"
// goes to the menu; without debug mode none of them does anything.
TEST(EndingCutscene, TheDebugKeysWorkOnlyInDebugMode) {
    for (const double debug : {1.0, 0.0}) {
        Ending e({}, debug);
        // Written as "-record" writes it, so that presses are noted as presses.
        const std::string recording = e.save.file("debug.rec");
        // Each entry is a number of frames and the keys held in them: Z for frames 1 and 2, none
        // in 3, R in 4, none in 5 and 6, Q in 7. The Frames calls below add up to those same 7 and
        // must change together with this list.
        ASSERT_TRUE(qbw::WriteKeyboardRecording(recording, {{2, {kZ}}, {1, {}}, {1, {kR}}, {2, {}}, {1, {kQ}}, {1, {}}}));
        game_test::FilePlayback keys(recording);
        e.room.Frames(2);
        EXPECT_EQ(e.room.Get(e.cutscene, "room_speed"), debug ? 600 : 60) << debug;
        e.room.Frames(1);
        EXPECT_EQ(e.room.Get(e.cutscene, "room_speed"), 60) << debug;
        // The frame with R. A restart leaves a new cutscene that has made no step, so it must be
        // found again before its tick is read; otherwise the old one has simply made its 4th step.
        e.room.Frames(1);
        if (debug) {
            e.Find();
            EXPECT_EQ(e.Tick(), 0) << "restarted";
        } else {
            EXPECT_EQ(e.Tick(), 4);
        }
        // The two empty frames and the one with Q, whose room change is already done when the call
        // returns.
        e.room.Frames(3);
        EXPECT_EQ(Room_CurrentIndex(), debug ? RoomIndex("rmMainMenu") : RoomIndex("rmEnding")) << debug;
    }
}

}  // namespace
