// The peer world of instances: the Lua programs in the peers' folder
// (instances/cli.lua and world.lua), run unchanged by a Lua interpreter as
// `<interpreter> cli.lua N WARMUP FRAMES`; its RESULT line read back. The
// folder is QB_PEERS when set (the peers' folder, or its instances folder
// itself), else the shared peers beside the source tree. Nothing here
// writes to that folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "written_games.h"

namespace peer_world {

inline std::string Folder() {
    static const std::string folder = [] {
        std::string root = std::getenv("QB_PEERS") ? std::getenv("QB_PEERS") : QB_PEERS_DIR;
        if (std::filesystem::exists(root + "/cli.lua")) return root;
        return root + "/instances";
    }();
    return folder;
}

inline std::string Cli() { return Folder() + "/cli.lua"; }

// True when the peer's files and the interpreter are there; otherwise says
// once which is missing, in a line.
inline bool Available(const std::string& interpreter) {
    static std::string told;
    if (!std::filesystem::exists(Cli()) || !std::filesystem::exists(Folder() + "/world.lua")) {
        if (told.find("files") == std::string::npos) {
            std::printf("peer world: %s and world.lua beside it are absent, so no peer figure\n", Cli().c_str());
            told += " files";
        }
        return false;
    }
    if (written_games::Run({interpreter, "-e", "os.exit(0)"}, "/dev/null") != 0) {
        if (told.find(" " + interpreter + " ") == std::string::npos) {
            std::printf("peer world: %s is not installed, so no figure from it\n", interpreter.c_str());
            told += " " + interpreter + " ";
        }
        return false;
    }
    return true;
}

struct Result {
    bool ok = false;
    double medianMs = 0;
    std::string checksum, hits, line;
};

// The value after " key=" in the line, up to the next space; "" when none.
inline std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    const size_t end = line.find(' ', from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

inline Result Run(const std::string& interpreter, int n, int warmup, int frames) {
    Result r;
    const std::string output = written_games::Folder() + "/peer.log";
    const int code = written_games::Run(
        {interpreter, Cli(), std::to_string(n), std::to_string(warmup), std::to_string(frames)}, output);
    const std::string out = written_games::ReadFile(output);
    const size_t at = out.find("RESULT ");
    r.line = at == std::string::npos ? out.substr(0, 400) : out.substr(at, out.find('\n', at) - at);
    if (code != 0 || at == std::string::npos) return r;
    const std::string median = Field(r.line, "median_ms");
    r.checksum = Field(r.line, "checksum");
    r.hits = Field(r.line, "hits");
    r.medianMs = std::atof(median.c_str());
    r.ok = !median.empty() && r.medianMs > 0 && !r.checksum.empty() && !r.hits.empty();
    return r;
}

}  // namespace peer_world
