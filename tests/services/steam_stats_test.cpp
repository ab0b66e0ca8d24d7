// Stats, achievements and leaderboards over the fake client library.

#include <algorithm>

#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "services/steam_fixture.h"

namespace steamtest {
namespace {

using SteamStats = SteamFixture;

// Counts exact matches among the names of the calls the fake recorded.
int Count(const std::vector<std::string>& calls, const char* name) {
    return int(std::count(calls.begin(), calls.end(), name));
}

// The glue asks for the stats at start, but the answer comes later through the pump. Until a
// successful answer for this application arrives, reads give 0 and writes are refused. The fake
// already knows both the achievement and the stat, so the zeros come from the glue's own gate and
// not from missing data.
TEST_F(SteamStats, EveryStatBuiltinAnswers0UntilTheStatsArrive) {
    fake.achievements = {{"WIN", true}};
    fake.intStats = {{"kills", 7}};
    Start();
    // Forgets the calls made by the start, so that the check below concerns the builtins alone.
    fake.calls.clear();
    EXPECT_EQ(CallReal("steam_stats_ready"), 0);
    EXPECT_EQ(CallReal("steam_set_achievement", {Str("WIN")}), 0);
    EXPECT_EQ(CallReal("steam_get_achievement", {Str("WIN")}), 0);
    EXPECT_EQ(CallReal("steam_get_stat_int", {Str("kills")}), 0);
    // Refused and not kept for later: the stat still reads 7 once the stats have arrived, not 3.
    EXPECT_EQ(CallReal("steam_set_stat_int", {Str("kills"), Real(3)}), 0);
    EXPECT_TRUE(fake.calls.empty());
    // Stats of another application change nothing and log nothing.
    fake.Post(StatsReceivedRecord{999, 1});
    fake.Post(StatsStoredRecord{999, 1});
    Logged();
    Frame();
    EXPECT_EQ(Logged(), "");
    EXPECT_EQ(CallReal("steam_stats_ready"), 0);
    // A failed request is logged and leaves them not received.
    fake.Post(StatsReceivedRecord{480, 2});
    Frame();
    // The number in the line is the result code of the record, here 2.
    EXPECT_EQ(Logged(), "RequestStats - failed: 2\n");
    EXPECT_EQ(CallReal("steam_stats_ready"), 0);
    // A failure isn't final, as a later success opens the gate without a new start.
    fake.Post(StatsReceivedRecord{480, 1});
    Frame();
    EXPECT_EQ(Logged(), "Received stats and achievements from Steam\n");
    EXPECT_EQ(CallReal("steam_stats_ready"), 1);
    EXPECT_EQ(CallReal("steam_get_achievement", {Str("WIN")}), 1);
    EXPECT_EQ(CallReal("steam_get_stat_int", {Str("kills")}), 7);
    // A stat the library does not know reads 0, as a stat of value 0 does.
    EXPECT_EQ(CallReal("steam_get_stat_int", {Str("unknown")}), 0);
}

// Setting or clearing an achievement only marks the stats as changed; the store itself happens in
// the frame step. The mark goes away when the library accepts the store, so many changes cost one
// call and a refusal isn't lost.
TEST_F(SteamStats, ChangesInOneFrameMakeOneStoreAndARefusedStoreIsRetried) {
    fake.achievements = {{"A", false}, {"B", false}};
    StartReceived();
    Logged();
    EXPECT_EQ(CallReal("steam_set_achievement", {Str("A")}), 1);
    EXPECT_EQ(CallReal("steam_set_achievement", {Str("B")}), 1);
    // An achievement the library doesn't know is reported as 0 and doesn't disturb the two changes
    // already made.
    EXPECT_EQ(CallReal("steam_set_achievement", {Str("missing")}), 0);
    EXPECT_EQ(fake.storeCalls, 0);
    Frame();
    EXPECT_EQ(fake.storeCalls, 1);
    EXPECT_EQ(Logged(), "StoreStats called\n");
    Frame();  // the store's own callback; nothing more to store
    EXPECT_EQ(fake.storeCalls, 1);
    EXPECT_EQ(Logged(), "StoreStats - success\n");
    // Refused: tried every frame until the library takes it, then no more.
    fake.storeAccepts = false;
    EXPECT_EQ(CallReal("steam_clear_achievement", {Str("A")}), 1);
    Frame();
    Frame();
    // One store from before plus one refused attempt in each of the two frames makes 3.
    EXPECT_EQ(fake.storeCalls, 3);
    fake.storeAccepts = true;
    Frame();
    Frame();
    Frame();
    // The first accepting frame makes the fourth call and clears the mark, so the two frames after
    // it add nothing.
    EXPECT_EQ(fake.storeCalls, 4);
    EXPECT_FALSE(fake.achievements["A"]);
    EXPECT_TRUE(fake.achievements["B"]);
}

// Covers how the numbers are converted on their way to the library. An integer stat loses its
// fraction, so 12.9 becomes 12, and a rate is given as an amount and a length.
TEST_F(SteamStats, StatsAreSetAsTheirKindsAndResetsLeaveNoResult) {
    fake.intStats = {{"deaths", 0}};
    fake.floatStats = {{"distance", 0}, {"rate", 0}};
    StartReceived();
    EXPECT_EQ(CallReal("steam_set_stat_int", {Str("deaths"), Real(12.9)}), 1);
    EXPECT_EQ(fake.intStats["deaths"], 12);
    // A float stat's value is read as a whole number: 2.75 sets 2.
    EXPECT_EQ(CallReal("steam_set_stat_float", {Str("distance"), Real(2.75)}), 1);
    EXPECT_EQ(fake.floatStats["distance"], 2.0f);
    EXPECT_EQ(CallReal("steam_get_stat_float", {Str("distance")}), 2);
    EXPECT_EQ(CallReal("steam_set_stat_avg_rate", {Str("rate"), Real(3), Real(2)}), 1);
    // An amount of 3 over a length of 2 reads back as 1.5 from the fake.
    EXPECT_EQ(CallReal("steam_get_stat_avg_rate", {Str("rate")}), 1.5);
    // Stores the changes made so far, so the count taken next is a clean starting point for the
    // resets.
    Frame();
    const int stores = fake.storeCalls;
    Value v;
    Call(v, "steam_reset_all_stats");
    EXPECT_EQ(v.kind(), VALUE_UNDEFINED);
    Call(v, "steam_reset_all_stats_achievements");
    EXPECT_EQ(v.kind(), VALUE_UNDEFINED);
    EXPECT_EQ(fake.resets, 2);
    Frame();
    // Both resets mark the stats as changed, and one frame covers them with a single store.
    EXPECT_EQ(fake.storeCalls, stores + 1);
}

TEST_F(SteamStats, StoreResultsAreLoggedByTheirCodes) {
    StartReceived();
    Logged();
    // Code 1 is success and 8 has a text of its own; 3 stands for the remaining codes, which share
    // the general error line.
    for (const auto& [code, line] : std::vector<std::pair<int, std::string>>{
             {1, "StoreStats - success\n"}, {8, "StoreStats - some failed to validate\n"}, {3, "Error storing stats\n"}}) {
        fake.Post(StatsStoredRecord{480, code});
        Frame();
        EXPECT_EQ(Logged(), line);
    }
    fake.Post(AchievementStoredRecord{480});
    // Belongs to another application, so two records give only one line.
    fake.Post(AchievementStoredRecord{7});
    Frame();
    EXPECT_EQ(Logged(), "achievement store SUCCESS\n");
}

// --- Leaderboards ---

TEST_F(SteamStats, AnUploadBeforeItsFindWaitsAndGoesOutWithKeepBest) {
    fake.AddBoard("best");
    StartReceived();
    Logged();
    // Forced, but queued: a queued upload always keeps the best.
    EXPECT_EQ(CallReal("steam_upload_score_ext", {Str("best"), Real(50), Real(1)}), 1);
    // The results are post ids, counted from 1 in the order of the calls. They are handed out at
    // once, although nothing can be sent before the board is found.
    EXPECT_EQ(CallReal("steam_upload_score", {Str("best"), Real(60)}), 2);
    EXPECT_TRUE(fake.uploads.empty());
    // The second upload joins the find already under way instead of asking again.
    EXPECT_EQ(Count(fake.calls, "FindLeaderboard"), 1);
    // Delivers the find's answer and sends the queue in the same step. The uploads' own results
    // need one more frame.
    Frame();
    EXPECT_EQ(Logged(), "found leaderboard: best\nSending queued LB post: best, 60 \nSending queued LB post: best, 50 \n");
    ASSERT_EQ(fake.uploads.size(), 2u);  // newest first
    EXPECT_EQ(fake.uploads[0].score, 60);
    EXPECT_EQ(fake.uploads[1].score, 50);
    // Method 1 keeps the best score. This upload asked for force, which would be method 2, but the
    // queue doesn't carry that wish.
    EXPECT_EQ(fake.uploads[1].method, 1);
    Frame();
    EXPECT_EQ(Logged(), "uploaded score 60 to lb best - score was updated\nuploaded score 50 to lb best - score was updated\n");
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].number, 69);
    // The score of 50 was posted first but sent last, so its event is the second one. Its post_id
    // of 1 is what ties the event to the call that made it.
    EXPECT_EQ(events[1].values, (std::map<std::string, std::string>{{"event_type", "leaderboard_upload"},
                                                                    {"lb_name", "best"},
                                                                    {"success", "1"},
                                                                    {"updated", "1"},
                                                                    {"post_id", "1"},
                                                                    {"score", "50"}}));
    // Once found, a forced upload goes out at once with force.
    fake.uploadChanges = false;
    EXPECT_EQ(CallReal("steam_upload_score_ext", {Str("best"), Real(70), Real(1)}), 3);
    ASSERT_EQ(fake.uploads.size(), 3u);
    EXPECT_EQ(fake.uploads[2].method, 2);
    // One frame is enough now, since the board is known and only the upload's result is
    // outstanding.
    Frame();
    EXPECT_EQ(Logged(), "uploaded score 70 to lb best - score was not updated\n");
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    // A score that leaves the board unchanged is still a successful upload; only "updated" tells
    // the two apart.
    EXPECT_EQ(events[0]["updated"], "0");
    EXPECT_EQ(events[0]["success"], "1");
}

