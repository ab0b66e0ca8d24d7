// Sound nodes on the audio system (OpenAL Soft's loopback device): the
// falloff each creation gives, the model set again every time, playing on a
// live or freed node, the count of creations and frees, and the units' node
// check with audio on and with audio off.
#include <AL/al.h>

#include <optional>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_services.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/core/variables.h"
#include "runner/core/launch_options.h"
#include "runner/graphics/device.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/object/instance.h"
#include "runner/run/startup.h"
#include "support/audio_loopback.h"

namespace {

using game_test::GameRoom;

class SoundNodes : public game_test::GameAudioTest {};

// A script's result as the runner sees it: none when it is left undefined.
std::optional<double> Result(GameRoom& room, int32_t id, CompiledScriptFn script, std::vector<double> args) {
    // Sized in full before the loop, because pointers keeps addresses into this vector and a
    // reallocation would leave them dangling.
    std::vector<RValue> values(args.size());
    std::vector<RValue*> pointers;
    for (size_t i = 0; i < args.size(); ++i) {
        values[i] = qbl::RealValue(args[i]);
        pointers.push_back(&values[i]);
    }
    RValue result{};
    // A script that returns without writing its result leaves this kind in place, which is how the
    // caller gets an empty optional instead of a number.
    result.kind = VALUE_UNDEFINED;
    CInstance* inst = room.Instance(id);
    // The instance stands as both self and other. With no arguments the count is 0 and the pointer
    // array is empty.
    script(inst, inst, &result, static_cast<int>(args.size()), pointers.data());
    return qbl::AnswerOf(result);
}

// Reads state of the current OpenAL context, so a context must be current when this is called.
int DistanceModel() { return alGetInteger(AL_DISTANCE_MODEL); }

TEST_F(SoundNodes, CreationUsesItsArgumentsOnlyWhenThreeAreGiven) {
    // Only a call with exactly three arguments overrides 96/256/1. The two- and four-argument rows
    // pass values unlike those defaults, so a script that used some of them would fail here: {50,
    // 70} must still give 96 and 256.
    struct Case {
        std::vector<double> args;
        double reference, maximum, factor;
    } cases[] = {
        {{}, 96, 256, 1},
        {{60, 180, 2}, 60, 180, 2},
        {{50, 70}, 96, 256, 1},
        {{10, 20, 3, 4}, 96, 256, 1},
    };
    GameRoom room;
    const int32_t owner = room.Place("oShootPrompt", 300, 200);
    Start(room);
    // Nothing is freed inside the loop, so each creation takes the next slot: 0, 1, 2, 3. The
    // owner's node variable is overwritten each time while the earlier emitters stay alive.
    double expectedNode = 0;
    for (const Case& c : cases) {
        const std::optional<double> node = Result(room, owner, qbl_Script_scNodeCreate, c.args);
        ASSERT_TRUE(node.has_value()) << c.args.size() << " arguments";
        EXPECT_EQ(*node, expectedNode) << "the lowest free emitter slot";
        // The id is both returned and stored on the calling instance, along with the falloff
        // values it was made with.
        EXPECT_EQ(room.Get(owner, "node"), expectedNode);
        EXPECT_EQ(room.Get(owner, "falloffReference"), c.reference) << c.args.size() << " arguments";
        EXPECT_EQ(room.Get(owner, "falloffMax"), c.maximum);
        EXPECT_EQ(room.Get(owner, "falloffFactor"), c.factor);
        const CAudioEmitter* e = Audio_GetEmitter(static_cast<int32_t>(*node));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->referenceDistance, c.reference);
        EXPECT_EQ(e->maxDistance, c.maximum);
        EXPECT_EQ(e->falloffFactor, c.factor);
        // The emitter starts at the calling instance's position, without a step call.
        EXPECT_EQ(e->x, 300);
        EXPECT_EQ(e->y, 200);
        ++expectedNode;
    }
    EXPECT_EQ(room.Global("audioNodes"), 4);
}

TEST_F(SoundNodes, EveryCreationSetsTheLinearModelAgain) {
    GameRoom room;
    const int32_t owner = room.Place("oShootPrompt", 0, 0);
    Start(room);
    room.Run(owner, qbl_Script_scNodeCreate);
    EXPECT_EQ(DistanceModel(), AL_LINEAR_DISTANCE);
    // Changes the model behind the script's back, so the next check passes only if the second
    // creation sets it again. That creation passes three arguments, which covers the other way of
    // calling the script too.
    alDistanceModel(AL_EXPONENT_DISTANCE);
    room.Run(owner, qbl_Script_scNodeCreate, {60, 180, 1});
    EXPECT_EQ(DistanceModel(), AL_LINEAR_DISTANCE);
}

