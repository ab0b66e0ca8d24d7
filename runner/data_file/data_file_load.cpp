// The two walks over the data file's chunks: the pre-scan (header, strings,
// code and variables, before the window exists) and the main walk that hands
// every chunk to its reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/audio/audio_sound.h"
#include "runner/audio/legacy_sound.h"
#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_control.h"
#include "runner/core/run_state.h"
#include "runner/data_file/asset_tables.h"
#include "runner/data_file/builtin_registration.h"
#include "runner/data_file/code_chunks.h"
#include "runner/data_file/data_file.h"
#include "runner/sprite/font_table.h"
#include "runner/data_file/game_binding.h"
#include "runner/data_file/game_header.h"
#include "runner/data_file/time_line_load.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/shader.h"
#include "runner/object/object.h"
#include "runner/object/script_table.h"
#include "runner/object/time_line.h"
#include "runner/script_object/script_object.h"
#include "runner/room/path_table.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/services/extensions.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"

namespace {

struct LoadState {
    uint8_t* base = nullptr;
    size_t size = 0;
    bool checked = false;
    bool lengthMatches = false;
    std::vector<DataChunk> chunks;
    OccurrenceSites sites;  // the VARI and FUNC occurrences, found by the check
    const uint8_t* strings = nullptr;
    uint8_t* pageEntries = nullptr;  // TPAG
    uint32_t pageStart = 0, pageEnd = 0;  // its chunk, as offsets
    int generation = 0;
    // Unknown VARI and FUNC names end the process (a real run) or fail the
    // load with this error (tests and the fuzzer).
    bool namesFatal = false;
    DataFileError nameError;
};

LoadState g_load;
TexturePageCreator g_pageCreator = nullptr;

bool TagIs(const DataChunk& c, const char* tag) { return std::memcmp(c.tag, tag, 4) == 0; }
bool IsHeaderTag(const DataChunk& c) { return TagIs(c, "GEN8") || TagIs(c, "GEN7") || TagIs(c, "GENL"); }

// The code chunks' layouts hang on the header's bytecode version, wherever the header lies.
void BeginCodeChunks(const uint8_t* data) {
    int version = 0;
    uint32_t codeStart = 0, codeEnd = 0;
    for (const DataChunk& c : g_load.chunks) {
        if (IsHeaderTag(c) && c.size >= 2) version = data[c.start + 1];
        if (TagIs(c, "CODE")) {
            codeStart = c.start;
            codeEnd = c.end();
        }
    }
    CodeChunks_Begin(codeStart, codeEnd, version > 14, &g_load.sites);
}

// Walks and checks the buffer once; later walks use the chunk list.
bool CheckBuffer(uint8_t* data, size_t size, DataFileError* error) {
    if (g_load.checked && g_load.base == data && g_load.size == size) return true;
    const bool namesFatal = g_load.namesFatal;
    g_load = LoadState();
    Code_LoadedChunks() = LoadedCodeChunks();
    g_load.namesFatal = namesFatal;
    g_load.base = data;
    g_load.size = size;
    DataFileView view(data, size);
    if (!view.Walk() || !DataFile_Check(view, &g_load.sites)) {
        *error = view.error();
        return false;
    }
    g_load.checked = true;
    g_load.lengthMatches = view.lengthMatches();
    g_load.chunks = view.chunks();
    return true;
}

// A damaged file ends the run like a missing one, with what was wrong.
void AbortLoad(const DataFileError& error) {
    const std::string text = error.Message();
    rel_csol->Output("%s\n", text.c_str());
    NoDataFile(text);
}

bool PreScan(uint8_t* data, size_t size, DataFileError* error) {
    // Each load starts from no header: a file without one (or a chained game)
    // must not be read with the layout of the one loaded before.
    g_Header = GameHeader();
    if (!CheckBuffer(data, size, error)) return false;
    if (!g_load.lengthMatches) return true;
    BeginCodeChunks(data);
    for (const DataChunk& c : g_load.chunks) {
        if (c.size == 0) continue;
        uint8_t* chunk = data + c.start;
        if (TagIs(c, "STRG")) {
            dbg_csol->Output("ID_STRG\n");
            g_load.strings = chunk;
        } else if (IsHeaderTag(c)) {
            dbg_csol->Output("Get Header Information\n");
            Header_PreScan(chunk, c.size, data);
            g_load.generation = 800;
            dbg_csol->Output("InitQBLFunctions\n");
            // Every load registers the builtins afresh (tests and the fuzzer load
            // many files in one process), start-up's own first.
            Function_Renew();
            InitQBLFunctions();
            Function_RunRegistrars();
        } else if (TagIs(c, "CODE")) {
            dbg_csol->Output("Code_Load()\n");
            Code_LoadedChunks().present = true;
            Code_LoadedChunks().count = DataFile_Word(chunk);
        } else if (TagIs(c, "VARI")) {
            dbg_csol->Output("VARI_Load()\n");
            if (!VARI_Load(chunk, c.size, data)) {
                *error = g_load.nameError;
                return false;
            }
        }
    }
    return true;
}

bool StoreGlobalInit(uint8_t* chunk, uint32_t, uint8_t*) {
    Code_LoadedChunks().globalInit = chunk;
    return true;
}

bool StorePageEntries(uint8_t* chunk, uint32_t size, uint8_t* base) {
    g_load.pageEntries = chunk;
    g_load.pageStart = static_cast<uint32_t>(chunk - base);
    g_load.pageEnd = g_load.pageStart + size;
    return true;
}

bool HeaderLoad(uint8_t* chunk, uint32_t size, uint8_t* base) {
    const bool read = Header_Load(chunk, size, base);
    // The registry, the constants and the global object are complete by now.
    if (g_Header.scriptObjects) JS_Init();
    return read;
}

using ChunkReader = bool (*)(uint8_t* chunk, uint32_t size, uint8_t* base);
struct ChunkKind {
    const char* tag;
    ChunkReader read;  // null: known, read by a subsystem that is not in this build
};

const ChunkKind kChunkKinds[] = {
    {"GEN8", HeaderLoad},
    {"GEN7", HeaderLoad},
    {"GENL", HeaderLoad},
    {"OPTN", [](uint8_t* c, uint32_t s, uint8_t* b) { return Option_Load(c, s, b); }},
    {"LANG", [](uint8_t* c, uint32_t s, uint8_t* b) { return Language_Load(c, s, b); }},
    {"EXTN", [](uint8_t* c, uint32_t s, uint8_t* b) { return Extension_Load(c, s, b); }},
    {"SOND", [](uint8_t* c, uint32_t s, uint8_t* b) { return g_Options.newAudio ? Audio_Load(c, s, b) : Sound_Init(c, s, b); }},
    {"AGRP", [](uint8_t* c, uint32_t s, uint8_t* b) { return g_Options.newAudio ? AudioGroup_Load(c, s, b) : true; }},
    {"SPRT", [](uint8_t* c, uint32_t s, uint8_t* b) { return Sprite_Load(c, s, b); }},
    {"BGND", [](uint8_t* c, uint32_t s, uint8_t* b) { return Background_Load(c, s, b); }},
    {"PATH", [](uint8_t* c, uint32_t s, uint8_t* b) { return Path_Load(c, s, b); }},
    {"SCPT", [](uint8_t* c, uint32_t s, uint8_t* b) { return Script_Load(c, s, b); }},
    {"GLOB", StoreGlobalInit},
    {"SHDR", [](uint8_t* c, uint32_t s, uint8_t* b) { return GR_Shader_Load(c, s, b, g_load.size); }},
    {"FONT", [](uint8_t* c, uint32_t s, uint8_t* b) { return Font_Load(c, s, b); }},
    {"TMLN", [](uint8_t* c, uint32_t s, uint8_t* b) { return TimeLine_Load(c, s, b); }},
    {"OBJT", [](uint8_t* c, uint32_t s, uint8_t* b) { return Object_Load(c, s, b); }},
    {"ROOM", Room_LoadTemplates},
    {"TPAG", StorePageEntries},
    {"CODE", Code_LoadChunk},
    {"FUNC", FUNC_Load},
    {"TXTR", Texture_LoadChunk},
    {"AUDO", [](uint8_t* c, uint32_t s, uint8_t* b) { return g_Options.newAudio ? Audio_WAVs(c, s, b, 0) : Wave_Init(c, s, b); }},
    {"VARI", [](uint8_t*, uint32_t, uint8_t*) { return true; }},
    {"STRG", [](uint8_t*, uint32_t, uint8_t*) { return true; }},
    {"DAFL", [](uint8_t*, uint32_t, uint8_t*) { return true; }},
    {"HELP", [](uint8_t*, uint32_t, uint8_t*) { return true; }},
    {"RASP", [](uint8_t*, uint32_t, uint8_t*) { return true; }},
    {"STAT", [](uint8_t*, uint32_t, uint8_t*) { return true; }},
    {"PSPS", [](uint8_t*, uint32_t, uint8_t*) { return true; }},
};

bool Failed(DataFileError* error) {
    *error = g_load.nameError;
    return false;
}

bool MainWalk(uint8_t* data, size_t size, DataFileError* error) {
    dbg_csol->Output("initialise everything!\n");
    Sound_Reset();
    Path_FreeAll();
    // Shader records name their shaders by texts in the old file.
    GR_Shader_FreeAll();
    Script_FreeAll();
    TimeLine_Init();
    Sprite_Reset();
    Background_Reset();
    Font_Init();
    Room_Init();
    Room_FreeAll();
    // The room templates held the code objects: every load makes its own.
    Code_FreeCodeObjects();
    Object_Init();
    Option_Reset();
    // The version-2 model starts the camera table afresh with the default
    // camera (id 0), before the cameras of the rooms' views.
    if (g_Header.version2) {
        g_CameraManager.Clear();
        GR_Camera_InitDefault();
    }
    Binding_CreateGlobals(Code_Descriptor());
    if (!CheckBuffer(data, size, error)) return false;
    Binding_InstallNameSources();
    if (!g_load.lengthMatches) {
        Binding_BindGame(Code_Descriptor());
        return true;
    }
    bool allKnown = true;
    for (const DataChunk& c : g_load.chunks) {
        dbg_csol->Output("Process Chunk: %s   %d\n", c.tag, static_cast<int>(c.size));
        if (c.size == 0) continue;
        const ChunkKind* kind = nullptr;
        for (const ChunkKind& k : kChunkKinds) {
            if (TagIs(c, k.tag)) kind = &k;
        }
        if (!kind) {
            int32_t value;
            std::memcpy(&value, c.tag, 4);
            dbg_csol->Output("unknown Chunk %s:%d\n", c.tag, value);
            allKnown = false;
            continue;
        }
        if (IsHeaderTag(c) && !TagIs(c, "GEN8")) g_load.generation = 700;
        MemoryManager::PushContext(kind->tag);
        if (kind->read) {
            kind->read(data + c.start, c.size, data);
        } else {
            Console_NotAvailable(kind->tag);
        }
        MemoryManager::PopContext();
        if (g_load.nameError.failed) return Failed(error);
    }
    // Whatever the header's counters and wherever its chunk lay, new ids
    // start above the ids the rooms place.
    Room_RaiseIdCounters();
    if (g_Header.scriptObjects) JS_BuildResourceObject();
    Binding_BindGame(Code_Descriptor());
    return allKnown;
}

}  // namespace