// A download returned an id, so its caller must get a closing event even though the board doesn't
// exist. An upload waiting for the same board is dropped with no event.
TEST_F(SteamStats, AMissingBoardFailsItsDownloadsAndDropsItsUploads) {
    StartReceived();
    Logged();
    EXPECT_EQ(CallReal("steam_upload_score", {Str("nope"), Real(5)}), 1);
    // This id comes from the async requests and not from the post ids, so the test only relies on
    // it not being negative.
    const double id = CallReal("steam_download_scores", {Str("nope"), Real(1), Real(10)});
    EXPECT_GE(id, 0);
    Frame();
    EXPECT_EQ(Logged(), "Failed to find leaderboard \"nope\"\n");
    Frame();
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 1u);
    // On failure the keys of a good answer are still present, with status -1 and zeros in place of
    // the name, the count and the entries.
    EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"event_type", "leaderboard_download"},
                                                                    {"id", std::to_string(int(id))},
                                                                    {"status", "-1"},
                                                                    {"lb_name", "0"},
                                                                    {"num_entries", "0"},
                                                                    {"entries", "0"}}));
    EXPECT_TRUE(fake.uploads.empty());
    // The entry went with it: asking again starts a new find.
    CallReal("steam_upload_score", {Str("nope"), Real(5)});
    // The first find served both requests above; the second belongs to the upload just made.
    EXPECT_EQ(Count(fake.calls, "FindLeaderboard"), 2);
}

