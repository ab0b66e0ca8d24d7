// The async stage: finished records delivered as "other" events with
// async_load, progress events of records being received, posted maps, and
// images downloaded for the sprite and background tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/room_run_fixture.h"
#include "runner/core/value.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/library/http_requests.h"
#include "runner/run/async_stage.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"
#include "support/fake_maps.h"

namespace roomtest {
namespace {

// Adds the "other" events (type 7) that the tests listen for to the base game. obj_plain also gets
// number 68, so a test that sees no 68 fire knows that the stage held it back and not that a
// handler was lacking.
qbw::GameData WithAsyncEvents() {
    qbw::GameData g = Game::Make();
    auto ev = [&](int object, int number) {
        g.AddEvent(object, 7, number, qbw::ObjectEntryName(g.objects[size_t(object)].name, "7", number));
    };
    ev(kGrand, 62);  // the child inherits it
    ev(kKeeper, 62);
    ev(kPlain, 60);
    ev(kPlain, 63);
    ev(kPlain, 68);
    return g;
}

// Process and Cleanup are handed to records as plain function pointers and can capture nothing, so
// they report through these globals, which SetUp sets back before each test.
int g_processCalls = 0, g_cleanups = 0;
// The event number that Process returns to the stage. A test that sets it to 59 gets a record that
// is processed and cleaned up but fires nothing.
int32_t g_nextEvent = 62;
int32_t g_madeMap = -1;

// Stands in for a request's own process step: it makes the map that becomes async_load, hands it
// back through the out parameter and names the event to fire by its return value. The stage then
// owns the map, so nothing here destroys it.
int Process(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
    ++g_processCalls;
    const AsyncMapValue v[] = {{"result", "done", 0}};
    *map = g_madeMap = Async_CreateMap(v, 1);
    return g_nextEvent;
}
void Cleanup(HTTP_REQ_CONTEXT*) { ++g_cleanups; }

class AsyncStage : public ::testing::Test {
protected:
    void SetUp() override {
        // URL loads stay waiting on the request list: nothing reaches the network.
        Http_Settings().threadLimit = 0;
        // The game was already built as a member, so a failed load shows here, before the room is
        // started.
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        // Drops what the room's start logged, so that a test reads back just the events it caused
        // itself.
        game.Take();
        g_processCalls = g_cleanups = 0;
        g_nextEvent = 62;
        g_madeMap = -1;
    }
    // Some tests end with a record still waiting, such as one left in ASYNC_RECEIVING. The list is
    // global, so those records would turn up in the next test. The head is read afresh each time
    // round because the record before it has been freed.
    void TearDown() override {
        while (HTTP_REQ_CONTEXT* r = Async_ListHead()) {
            Async_Unlink(r, nullptr);
            // Records may be made without a cleanup function, as the tick test does.
            if (r->m_cleanup) r->m_cleanup(r);
            delete r;
        }
        Http_Settings().threadLimit = kHttpMaxThreads;
    }
    // Events of type 7 from number 60 on fired since the last call.
    std::vector<std::string> AsyncEvents() {
        // A log line starts with "type.number", then names the event's object, the instance's
        // object and the instance id, as in "7.62 obj_grand obj_child 100001". Take empties the
        // log, so lines that don't match here are gone as well.
        std::vector<std::string> out;
        for (const std::string& line : game.Take()) {
            if (line.rfind("7.6", 0) == 0 || line.rfind("7.7", 0) == 0) out.push_back(line);
        }
        return out;
    }
    // The constructor links the record into the global list itself, so callers may ignore the
    // returned pointer. The stage frees the record once it is delivered, and TearDown frees it
    // otherwise.
    HTTP_REQ_CONTEXT* Finished(const char* url) {
        HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT(url, 0, Process, Cleanup, nullptr, false);
        r->m_state = ASYNC_FINISHED;
        return r;
    }

