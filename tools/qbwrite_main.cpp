// qbwrite: writes a small game data file, for trying the runner by hand.
//
//   qbwrite [--name NAME] [--version N] [--rooms N] [--objects N] [--pad BYTES] [--bytecode] [--major N] OUT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sample_games.h"

// Later arguments override earlier ones, including the output path. The exit code is 2 for a bad
// command line, 1 when the file can't be written and 0 on success.
int main(int argc, char** argv) {
    qbw::SampleOptions opt;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference, so taking a value also steps the loop past it. The value is not
        // examined: "--name --rooms" sets the name to "--rooms".
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qbwrite: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--name") {
            opt.name = next("--name");
        } else if (a == "--version") {
            // atoi gives 0 for text that is not a number, so a mistyped value is passed on as 0.
            opt.bytecodeVersion = std::atoi(next("--version"));
        } else if (a == "--rooms") {
            opt.rooms = std::atoi(next("--rooms"));
        } else if (a == "--objects") {
            opt.objects = std::atoi(next("--objects"));
        } else if (a == "--bytecode") {
            opt.bytecode = true;
        } else if (a == "--major") {
            opt.major = std::atoi(next("--major"));
        } else if (a == "--pad") {
            opt.padBytes = std::strtoull(next("--pad"), nullptr, 10);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "qbwrite: unknown option %s\n", a.c_str());
            return 2;
        } else {
            out = a;
        }
    }
    // An empty argument also ends up here, since it is taken as the path.
    if (out.empty()) {
        std::fprintf(stderr, "usage: qbwrite [--name NAME] [--version N] [--rooms N] [--objects N] [--pad BYTES] [--bytecode] [--major N] OUT\n");
        return 2;
    }
    if (!qbw::WriteGameDataFile(qbw::SampleGame(opt), out)) {
        std::fprintf(stderr, "qbwrite: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