TEST_F(SteamStats, FindIOFailuresAreRetriedUpToABoundThenTakenAsMissing) {
    fake.AddBoard("flaky");
    StartReceived();
    Logged();
    fake.ioFailures = 2;
    CallReal("steam_upload_score", {Str("flaky"), Real(1)});
    // The first two frames each take a failure and ask again, the third finds the board and sends
    // the queued score, and the fourth brings the upload's result.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Logged(), "IO Error finding leaderboard \"flaky\" - retrying\n"
                        "IO Error finding leaderboard \"flaky\" - retrying\n"
                        "found leaderboard: flaky\n"
                        "Sending queued LB post: flaky, 1 \n"
                        "uploaded score 1 to lb flaky - score was updated\n");
    // Discards the upload's event, so that the later count of one refers to the download alone.
    Events();
    // A find that never answers without failure stops after its retries.
    fake.ioFailures = 1000;
    const double id = CallReal("steam_download_scores", {Str("other"), Real(1), Real(2)});
    // More frames than the retries need, so the test also shows that the asking stops.
    for (int i = 0; i < 20; ++i) Frame();
    const std::string log = Logged();
    size_t retries = 0;
    // Continues the search one character after each match to count the lines.
    for (size_t at = log.find("IO Error finding"); at != std::string::npos; at = log.find("IO Error finding", at + 1)) ++retries;
    // Eight retries after the first attempt make nine failed finds; the ninth is then treated as a
    // missing board.
    EXPECT_EQ(retries, 8u);
    EXPECT_NE(log.find("Failed to find leaderboard \"other\"\n"), std::string::npos);
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 1u);
    // The retries don't change the id the caller was given.
    EXPECT_EQ(events[0]["id"], std::to_string(int(id)));
    EXPECT_EQ(events[0]["status"], "-1");
}

