// Cloud files, workshop publishing and items, and the user part, over the
// fake client library: results, events, and where files may be written.

#include <filesystem>

#include "runner/core/array.h"
#include "services/steam_fixture.h"

namespace steamtest {
namespace {

using SteamWorkshop = SteamFixture;

// The overload without an error code throws when the status of a path cannot be determined, so
// false means that the path was looked up and is not there.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A script array of one row holding the values (which it takes).
RValue Row(std::vector<RValue> values) {
    // The kind is set before the array is allocated with this value as its owner. The row must
    // exist before it can be grown, and must be grown to its full length before its elements are
    // indexed.
    RValue a{};
    a.kind = VALUE_ARRAY;
    a.pRefArray = Code_AllocArray(&a);
    Array_GrowRows(a.pRefArray, 1);
    Array_GrowRow(a.pRefArray, 0, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        // The element is assigned before its source is freed, so the values passed in must not be
        // used again after the call.
        RValue_Assign(&a.pRefArray->rows[0].elements[i], &values[i]);
        RValue_Free(&values[i]);
    }
    return a;
}

// Follows one file through its life in the cloud folder, checking each answer both through the
// script functions and against the file on disk.
TEST_F(SteamWorkshop, CloudFilesAreWrittenReadTestedSizedAndDeleted) {
    Start();
    // The length argument decides how much is stored: 5 of the 11 characters of "hello world"
    // reach the file, which is why the size below is 5.
    EXPECT_EQ(CallReal("steam_file_write", {Str("save.txt"), Str("hello world"), Real(5)}), 1);
    EXPECT_EQ(qbtest::ReadFile(dir.file("cloud/save.txt")), "hello");
    EXPECT_EQ(CallReal("steam_file_exists", {Str("save.txt")}), 1);
    EXPECT_EQ(CallReal("steam_file_persisted", {Str("save.txt")}), 1);
    EXPECT_EQ(CallReal("steam_file_size", {Str("save.txt")}), 5);
    EXPECT_EQ(CallText("steam_file_read", {Str("save.txt")}), "hello");
    EXPECT_EQ(CallReal("steam_get_quota_total"), 1 << 20);
    // The free quota falls by the bytes stored: 1048576 - 5 = 1048571.
    EXPECT_EQ(CallReal("steam_get_quota_free"), (1 << 20) - 5);
    EXPECT_EQ(CallReal("steam_file_delete", {Str("save.txt")}), 1);
    EXPECT_EQ(CallReal("steam_file_exists", {Str("save.txt")}), 0);
    // Reading the log also empties it, so this call drops earlier lines and the check below sees
    // only what the failed read wrote.
    Logged();
    EXPECT_EQ(CallText("steam_file_read", {Str("save.txt")}), "");
    EXPECT_EQ(Logged(), "File read failed: file does not exist\n");
    // No more bytes than the text holds; a negative length writes none.
    for (const auto& [length, size] : std::vector<std::pair<double, double>>{{100, 3}, {-4, 0}, {2, 2}}) {
        EXPECT_EQ(CallReal("steam_file_write", {Str("short.txt"), Str("abc"), Real(length)}), 1) << length;
        EXPECT_EQ(CallReal("steam_file_size", {Str("short.txt")}), size) << length;
    }
    EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_app"), 1);
    // The account's switch is turned off separately from the application's, which was just seen to
    // be on.
    fake.cloudForAccount = false;
    EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_account"), 0);
}

// Cloud names come from scripts: none of them may place a file outside the
// cloud folder.
TEST_F(SteamWorkshop, CloudNamesCannotLeaveTheCloudFolder) {
    Start();
    struct Case {
        const char* name;
        bool written;
    };
    // A backslash counts as a separator, as "sub\deeper\ok.txt" shows by landing in nested
    // folders. Only a whole component of ".." climbs, so "..x.txt" is an ordinary name. Empty and
    // "." components are refused although they would stay inside the folder.
    const Case cases[] = {
        {"../escape.txt", false}, {"sub/../../escape.txt", false}, {"..\\escape.txt", false},
        {"/tmp/escape.txt", false}, {"\\escape.txt", false}, {"", false}, {"a//b.txt", false},
        {"./a.txt", false}, {"sub/ok.txt", true}, {"sub\\deeper\\ok.txt", true}, {"..x.txt", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal("steam_file_write", {Str(c.name), Str("data"), Real(4)}), c.written ? 1 : 0) << c.name;
        // The existence test must answer 0 for a refused name too, so a script cannot use it to
        // probe for files elsewhere.
        EXPECT_EQ(CallReal("steam_file_exists", {Str(c.name)}), c.written ? 1 : 0) << c.name;
    }
    // This is where "../escape.txt" and "sub/../../escape.txt" would both land, since the cloud
    // folder sits directly under the test directory.
    EXPECT_FALSE(Exists(dir.file("escape.txt")));
    // The temporary folder is shared with other programs, so a file of that name fails the test
    // only if it holds the bytes written here.
    EXPECT_FALSE(Exists("/tmp/escape.txt") && qbtest::ReadFile("/tmp/escape.txt") == "data");
    EXPECT_EQ(qbtest::ReadFile(dir.file("cloud/sub/ok.txt")), "data");
    EXPECT_EQ(qbtest::ReadFile(dir.file("cloud/sub/deeper/ok.txt")), "data");
    // A link inside the cloud folder is not followed out of it.
    std::filesystem::create_directories(dir.file("outside"));
    std::filesystem::create_directory_symlink(dir.file("outside"), dir.file("cloud/link"));
    // As text, "link/x.txt" is as harmless as "sub/ok.txt" above. It can be refused only by
    // looking at what the folder really is on disk.
    EXPECT_EQ(CallReal("steam_file_write", {Str("link/x.txt"), Str("data"), Real(4)}), 0);
    EXPECT_FALSE(Exists(dir.file("outside/x.txt")));
}

// The save area and the program's folder hold different files under the same name, so the stored
// size and text tell which one was sent.
TEST_F(SteamWorkshop, ALocalFileIsSentFromTheSaveAreaFirstAndReadUpToAZeroByte) {
    Start();
    // The explicit length of 5 keeps the zero byte and the "cd" after it. Built from the literal
    // alone, the string would end after "ab".
    qbtest::WriteFile(dir.file("save/level.dat"), std::string("ab\0cd", 5));
    qbtest::WriteFile(dir.file("game/level.dat"), "game copy");
    qbtest::WriteFile(dir.file("game/only.dat"), "beside the program");
    EXPECT_EQ(CallReal("steam_file_write_file", {Str("level"), Str("level.dat")}), 1);
    // Size 5 means that the save copy was sent whole, zero byte included, as the game copy has 9
    // bytes. The text read back then ends at the zero byte, after 2.
    EXPECT_EQ(CallReal("steam_file_size", {Str("level")}), 5);
    EXPECT_EQ(CallText("steam_file_read", {Str("level")}), "ab");
    // This name exists only beside the program, so it shows the second place being searched once
    // the save area has no match.
    EXPECT_EQ(CallReal("steam_file_write_file", {Str("only"), Str("only.dat")}), 1);
    EXPECT_EQ(CallText("steam_file_read", {Str("only")}), "beside the program");
    Logged();
    EXPECT_EQ(CallReal("steam_file_write_file", {Str("x"), Str("missing.dat")}), 0);
    EXPECT_EQ(Logged(), "Failed to find local file missing.dat\n");
}

// A publish takes two steps, each answered in a later frame: the file is shared first, and the
// result of the share starts the real publish. A second request is refused until the whole chain
// has ended.
TEST_F(SteamWorkshop, OnePublishAtATime) {
    Start();
    CallReal("steam_file_write", {Str("level.dat"), Str("data"), Real(4)});
    Logged();
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 0);
    EXPECT_EQ(Logged(), "workshop publish - uploading to cloud...\nWorkshop publish already in progress...\n");
    // The share is already requested during the call itself, and only once, so the refused second
    // request did not reach the library.
    EXPECT_EQ(fake.shared, std::vector<std::string>{"level.dat"});
    Frame();
    EXPECT_EQ(Logged(), "File share success\n");
    // The record joins file, preview, application id, title and description. The preview is empty
    // here because none was named, which is allowed.
    EXPECT_EQ(fake.published, std::vector<std::string>{"level.dat||480|T|D"});
    Frame();
    EXPECT_EQ(Logged(), "workshop publish success\n");
    // Refusals before anything starts.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("none.dat"), Str(""), Str("T"), Str("D")}), 0);
    // An empty preview is accepted, but a named one must already be in the cloud folder, just like
    // the file itself.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str("nopreview"), Str("T"), Str("D")}), 0);
    EXPECT_EQ(Logged(), "Write file \"none.dat\" to remote storage first\nWrite file \"nopreview\" to remote storage first\n");
    // A failed share ends the publish without publishing.
    fake.shareResult = 5;
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str("level.dat"), Str("T"), Str("D")}), 1);
    Frame();
    // The log also holds the line about uploading from the start of this publish, so the error is
    // searched for instead of compared with the whole text.
    EXPECT_EQ(Logged().find("File share failed with error: 5\n") != std::string::npos, true);
    EXPECT_EQ(fake.published.size(), 1u);
    fake.shareResult = 1;
    // Being accepted straight after the failed share shows that the failure released the slot for
    // the next publish.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
}

