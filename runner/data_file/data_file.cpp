/*
 * Finds and maps the game's data file, and picks up the options and debug files that lie beside
 * it. RunnerLoadGame drives this in a fixed order: it fills the compiled-game descriptor, settles
 * on one file name, applies the options, maps the debug file and last maps the game. The accessors
 * then answer from the mapped files and the shared header. The tables in g_debug point into the
 * debug mapping, so Runner_FreeGameData closes the files and clears the tables together.
 */
#include "runner/data_file/data_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/mapped_file.h"
#include "platform/os/process.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/core/stack_trace.h"
#include "runner/data_file/game_header.h"
#include "runner/graphics/shader.h"
#include "runner/input/virtual_keys.h"
#include "runner/library/dialogs.h"
#include "runner/library/ini_file.h"
#include "runner/physics/physics_services.h"
#include "runner/room/path_table.h"

OptionsFileSettings g_OptionsFile;
const size_t kOptionsFileMaxBytes = 1u << 20;

namespace {

// While this is null the descriptor keeps its defaults, and the game has to come from a path or
// the file dialog.
CompiledGameFillFn g_fill = nullptr;
MappedFile g_file;       // the data file, mapped copy-on-write
MappedFile g_debugFile;  // the ".zzdebug" file
DebugTables g_debug;
FullScreenOptions g_fullScreen;
std::string g_currentGame;

std::string OptionsFileName(const std::string& name) {
    // A backslash counts only when the name has no slash at all. "games\a.win" gives
    // "games/options.ini"; a bare "a.win" gives an empty string, and no options are read.
    size_t sep = name.rfind('/');
    if (sep == std::string::npos) sep = name.rfind('\\');
    if (sep == std::string::npos) return std::string();
    return name.substr(0, sep) + "/options.ini";
}

std::string DebugFileName(const std::string& name) {
    // "data.win" becomes "data.zzdebug". A name without a dot comes back unchanged, which the
    // caller takes to mean that there is no debug file.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot) + ".zzdebug";
}

std::string NotFoundText(const std::string& path) {
    char text[1024];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
    return text;
}

}  // namespace

// This returns only in a chained run, after setting the room request to -100; otherwise the
// process ends with status 1. Callers must therefore still return after it.
void NoDataFile(const std::string& text) {
    RunControl_ShowMessage(text.c_str());
    if (RunControl_IsChained()) {
        g_RoomRequest = -100;
        return;
    }
    std::fflush(stdout);
    std::exit(1);
}

void DataFile_SetGameFiller(CompiledGameFillFn fill) { g_fill = fill; }
const DebugTables& DataFile_DebugTables() { return g_debug; }

const char* DebugFile_InstanceName(int k) {
    const uint8_t* file = g_debugFile.data();
    const size_t size = g_debugFile.size();
    if (!g_debug.instanceNames || !file || k < 0 || uint32_t(k) >= g_debug.instanceCount) return nullptr;
    // Entry k is a 4-byte offset from the start of the debug file, so k = 3 is read 12 bytes into
    // the table.
    const size_t entry = size_t(g_debug.instanceNames - file) + 4 * size_t(k);
    if (entry + 4 > size) return nullptr;
    const uint32_t offset = DataFile_Word(file + entry);
    if (offset == 0 || offset >= size) return nullptr;
    const auto* text = reinterpret_cast<const char*>(file + offset);
    // The text counts only if its terminator lies inside the file; otherwise a reader would run
    // off the end of the mapping.
    return std::memchr(text, 0, size - offset) ? text : nullptr;
}

void Options_ReadWindowsSection(const IniFile& ini) {
    const char* kSection = "Windows";
    // Asking for the key first lets an absent one leave the present setting alone, where a plain
    // read would store the default.
    if (ini.GetKey(kSection, "CreateTexturesOnDemand")) {
        g_OptionsFile.createTexturesOnDemand = ini.ReadInteger(kSection, "CreateTexturesOnDemand", 0) != 0;
    }
    // A setting whose Set flag is already up in g_Launch wins over the file. The same holds for
    // the two settings below.
    if (!g_Launch.vertexBufferMethodSet && ini.GetKey(kSection, "VertexBufferMethod")) {
        // Each known value writes both flags, so no earlier combination lingers; an unknown number
        // changes neither.
        switch (ini.ReadInteger(kSection, "VertexBufferMethod", 0)) {
        case 0: g_Launch.singleVertexBuffer = true; g_Launch.noVertexBuffers = false; break;
        case 1: g_Launch.singleVertexBuffer = false; g_Launch.noVertexBuffers = false; break;
        case 2: g_Launch.singleVertexBuffer = false; g_Launch.noVertexBuffers = true; break;
        default: break;
        }
    }
    if (!g_Launch.manualVSyncSet && ini.GetKey(kSection, "AlternateSyncMethod")) {
        g_Launch.manualVSync = ini.ReadInteger(kSection, "AlternateSyncMethod", 0) != 0;
    }
    if (!g_Launch.sleepMarginSet && ini.GetKey(kSection, "SleepMargin")) {
        const int margin = ini.ReadInteger(kSection, "SleepMargin", 10);
        // A negative margin becomes 0, so -5 is stored as 0.
        g_Launch.sleepMargin = margin < 0 ? 0 : margin;
    }
}