// Checks the exact text built from downloaded entries, including spaces and line breaks, because a
// program parses it. Two downloads run together, one with entries and one without, so their events
// also have to be told apart.
TEST_F(SteamStats, DownloadedEntriesBecomeTheEntriesText) {
    FakeSteam::Board& board = fake.AddBoard("speed");
    board.entries.push_back({{11, 1, 900, 0, 0}, {}});
    // Only this entry has details, and only its line in the text below has a "data" field.
    board.entries.push_back({{12, 2, 800, 0, 0}, {0x64636261, 0x65}});
    fake.AddBoard("empty");
    // The quotes and the backslash in the first name would break the text unless each got a
    // backslash in front.
    fake.friendNames = {{11, "Ann \"A\" \\B"}, {12, "Bo"}};
    StartReceived();
    const double id = CallReal("steam_download_scores", {Str("speed"), Real(1), Real(10)});
    const double empty = CallReal("steam_download_friends_scores", {Str("empty")});
    Logged();
    Frame();  // found, and the queued downloads sent
    Frame();  // their results
    EXPECT_NE(Logged().find("got scores for lb:speed 2 entries\n"), std::string::npos);
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 2u);
    // The order of the two events isn't assumed: the id picks the one for "speed", and the address
    // comparison below takes the other.
    const Event& e = events[0]["id"] == std::to_string(int(id)) ? events[0] : events[1];
    const Event& z = &e == &events[0] ? events[1] : events[0];
    EXPECT_EQ(e["event_type"], "leaderboard_download");
    EXPECT_EQ(e["status"], "0");
    EXPECT_EQ(e["lb_name"], "speed");
    EXPECT_EQ(e["num_entries"], "2");
    EXPECT_EQ(e["entries"],
              "{\n\"entries\": [\n"
              "{ \"name\":\"Ann \\\"A\\\" \\\\B\" , \"score\":900 , \"rank\":1 },\n"
              "{ \"name\":\"Bo\" , \"score\":800 , \"rank\":2, \"data\":\"YWJjZGUAAAA=\" }\n"
              "]}");
    EXPECT_EQ(z["id"], std::to_string(int(empty)));
    EXPECT_EQ(z["num_entries"], "0");
    // No entries still give a complete text, with the opening and closing parts and nothing
    // between them.
    EXPECT_EQ(z["entries"], "{\n\"entries\": [\n]}");
}

