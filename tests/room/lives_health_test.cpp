// lives and health fire their "no more" events on the crossing to none only.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/room_run_fixture.h"
#include "runner/core/variables.h"
#include "runner/room/builtin_variables.h"

namespace {

using roomtest::Game;

qbw::GameData WithNoMoreEvents() {
    qbw::GameData g = Game::Make();
    for (int number : {6, 9}) g.AddEvent(roomtest::kPlain, 7, number, qbw::ObjectEntryName("obj_plain", "7", number));
    return g;
}

// Goes through the variable's setter, which is what fires the events; the test writes g_Run
// directly to set a starting value without firing any. The name must be in the table built by
// Variable_BuiltIn_Init.
bool Assign(const char* name, double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return Variable_BuiltIn_Record(Variable_BuiltIn_Find(name))->setter(nullptr, INT32_MIN, &v);
}

// Counts trace entries that begin with the given text, so "7.6" matches that event for any object
// and "7.6 obj_plain" narrows it.
size_t Fired(const roomtest::Trace& t, const std::string& event) {
    return size_t(std::count_if(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(event, 0) == 0; }));
}

TEST(LivesAndHealth, TheEventFiresOnceOnTheCrossingToNone) {
    roomtest::FakeTime time;
    Game game(WithNoMoreEvents());
    ASSERT_TRUE(game.loaded);
    Variable_BuiltIn_Free();
    Variable_BuiltIn_Init();
    const RunState saved = g_Run;
    StartFirstRoom();
    // Take empties the trace, so entries from the room start do not reach the counts below.
    game.Take();

    g_Run.lives = 1;
    Assign("lives", 0);
    EXPECT_EQ(Fired(game.Take(), "7.6 obj_plain"), 1u);
    g_Run.lives = -1;
    Assign("lives", 0);
    EXPECT_EQ(Fired(game.Take(), "7.6"), 0u) << "from the start value -1";
    g_Run.lives = 3;
    Assign("lives", 2);
    EXPECT_EQ(Fired(game.Take(), "7.6"), 0u);

    // Handlers see the new value.
    int seen = 99;
    // The hook runs inside Assign, so seeing -2 proves the value is stored before the event fires.
    game.hooks[{roomtest::kPlain, 7, 9}] = [&](CInstance*) { seen = int(g_Run.health); };
    g_Run.health = 5;
    Assign("health", -2);
    EXPECT_EQ(Fired(game.Take(), "7.9 obj_plain"), 1u);
    EXPECT_EQ(seen, -2);
    g_Run.health = 0;
    Assign("health", -5);
    EXPECT_EQ(Fired(game.Take(), "7.9"), 0u) << "already none";

    g_Run = saved;
    Variable_BuiltIn_Free();
}

}  // namespace
