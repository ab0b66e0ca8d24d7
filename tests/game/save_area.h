// A save area and game folder of the test's own for game code that writes its
// files, the names and progress globals the game's set-up gives the saving
// scripts, the game's output captured, and the INI files read back as
// sections of keys.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/core/console.h"
#include "runner/library/ini_builtins.h"
#include "runner/library/load_save.h"
#include "support/test_support.h"

namespace game_test {

using IniSections = std::map<std::string, std::map<std::string, std::string>>;

class SaveArea {
public:
    SaveArea() {
        s_game = m_dir.file("game") + "/";
        s_save = m_dir.file("save") + "/";
        std::filesystem::create_directories(s_game);
        std::filesystem::create_directories(s_save);
    }
    ~SaveArea() {
        Ini_CloseOpen();
        if (m_used) {
            LoadSave_FolderHooks() = m_oldHooks;
            Console_SetOutputFile(nullptr);
        }
    }
    SaveArea(const SaveArea&) = delete;
    SaveArea& operator=(const SaveArea&) = delete;

    // After the room has started (the runner's start-up sets folders of its
    // own): the folders, the captured output and the set-up's globals.
    void Use(GameRoom& room) {
        m_oldHooks = LoadSave_FolderHooks();
        LoadSave_FolderHooks() = {[]() -> const std::string& { return s_game; },
                                  []() -> const std::string& { return s_save; },
                                  []() -> const std::string& { return s_game; }};
        Console_SetOutputFile(m_dir.file("output.log").c_str());
        m_used = true;
        qbl::SetGlobalText(qbl::v::saveName, "save.sav");
        qbl::SetGlobalText(qbl::v::bufferName, "checkpoint");
        const struct {
            const char* name;
            double value;
        } kStart[] = {{"spawnX", 1024}, {"spawnY", 3808}, {"hasWand", 0},    {"hasRedKey", 0},
                      {"hasBlueKey", 0}, {"hasGreenKey", 0}, {"hasSkull", 0},  {"hasWateringCan", 0},
                      {"hasBook", 0},   {"bunnyCount", 0},  {"secretCount", 0}, {"didIntro", 0}};
        for (const auto& g : kStart) room.SetGlobal(g.name, g.value);
    }

    std::string Path(const std::string& name) const { return s_save + name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
    std::string Text(const std::string& name) const { return qbtest::ReadFile(Path(name)); }
    void Put(const std::string& name, const std::string& text) const { qbtest::WriteFile(Path(name), text); }
    std::string Output() const { return qbtest::ReadFile(m_dir.file("output.log")); }

    // The file as the game writes it: "[section]" lines and key="value" lines, CR LF.
    IniSections Sections(const std::string& name) const {
        IniSections out;
        std::string section;
        const std::string text = Text(name);
        size_t p = 0;
        while (p < text.size()) {
            size_t end = text.find("\r\n", p);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(p, end - p);
            p = end + 2;
            if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                out[section];
                continue;
            }
            const size_t eq = line.find("=\"");
            EXPECT_TRUE(eq != std::string::npos && line.back() == '"') << name << ": " << line;
            if (eq == std::string::npos) continue;
            out[section][line.substr(0, eq)] = line.substr(eq + 2, line.size() - eq - 3);
        }
        return out;
    }

private:
    qbtest::TempDir m_dir;
    LoadSaveFolderHooks m_oldHooks;
    bool m_used = false;
    static inline std::string s_game, s_save;
};

// Text in an instance variable, as creation code sets a save tag.
inline void Tag(GameRoom& room, int32_t id, const char* tag) { qbl::SetText(room.Instance(id), qbl::v::ID, tag); }

}  // namespace game_test
