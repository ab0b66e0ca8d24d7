/*
 * Finds the game's data at start-up and holds it for the rest of the runner. Data embedded in the
 * program comes first, then the file named by g_DataFilePath; without either, the run ends or, in
 * a chained run, a room request is set. The filler and the path must therefore be set before
 * RunnerLoadGame, and the accessors give useful answers after it.
 */
#include "runner/run/data_file.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/os/process.h"
#include "runner/core/console.h"
#include "runner/run/command_line.h"
#include "runner/run/entry.h"
#include "runner/run/run_state.h"
#include "runner/run/startup.h"

namespace {

CompiledGameFillFn g_fill = nullptr;
CompiledGameDescriptor g_descriptor;
std::vector<uint8_t> g_fileData;  // the data file read whole (when not embedded)
// Points into g_fileData or at the embedded data and owns neither; null means nothing is loaded.
const uint8_t* g_buffer = nullptr;
size_t g_size = 0;
FullScreenOptions g_fullScreen;

// Reads in chunks until the end, without asking for the size first. The output is replaced on
// success alone, so a failed read leaves the former contents.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    // A read error also ends the loop above, and it has to be asked for before the file is closed.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) out->swap(data);
    return ok;
}

// No file to run: say what was looked for, then end (or end the chained game).
void NoDataFile(const std::string& text) {
    Platform_ShowMessage(text.c_str());
    // In a chained run this function returns, so callers must leave the load themselves.
    if (Platform_IsChainedRun()) {
        g_RoomRequest = -100;
        return;
    }
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

void DataFile_SetGameFiller(CompiledGameFillFn fill) { g_fill = fill; }
const CompiledGameDescriptor& DataFile_Descriptor() { return g_descriptor; }

void RunnerLoadGame() {
    dbg_csol->Output("RunnerLoadGame: %s\n", g_DataFilePath.c_str());
    // Emptied first, so fields the filler does not set read as no embedded data.
    g_descriptor = CompiledGameDescriptor();
    if (g_fill) g_fill(&g_descriptor);

    std::string name;
    if (g_descriptor.dataFile && g_descriptor.dataFileSize > 0) {
        name = Platform_GetExecutablePath();
        g_buffer = g_descriptor.dataFile;
        g_size = g_descriptor.dataFileSize;
    } else if (!g_DataFilePath.empty()) {
        name = g_DataFilePath;
        if (!ReadWhole(name, &g_fileData)) {
            NoDataFile("Unable to read the game data file \"" + name + "\".");
            return;
        }
        g_buffer = g_fileData.data();
        g_size = g_fileData.size();
    } else {
        // No file dialog on this platform: the folder of the program is the only place looked in.
        NoDataFile("No game data file: looked for \"" + Platform_ExecutableFolder() +
                   "data.win\". Put the game's data file there or name one with -game <file>.");
        return;
    }
    dbg_csol->Output("RunnerLoadGame() - %s\n", name.c_str());
    // The path now names what was really loaded; for embedded data that is the program itself.
    g_DataFilePath = name;
}

bool DataFile_Loaded() { return g_buffer != nullptr; }
const uint8_t* DataFile_Buffer() { return g_buffer; }
size_t DataFile_Size() { return g_size; }
int DataFile_WindowWidth() { return 1024; }
int DataFile_WindowHeight() { return 768; }
const FullScreenOptions& DataFile_FullScreenOptions() { return g_fullScreen; }

// Pointers handed out by DataFile_Buffer into a file that was read are invalid after this. The
// swap gives the memory back, which clear() need not do. The path and the filler stay, so the game
// can be loaded again.
void Runner_FreeGameData() {
    g_buffer = nullptr;
    g_size = 0;
    std::vector<uint8_t>().swap(g_fileData);
    g_descriptor = CompiledGameDescriptor();
}