bool Code_Load(uint8_t* data, size_t size) {
    DataFileError error;
    if (!data) return false;
    g_load.namesFatal = true;
    if (!PreScan(data, size, &error)) {
        AbortLoad(error);
        return false;
    }
    // Such a file loads nothing at all; a run must not go on into an empty
    // game that ends with success.
    if (!g_load.lengthMatches) {
        error.failed = true;
        error.chunk = "FORM";
        error.what = "the length word does not match the file's size";
        AbortLoad(error);
        return false;
    }
    return true;
}

bool LoadGameData() {
    dbg_csol->Output("LoadGameData()\n");
    DataFileError error;
    uint8_t* data = DataFile_Buffer();
    if (!data) return false;
    g_load.namesFatal = true;
    const bool known = MainWalk(data, DataFile_Size(), &error);
    if (error.failed) {
        AbortLoad(error);
        return false;
    }
    return known;
}

bool DataFile_LoadFromMemory(uint8_t* data, size_t size, DataFileError* error) {
    g_load = LoadState();
    if (!PreScan(data, size, error)) return false;
    const bool known = MainWalk(data, size, error);
    return !error->failed && known;
}

bool DataFile_NameNotFound(const char* kind, const char* name) {
    char text[1024];
    std::snprintf(text, sizeof text, "Error on load\nUnable to find %s %s\n", kind, name);
    if (!g_load.namesFatal) {
        if (!g_load.nameError.failed) {
            g_load.nameError.failed = true;
            g_load.nameError.chunk = std::strcmp(kind, "variable") == 0 ? "VARI" : "FUNC";
            g_load.nameError.what = text + std::strlen("Error on load\n");
            g_load.nameError.what.pop_back();
        }
        return false;
    }
    Error_Report(text, true);
    // Headless runs show no dialog: the reason the run ends still reaches standard error.
    if (g_Launch.headless) std::fprintf(stderr, "%s", text);
    if (RunControl_IsChained()) {
        g_RoomRequest = -100;
        return true;
    }
    std::fflush(stdout);
    std::exit(1);
}