// A call that gives no handle never answers: the publish must not stay "in
// progress" for the rest of the run.
TEST_F(SteamWorkshop, APublishWhoseCallGivesNoHandleIsOver) {
    Start();
    CallReal("steam_file_write", {Str("level.dat"), Str("data"), Real(4)});
    // The share still works, so the call is accepted and the missing handle only shows in the next
    // frame, when the share's answer starts the publish.
    fake.noHandle = {"PublishWorkshopFile"};
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
    Frame();
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
    // This replaces the earlier setting, so publishing works again. The publish accepted just
    // above has already requested its share and can finish in the two frames that follow.
    fake.noHandle = {"FileShare"};
    Frame();
    Frame();
    // With no handle for the share the failure is known within the call, so the answer is 0 at
    // once. The last call then shows that the slot was not left taken.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 0);
    fake.noHandle.clear();
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("level.dat"), Str(""), Str("T"), Str("D")}), 1);
}

// Scripts match an answer to its request by id, so ids must stay unique across every user of the
// counter, not only the workshop functions.
TEST_F(SteamWorkshop, RequestIdsComeFromTheSharedCounter) {
    Start();
    // Peeking does not use the id up, so the next request is expected to get exactly this number.
    const int32_t first = Async_PeekNextId();
    EXPECT_EQ(CallReal("steam_ugc_subscribe_item", {Int64(77)}), first);
    Async_PostMapEvent(DsMap_Create(), 70);  // another kind of request takes the next id
    // The subscribe call took first and the posted map took first + 1, which leaves first + 2 for
    // this request.
    EXPECT_EQ(CallReal("steam_ugc_create_item", {Real(480), Real(0)}), first + 2);
    Frame();
    std::vector<Event> events = Events();
    // The map posted by hand comes first because it was queued at once, while the two workshop
    // answers arrive in the frame. They are therefore looked up at indexes 1 and 2.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].values, (std::map<std::string, std::string>{{"event_type", "ugc_subscribe_item"},
                                                                    {"id", std::to_string(first)},
                                                                    {"result", "1"},
                                                                    {"published_file_id", "i64:77"}}));
    EXPECT_EQ(events[2]["event_type"], "ugc_create_item");
    EXPECT_EQ(events[2]["id"], std::to_string(first + 2));
    EXPECT_EQ(events[2]["legal_agreement_required"], "0");
    // A call that gives no handle still answers an id, and no event follows.
    fake.noHandle = {"UnsubscribeItem"};
    EXPECT_GE(CallReal("steam_ugc_unsubscribe_item", {Int64(77)}), 0);
    Frame();
    EXPECT_TRUE(Events().empty());
}