    // Members are built in this order and destroyed in reverse, so the clock and the fake maps are
    // there before the game loads and outlive it.
    FakeTime time;
    qbtest::FakeMaps maps;
    Game game{WithAsyncEvents()};
};

TEST_F(AsyncStage, AFinishedRecordFiresWithItsMapThenEverythingIsGone) {
    std::vector<std::optional<qbtest::FakeMaps::Map>> seen;
    auto look = [&](CInstance*) { seen.push_back(maps.Get(g_AsyncLoad)); };
    // Hooks are keyed by the object that holds the event, not by the instance's object. The kGrand
    // hook therefore runs for obj_grand and again for obj_child, which inherits the event; with
    // obj_keeper that gives the three maps counted below.
    game.hooks[{kGrand, 7, 62}] = look;
    game.hooks[{kKeeper, 7, 62}] = look;
    Finished("http://a/");
    Run_Frame();
    EXPECT_EQ(AsyncEvents(), (std::vector<std::string>{"7.62 obj_grand obj_grand 100003", "7.62 obj_grand obj_child 100001",
                                                      "7.62 obj_keeper obj_keeper 100004"}));
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& m : seen) {
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(std::get<std::string>(m->at("result")), "done");
    }
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_FALSE(maps.Get(g_madeMap).has_value()) << "the event's map is destroyed";
    EXPECT_TRUE(maps.maps.empty()) << "and so is the record's result map";
    EXPECT_EQ(g_cleanups, 1);
    EXPECT_EQ(Async_ListHead(), nullptr);
    Run_Frame();
    EXPECT_TRUE(AsyncEvents().empty()) << "delivered once";
}

TEST_F(AsyncStage, ARecordBeingReceivedFiresItsProgressEveryFrame) {
    // The record has a Process function but is not finished, so the stage must build the progress
    // map itself. That is why g_processCalls stays 0 below.
    HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT("http://b/", 0, Process, Cleanup, nullptr, false);
    r->m_state = ASYNC_RECEIVING;
    r->m_contentLength = 100;
    std::vector<qbtest::FakeMaps::Map> seen;
    // The map is copied out during the event, because it is destroyed and g_AsyncLoad is back at
    // -1 by the time Run_Frame returns.
    game.hooks[{kKeeper, 7, 62}] = [&](CInstance*) { seen.push_back(*maps.Get(g_AsyncLoad)); };
    for (int frame = 0; frame < 3; ++frame) {
        // The received count goes 10, 20, 30, so the first map seen holds 10 and the last 30: each
        // frame's map is filled anew from the record.
        r->m_received = 10 * (frame + 1);
        Run_Frame();
        EXPECT_EQ(g_AsyncLoad, -1);
    }
    ASSERT_EQ(seen.size(), 3u);
    const qbtest::FakeMaps::Map expected = {{"id", double(r->m_id)},         {"status", 1.0},
                                            {"url", std::string("http://b/")}, {"contentLength", 100.0},
                                            {"sizeDownloaded", 30.0}};
    EXPECT_EQ(seen.back(), expected);
    EXPECT_EQ(std::get<double>(seen.front().at("sizeDownloaded")), 10);
    EXPECT_EQ(g_processCalls, 0);
    EXPECT_EQ(Async_ListHead(), r) << "still waiting to finish";
    EXPECT_EQ(maps.maps.size(), 1u) << "only the record's own result map is left";
}

// Each delivered record starts the walk again from the head, but a record
// being received still fires its progress, and runs its tick, once a frame.
TEST_F(AsyncStage, ProgressAndTickComeOnceAFrameThoughTheWalkStartsAgain) {
    // Static, since the tick is a captureless function and can't reach a local. It would keep its
    // value if the test were repeated in one process, hence the separate reset.
    static int ticks = 0;
    ticks = 0;
    HTTP_REQ_CONTEXT* r = new HTTP_REQ_CONTEXT("http://c/", 0, Process, Cleanup, nullptr, false);
    r->m_state = ASYNC_RECEIVING;
    r->m_tick = [](HTTP_REQ_CONTEXT*) { ++ticks; };
    Async_PostMapEvent(maps.Add({{"n", 1.0}}), 63);
    Async_PostMapEvent(maps.Add({{"n", 2.0}}), 63);
    int progress = 0;
    // Counts obj_keeper's event alone, which gives one a frame. The log checked at the end also
    // holds the events of obj_grand and obj_child, so it has three for each frame.
    game.hooks[{kKeeper, 7, 62}] = [&](CInstance*) { ++progress; };
    for (int frame = 1; frame <= 2; ++frame) {
        Run_Frame();
        EXPECT_EQ(progress, frame);
        EXPECT_EQ(ticks, frame);
    }
    EXPECT_EQ(AsyncEvents().size(), 2u * 3 + 2) << "two frames of progress on three instances, two posted maps";
    EXPECT_EQ(Async_ListHead(), r);
}

// Five records go in and two events come out. The records for 68 and 59 and the one with no
// process function fire nothing, yet they too must leave the list and give up their maps. Cleanup
// runs twice: for the record that returns 59 and for the silent one.
TEST_F(AsyncStage, OnlyTheAsyncNumbersFireAndEveryFinishedRecordIsDelivered) {
    Async_PostMapEvent(maps.Add({{"n", 1.0}}), 60);
    Async_PostMapEvent(maps.Add({}), 68);  // networking: fired by its owner, not here
    Async_PostMapEventWithBuffer(maps.Add({{"n", 2.0}}), 5, 63);
    g_nextEvent = 59;
    Finished(nullptr);
    HTTP_REQ_CONTEXT* silent = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, Cleanup, nullptr, true);
    silent->m_state = ASYNC_FINISHED;
    std::vector<double> order;
    game.hooks[{kPlain, 7, 60}] = [&](CInstance*) { order.push_back(std::get<double>(maps.Get(g_AsyncLoad)->at("n"))); };
    game.hooks[{kPlain, 7, 63}] = [&](CInstance*) { order.push_back(std::get<double>(maps.Get(g_AsyncLoad)->at("n"))); };
    // Runs the stage by itself, without the rest of a frame.
    Async_Dispatch();
    EXPECT_EQ(AsyncEvents(), (std::vector<std::string>{"7.60 obj_plain obj_plain 100002", "7.63 obj_plain obj_plain 100002"}));
    EXPECT_EQ(order, (std::vector<double>{1, 2})) << "posted maps in posting order";
    EXPECT_EQ(g_processCalls, 1);
    EXPECT_EQ(g_cleanups, 2);
    // The posted buffer's index, 5, is deleted through the same hooks as the maps once its event
    // is over.
    EXPECT_EQ(maps.buffersDeleted, (std::vector<int32_t>{5}));
    EXPECT_TRUE(maps.maps.empty());
    EXPECT_EQ(Async_ListHead(), nullptr);
    // obj_plain does have an event 68, so the silence shows that Async_PerformEvent itself turns
    // the number down, even when called directly.
    Async_PerformEvent(68);
    Async_PerformEvent(65);
    EXPECT_TRUE(AsyncEvents().empty());
}

