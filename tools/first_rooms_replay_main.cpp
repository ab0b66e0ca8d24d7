// Writes the first rooms' replay into a folder: "first_rooms.rec" and the
// save it continues from, "Plomwick/save.sav", so that
//   XDG_DATA_HOME=FOLDER plomwick -noaudio -playback FOLDER/first_rooms.rec
// plays it.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/first_rooms_replay.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder / "Plomwick", error);
    std::ofstream save(folder / "Plomwick" / "save.sav", std::ios::binary);
    save << qbw::FirstRoomsStartSave();
    save.close();
    const qbw::ReplayPlan plan = qbw::FirstRoomsReplay();
    if (error || !save || !plan.Write((folder / "first_rooms.rec").string())) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    std::printf("%d frames\n", plan.Frames());
    return 0;
}