// Takes a query from creation through its settings to the answer, first with two results and then
// with a failure. The handle must be released in both cases, without the script asking for it.
TEST_F(SteamWorkshop, QueryResultsAreANestedListOfMaps) {
    Start();
    for (uint64_t id : {501, 502}) {
        FakeSteam::Item& item = fake.items[id];
        item.details.item = id;
        item.details.title = "Level " + std::to_string(id);
        // The items belong to the current user, which is why the owner's account id is expected to
        // be 1234 in the rows below.
        item.details.owner = fake.steamId;
    }
    fake.queryResults = {501, 502};
    Value query;
    Call(query, "steam_ugc_create_query_all", {Real(0), Real(0), Real(1)});
    // Handles are 64-bit integers and must keep that kind, so the result is fetched as a value and
    // not through CallReal, which gives a double.
    ASSERT_EQ(query.kind(), VALUE_INT64);
    EXPECT_EQ(CallReal("steam_ugc_query_set_search_text", {Int64(query.v.v64), Str("castle")}), 1);
    EXPECT_EQ(CallReal("steam_ugc_query_add_required_tag", {Int64(query.v.v64), Str("hard")}), 1);
    // Settings are recorded in call order. The script passed only 0, 0 and 1; the application id
    // 480 was filled in for it.
    EXPECT_EQ(fake.queries[uint64_t(query.v.v64)].settings,
              (std::vector<std::string>{"all 0 0 0 480 1", "search castle", "require hard"}));
    const double id = CallReal("steam_ugc_send_query", {Int64(query.v.v64)});
    Frame();
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 1u);
    const Event& e = events[0];
    EXPECT_EQ(e["event_type"], "ugc_query");
    EXPECT_EQ(e["id"], std::to_string(int(id)));
    EXPECT_EQ(e["result"], "1");
    EXPECT_EQ(e["num_results"], "2");
    EXPECT_EQ(e["ugc_query_handle"], "i64:" + std::to_string(query.v.v64));
    // The event's own values show only a marker for a nested list. The rows are kept apart under
    // the same key.
    EXPECT_EQ(e["results_list"], "<list>");
    const auto& rows = e.lists.at("results_list");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("published_file_id"), "i64:501");
    EXPECT_EQ(rows[1].at("title"), "Level 502");
    EXPECT_EQ(rows[1].at("account_id_owner"), "1234");
    // The number of keys is fixed here, so adding or dropping a field in the result maps has to be
    // matched by a change to this test.
    EXPECT_EQ(rows[1].size(), 27u);
    EXPECT_TRUE(fake.releasedQueries.count(uint64_t(query.v.v64)));
    // A failed query: no list, released all the same.
    fake.queryResult = 2;
    Call(query, "steam_ugc_create_query_user", {Real(0), Real(0), Real(0), Real(1)});
    // The user's account id, 1234, is supplied by the function and is not among the four arguments
    // the script gave.
    EXPECT_EQ(fake.queries[uint64_t(query.v.v64)].settings[0], "user 1234 0 0 0 0 480 1");
    CallReal("steam_ugc_send_query", {Int64(query.v.v64)});
    Frame();
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["result"], "2");
    EXPECT_EQ(events[0]["results_list"], "<missing>");
    EXPECT_TRUE(fake.releasedQueries.count(uint64_t(query.v.v64)));
}

