// Writes the first rooms' replay into a folder as "first_rooms.rec", so that
//   XDG_DATA_HOME=FOLDER plomwick -noaudio -playback FOLDER/first_rooms.rec
// plays it. It starts with a NEW GAME, so the folder must hold no save.
#include <cstdio>
#include <filesystem>

#include "tools/first_rooms_replay.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    if (std::filesystem::exists(folder / "Plomwick" / "save.sav", error)) {
        std::fprintf(stderr, "%s holds a save: the replay starts a new game, play it from a folder without one\n", argv[1]);
        return 1;
    }
    std::filesystem::create_directories(folder, error);
    const qbw::ReplayPlan plan = qbw::FirstRoomsReplay();
    if (error || !plan.Write((folder / "first_rooms.rec").string())) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("%d frames\n", plan.Frames());
    return 0;
}
