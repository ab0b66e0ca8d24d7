// The lowest index of each name among the present entries of a table whose
// lookups walk up from index 0 and take the first match, kept as entries come
// and go so a lookup does not walk the table.
//
// Invariant: for every name that at least one present entry holds, `lowest`
// is the smallest index holding it and `holders` the number of entries that do.
#pragma once

#include <string>
#include <unordered_map>

class NameIndex {
public:
    void Add(const std::string& name, int index) {
        auto [it, fresh] = m_names.try_emplace(name, Entry{index, 1});
        if (fresh) return;
        ++it->second.holders;
        if (index < it->second.lowest) it->second.lowest = index;
    }
    // The entry at index no longer holds name. holds(j) tells whether entry
    // j still does; it is asked, upward from index, only when the lowest
    // holder of a name shared by others leaves.
    template <typename Holds>
    void Remove(const std::string& name, int index, int count, Holds holds) {
        const auto it = m_names.find(name);
        if (it == m_names.end()) return;
        if (--it->second.holders <= 0) {
            m_names.erase(it);
            return;
        }
        if (it->second.lowest != index) return;
        for (int j = index + 1; j < count; ++j) {
            if (holds(j)) {
                it->second.lowest = j;
                return;
            }
        }
        m_names.erase(it);
    }
    int Find(const std::string& name) const {
        const auto it = m_names.find(name);
        return it == m_names.end() ? -1 : it->second.lowest;
    }
    void Clear() { m_names.clear(); }

private:
    struct Entry {
        int lowest;
        int holders;
    };
    std::unordered_map<std::string, Entry> m_names;
};
