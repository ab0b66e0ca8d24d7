// The sprite and background tables: loading from the data file, finding by
// name, adding from files and URLs, deleting, copying, and decoding only
// the bytes a download received.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/data_file/data_file.h"
#include "runner/library/async_requests.h"
#include "runner/library/http_requests.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/image_asset.h"
#include "runner/sprite/sprite_table.h"
#include "support/fake_maps.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// What the fake records were asked to do, and which files exist and load.
struct Calls {
    // One entry per logged call, in call order. Tests compare the whole vector, so an extra call
    // fails them as surely as a missing one, and they clear it first to drop entries from their
    // own setup.
    std::vector<std::string> log;
    std::set<std::string> files;     // found by the finder
    std::set<std::string> loadable;  // load successfully
    // The result of the sprite's JPEG, GIF and PNG loads. The background's PNG load does not
    // consult it and succeeds regardless.
    bool decodes = true;
};
// Global because the finder and the factory lambdas capture nothing, and the tables create the
// records themselves. SetUp assigns a fresh value, so nothing carries over between tests.
Calls g_calls;

// Its loads clear the record's index and name, as a real load's clear does.
class FakeSprite : public CSprite {
public:
    // The entry ends in the image count, so settings that got lost on the way show up in the log.
    // Index and name are cleared before the outcome is known, which means a failed load loses them
    // too. On success the requested images become the frame count: 4 images make Sprite_FrameCount
    // return 4.
    bool LoadFromFile(const char* path, const SpriteLoadSettings& s) override {
        g_calls.log.push_back("file " + std::string(path) + " " + std::to_string(s.images));
        Forget();
        if (!g_calls.loadable.count(path)) return false;
        m_frameCount = s.images;
        return true;
    }
    // Has its own log prefix, so a test can tell which of the two file loaders the table chose for
    // a name. The frame count is left as it was.
    bool LoadVectorFromFile(const char* path, int32_t, int32_t) override {
        g_calls.log.push_back("vector " + std::string(path));
        Forget();
        return g_calls.loadable.count(path) > 0;
    }
    bool LoadFromJPEG(const uint8_t*, size_t size, const SpriteLoadSettings&) override { return Decode("jpeg", size); }
    bool LoadFromGIF(const uint8_t*, size_t size, const SpriteLoadSettings&) override { return Decode("gif", size); }
    bool LoadFromPNG(const uint8_t*, size_t size, const SpriteLoadSettings&) override { return Decode("png", size); }
    // Copies the frame count alone and leaves this record's index and name untouched. The source's
    // index goes into the log, which is how a test sees that the right record was passed.
    void AssignFrom(const CSprite& source) override {
        g_calls.log.push_back("assign " + std::to_string(source.m_index));
        m_frameCount = source.m_frameCount;
    }
    bool NeedsTextures() const override { return true; }
    // Logs the index held at this moment: "texture 3" for a copy of sprite 0 shows that the new
    // record had its own index before its textures were made.
    void InitTexture() override { g_calls.log.push_back("texture " + std::to_string(m_index)); }

private:
    void Forget() {
        m_index = 0;
        m_name = nullptr;
    }
    // The size logged is the byte count the caller claims is valid, which is what the download
    // tests check. As with files, index and name are lost whether or not the decode succeeds.
    bool Decode(const char* kind, size_t size) {
        g_calls.log.push_back(std::string(kind) + " " + std::to_string(size));
        Forget();
        return g_calls.decodes;
    }
};

// Each flag brings its own leading space, so the result can be appended directly to a path or a
// size: smooth with alpha kept gives "bg /game/sky.png sm ka".
std::string BackgroundFlags(bool removeBack, bool smooth, bool keepAlpha) {
    return std::string(removeBack ? " rb" : "") + (smooth ? " sm" : "") + (keepAlpha ? " ka" : "");
}

class FakeBackground : public CBackground {
public:
    bool LoadFromFile(const char* path, bool removeBack, bool smooth, bool, bool keepAlpha) override {
        g_calls.log.push_back("bg " + std::string(path) + BackgroundFlags(removeBack, smooth, keepAlpha));
        return g_calls.loadable.count(path) > 0;
    }
    bool LoadFromPNG(const uint8_t*, size_t size, bool removeBack, bool smooth, bool, bool keepAlpha) override {
        g_calls.log.push_back("bg png " + std::to_string(size) + BackgroundFlags(removeBack, smooth, keepAlpha));
        return true;
    }
};

