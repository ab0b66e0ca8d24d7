// The store glue over the fake client library: a header id, the program's
// folder, a save area and a cloud folder in a temporary folder, the debug
// console in a file, and the store events read back as plain snapshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/steam/steam_fake.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/library/async_requests.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"
#include "runner/library/load_save.h"
#include "runner/services/platform_services.h"
#include "runner/services/steam_glue.h"
#include "services/service_values.h"
#include "support/test_support.h"

namespace steamtest {

using servicetest::Real;
using servicetest::Str;
using servicetest::Value;

// Fills v64, not val, so a reader must pick the field that matches the kind; ValueText prints such
// a value with the "i64:" prefix.
inline RValue Int64(int64_t n) {
    RValue v{};
    v.kind = VALUE_INT64;
    v.v64 = n;
    return v;
}

// One delivered store event: every key's value as text ("i64:" before a
// 64-bit integer), with nested lists of maps kept apart.
struct Event {
    // What the record's m_process returned, or 0 for a record that has none.
    int number = 0;
    std::map<std::string, std::string> values;
    // Rows by key, one row for each map in the list. MapValues passes this same object down when
    // it recurses, so a list nested inside a row is also filed here under its own key, not inside
    // the row.
    std::map<std::string, std::vector<std::map<std::string, std::string>>> lists;
    // Looks up without inserting and never throws. An absent key gives "<missing>", which makes a
    // failed comparison readable and differs from a key whose text is empty.
    std::string operator[](const std::string& key) const {
        const auto it = values.find(key);
        return it == values.end() ? "<missing>" : it->second;
    }
};

// Reduces a value to text so whole events can be compared as string maps. The kind stays partly
// visible: the 64-bit integer 5 gives "i64:5", the real 5 gives "5", and a kind without a case
// gives its number in angle brackets.
inline std::string ValueText(const RValue* v) {
    char text[64];
    switch (RValue_Kind(v)) {
        case VALUE_STRING: {
            const char* t = RValue_GetStringText(v);
            return t ? t : "";
        }
        case VALUE_INT64:
            std::snprintf(text, sizeof text, "i64:%lld", static_cast<long long>(v->v64));
            return text;
        // Seventeen significant digits keep different doubles apart, while whole numbers print
        // without a decimal point. The real 50 therefore becomes "50", the form the tests expect
        // for scores and flags.
        case VALUE_REAL:
            std::snprintf(text, sizeof text, "%.17g", v->val);
            return text;
        default:
            return "<kind " + std::to_string(RValue_Kind(v)) + ">";
    }
}

// Copies a map into plain strings so the result outlives the map. An index that finds no map gives
// an empty result, so an event without a map reads as one without keys. The lists go to the
// separate output, which must not be null once a nested list turns up.
inline std::map<std::string, std::string> MapValues(int32_t index,
                                                    std::map<std::string, std::vector<std::map<std::string, std::string>>>* lists) {
    std::map<std::string, std::string> out;
    CDS_Map* m = DsMap_Get(index);
    if (!m) return out;
    for (MapElement* e = m->FindFirst(); e; e = m->Next(e)) {
        const std::string key = ValueText(&e->key);
        // The list mark is one bit within the kind, so it is tested with a mask and not by
        // equality. For such a value val holds the list's index as a double.
        if (DS_IsNestedReference(&e->value) && (e->value.kind & kDsMarkList)) {
            out[key] = "<list>";
            CDS_List* l = DS_Lists().Get(int32_t(e->value.val));
            // Indexing creates the key even when the list is gone or empty, so a test sees zero
            // rows instead of no entry. The reference survives the recursion because inserting
            // into a std::map doesn't move its elements.
            auto& rows = (*lists)[key];
            for (int32_t i = 0; l && i < l->Size(); ++i) rows.push_back(MapValues(int32_t(l->GetValue(i)->val), lists));
            continue;
        }
        out[key] = ValueText(&e->value);
    }
    return out;
}

inline const std::string& HookPath(const std::string& value) {
    static std::string path;
    path = value;
    return path;
}

// Redirects the glue's process-wide state to a temporary folder and a fake for one test. SetUp
// stops short of starting the glue, so a test can still change the header id, the fake or the
// program path before it calls Start or StartReceived.
struct SteamFixture : testing::Test {
    qbtest::TempDir dir;
    FakeSteam fake;
    // This copy and the two below are taken while the fixture is constructed, before SetUp
    // overwrites the originals. TearDown writes them back, so a new override of global state needs
    // the same pair.
    GameHeader savedHeader = g_Header;
    LoadSaveFolderHooks savedHooks = LoadSave_FolderHooks();
    SteamLifeCycleHooks savedSteamHooks = SteamHooks();
    // Length of the debug file that Logged has already handed out.
    size_t seen = 0;
    // Static because the hooks are lambdas without captures and can't reach a member of the
    // fixture. They read these strings when called, so a test may assign a new path after SetUp.
    static inline std::string s_program, s_save, s_game;

