// A stand-in for the data-structure map table that the request list hands
// its maps to: maps of (key, text or number) kept by index, lowest free
// index first, installed for the life of the object.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runner/library/async_requests.h"

namespace qbtest {

class FakeMaps {
public:
    using Value = std::variant<double, std::string>;
    using Map = std::map<std::string, Value>;

    FakeMaps() {
        s_current = this;
        saved = Async_Services();
        AsyncServices& s = Async_Services();
        s.createMap = [] { return s_current->Add(Map{}); };
        s.createMapFromPairs = [](const AsyncMapValue* values, int count) {
            Map m;
            for (int i = 0; i < count; ++i) {
                m[values[i].key] = values[i].text ? Value(std::string(values[i].text)) : Value(values[i].number);
            }
            return s_current->Add(m);
        };
        s.destroyMap = [](int32_t index) {
            if (s_current->maps.erase(index)) ++s_current->destroyed;
        };
        s.deleteBuffer = [](BufferRef buffer) { s_current->buffersDeleted.push_back(buffer.index); };
    }
    ~FakeMaps() {
        Async_Services() = saved;
        s_current = nullptr;
    }

    int32_t Add(const Map& m) {
        int32_t i = 0;
        while (maps.count(i)) ++i;
        maps[i] = m;
        return i;
    }
    std::optional<Map> Get(int32_t index) const {
        auto it = maps.find(index);
        if (it == maps.end()) return std::nullopt;
        return it->second;
    }

    std::map<int32_t, Map> maps;
    int destroyed = 0;
    std::vector<int32_t> buffersDeleted;

private:
    static inline FakeMaps* s_current = nullptr;
    AsyncServices saved;
};

}  // namespace qbtest