// The download's name goes through the sandbox's rules: the file lands in
// the save area or the call is refused with -1 and no request id.
TEST_F(SteamWorkshop, DownloadNamesStayInTheSaveArea) {
    Start();
    fake.contents[900] = "content";
    struct Case {
        const char* name;
        const char* landsAt;  // under the save area; null: refused
    };
    // Separators are normalised, so "sub\item3.bin" lands in the folder "sub". Two dots inside a
    // name are fine, as in "a..b.bin", while a drive letter, a leading separator, an empty name or
    // a climbing component is refused.
    const Case cases[] = {
        {"item.bin", "item.bin"}, {"sub/item2.bin", "sub/item2.bin"}, {"sub\\item3.bin", "sub/item3.bin"},
        {"a..b.bin", "a..b.bin"}, {"../out.bin", nullptr}, {"sub/../../out.bin", nullptr},
        {"..\\out.bin", nullptr}, {"/tmp/out.bin", nullptr}, {"\\out.bin", nullptr}, {"C:/out.bin", nullptr},
        {"", nullptr}, {"..", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t next = Async_PeekNextId();
        const double id = CallReal("steam_ugc_download", {Int64(900), Str(c.name)});
        if (!c.landsAt) {
            EXPECT_EQ(id, -1);
            // A refusal must leave the counter alone: the next id is the same before and after the
            // call.
            EXPECT_EQ(Async_PeekNextId(), next);
            continue;
        }
        EXPECT_EQ(id, next);
        EXPECT_EQ(qbtest::ReadFile(dir.file(std::string("save/") + c.landsAt)), "content");
        Frame();
        std::vector<Event> events = Events();
        ASSERT_EQ(events.size(), 1u);
        // The event repeats the destination exactly as the script wrote it, backslash included,
        // even where the file landed under a normalised path.
        EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"event_type", "ugc_download"},
                                                                        {"id", std::to_string(int(id))},
                                                                        {"result", "1"},
                                                                        {"original_filename", "original.bin"},
                                                                        {"dest_filename", c.name},
                                                                        {"ugc_handle", "i64:900"}}));
    }
    EXPECT_FALSE(Exists(dir.file("out.bin")));
    // Searching backwards from position 0 can match only at the start, so this tests that each
    // path handed to the library begins with the save area.
    for (const std::string& path : fake.downloadPaths) EXPECT_EQ(path.rfind(dir.file("save/"), 0), 0u) << path;
}

