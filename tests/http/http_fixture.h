// Runs HTTP builtins against the loopback server: frames are async stages,
// and every map an event hands to scripts is copied as the stage destroys it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "http/loopback_server.h"
#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/library/http_requests.h"
#include "runner/library/library_services.h"
#include "runner/run/async_stage.h"

namespace httptest {

// One event's map as scripts saw it, with its response headers.
struct Seen {
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> headers;
    bool progress() const { return numbers.count("status") && numbers.at("status") == 1 && !numbers.count("http_status"); }
    double number(const std::string& key) const { return numbers.count(key) ? numbers.at(key) : -999; }
    std::string text(const std::string& key) const { return texts.count(key) ? texts.at(key) : "<none>"; }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : numbers) out.push_back(k);
        for (const auto& [k, v] : texts) out.push_back(k);
        std::sort(out.begin(), out.end());
        return out;
    }
};

inline void ReadMap(int32_t index, std::map<std::string, double>* numbers, std::map<std::string, std::string>* texts) {
    const CDS_Map* m = DsMap_Get(index);
    if (!m) return;
    for (const MapElement* e = m->FindFirst(); e; e = m->Next(e)) {
        const char* key = RValue_GetStringText(&e->key);
        if (!key) continue;
        if (RValue_Kind(&e->value) == VALUE_STRING) {
            (*texts)[key] = RValue_GetStringText(&e->value);
        } else if (numbers) {
            (*numbers)[key] = e->value.val;
        }
    }
}

class HttpTest : public libtest::Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        int index = -1;
        if (!Function_Find("http_get", &index)) Http_RegisterFunctions();
        s_current = this;
        m_savedServices = Async_Services();
        m_savedSettings = Http_Settings();
        Async_Services().destroyMap = [](int32_t map) {
            Seen seen;
            ReadMap(map, &seen.numbers, &seen.texts);
            if (seen.numbers.count("id")) {
                if (seen.numbers.count("response_headers")) {
                    ReadMap(int32_t(seen.numbers["response_headers"]), nullptr, &seen.headers);
                }
                s_current->events.push_back(seen);
            }
            if (DsMap_Get(map)) DsMap_Destroy(map);
        };
    }
    void TearDown() override {
        // Every request ends (the servers are gone) and is delivered.
        RunUntil([] { return !Async_ListHead() && LoadSave_HttpRunning() == 0; });
        Async_Services() = m_savedServices;
        Http_Settings() = m_savedSettings;
        s_current = nullptr;
        Sandbox::TearDown();
    }

    // Async stages until the condition holds; false only when the safety
    // limit turns a hang into a failure.
    bool RunUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < 60000; ++frame) {
            Async_Dispatch();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    const Seen* ResultOf(double id) const {
        for (const Seen& s : events) {
            if (s.number("id") == id && !s.progress()) return &s;
        }
        return nullptr;
    }
    // Runs stages until the request's result event has come.
    Seen Result(double id) {
        EXPECT_TRUE(RunUntil([&] { return ResultOf(id) != nullptr; })) << "request " << id << " never finished";
        const Seen* s = ResultOf(id);
        return s ? *s : Seen{};
    }

    std::vector<Seen> events;

private:
    static inline HttpTest* s_current = nullptr;
    AsyncServices m_savedServices;
    HttpSettings m_savedSettings;
};

}  // namespace httptest
