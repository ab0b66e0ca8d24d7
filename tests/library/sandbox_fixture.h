// A game folder that is also the working folder, a save area beside it and
// an outside folder, with the run's folder hooks pointing at them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/load_save.h"
#include "support/test_support.h"

namespace libtest {

inline std::string g_game, g_save, g_program;
inline const std::string& Game() { return g_game; }
inline const std::string& Save() { return g_save; }
inline const std::string& Program() { return g_program; }

class Sandbox : public ::testing::Test {
protected:
    void SetUp() override {
        m_headless = Console_IsHeadless();
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(m_dir.file("debug.log").c_str());
        g_game = m_dir.file("game") + "/";
        g_save = m_dir.file("save") + "/";
        g_program = g_game;
        std::filesystem::create_directories(g_game);
        std::filesystem::create_directories(m_dir.file("outside"));
        m_oldHooks = LoadSave_FolderHooks();
        InstallFolders();
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(g_game);
    }
    void TearDown() override {
        std::filesystem::current_path(m_oldCwd);
        LoadSave_FolderHooks() = m_oldHooks;
        LoadSave_ClearAllowedPaths();
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(m_headless);
    }
    // Again after anything that installs the run's own hooks.
    void InstallFolders() { LoadSave_FolderHooks() = {Game, Save, Program}; }
    // Each relation of the working folder and the save area a run may meet,
    // and the ways the save area's name may be spelt; the save area itself is
    // always the folder "save" (with a folder "sub" inside) under the test's folder.
    struct SaveLayout {
        const char* layout;
        std::string cwd;
        std::string save;
    };
    std::vector<SaveLayout> SaveLayouts() {
        const std::string real = m_dir.file("save") + "/";
        const std::string link = m_dir.file("link") + "/";
        if (!std::filesystem::exists(m_dir.file("link"))) std::filesystem::create_directory_symlink(real, m_dir.file("link"));
        return {
            {"the working folder holds the save area", m_dir.path(), real},
            {"the working folder is /", "/", real},
            {"the working folder is the save area", real, real},
            {"the save area is named through a link", m_dir.path(), link},
            {"the working folder is the save area, named through a link", real, link},
            {"the working folder lies inside the save area", real + "sub", real},
            {"the save area is named with a doubled separator", m_dir.path(), m_dir.path() + "//save/"},
            {"the save area is named through \"..\"", m_dir.path(), m_dir.file("game") + "/../save/"},
            {"the save area is named relative to the working folder", m_dir.path(), "save/"},
        };
    }
    // An empty save area (but for "sub"), named and entered as the layout says.
    void Enter(const SaveLayout& l) {
        std::filesystem::remove_all(m_dir.file("save"));
        std::filesystem::create_directories(m_dir.file("save") + "/sub");
        g_save = l.save;
        std::filesystem::current_path(l.cwd);
    }
    std::string DebugLog() const { return qbtest::ReadFile(m_dir.file("debug.log")); }
    void Put(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        qbtest::WriteFile(path, text);
    }
    std::string ReadBySave(const char* name) { return Read(LoadSave_ReadFileBySaveName, name); }
    std::string ReadByRead(const char* name) { return Read(LoadSave_ReadFileByReadName, name); }
    std::string Read(unsigned char* (*reader)(const char*, int32_t*), const char* name) {
        int32_t size = 0;
        unsigned char* bytes = reader(name, &size);
        if (!bytes) return "<none>";
        std::string text(reinterpret_cast<char*>(bytes), size_t(size));
        MemoryManager::Free(bytes);
        return text;
    }

    qbtest::TempDir m_dir;
    LoadSaveFolderHooks m_oldHooks;
    std::filesystem::path m_oldCwd;
    bool m_headless = false;
};

}  // namespace libtest