// The "/game/" prefix makes the found path differ from the name asked for, so the log proves that
// the loader was given the finder's result. On a miss the output path is not written.
bool Finder(const char* name, std::string* path) {
    if (!g_calls.files.count(name)) return false;
    *path = std::string("/game/") + name;
    return true;
}

class SpriteTable : public ::testing::Test {
protected:
    void SetUp() override {
        // URL loads stay waiting on the request list: nothing reaches the network.
        Http_Settings().threadLimit = 0;
        g_calls = Calls();
        // The factories go in before the data file is loaded, so that the records made for its
        // sprites and backgrounds can be fakes as well.
        Sprite_SetFactory([]() -> CSprite* { return new FakeSprite(); });
        Background_SetFactory([]() -> CBackground* { return new FakeBackground(); });
        Asset_SetFileFinder(Finder);
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.pageEntries.push_back(qbw::PageEntry{});
        g.sprites.push_back({.name = "spr_a", .frames = {0, 0, 0}});
        // An absent sprite still takes up index 1. The tests use it as an empty slot within range,
        // and the first sprite added later gets index 3.
        g.sprites.push_back({.absent = true});
        g.sprites.push_back({.name = "spr_c", .frames = {0}});
        g.backgrounds.push_back({.name = "bg_a", .page = 0});
        bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    }
    void TearDown() override {
        // Drops the requests a test left queued. Unlinking comes before the delete, because the
        // loop reads the list head again and would otherwise meet the freed request.
        while (HTTP_REQ_CONTEXT* r = Async_ListHead()) {
            Async_Unlink(r, nullptr);
            if (r->m_cleanup) r->m_cleanup(r);
            delete r;
        }
        Sprite_Reset();
        Background_Reset();
        Sprite_SetFactory(nullptr);
        // SetUp lowered this shared setting to 0, which would keep the URL loads of later tests
        // waiting.
        Http_Settings().threadLimit = kHttpMaxThreads;
        Background_SetFactory(nullptr);
        Asset_SetFileFinder(nullptr);
    }
    // A member rather than a local of SetUp, so the file image stays alive for the whole test in
    // case loaded records refer to it.
    std::vector<uint8_t> bytes;
};

TEST_F(SpriteTable, LoadedSpritesAreFoundByNameUntilDeleted) {
    ASSERT_EQ(Sprite_Count(), 3);
    EXPECT_EQ(Sprite_Find("spr_c"), 2);
    EXPECT_EQ(Sprite_Find("SPR_C"), -1);
    EXPECT_EQ(Sprite_FrameCount(0), 3);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_Name(1), "<undefined>");
    EXPECT_EQ(Sprite_Data(2)->m_index, 2);
    EXPECT_STREQ(Sprite_Data(2)->m_name, "spr_c");
    EXPECT_TRUE(Sprite_Delete(2));
    EXPECT_FALSE(Sprite_Delete(2));
    EXPECT_EQ(Sprite_Find("spr_c"), -1);
    EXPECT_EQ(Sprite_Count(), 3) << "the slot stays";
    EXPECT_EQ(Background_Find("bg_a"), 0);
    EXPECT_EQ(Background_Count(), 1);
}