void DataFile_SetTexturePageCreator(TexturePageCreator creator) { g_pageCreator = creator; }

bool Texture_LoadChunk(uint8_t* chunk, uint32_t size, uint8_t* base) {
    const uint32_t count = DataFile_Word(chunk);
    const uint8_t* end = chunk + size;
    std::vector<int> ids(count, -1);
    if (!g_pageCreator) Console_NotAvailable("texture pages");
    for (uint32_t i = 0; i < count && g_pageCreator; ++i) {
        const uint32_t recordOffset = DataFile_Word(chunk + 4 + 4 * i);
        if (recordOffset == 0) continue;  // no page at this index
        const uint8_t* record = base + recordOffset;
        const uint32_t imageOffset = DataFile_Word(record + 4);
        if (imageOffset == 0) continue;
        const uint8_t* image = base + imageOffset;
        // The image may not run past the chunk, whatever the PNG inside says.
        ids[i] = g_pageCreator(image, static_cast<uint32_t>(end - image), (DataFile_Word(record) & 1u) != 0);
    }
    if (!g_load.pageEntries || !g_pageCreator) return true;
    const uint32_t entries = DataFile_Word(g_load.pageEntries);
    for (uint32_t e = 0; e < entries; ++e) {
        const uint32_t off = DataFile_Word(g_load.pageEntries + 4 + 4 * e);
        // Checked at load, but an earlier fix-up may have rewritten this word when
        // entries overlap the table: test it again before writing through it.
        if (off < g_load.pageStart || uint64_t(off) + 22 > g_load.pageEnd) continue;
        uint8_t* field = base + off + 20;
        int16_t page;
        std::memcpy(&page, field, 2);
        if (page >= 0 && static_cast<uint32_t>(page) < count) {
            const int16_t id = static_cast<int16_t>(ids[static_cast<size_t>(page)] & 0xFFFF);
            std::memcpy(field, &id, 2);
        } else {
            dbg_csol->Output("what!!!!\n");
        }
    }
    return true;
}

int DataFile_StringCount() { return g_load.strings ? int(DataFile_Word(g_load.strings)) : 0; }

const char* DataFile_StringText(int index) {
    if (index < 0 || index >= DataFile_StringCount()) return nullptr;
    const uint32_t off = DataFile_Word(g_load.strings + 4 + 4 * uint32_t(index));
    return off ? reinterpret_cast<const char*>(g_load.base + off + 4) : nullptr;
}

bool DataFile_CodePresent() { return Code_LoadedChunks().present; }
uint32_t DataFile_CodeCount() { return Code_LoadedChunks().count; }
const uint8_t* DataFile_GlobalInit() { return Code_LoadedChunks().globalInit; }
int DataFile_HeaderGeneration() { return g_load.generation; }