// The details are 32-bit integers cut from the buffer's bytes, counted from its start up to its
// position and not to its size. At most 256 bytes are taken, which makes 64 integers, and a last
// partial integer is filled up with zeros.
TEST_F(SteamStats, ABuffersBytesUpToItsPositionBecomeTheDetails) {
    fake.AddBoard("b");
    StartReceived();
    CallReal("steam_create_leaderboard", {Str("b"), Real(1), Real(0)});
    // Makes the board known, so the uploads below go out during the call and can be checked
    // without another frame.
    Frame();
    const int32_t index = Buffer_Create(512, 1, 1);
    IBuffer* buffer = Buffer_Get(index);
    ASSERT_NE(buffer, nullptr);
    // The byte at i holds i modulo 256, so an integer's value shows which bytes it was made from.
    for (int i = 0; i < 300; ++i) buffer->m_pData[i] = uint8_t(i);
    struct Case {
        int32_t position;
        size_t details;
        int32_t last;
        bool truncated;
    };
    // Position 300 is cut to 256 bytes; the last integer holds bytes 252 to 255, lowest first,
    // giving 0xFFFEFDFC. Position 5 needs two integers, and the second is 4 because bytes 5 to 7
    // are taken as zero although the buffer holds other values there. Position 0 gives no details.
    const Case cases[] = {{300, 64, int32_t(0xFFFEFDFC), true}, {5, 2, 0x04, false}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        buffer->m_position = c.position;
        Logged();
        fake.uploads.clear();
        EXPECT_GT(CallReal("steam_upload_score_buffer", {Str("b"), Real(9), Real(index)}), 0);
        EXPECT_EQ(Logged().find("truncated to max of 256 bytes") != std::string::npos, c.truncated);
        ASSERT_EQ(fake.uploads.size(), 1u);
        ASSERT_EQ(fake.uploads[0].details.size(), c.details);
        // back() on an empty vector is undefined, so position 0 has to skip this check.
        if (c.details) {
            EXPECT_EQ(fake.uploads[0].details.back(), c.last);
        }
    }
    Buffer_Delete(index);
    Logged();
    // The index now names a deleted buffer. The call must report that and not read the old memory.
    CallReal("steam_upload_score_buffer_ext", {Str("b"), Real(9), Real(index), Real(0)});
    EXPECT_EQ(Logged(), "buffer index " + std::to_string(index) + " does not exist - no data will be uploaded\n");
}

// The check for a logged-on user has to come before any id is taken, or refused calls would leave
// gaps in the numbering. Uploads and downloads answer -1, while creating a board answers 0.
TEST_F(SteamStats, NotLoggedOnTakesNoIdAndSendsNothing) {
    StartReceived();
    fake.loggedOn = false;
    Logged();
    // Looks at the next async id without using it up, for the comparison after the refused calls.
    const int32_t next = Async_PeekNextId();
    EXPECT_EQ(CallReal("steam_upload_score", {Str("b"), Real(1)}), -1);
    EXPECT_EQ(CallReal("steam_download_scores", {Str("b"), Real(1), Real(2)}), -1);
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Str("b"), Real(1), Real(0)}), 0);
    EXPECT_EQ(Logged(), "Upload score failed: must be logged on\n"
                        "Download scores failed: must be logged on\n"
                        "Create leaderboard failed: must be logged on\n");
    EXPECT_EQ(Async_PeekNextId(), next);
    fake.loggedOn = true;
    EXPECT_EQ(CallReal("steam_upload_score", {Str("b"), Real(1)}), 1);  // the post id did not move
}

}  // namespace
}  // namespace steamtest
