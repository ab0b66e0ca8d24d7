// A section of the save file as keys and numbers, read from the file the
// game writes or from a crossing's "key=value" pairs, and written back as
// pairs for a failure's message.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace game_test {

using Section = std::map<std::string, double>;

inline Section SavedSection(const std::string& save, const std::string& name) {
    Section out;
    bool inside = false;
    std::istringstream lines(save);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inside = line == "[" + name + "]";
            continue;
        }
        const size_t eq = line.find("=\"");
        if (inside && eq != std::string::npos) out[line.substr(0, eq)] = std::stod(line.substr(eq + 2));
    }
    return out;
}

inline Section Pairs(const std::string& text) {
    Section out;
    std::istringstream pairs(text);
    std::string pair;
    while (pairs >> pair) {
        const size_t eq = pair.find('=');
        out[pair.substr(0, eq)] = std::stod(pair.substr(eq + 1));
    }
    return out;
}

inline std::string AsPairs(const Section& section) {
    std::string out;
    for (const auto& [key, value] : section) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", value);
        out += (out.empty() ? "" : " ") + key + "=" + number;
    }
    return out;
}

}  // namespace game_test