TEST_F(SoundNodes, StepMovesTheEmitter) {
    GameRoom room;
    const int32_t owner = room.Place("oShootPrompt", 0, 0);
    Start(room);
    const double node = room.Run(owner, qbl_Script_scNodeCreate);
    room.Run(owner, qbl_Script_scNodeStep, {node, 40, -12});
    const CAudioEmitter* e = Audio_GetEmitter(static_cast<int32_t>(node));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->x, 40);
    EXPECT_EQ(e->y, -12);
    EXPECT_EQ(e->z, 0);
}

TEST_F(SoundNodes, PlayGivesAVoiceOnALiveNodeAndUndefinedOnAFreedOne) {
    GameRoom room;
    const int32_t owner = room.Place("oShootPrompt", 0, 0);
    Start(room);
    const double node = room.Run(owner, qbl_Script_scNodeCreate);
    const double sound = 0;  // FX_SAVE, in the default group
    const std::optional<double> voice = Result(room, owner, qbl_Script_scNodePlay, {sound, 0, node});
    ASSERT_TRUE(voice.has_value());
    EXPECT_GE(*voice, 400000) << "a voice id";
    // The script leaves the node id in the caller's i, so a caller's own i does not survive a
    // play.
    EXPECT_EQ(room.Get(owner, "i"), node);

    room.Run(owner, qbl_Script_scNodeFree, {node});
    // A marker that is no node id: finding the node in i afterwards proves the script wrote it
    // even though nothing was played.
    room.Set(owner, "i", -7);
    EXPECT_EQ(Result(room, owner, qbl_Script_scNodePlay, {sound, 0, node}), std::nullopt);
    EXPECT_EQ(room.Get(owner, "i"), node);
}

TEST_F(SoundNodes, FreesAreCountedAndFreeAllFreesEveryIdUpToTheCount) {
    GameRoom room;
    const int32_t owner = room.Place("oShootPrompt", 0, 0);
    Start(room);
    for (int n = 0; n < 3; ++n) room.Run(owner, qbl_Script_scNodeCreate);
    // Three creations gave ids 0, 1 and 2 and a count of 3; this free brings the count to 2, which
    // is also the highest id still alive.
    room.Run(owner, qbl_Script_scNodeFree, {0});
    EXPECT_EQ(room.Global("audioNodes"), 2);
    ASSERT_TRUE(Audio_EmitterExists(1));
    ASSERT_TRUE(Audio_EmitterExists(2));

    room.Run(owner, qbl_Script_scNodeFreeAll);
    EXPECT_FALSE(Audio_EmitterExists(1));
    EXPECT_FALSE(Audio_EmitterExists(2)) << "the count itself is freed too";
    // Freeing all leaves the count as it was. The loop variable ends one past it, at 3, because id
    // 2 is included.
    EXPECT_EQ(room.Global("audioNodes"), 2);
    EXPECT_EQ(room.Get(owner, "i"), 3);

    // A second free of one node counts again.
    room.Run(owner, qbl_Script_scNodeFree, {1});
    room.Run(owner, qbl_Script_scNodeFree, {1});
    // Node 1 was already gone after the free-all, so the count follows calls to the script and not
    // live emitters: 2, then 1, then 0.
    EXPECT_EQ(room.Global("audioNodes"), 0);
}

// The unit parent's step makes a node when its own is gone, once.
TEST_F(SoundNodes, AUnitMakesANewNodeOnlyWhenItsEmitterIsGone) {
    GameRoom room;
    const int32_t unit = room.Place("oParUnit", 100, 100);
    Start(room);
    // Several frames, so that a node made again on each step would show as a count above 1.
    room.Frames(3);
    EXPECT_EQ(room.Global("audioNodes"), 1);
    const double node = room.Get(unit, "node");
    ASSERT_TRUE(Audio_EmitterExists(static_cast<int32_t>(node)));
    room.Set(unit, "x", 132);
    room.Frames(1);
    EXPECT_EQ(Audio_GetEmitter(static_cast<int32_t>(node))->x, 132) << "kept at the unit";

    // Freed through the runner and not through scNodeFree, so the count stays at 1 and the
    // replacement raises it to 2 with only one emitter alive.
    Audio_EmitterFree(static_cast<int32_t>(node));
    room.Frames(3);
    EXPECT_EQ(room.Global("audioNodes"), 2);
    // The id is read again, but the lowest free slot is handed out, so it can equal the old one;
    // the count is what shows the remake.
    EXPECT_TRUE(Audio_EmitterExists(static_cast<int32_t>(room.Get(unit, "node"))));
}