// Installed items' folders become readable places, but never an empty
// folder (it would match every path) nor a path cut at the limit.
TEST_F(SteamWorkshop, InstalledItemFoldersAreWhitelistedByTheRules) {
    const std::string items = dir.file("items");
    struct Case {
        const char* what;
        uint64_t id;
        uint32_t state;
        std::string folder;
        std::string whitelisted;  // "" : nothing added
    };
    const std::string longFolder = items + "/" + std::string(1100, 'x');
    // A legacy item reports a file, so its parent is what gets added: "/2/file.bin" gives "/2".
    // With no separator in the path there is no parent, and nothing may be added.
    const Case cases[] = {
        {"a folder", 1, kItemInstalled, items + "/1", items + "/1"},
        {"a legacy item's file", 2, kItemInstalled | kItemLegacy, items + "/2/file.bin", items + "/2"},
        {"a legacy file with no folder", 3, kItemInstalled | kItemLegacy, "file.bin", ""},
        {"an empty folder", 4, kItemInstalled, "", ""},
        {"a folder cut at the limit", 5, kItemInstalled, longFolder, ""},
        {"not installed", 6, 0, items + "/6", ""},
    };
    // The items must be in place before the set-up runs, because that is when the subscribed ones
    // are read.
    for (const Case& c : cases) {
        fake.items[c.id].state = c.state;
        fake.items[c.id].folder = c.folder;
        fake.subscribed.push_back(c.id);
    }
    Start();  // set-up whitelists every subscribed item
    const std::string log = Logged();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "Adding Workshop Item to whitelist: " + c.whitelisted + "\n";
        // For a row with nothing to add both sides are false. Those rows are covered by the count
        // further down, which allows exactly two additions.
        EXPECT_EQ(!c.whitelisted.empty() && log.find(line) != std::string::npos, !c.whitelisted.empty());
        if (!c.whitelisted.empty()) {
            EXPECT_TRUE(LoadSave_HasPrefixEntry(LOADSAVE_READ_LIST, c.whitelisted + "/f"));
        }
    }
    EXPECT_FALSE(LoadSave_IsPathAllowed(LOADSAVE_READ_LIST, "/etc/passwd"));
    EXPECT_FALSE(LoadSave_IsPathAllowed(LOADSAVE_READ_LIST, dir.file("other/file")));
    // The text "/1x" begins with the whitelisted "/1" but names another folder, so a match must
    // end at a separator and not in the middle of a name.
    EXPECT_FALSE(LoadSave_IsPathAllowed(LOADSAVE_READ_LIST, items + "/1x/file"));
    size_t added = 0;
    for (size_t at = log.find("Adding Workshop"); at != std::string::npos; at = log.find("Adding Workshop", at + 1)) ++added;
    EXPECT_EQ(added, 2u) << log;
    // The builtin reads into 512 bytes: a folder of 600 is cut there and not added.
    LoadSave_ClearAllowedPaths();
    fake.items[7] = {};
    fake.items[7].state = kItemInstalled;
    fake.items[7].folder = items + "/" + std::string(600, 'y');
    fake.items[7].sizeOnDisk = 33;
    const int32_t map = DsMap_Create();
    EXPECT_EQ(CallReal("steam_ugc_get_item_install_info", {Int64(7), Real(map)}), 1);
    std::map<std::string, std::vector<std::map<std::string, std::string>>> lists;
    std::map<std::string, std::string> info = MapValues(map, &lists);
    EXPECT_EQ(info["size_on_disk"], "33");
    EXPECT_EQ(info["legacy_item"], "0");
    // 511 characters are what a buffer of 512 bytes can hold beside the terminating zero. The
    // script still receives the cut path, but it does not become readable.
    EXPECT_EQ(info["folder"].size(), 511u);
    EXPECT_FALSE(LoadSave_IsPathAllowed(LOADSAVE_READ_LIST, info["folder"] + "/f"));
    // An installed item announced later is added, once.
    Logged();
    fake.items[8].state = kItemInstalled;
    fake.items[8].folder = items + "/8";
    // Item 8 is announced twice and logged twice, but whitelisted once. The record for application
    // 999 is ignored, which leaves two events from three posts.
    fake.Post(ItemInstalledRecord{480, 8});
    fake.Post(ItemInstalledRecord{480, 8});
    fake.Post(ItemInstalledRecord{999, 9});
    Frame();
    EXPECT_EQ(Logged(), "SteamUGC - an item was installed (8)\nAdding Workshop Item to whitelist: " + items +
                            "/8\nSteamUGC - an item was installed (8)\n");
    EXPECT_EQ(Events().size(), 2u);
    DsMap_Destroy(map);
}

