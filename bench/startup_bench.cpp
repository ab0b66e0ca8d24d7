// Start-up as a player meets it, whole process: quorrabel runs a one-line
// game (its room's creation code shows one message, then the headless run
// ends) from spawn to exit, with sound (the device OpenAL's drivers give,
// ALSOFT_DRIVERS=null unless set) and with -noaudio, beside LÖVE's empty game
// (a main.lua that quits in love.load) when love is installed, in turn, round
// by round, so that each ratio compares runs of the same moment.
//
//   bench_startup [--rounds N]     timings, medians and the ratios
//   bench_startup --write DIR      only writes DIR/oneline.win and DIR/love/main.lua
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "written_games.h"

namespace {

// A game whose one line of code runs at the first room's creation.
std::string WriteOneLineGame(const std::string& path) {
    qbw::GameData g;
    const int r = g.AddRoom("room_main");
    g.rooms[size_t(r)].creationCode =
        written_games::AddCode(g, "qbl_RoomCC_room_main_0_Create",
                               "push.s \"ready\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n", 0);
    if (!qbw::WriteGameDataFile(g, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
    return path;
}

std::string WriteLoveGame(const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/main.lua") << "love.load = function() love.event.quit() end\n";
    return folder;
}

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        rest.erase(0, colon + 1);
    }
    return false;
}

// Milliseconds from spawn to exit; negative when it failed.
double TimeRun(const std::vector<std::string>& args, const std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    const int code = written_games::Run(args, output, std::chrono::seconds(60));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return code == 0 ? ms : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 10;
    std::string writeTo;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--write" && i + 1 < argc) {
            writeTo = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_startup [--rounds N] | --write DIR\n");
            return 2;
        }
    }
    if (!writeTo.empty()) {
        std::filesystem::create_directories(writeTo);
        WriteOneLineGame(writeTo + "/oneline.win");
        WriteLoveGame(writeTo + "/love");
        return 0;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string folder = written_games::Folder();
    const std::string game = WriteOneLineGame(folder + "/oneline.win");
    const std::string love = WriteLoveGame(folder + "/love");
    const bool haveLove = OnPath("love");
    const std::string output = folder + "/out.log";

    const std::vector<std::string> withSound = {QB_QUORRABEL_EXE, "-headless", "-game", game};
    std::vector<std::string> silent = withSound;
    silent.push_back("-noaudio");
    // One warm-up of each, and a check that the game ran its line.
    std::vector<std::string> checked = withSound;
    checked.insert(checked.end(), {"-output", output});
    if (TimeRun(checked, output) < 0 || written_games::ReadFile(output).find("ready") == std::string::npos) {
        std::fprintf(stderr, "the one-line game did not run: %s\n", written_games::ReadFile(output).c_str());
        return 1;
    }
    TimeRun(silent, "/dev/null");
    if (haveLove) TimeRun({"love", love}, "/dev/null");

    std::vector<double> sound, quiet, peer, soundOverPeer, extra;
    for (int r = 0; r < rounds; ++r) {
        const double a = TimeRun(withSound, "/dev/null");
        const double b = TimeRun(silent, "/dev/null");
        const double c = haveLove ? TimeRun({"love", love}, "/dev/null") : -1;
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        sound.push_back(a);
        quiet.push_back(b);
        extra.push_back(a - b);
        if (c > 0) {
            peer.push_back(c);
            soundOverPeer.push_back(a / c);
        }
    }
    auto row = [](const char* name, const std::vector<double>& v) {
        if (v.empty()) return;
        std::printf("%-34s min %8.1f  median %8.1f ms\n", name, *std::min_element(v.begin(), v.end()), Median(v));
    };
    std::printf("%d rounds, each: the one-line game with sound, with -noaudio, then LOVE's empty game\n", rounds);
    row("one-line game, sound", sound);
    row("one-line game, -noaudio", quiet);
    row("sound minus -noaudio (per round)", extra);
    row("LOVE empty game", peer);
    if (!soundOverPeer.empty()) std::printf("%-34s median %8.3f\n", "one-line game / LOVE (per round)", Median(soundOverPeer));
    if (!haveLove) std::printf("love is not installed: no ratio\n");
    return 0;
}