// With audio off the emitter builtins answer nothing: the node holds undefined
// and is not made again every step.
TEST_F(SoundNodes, WithAudioOffANodeIsUndefinedAndNotMadeAgain) {
    GameRoom room;
    const int32_t unit = room.Place("oParUnit", 100, 100);
    Start(room, false);
    EXPECT_EQ(Result(room, unit, qbl_Script_scNodeCreate, {}), std::nullopt);
    // Looks at the raw slot, since room.Get yields a number and would hide the kind. The slot
    // index is the variable's id less the base.
    EXPECT_EQ(RValue_Kind(&room.Instance(unit)->GetSlotRef(qbl::v::node.id - kVariableSlotBase)), VALUE_UNDEFINED);
    // The creation is counted even though no emitter came of it.
    EXPECT_EQ(room.Global("audioNodes"), 1);
    room.Frames(5);
    EXPECT_EQ(room.Global("audioNodes"), 1);
    EXPECT_EQ(Result(room, unit, qbl_Script_scNodePlay, {0, 0, room.Get(unit, "node")}), std::nullopt);
}

using game_test::CallByName;

// The debug view: outlined circles at the node's two falloff distances in
// the caller's colour, the colour white again afterwards.
TEST_F(SoundNodes, DrawCirclesTheFalloffInTheColourGiven) {
    GameRoom room;
    const int32_t owner = room.Place("oShootPrompt", 0, 0);
    Start(room);
    // Set before the window is created, and put back at the end because the options are global to
    // the test process.
    g_Launch.headless = true;
    ASSERT_TRUE(Runner_CreateWindow());
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
    room.Run(owner, qbl_Script_scNodeCreate, {20, 60, 1});
    // With the centre at (100, 100) and radii 20 and 60, the circles' leftmost points are at x 80
    // and 40 and their topmost at y 80 and 40.
    room.Run(owner, qbl_Script_scNodeStep, {room.Get(owner, "node"), 100, 100});
    room.Run(owner, qbl_Script_scNodeDraw, {255});
    // Red somewhere within a pixel of the circle's point on each radius; black between them.
    auto redNear = [&](int x, int y) {
        // Searching a 3 by 3 block allows for rounding when the outline is rasterised.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (CallByName(room, owner, "draw_getpixel", {double(x + dx), double(y + dy)}) == 255) return true;
            }
        }
        return false;
    };
    // Left of and above the node, clear of its name written to the right and below.
    EXPECT_TRUE(redNear(80, 100)) << "reference";
    EXPECT_TRUE(redNear(100, 80)) << "reference";
    EXPECT_TRUE(redNear(40, 100)) << "maximum";
    EXPECT_TRUE(redNear(100, 40)) << "maximum";
    // This point lies 40 from the centre, between the two radii, so a filled outer circle would
    // colour it.
    EXPECT_EQ(CallByName(room, owner, "draw_getpixel", {60, 100}), 0) << "outlines only";
    EXPECT_EQ(CallByName(room, owner, "draw_get_colour", {}), 16777215);
    GR_D3D_Release();
    GR_Window_Destroy();
    g_Launch.headless = false;
}

TEST(ObjectNames, NameAnObjectOrSayUndefined) {
    GameRoom room;
    const int32_t owner = room.Place("oShootPrompt", 0, 0);
    room.Start();
    int index = -1;
    ASSERT_TRUE(Function_Find("object_get_name", &index));
    struct Case {
        double object;
        // Besides a real object, one index below the valid range and one far beyond it.
        const char* name;
    } cases[] = {{static_cast<double>(GameRoom::ObjectIndex("oCamera")), "oCamera"}, {-1, "<undefined>"}, {100000, "<undefined>"}};
    CInstance* inst = room.Instance(owner);
    for (const Case& c : cases) {
        RValue arg = qbl::RealValue(c.object);
        RValue* args[] = {&arg};
        RValue name{};
        Function_CallByIndex(inst, inst, &name, 1, index, args);
        // Must hold before pRefString is read, as that member is meaningful only for a string.
        ASSERT_EQ(RValue_Kind(&name), VALUE_STRING);
        EXPECT_STREQ(name.pRefString->m_thing, c.name);
        // Released only after the comparison, which reads the characters the result holds.
        RValue_Free(&name);
    }
}

}  // namespace