// Uses one update handle from start to submission: text settings, paths that must be found on
// disk, tags, progress, and finally the event that answers the submission.
TEST_F(SteamWorkshop, ItemUpdatesTakeTheirSettings) {
    std::filesystem::create_directories(dir.file("save/content"));
    qbtest::WriteFile(dir.file("game/preview.png"), "png");
    Start();
    Value update;
    Call(update, "steam_ugc_start_item_update", {Real(480), Int64(55)});
    ASSERT_EQ(update.kind(), VALUE_INT64);
    const int64_t h = update.v.v64;
    EXPECT_EQ(CallReal("steam_ugc_set_item_title", {Int64(h), Str("Title")}), 1);
    EXPECT_EQ(CallReal("steam_ugc_set_item_visibility", {Int64(h), Real(2)}), 1);
    Logged();
    // The content folder is found in the save area and the preview beside the program, so both
    // places are searched. A name found in neither gives 0 and an error line.
    EXPECT_EQ(CallReal("steam_ugc_set_item_content", {Int64(h), Str("content")}), 1);
    EXPECT_EQ(CallReal("steam_ugc_set_item_preview", {Int64(h), Str("preview.png")}), 1);
    EXPECT_EQ(CallReal("steam_ugc_set_item_content", {Int64(h), Str("nowhere")}), 0);
    EXPECT_EQ(Logged(), "Found content directory: " + dir.file("save/content") + "\nSetItemContent result=1\n" +
                            "found preview file: " + dir.file("game/preview.png") + "\nSetItemPreview result=1\n" +
                            "ERROR:failed to find content directory nowhere\n");
    // Tags: the strings of the array's first row; none, no call; not an array, the getters' report.
    fake.calls.clear();
    // The row holds a number and no string, so no tags remain and the library is not called at
    // all. In the next call the number is skipped and the two strings are kept in order.
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {Int64(h), Row({Real(3)})}), 0);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {Int64(h), Row({Real(3), Str("hard"), Str("long")})}), 1);
    EXPECT_EQ(fake.updates[uint64_t(h)].tags, (std::vector<std::string>{"hard", "long"}));
    // (Suppressed, the runtime error only marks itself pending instead of ending the run.)
    ErrorReport_SetSuppressed(true);
    ErrorReport_ClearPending();
    EXPECT_EQ(CallReal("steam_ugc_set_item_tags", {Int64(h), Str("hard")}), 0);
    EXPECT_TRUE(ErrorReport_Pending());
    ErrorReport_ClearPending();
    ErrorReport_SetSuppressed(false);
    // Progress: with map -1 only the query.
    fake.updateStatus = 3;
    // The return value is the same with or without a map, so a script can ask whether there is
    // progress without creating one.
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_progress", {Int64(h), Real(-1)}), 1);
    const int32_t map = DsMap_Create();
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_progress", {Int64(h), Real(map)}), 1);
    std::map<std::string, std::vector<std::map<std::string, std::string>>> lists;
    EXPECT_EQ(MapValues(map, &lists), (std::map<std::string, std::string>{{"status_code", "3"},
                                                                          {"status_string", "UploadingContent"},
                                                                          {"bytes_processed", "10"},
                                                                          {"bytes_total", "40"}}));
    // Status 9 has no name in the table, so the text falls back to "unknown". The same map is
    // reused, which shows that the earlier text is replaced.
    fake.updateStatus = 9;
    CallReal("steam_ugc_get_item_update_progress", {Int64(h), Real(map)});
    EXPECT_EQ(MapValues(map, &lists)["status_string"], "unknown");
    DsMap_Destroy(map);
    const double id = CallReal("steam_ugc_submit_item_update", {Int64(h), Str("note")});
    Frame();
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"event_type", "ugc_update_item"},
                                                                    {"id", std::to_string(int(id))},
                                                                    {"result", "1"},
                                                                    {"legal_agreement_required", "0"}}));
}