TEST_F(AsyncStage, TicksRunForActiveRecordsAndIdsCountUp) {
    static int ticks = 0;
    ticks = 0;
    HTTP_REQ_CONTEXT* a = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    HTTP_REQ_CONTEXT* b = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    a->m_tick = b->m_tick = [](HTTP_REQ_CONTEXT*) { ++ticks; };
    // An inactive record stays on the list but its tick is skipped, so two dispatches over two
    // records make 2 ticks and not 4.
    b->m_active = 0;
    EXPECT_EQ(b->m_id, a->m_id + 1);
    EXPECT_EQ(Async_FindRecord(a->m_id), a);
    Async_Dispatch();
    Async_Dispatch();
    EXPECT_EQ(ticks, 2);
}

// Records still waiting at shut-down are cleaned up and freed, not left behind.
TEST_F(AsyncStage, ShutDownFreesTheRecordsStillWaiting) {
    Finished("http://a/");
    Finished("http://b/");
    // Finished ran no cleanup, but the count is taken relative to this point so that the check
    // depends on Async_ForgetAll alone.
    const int before = g_cleanups;
    Async_ForgetAll();
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(g_cleanups, before + 2);
}

// Covers a stage that remembers the record's place in the list from before its tick. Unlinking it
// as if it were still the head would drop the record the tick has just made.
TEST_F(AsyncStage, ARecordMadeByATickBeforeAFinishedHeadLeavesTheListWhole) {
    // The finished record is the head; its tick links a new head before the stage unlinks it.
    HTTP_REQ_CONTEXT* r = Finished("http://c/");
    r->m_tick = [](HTTP_REQ_CONTEXT* self) {
        // Clears itself first, so that a second tick could not add another record and upset the
        // check that the list holds just one.
        self->m_tick = nullptr;
        new HTTP_REQ_CONTEXT("http://d/", 0, nullptr, nullptr, nullptr, false);
    };
    Async_Dispatch();
    EXPECT_EQ(g_cleanups, 1);
    HTTP_REQ_CONTEXT* head = Async_ListHead();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->m_url, "http://d/");
    EXPECT_EQ(head->m_next, nullptr) << "the delivered record is off the list";
}

