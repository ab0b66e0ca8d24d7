// plomgen: writes the game's data file (and its audio-group files beside it)
// from the asset description.
//
//   plomgen [--fonts DIR] [--shaders DIR] [--entry-names FILE] DESCRIPTION_DIR OUT
//
// --entry-names writes the compiled entries' names in code-index order, one
// C string literal a line, for the game's descriptor to include.
#include <cstdio>
#include <string>

#include "tools/game_description.h"
#include "tools/plomwick_game.h"

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Each name becomes a quoted line ending in a comma, the last one too, so the text fits inside an
// array initialiser. The list's order is kept.
bool WriteEntryNames(const std::string& path, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += "\"" + n + "\",\n";
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    qbw::BuildOptions opt;
    std::string folder, out, entryNames;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, with no value after it, fails this test and is reported below as
        // unknown.
        if ((a == "--fonts" || a == "--shaders") && i + 1 < argc) {
            (a == "--fonts" ? opt.fontFolder : opt.shaderFolder) = argv[++i];
        } else if (a == "--entry-names" && i + 1 < argc) {
            entryNames = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "plomgen: unknown option %s\n", a.c_str());
            return 2;
        } else if (folder.empty()) {
            folder = a;
        } else {
            // The first bare argument is the description folder; each later one replaces the
            // output path, so the last one counts.
            out = a;
        }
    }
    // The folder is filled first, so a missing folder also leaves the output path empty and is
    // caught here.
    if (out.empty()) {
        std::fprintf(stderr, "usage: plomgen [--fonts DIR] [--shaders DIR] [--entry-names FILE] DESCRIPTION_DIR OUT\n");
        return 2;
    }
    qbw::GameDescription desc;
    qbw::BuiltGame game;
    std::string error;
    // Building starts only after the description has loaded, and error holds the message of
    // whichever step failed.
    if (!qbw::LoadGameDescription(folder, &desc, &error) || !qbw::BuildGame(desc, opt, &game, &error)) {
        std::fprintf(stderr, "plomgen: %s\n", error.c_str());
        return 1;
    }
    // The group files go beside the output: "build/game.dat" gives "build", a bare file name gives
    // ".".
    const std::string dir = out.find('/') == std::string::npos ? "." : out.substr(0, out.rfind('/'));
    if (!qbw::WriteGameDataFile(game.data, out)) {
        std::fprintf(stderr, "plomgen: cannot write %s\n", out.c_str());
        return 1;
    }
    // The data file is already written by now and stays in place if this step fails.
    if (!entryNames.empty() && !WriteEntryNames(entryNames, game.data.codeNames)) {
        std::fprintf(stderr, "plomgen: cannot write %s\n", entryNames.c_str());
        return 1;
    }
    // Group 0 gets no file here. Empty groups are skipped without renumbering: if group 1 is
    // empty, group 2 is still audiogroup2.dat.
    for (size_t n = 1; n < game.groupFiles.size(); ++n) {
        if (game.groupFiles[n].empty()) continue;
        const std::string path = dir + "/audiogroup" + std::to_string(n) + ".dat";
        if (!WriteBytes(path, game.groupFiles[n])) {
            std::fprintf(stderr, "plomgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