// Covers what can be asked directly about subscribed items, then what arrives by itself when
// subscriptions change, and finally a details request answered in the same frame.
TEST_F(SteamWorkshop, SubscriptionsCallbacksAndDetails) {
    fake.subscribed = {41, 42};
    fake.items[41].details.title = "Forty-one";
    fake.items[41].details.item = 41;
    fake.items[41].hasDownloadInfo = true;
    // Just two state flags are set, so exactly two of the five flag entries in the map below are
    // "1".
    fake.items[41].state = kItemNeedsUpdate | kItemDownloading;
    fake.items[41].downloaded = 5;
    fake.items[41].total = 9;
    Start();
    EXPECT_EQ(CallReal("steam_ugc_num_subscribed_items"), 2);
    const int32_t list = DsList_Create();
    EXPECT_EQ(CallReal("steam_ugc_get_subscribed_items", {Real(list)}), 2);
    EXPECT_EQ(ValueText(DS_Lists().Get(list)->GetValue(1)), "i64:42");
    // With no list to fill the answer is 0, not the number of subscribed items.
    EXPECT_EQ(CallReal("steam_ugc_get_subscribed_items", {Real(-1)}), 0);
    const int32_t map = DsMap_Create();
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_info", {Int64(41), Real(map)}), 1);
    std::map<std::string, std::vector<std::map<std::string, std::string>>> lists;
    EXPECT_EQ(MapValues(map, &lists), (std::map<std::string, std::string>{{"needs_update", "1"},
                                                                          {"is_downloading", "1"},
                                                                          {"bytes_downloaded", "5"},
                                                                          {"bytes_total", "9"},
                                                                          {"is_legacy", "0"},
                                                                          {"is_download_pending", "0"},
                                                                          {"is_installed", "0"}}));
    EXPECT_EQ(CallReal("steam_ugc_get_item_update_info", {Int64(42), Real(map)}), 0);
    // The map still held the seven values of item 41, so a failed call must empty it. Otherwise a
    // script would read another item's numbers.
    EXPECT_TRUE(MapValues(map, &lists).empty());
    // Callbacks of another application post nothing.
    fake.Post(ItemSubscribedRecord{999, 43});
    fake.Post(ItemSubscribedRecord{480, 43});
    fake.Post(ItemUnsubscribedRecord{480, 44});
    const double details = CallReal("steam_ugc_request_item_details", {Int64(41), Real(60)});
    Logged();
    Frame();
    EXPECT_EQ(Logged(), "Steam UGC - an item was subscribed (43)\nSteam UGC - an item was unsubscribed (44)\n");
    std::vector<Event> events = Events();
    // Four things were sent but three events arrive, since the record for application 999 is
    // dropped. The subscription changes come before the answer to the details request.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].values,
              (std::map<std::string, std::string>{{"event_type", "ugc_item_subscribed"}, {"published_file_id", "i64:43"}}));
    EXPECT_EQ(events[1]["event_type"], "ugc_item_unsubscribed");
    EXPECT_EQ(events[2]["event_type"], "ugc_item_details");
    EXPECT_EQ(events[2]["id"], std::to_string(int(details)));
    EXPECT_EQ(events[2]["title"], "Forty-one");
    EXPECT_EQ(events[2]["cached_data"], "0");
    DsMap_Destroy(map);
    DsList_Clear(list);
}