TEST_F(AsyncStage, ADownloadedSpriteReportsItsStatus) {
    // With the thread limit at 0 the request stays on the list unstarted, so the test can fill in
    // the answer by hand.
    const int index = Sprite_Add("http://host/a.png", {});
    ASSERT_GE(index, 0);
    EXPECT_TRUE(Sprite_Exists(index)) << "the sprite exists before its image arrives";
    std::vector<qbtest::FakeMaps::Map> seen;
    game.hooks[{kPlain, 7, 60}] = [&](CInstance*) { seen.push_back(*maps.Get(g_AsyncLoad)); };
    HTTP_REQ_CONTEXT* r = Async_ListHead();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->m_url, "http://host/a.png");
    Run_Frame();
    EXPECT_TRUE(seen.empty()) << "nothing until the request finishes";

    // A 404 with a body, then one with none.
    const char body[] = "not found";
    // The record takes this buffer over; nothing in the test frees it. The copied size includes
    // the terminating zero, so "not found" counts as 10 bytes received.
    r->m_buffer = static_cast<uint8_t*>(QB_ALLOC(sizeof body, false));
    std::copy(body, body + sizeof body, r->m_buffer);
    r->m_bufferSize = r->m_received = int32_t(sizeof body);
    r->m_status = 404;
    r->m_state = ASYNC_FINISHED;
    Sprite_Add("http://host/b.png", {});
    // A new request becomes the head of the list, so this is b.png's record and no longer r.
    Async_ListHead()->m_status = 404;
    Async_ListHead()->m_state = ASYNC_FINISHED;
    Run_Frame();
    ASSERT_EQ(seen.size(), 2u);
    // Sorted by sprite index, so that the checks don't depend on delivery order: a.png was added
    // first and has the lower index. It received a body and reports status 0, while b.png received
    // nothing and reports -1, although both carry a 404.
    std::sort(seen.begin(), seen.end(), [](const auto& x, const auto& y) { return x.at("id") < y.at("id"); });
    const qbtest::FakeMaps::Map withBody = {{"filename", std::string("http://host/a.png")},
                                            {"id", double(index)},
                                            {"http_status", 404.0},
                                            {"status", 0.0}};
    EXPECT_EQ(seen[0], withBody);
    EXPECT_EQ(std::get<double>(seen[1].at("status")), -1) << "nothing received";
    EXPECT_TRUE(maps.maps.empty());
    Sprite_Reset();
}