TEST_F(SpriteTable, AddingFromLocalFiles) {
    // bad.png can be found but is not loadable below, while missing.png is in neither set; the two
    // fail at different stages.
    g_calls.files = {"ok.png", "bad.png", "shape.ZZS", "HTTP://x.png"};
    g_calls.loadable = {"/game/ok.png", "/game/shape.ZZS", "/game/HTTP://x.png"};
    struct Case {
        const char* file;
        int result;
        const char* call;  // the loader's record of the call, "" for none
    };
    // The rows depend on their order. bad.png gives its slot back, so ok.png gets 3, the first
    // index after the data file's three, and the next two successes get 4 and 5.
    const Case cases[] = {
        {"missing.png", -1, ""},
        {"bad.png", -1, "file /game/bad.png 4"},
        {"ok.png", 3, "file /game/ok.png 4"},
        {"shape.ZZS", 4, "vector /game/shape.ZZS"},
        {"HTTP://x.png", 5, "file /game/HTTP://x.png 4"},  // the prefix is exact: a local name
        {"", -1, ""},
    };
    SpriteLoadSettings s;
    s.images = 4;
    for (const Case& c : cases) {
        g_calls.log.clear();
        EXPECT_EQ(Sprite_Add(c.file, s), c.result) << c.file;
        EXPECT_EQ(g_calls.log, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.file;
    }
    EXPECT_EQ(Sprite_Count(), 6) << "failed adds are taken back";
    EXPECT_EQ(Sprite_Find("__newsprite3"), 3);
    EXPECT_EQ(Sprite_FrameCount(3), 4);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(SpriteTable, AUrlSpriteExistsAtOnceAndReplaceStartsALoad) {
    const int index = Sprite_Add("https://host/s.gif", {});
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(Sprite_Exists(index));
    EXPECT_EQ(Sprite_Find("__newsprite3"), 3);
    ASSERT_NE(Async_ListHead(), nullptr);
    EXPECT_STREQ(Async_ListHead()->m_url, "https://host/s.gif");
    // False here does not mean that nothing happened: the slot has its record and its default name
    // at once, and only the image is still to come.
    EXPECT_FALSE(Sprite_Replace(1, "http://host/t.png", {})) << "a URL replaces later";
    EXPECT_TRUE(Sprite_Exists(1)) << "the empty slot got a record";
    EXPECT_EQ(Sprite_Find("__newsprite1"), 1);
    EXPECT_FALSE(Sprite_Replace(9, "http://host/t.png", {}));
}

TEST_F(SpriteTable, DuplicateAssignAndAddEmpty) {
    // A duplicate takes the next index, is assigned from its source and gets textures.
    EXPECT_EQ(Sprite_Duplicate(0), 3);
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"assign 0", "texture 3"}));
    g_calls.log.clear();
    EXPECT_EQ(Sprite_Count(), 4);
    const int made = Sprite_AddEmpty();
    EXPECT_EQ(made, 4);
    // Set by hand, since an empty sprite has no load to give it frames; the duplicate must then
    // report the same 3.
    Sprite_Data(made)->m_frameCount = 3;
    const int copy = Sprite_Duplicate(made);
    EXPECT_EQ(copy, 5);
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"assign 4", "texture 5"}));
    EXPECT_EQ(Sprite_FrameCount(copy), 3);
    EXPECT_EQ(Sprite_Duplicate(1), -1);
    // Assigning fills the empty slot 1 in place. The table still has six slots, 0 to 5, so 7 is no
    // valid source, 8 no valid target, and the next empty sprite gets 6.
    EXPECT_TRUE(Sprite_Assign(1, 0));
    EXPECT_EQ(Sprite_Data(1)->m_index, 1);
    EXPECT_EQ(Sprite_FrameCount(1), 3);
    EXPECT_FALSE(Sprite_Assign(1, 7));
    EXPECT_FALSE(Sprite_Assign(8, 0));
    EXPECT_EQ(Sprite_AddEmpty(), 6);
    EXPECT_STREQ(Sprite_Name(6), "__newsprite6");
}

TEST_F(SpriteTable, NamesThatShareAHashAreToldApart) {
    // Both names hash to 0x17f2c3af under the name map's hash.
    qbw::GameData g;
    g.pageEntries.push_back(qbw::PageEntry{});
    for (const char* name : {"spr_64232", "spr_dup", "spr_73307", "spr_dup"}) g.sprites.push_back({.name = name, .frames = {0}});
    // This second load replaces the sprites from SetUp, so the indices below count from 0 again.
    bytes = qbw::WriteGameData(g);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
    EXPECT_EQ(Sprite_Find("spr_64232"), 0);
    EXPECT_EQ(Sprite_Find("spr_73307"), 2);
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_EQ(Sprite_Find("spr_64232"), -1);
    // Deleting one of two names with the same hash must take out only its own entry; the other has
    // to stay reachable.
    EXPECT_EQ(Sprite_Find("spr_73307"), 2);
    // Two sprites of one name: the lower index, then the other once it is gone.
    EXPECT_EQ(Sprite_Find("spr_dup"), 1);
    EXPECT_TRUE(Sprite_Delete(1));
    EXPECT_EQ(Sprite_Find("spr_dup"), 3);
}

