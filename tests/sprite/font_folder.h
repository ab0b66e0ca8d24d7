// A game folder holding a copy of a packaged font file, with the file
// sandbox's folder hooks pointing at it (and a save area beside it) while the
// object lives; the debug console goes to a log in the folder.
#pragma once

#include <filesystem>
#include <string>

#include "runner/core/console.h"
#include "runner/library/load_save.h"
#include "support/test_support.h"

namespace qbtest {

class FontFolder {
public:
    explicit FontFolder(const char* font = "DejaVuSans.ttf") {
        s_game = m_dir.file("game") + "/";
        s_save = m_dir.file("save") + "/";
        std::filesystem::create_directories(s_game);
        std::filesystem::copy_file(std::string(QB_FONT_FOLDER) + "/" + font, s_game + font);
        m_hooks = LoadSave_FolderHooks();
        LoadSave_FolderHooks() = {Game, Save, Game};
        m_headless = Console_IsHeadless();
        Console_SetHeadless(true);
        Console_SetDebugOutputFile(m_dir.file("debug.log").c_str());
    }
    ~FontFolder() {
        LoadSave_FolderHooks() = m_hooks;
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(m_headless);
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;
    std::string DebugLog() const { return ReadFile(m_dir.file("debug.log")); }
    std::string GameFile(const std::string& name) const { return s_game + name; }

private:
    static const std::string& Game() { return s_game; }
    static const std::string& Save() { return s_save; }
    static inline std::string s_game, s_save;
    TempDir m_dir;
    LoadSaveFolderHooks m_hooks;
    bool m_headless = false;
};

}  // namespace qbtest