TEST_F(AsyncStage, ADownloadedBackgroundReportsItsStatus) {
    // Backgrounds share the request list with sprites and report through the same event 60, with
    // the background's index as "id".
    const int index = Background_Add("https://host/bg.png", true, false, false);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(Background_Exists(index));
    EXPECT_STREQ(Background_Name(index), ("__newbackground" + std::to_string(index)).c_str());
    std::vector<qbtest::FakeMaps::Map> seen;
    game.hooks[{kPlain, 7, 60}] = [&](CInstance*) { seen.push_back(*maps.Get(g_AsyncLoad)); };
    Async_ListHead()->m_state = ASYNC_FINISHED;
    Run_Frame();
    ASSERT_EQ(seen.size(), 1u);
    // The test sets no status on the record, so 200 is what is reported unless something changes
    // it.
    EXPECT_EQ(std::get<double>(seen[0].at("http_status")), 200);
    EXPECT_EQ(std::get<double>(seen[0].at("id")), index);
    Background_Reset();
}

// With the data structures' own map table in place of the fake one.
class AsyncStageWithMaps : public ::testing::Test {
protected:
    // Unlike the other fixture this one frees no leftover records, so each test here has to
    // dispatch what it posts.
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        game.Take();
    }
    FakeTime time;
    Game game{WithAsyncEvents()};
};

TEST_F(AsyncStageWithMaps, APostedMapIsTheEventsAsyncLoadAndIsDestroyedAfter) {
    const int32_t map = DsMap_Create();
    ASSERT_TRUE(DsMap_AddStringDirect(map, "kind", "posted"));
    std::string seen;
    // Starts at a value that g_AsyncLoad doesn't take outside an event, where it is -1, so a hook
    // that never ran can't pass for one that saw no map.
    int32_t seenIndex = -2;
    game.hooks[{kPlain, 7, 63}] = [&](CInstance*) {
        seenIndex = g_AsyncLoad;
        RValue key{};
        // The key owns a string and must be freed after the lookup. The found text is copied into
        // seen, since the map's element won't outlive the event.
        RValue_SetString(&key, "kind");
        if (const CDS_Map* m = DsMap_Get(g_AsyncLoad)) {
            if (const MapElement* e = m->Find(&key)) seen = RValue_GetStringText(&e->value);
        }
        RValue_Free(&key);
    };
    Async_PostMapEvent(map, 63);
    Async_Dispatch();
    EXPECT_EQ(seenIndex, map);
    EXPECT_EQ(seen, "posted");
    EXPECT_EQ(DsMap_Get(map), nullptr) << "destroyed after the event";
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

// A posted buffer lives through its event and goes after it; when the
// event's script deletes it and makes another, which takes the same index,
// the new one stays.
TEST_F(AsyncStageWithMaps, APostedBufferGoesAfterItsEventButNotOneThatTookItsIndex) {
    // A bystander: it must still be there when the posted buffer is gone.
    const int32_t kept = Buffer_Create(8, 0, 1);
    const int32_t posted = Buffer_Create(4, 0, 1);
    bool liveDuringEvent = false;
    game.hooks[{kPlain, 7, 63}] = [&](CInstance*) { liveDuringEvent = Buffer_Get(posted) != nullptr; };
    Async_PostMapEventWithBuffer(DsMap_Create(), posted, 63);
    Async_Dispatch();
    EXPECT_TRUE(liveDuringEvent);
    EXPECT_EQ(Buffer_Get(posted), nullptr) << "deleted after the event";
    EXPECT_NE(Buffer_Get(kept), nullptr);

    const int32_t second = Buffer_Create(4, 0, 1);
    int32_t made = -1;
    // Replaces the first hook. The new buffer is 16 bytes against the old one's 4, so its size
    // tells the two apart although they share an index.
    game.hooks[{kPlain, 7, 63}] = [&](CInstance*) {
        Buffer_Delete(second);
        made = Buffer_Create(16, 1, 1);
    };
    Async_PostMapEventWithBuffer(DsMap_Create(), second, 63);
    Async_Dispatch();
    // The rest of the test means something only if the index really was reused, so this stops it
    // otherwise.
    ASSERT_EQ(made, second) << "the new buffer took the freed index";
    ASSERT_NE(Buffer_Get(made), nullptr) << "the script's new buffer is not the event's";
    EXPECT_EQ(Buffer_Get(made)->m_size, 16);
    Buffer_Delete(made);
    Buffer_Delete(kept);
}

}  // namespace
}  // namespace roomtest