    void SetUp() override {
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
        ErrorReport_SetOccurred(false);
        Function_Free();
        s_program = dir.file("bin/program");
        s_save = dir.file("save/");
        s_game = dir.file("game/");
        for (const char* folder : {"bin", "save", "game", "cloud"}) std::filesystem::create_directories(dir.file(folder));
        SteamHooks().executablePath = [] { return s_program; };
        LoadSaveFolderHooks& h = LoadSave_FolderHooks();
        // The spelled-out return type matters: without it the lambda would return a copy of the
        // string, not a reference to the static one.
        h.saveArea = [] () -> const std::string& { return s_save; };
        h.gameFolder = [] () -> const std::string& { return s_game; };
        h.programFolder = [] () -> const std::string& { return s_game; };
        fake.cloudFolder = dir.file("cloud");
        Steam_SetBackend(&fake);
        Steam_ResetState();
        g_Header.steamAppId = 480;
    }
    // Undoes SetUp while the fake and the folder still exist, as members are destroyed only after
    // this returns. The back end is detached before the fake dies. Finished records are drained
    // first, so their own clean-up runs, and then the remaining requests are forgotten. The debug
    // file is let go before its folder is removed.
    void TearDown() override {
        Steam_ResetState();
        Steam_SetBackend(nullptr);
        DrainEvents();
        Async_ForgetAll();
        LoadSave_ClearAllowedPaths();
        Function_Free();
        g_Header = savedHeader;
        LoadSave_FolderHooks() = savedHooks;
        SteamHooks() = savedSteamHooks;
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(false);
        ErrorReport_SetOccurred(false);
    }
    // Start-up's registrar: the glue starts, then the builtins are registered.
    void Start() { Steam_RegisterFunctions(); }
    // Start, then let the stats arrive.
    void StartReceived() {
        Start();
        fake.Post(StatsReceivedRecord{fake.appId, 1});
        Frame();
    }
    // One frame's store step: the callback pump and the stats store.
    void Frame() { Steam_RunCallbacks(); }

    // Returns only what was written since the previous call: with 20 bytes already read and 30 in
    // the file, it gives the last 10. Calling it for no result drops earlier lines before a check.
    // The file must only grow, since substr throws when seen lies past its end.
    std::string Logged() {
        const std::string all = qbtest::ReadFile(dir.file("debug.txt"));
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    // Takes over the arguments and frees them after the builtin returns, so callers can pass Str
    // values without keeping them. The result comes back through a parameter because ASSERT_TRUE
    // needs a function returning void.
    void Call(Value& out, const char* name, std::vector<RValue> args = {}) {
        int index = -1;
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        RValue_SetUndefined(&out.v);  // as the dispatcher sets it before every call
        Function_Record(index)->function(&out.v, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
    }
    // The kind is checked with EXPECT, since a fatal assertion can't be used in a function that
    // returns a value. After a mismatch the number is still returned, but the test has already
    // failed.
    double CallReal(const char* name, std::vector<RValue> args = {}) {
        Value v;
        Call(v, name, std::move(args));
        EXPECT_EQ(v.kind(), VALUE_REAL) << name;
        return v.v.val;
    }
    std::string CallText(const char* name, std::vector<RValue> args = {}) {
        Value v;
        Call(v, name, std::move(args));
        EXPECT_EQ(v.kind(), VALUE_STRING) << name;
        // Copies the text into a std::string before v's destructor frees the value.
        return v.text();
    }
    // The async stage's delivery of every finished record, as snapshots.
    std::vector<Event> Events() {
        // Walks a singly linked list and removes from it on the way, so it tracks the last record
        // it left in place. Unfinished records stay linked for a later call, which is why a test
        // may need another Frame before its event appears.
        std::vector<Event> out;
        HTTP_REQ_CONTEXT* previous = nullptr;
        for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r;) {
            if (r->m_state != ASYNC_FINISHED) {
                previous = r;
                r = r->m_next;
                continue;
            }
            // Has to be read before the record is deleted at the end of this pass.
            HTTP_REQ_CONTEXT* next = r->m_next;
            Async_Unlink(r, previous);
            int32_t map = -1;
            Event e;
            // The process function builds the event's map and stores its index in map, which
            // otherwise stays -1. The snapshot below must be taken before Async_DestroyMap.
            e.number = r->m_process ? r->m_process(r, r->m_userData, &map) : 0;
            e.values = MapValues(map, &e.lists);
            out.push_back(std::move(e));
            Async_DestroyMap(map);
            if (r->m_cleanup) {
                // A map event's clean-up destroys its map, already gone.
                r->m_cleanup(r);
            }
            delete r;
            r = next;
        }
        return out;
    }
    void DrainEvents() { Events(); }
};

}  // namespace steamtest
