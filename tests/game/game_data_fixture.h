// The game's data file as the build wrote it, loaded once through the real
// loader, beside the description it was written from; and small readers for
// the chunks whose subsystems are not in the runner yet (sprites, sounds,
// shaders, audio groups, page entries), over the loader's checked view.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/data_file/data_file.h"
#include "runner/data_file/data_file_view.h"
#include "support/test_support.h"
#include "tools/game_description.h"

namespace game_test {

struct GameFile {
    std::vector<uint8_t> bytes;  // loaded in place: the loader fixes page numbers up
    std::vector<uint8_t> pristine;
    DataFileError error;
    bool loaded = false;
    qbw::GameDescription desc;
    std::string descError;

    uint32_t U32(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, &pristine[at], 4);
        return v;
    }
    int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
    int16_t I16(uint32_t at) const {
        int16_t v;
        std::memcpy(&v, &pristine[at], 2);
        return v;
    }
    std::string Str(uint32_t at) const { return at ? std::string(reinterpret_cast<const char*>(&pristine[at])) : std::string(); }
    // The body of a chunk, found by the loader's own walk.
    DataChunk Chunk(const char* tag) const {
        DataFileView view(pristine.data(), pristine.size());
        EXPECT_TRUE(view.Walk());
        const DataChunk* c = view.Find(tag);
        EXPECT_NE(c, nullptr) << tag;
        return c ? *c : DataChunk{};
    }
    // Record offsets of a chunk that starts with a count and an offset list.
    std::vector<uint32_t> Records(const char* tag) const {
        const DataChunk c = Chunk(tag);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < U32(c.start); ++i) out.push_back(U32(c.start + 4 + 4 * i));
        return out;
    }
    std::string RecordName(const char* tag, size_t index) const {
        const std::vector<uint32_t> r = Records(tag);
        return index < r.size() && r[index] ? Str(U32(r[index])) : std::string("<none>");
    }
};

// The game's description as the build reads it, once for the whole program.
inline const qbw::GameDescription& Description() {
    static const qbw::GameDescription desc = [] {
        qbw::GameDescription d;
        std::string error;
        EXPECT_TRUE(qbw::LoadGameDescription(QB_GAME_ASSETS, &d, &error)) << error;
        return d;
    }();
    return desc;
}

// Loaded once for the whole program: the loader's tables are global.
inline GameFile& Game() {
    static GameFile* file = [] {
        auto* f = new GameFile();
        f->pristine = [] {
            const std::string text = qbtest::ReadFile(QB_GAME_DATA_FILE);
            return std::vector<uint8_t>(text.begin(), text.end());
        }();
        f->bytes = f->pristine;
        f->loaded = !f->bytes.empty() && DataFile_LoadFromMemory(f->bytes.data(), f->bytes.size(), &f->error);
        qbw::LoadGameDescription(QB_GAME_ASSETS, &f->desc, &f->descError);
        return f;
    }();
    return *file;
}

// The loader's tables are global, and a game room test loads a file of its
// own and frees the tables at its end: a test that runs the game's own
// tables loads the file again first, so it does not depend on what ran before.
inline bool ReloadGame() {
    GameFile& f = Game();
    f.bytes = f.pristine;
    f.error = DataFileError();
    f.loaded = !f.bytes.empty() && DataFile_LoadFromMemory(f.bytes.data(), f.bytes.size(), &f.error);
    return f.loaded;
}

}  // namespace game_test