void Options_ReadDefaultSection(const IniFile& ini) {
    Options_ReadWindowsSection(ini);
    static const char* const kOrientation[4] = {"OrientLandscape", "OrientPortrait", "OrientLandscapeFlipped",
                                                "OrientPortraitFlipped"};
    // There is no test for the key here: an orientation that the file does not mention is switched
    // on.
    for (int i = 0; i < 4; ++i) g_OptionsFile.orientations[i] = ini.ReadInteger("DEFAULT", kOrientation[i], 1) != 0;
    if (ini.GetKey("DEFAULT", "Debug")) {
        g_Launch.debug = ini.ReadInteger("DEFAULT", "Debug", 0) != 0;
        // Turning debug on also sets the overlay flags and installs the physics assert handler. A
        // later Debug=0 clears only the debug flag itself.
        if (g_Launch.debug) {
            g_Launch.debugOverlayFlags = 2;
            Physics_InstallAssertHandler();
        }
    }
    if (ini.GetKey("DEFAULT", "Trace")) g_Launch.trace = ini.ReadInteger("DEFAULT", "Trace", 0) != 0;
}

void Options_ReadFile(const std::string& iniPath) {
    dbg_csol->Output("Checking if INIFile %s Exists\n", iniPath.c_str());
    // Without a readable file every option and virtual button stays as it was.
    if (!Platform_FileReadable(iniPath)) {
        dbg_csol->Output("!!!!No INI File %s\n", iniPath.c_str());
        return;
    }
    // A handful of keys: whatever lies past the cap (a link to a device that
    // never ends, a huge file) is not read.
    std::string text;
    if (FILE* f = std::fopen(iniPath.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while (text.size() < kOptionsFileMaxBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    if (text.size() > kOptionsFileMaxBytes) {
        dbg_csol->Output("Only the first %zu bytes of INI File %s are read\n", kOptionsFileMaxBytes, iniPath.c_str());
        text.resize(kOptionsFileMaxBytes);
    }
    IniFile ini;
    ini.LoadFromText(text);
    IO_ReadVirtualButtons(ini);
    Options_ReadDefaultSection(ini);
}

void DebugFile_Load(const uint8_t* data, size_t size) {
    // Cleared before any test, so a file that is refused leaves empty tables and not those of the
    // game before.
    g_debug = DebugTables();
    if (size <= 8) return;
    DataFileView view(data, size);
    if (!view.Walk(true) || !view.lengthMatches()) return;
    for (const DataChunk& c : view.chunks()) {
        dbg_csol->Output("Process Chunk: %s   %d\n", c.tag, static_cast<int>(c.size));
        // A chunk shorter than 4 bytes lacks the leading word that is stepped over below.
        if (c.size < 4) continue;
        const std::string tag = c.tag;
        // The tables start after the chunk's first word. For INST that word is the number of
        // names, and DebugFile_InstanceName uses it as its limit.
        const uint8_t* past = data + c.start + 4;
        if (tag == "DBGI") g_debug.lines = past;
        if (tag == "SCPT") g_debug.sources = past;
        if (tag == "INST") {
            g_debug.instanceNames = past;
            g_debug.instanceCount = DataFile_Word(data + c.start);
        }
    }
}

void RunnerLoadGame() {
    dbg_csol->Output("RunnerLoadGame: %s\n", g_DataFilePath.c_str());
    CompiledGameDescriptor& descriptor = Code_Descriptor();
    // The descriptor is one shared object, so this wipes what an earlier game filled in before the
    // filler sees it. The reference above stays valid.
    Code_Descriptor() = CompiledGameDescriptor();
    if (g_fill) g_fill(&descriptor);
    // A filler that names no stack-trace head gets the runner's own.
    if (!descriptor.stackTraceHead) descriptor.stackTraceHead = &g_StackTraceHead;
    Code_SetDefaultEntries(descriptor.entries, descriptor.entryCount);

    std::string name;
    // An image inside the program comes before g_DataFilePath, and that before the dialog, which a
    // headless run never opens.
    const bool embedded = descriptor.dataFile && descriptor.dataFileSize > 0;
    if (embedded) {
        // The program's own path serves as the name here, so the options and debug files are
        // looked for beside the executable.
        name = Platform_GetExecutablePath();
    } else if (!g_DataFilePath.empty()) {
        name = g_DataFilePath;
    } else if (char* chosen = g_Launch.headless ? nullptr : Runner_AskForGameFile()) {
        name = chosen;
        // The text was copied into name above, so the dialog's buffer can go back to the memory
        // manager.
        MemoryManager::Free(chosen);
    } else {
        NoDataFile(NotFoundText(Platform_ExecutableFolder() + "data.win"));
        return;
    }
    if (!embedded) dbg_csol->Output("RunnerLoadGame() - %s\n", name.c_str());
    g_DataFilePath = name;

    const std::string iniPath = OptionsFileName(name);
    if (!iniPath.empty()) Options_ReadFile(iniPath);

    const std::string debugPath = DebugFileName(name);
    // When the two names are equal there was no extension to replace, and mapping would open the
    // game itself as its debug file.
    if (debugPath != name && Platform_FileReadable(debugPath) && g_debugFile.MapPrivate(debugPath)) {
        DebugFile_Load(g_debugFile.data(), g_debugFile.size());
    }

    dbg_csol->Output("Reading File %s\n", name.c_str());
    bool read;
    if (embedded) {
        // In place: the image is the program's own writable copy.
        read = g_file.UseEmbedded(descriptor.dataFile, descriptor.dataFileSize);
    } else {
        MemoryManager::PushContext("WAD file");
        read = g_file.MapPrivate(name);
        MemoryManager::PopContext();
        if (read) {
            dbg_csol->Output("Loaded File %s(%d)\n", name.c_str(), static_cast<int>(g_file.size()));
        } else {
            dbg_csol->Output("FAILED to load File %s\n", name.c_str());
        }
    }
    if (!read) {
        NoDataFile(NotFoundText(name));
        return;
    }
    // The tag is recognised in either byte order but only logged: a file with another start stays
    // mapped and is not refused here.
    if (g_file.size() >= 4 && (!std::memcmp(g_file.data(), "FORM", 4) || !std::memcmp(g_file.data(), "MROF", 4))) {
        dbg_csol->Output("IFF wad found\n");
    }
    // Only the first game that maps successfully is recorded. After a change of game
    // g_DataFilePath names the new file while this keeps the old one.
    if (g_currentGame.empty()) g_currentGame = name;
}

bool DataFile_Loaded() { return g_file.data() != nullptr; }
// The buffer is writable because the code chunk readers patch it in place. For a file opened by
// path the mapping is private, so the file on disk does not change.
uint8_t* DataFile_Buffer() { return g_file.data(); }
size_t DataFile_Size() { return g_file.size(); }
int DataFile_WindowWidth() { return g_Header.windowWidth; }
int DataFile_WindowHeight() { return g_Header.windowHeight; }
const std::string& DataFile_CurrentGameFile() { return g_currentGame; }

const FullScreenOptions& DataFile_FullScreenOptions() {
    // The one shared object is refilled from the header and options at each call, so a reference
    // kept from earlier shows the new values too.
    g_fullScreen.present = g_Header.address != nullptr;
    g_fullScreen.enabled = g_Options.applyDisplayMode;
    g_fullScreen.colourDepth = g_Options.colourDepth;
    g_fullScreen.resolution = g_Options.resolution;
    g_fullScreen.frequency = g_Options.frequency;
    return g_fullScreen;
}

void Runner_FreeGameData() {
    // Paths and shaders go first, while the file is still mapped; closing it earlier would leave
    // the shader records pointing at unmapped memory.
    Path_FreeAll();
    // Shader records point into the file.
    GR_Shader_FreeAll();
    g_file.Close();
    g_debugFile.Close();
    // These pointers led into the debug file just closed. With instanceNames null again,
    // DebugFile_InstanceName answers null.
    g_debug = DebugTables();
    Code_Descriptor() = CompiledGameDescriptor();
    // The default entries came from the descriptor, so they are dropped along with it.
    Code_SetDefaultEntries(nullptr, 0);
}