// Bytes of a download: received of them are real; the rest of the buffer is the 0xFF it was filled with.
HTTP_REQ_CONTEXT* Download(const char* url, std::vector<uint8_t> head, int32_t received, int32_t status) {
    // Takes the request at the head of the list, so call it right after the add that queued it.
    // The checks are EXPECTs because gtest's ASSERT macros need a function returning void.
    HTTP_REQ_CONTEXT* r = Async_ListHead();
    EXPECT_NE(r, nullptr);
    EXPECT_STREQ(r->m_url, url);
    r->m_buffer = static_cast<uint8_t*>(QB_ALLOC(64, false));
    // The filler is chosen to mislead. After a head of FF D8 the next byte is FF, which completes
    // a JPEG signature, so code reading past the received count would log a decode.
    std::fill(r->m_buffer, r->m_buffer + 64, 0xFF);
    std::copy(head.begin(), head.end(), r->m_buffer);
    r->m_bufferSize = 64;
    r->m_received = received;
    r->m_status = status;
    return r;
}

TEST_F(SpriteTable, ADownloadIsDecodedOnlyAsFarAsItArrived) {
    qbtest::FakeMaps maps;
    struct Case {
        std::vector<uint8_t> head;
        int32_t received;
        int32_t status;
        std::vector<std::string> calls;
    };
    // For the GIF row the claimed 500 bytes are cut to the buffer's 64. The 404 row has a valid
    // PNG signature and is still not decoded, and the last row's signature matches none of the
    // three decoders.
    const Case cases[] = {
        {{0xFF, 0xD8}, 2, 200, {}},  // the third signature byte never arrived
        {{0xFF, 0xD8, 0xFF}, 3, 200, {"jpeg 3"}},
        {{'G', 'I', 'F', '8'}, 500, 200, {"gif 64"}},  // no more than the buffer holds
        {{0x89, 'P', 'N', 'G'}, 20, 200, {"png 20"}},
        {{0x89, 'P', 'N', 'G'}, 20, 404, {}},
        {{'B', 'M'}, 20, 200, {}},
    };
    for (const Case& c : cases) {
        const int index = Sprite_Add("http://h/x", {});
        HTTP_REQ_CONTEXT* r = Download("http://h/x", c.head, c.received, c.status);
        g_calls.log.clear();
        int32_t map = -1;
        // The same value is returned whether the data was decoded, unrecognised or came with an
        // error status. The map is filled in each case too, with the 404 showing only under
        // "http_status".
        EXPECT_EQ(Sprite_OnHttpLoaded(r, r->m_userData, &map), 60);
        EXPECT_EQ(g_calls.log, c.calls) << c.received;
        const qbtest::FakeMaps::Map expected = {{"filename", std::string("http://h/x")},
                                                {"id", double(index)},
                                                {"http_status", double(c.status)},
                                                {"status", 0.0}};
        EXPECT_EQ(maps.Get(map), expected);
        // The test stands in for the owner of the request: unlink, clean up, delete. With the list
        // empty again, the next round's Download finds its own request at the head.
        Async_Unlink(r, nullptr);
        r->m_cleanup(r);
        delete r;
    }
}

TEST_F(SpriteTable, ADeletedSpriteIsNotDecodedInto) {
    qbtest::FakeMaps maps;
    const int index = Sprite_Add("http://h/y", {});
    // Fetched before the sprite is deleted, and still valid afterwards: deleting a sprite does not
    // free its pending request. The handler must notice the empty slot, skip the decode and still
    // make its map. TearDown frees the request.
    HTTP_REQ_CONTEXT* r = Download("http://h/y", {0x89, 'P', 'N', 'G'}, 8, 200);
    ASSERT_TRUE(Sprite_Delete(index));
    int32_t map = -1;
    EXPECT_EQ(Sprite_OnHttpLoaded(r, r->m_userData, &map), 60);
    EXPECT_TRUE(g_calls.log.empty());
    EXPECT_TRUE(maps.Get(map).has_value());
}

