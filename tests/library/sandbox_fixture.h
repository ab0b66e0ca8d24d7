// A game folder that is also the working folder, a save area beside it and
// an outside folder, with the run's folder hooks pointing at them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    std::string DebugLog() const { return qbtest::ReadFile(m_dir.file("debug.log")); }
    void Put(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        qbtest::WriteFile(path, text);
    }
    std::string ReadBySave(const char* name) {
        int32_t size = 0;
        unsigned char* bytes = LoadSave_ReadFileBySaveName(name, &size);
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