TEST_F(SteamWorkshop, OverlayUserScreenshotsAndLanguages) {
    fake.friendNames = {{5, "Known"}};
    fake.namesToFetch = {6};
    qbtest::WriteFile(dir.file("game/shot.png"), "png");
    Start();
    // The pages end at 5: 6 and -1 lie just outside the range and are refused. Neither leaves an
    // entry in the list of opened pages checked below.
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(6)}), 0);
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(-1)}), 0);
    EXPECT_EQ(CallReal("steam_activate_overlay", {Real(5)}), 1);
    EXPECT_EQ(CallReal("steam_activate_overlay_browser", {Str("https://example.invalid/")}), 1);
    EXPECT_EQ(CallReal("steam_activate_overlay_user", {Str("steamid"), Int64(5)}), 1);
    EXPECT_EQ(CallReal("steam_activate_overlay_store", {Real(480)}), 1);
    EXPECT_EQ(fake.overlayPages, (std::vector<std::string>{"dialog:Achievements", "web:https://example.invalid/",
                                                            "user:steamid:5", "store:480:0"}));
    EXPECT_EQ(CallReal("steam_is_overlay_enabled"), 1);
    EXPECT_EQ(CallText("steam_get_persona_name"), "Fake Player");
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), 1);
    Value id;
    Call(id, "steam_get_user_steam_id");
    EXPECT_EQ(id.kind(), VALUE_INT64);
    // The full id is compared as a 64-bit integer because a double holds whole numbers exactly
    // only up to 2^53. The account id is small enough to be read as a number.
    EXPECT_EQ(uint64_t(id.v.v64), fake.steamId);
    EXPECT_EQ(CallReal("steam_get_user_account_id"), 1234);
    EXPECT_EQ(CallReal("steam_get_app_id"), 480);
    EXPECT_EQ(CallText("steam_current_game_language", {Real(0)}), "english");
    EXPECT_EQ(CallText("steam_available_languages", {Real(0)}), "english,german");
    // A known name is posted at once under the id returned; one being fetched posts nothing.
    const double known = CallReal("steam_get_user_persona_name", {Int64(5)});
    const double fetched = CallReal("steam_get_user_persona_name", {Int64(6)});
    EXPECT_GT(fetched, known);
    // No frame has run since the two calls, so the single event was posted during the first one.
    // The name still being fetched took a later id but has no event yet.
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values, (std::map<std::string, std::string>{{"event_type", "user_persona_name"},
                                                                    {"id", std::to_string(int(known))},
                                                                    {"persona_name", "Known"},
                                                                    {"steamid", "i64:5"}}));
    // Screenshots: each request seen once.
    fake.Post(ScreenshotRequestedRecord{});
    fake.Post(ScreenshotRequestedRecord{});
    Frame();
    // Two requests posted before the same frame count as one: the first question answers 1 and
    // clears it, and the second answers 0.
    EXPECT_EQ(CallReal("steam_is_screenshot_requested"), 1);
    EXPECT_EQ(CallReal("steam_is_screenshot_requested"), 0);
    EXPECT_EQ(CallReal("steam_send_screenshot", {Str("shot.png"), Real(64), Real(32)}), 1);
    // The library is given the full path of the file found beside the program, not the script's
    // short name. A file that cannot be found gives -1 instead of 0.
    EXPECT_EQ(fake.screenshots, std::vector<std::string>{dir.file("game/shot.png") + " 64x32"});
    Logged();
    EXPECT_EQ(CallReal("steam_send_screenshot", {Str("none.png"), Real(64), Real(32)}), -1);
    EXPECT_EQ(Logged(), "steam_send_screenshot: failed to find file none.png\n");
}

}  // namespace
}  // namespace steamtest