TEST_F(SpriteTable, BackgroundsFromFiles) {
    g_calls.files = {"sky.png", "bad.png"};
    g_calls.loadable = {"/game/sky.png"};
    EXPECT_EQ(Background_Add("missing.png", false, false, false), -1);
    EXPECT_EQ(Background_Count(), 1) << "no entry for a missing file";
    EXPECT_EQ(Background_Add("bad.png", false, false, false), -1);
    EXPECT_EQ(Background_Count(), 1) << "a failed load is taken back";
    EXPECT_EQ(Background_Add("sky.png", false, true, false), 1);
    EXPECT_EQ(Background_AddAlpha("sky.png", false), 2);
    // The file's alpha is kept unless the background is removed; the alpha form keeps it always.
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"bg /game/bad.png ka", "bg /game/sky.png sm ka", "bg /game/sky.png rb ka"}));
    EXPECT_EQ(Background_Find("__newbackground2"), 2);
    EXPECT_TRUE(Background_Delete(1));
    EXPECT_EQ(Background_Find("__newbackground1"), -1);
    EXPECT_EQ(Background_Duplicate(1), -1);
    // A duplicate goes to the end, index 3, and does not reuse slot 1, emptied above. Replacing by
    // index is what fills that slot again.
    EXPECT_EQ(Background_Duplicate(0), 3);
    EXPECT_TRUE(Background_ReplaceAlpha(1, "sky.png", false));
    EXPECT_TRUE(Background_Exists(1));
    EXPECT_FALSE(Background_Replace(1, "missing.png", false, false, false));
    EXPECT_FALSE(Background_Replace(7, "sky.png", false, false, false));
    EXPECT_EQ(Background_AddEmpty(), 4);
    g_calls.log.clear();
    EXPECT_TRUE(Background_Replace(4, "sky.png", false, false, false));
    EXPECT_TRUE(Background_Replace(4, "sky.png", true, false, false));
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"bg /game/sky.png ka", "bg /game/sky.png rb"}));
}

// A download is decoded with the file's alpha kept unless the background is removed.
TEST_F(SpriteTable, ADownloadedBackgroundKeepsItsAlphaUnlessRemoved) {
    qbtest::FakeMaps maps;
    for (const bool removeBack : {false, true}) {
        const int index = Background_Add("http://h/b", removeBack, false, false);
        HTTP_REQ_CONTEXT* r = Download("http://h/b", {0x89, 'P', 'N', 'G'}, 8, 200);
        g_calls.log.clear();
        int32_t map = -1;
        EXPECT_EQ(Background_OnHttpLoaded(r, r->m_userData, &map), 60);
        // The size is the 8 bytes received, not the buffer's 64, and exactly one of the two flags
        // appears.
        EXPECT_EQ(g_calls.log, std::vector<std::string>{removeBack ? "bg png 8 rb" : "bg png 8 ka"}) << index;
        Async_Unlink(r, nullptr);
        r->m_cleanup(r);
        delete r;
    }
}

// Whatever loads into a slot, the record keeps the slot's index and name and
// the name stays found: a replaced data-file sprite, an added one, a download.
TEST_F(SpriteTable, ALoadIntoASlotKeepsItsIndexAndName) {
    g_calls.files = {"p.png", "v.zzs"};
    g_calls.loadable = {"/game/p.png", "/game/v.zzs"};
    // The fake's loads reset the index to 0 and the name to null, so this passes only if the table
    // writes both back. For slot 0 the index alone would prove nothing; the name does. A failed
    // ASSERT_NE leaves just the lambda, and the test goes on.
    auto check = [](int index, const char* name) {
        const CSprite* s = Sprite_Data(index);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->m_index, index) << name;
        EXPECT_STREQ(s->m_name, name);
        EXPECT_EQ(Sprite_Find(name), index) << name;
    };
    EXPECT_TRUE(Sprite_Replace(2, "p.png", {}));
    check(2, "spr_c");
    EXPECT_TRUE(Sprite_ReplaceFromFile(0, "p.png", {}));
    check(0, "spr_a");
    EXPECT_EQ(Sprite_Add("p.png", {}), 3);
    check(3, "__newsprite3");
    EXPECT_EQ(Sprite_Add("v.zzs", {}), 4);
    check(4, "__newsprite4");
    EXPECT_EQ(Sprite_AddAlpha("p.png", {}), 5);
    check(5, "__newsprite5");
    qbtest::FakeMaps maps;
    EXPECT_EQ(Sprite_Add("http://h/z", {}), 6);
    HTTP_REQ_CONTEXT* r = Download("http://h/z", {0x89, 'P', 'N', 'G'}, 8, 200);
    int32_t map = -1;
    // The decode clears the record as a file load does, so index and name must be restored on this
    // later path as well, not only when the URL was added.
    EXPECT_EQ(Sprite_OnHttpLoaded(r, r->m_userData, &map), 60);
    check(6, "__newsprite6");
    Async_Unlink(r, nullptr);
    r->m_cleanup(r);
    delete r;
}

}  // namespace
