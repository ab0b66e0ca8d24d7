// The game data file: choosing it, mapping it privately, the options file and
// the debug file beside it, and the two walks over its chunks (the pre-scan
// before the window exists and the main walk that fills the asset tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/compiled_game.h"
#include "runner/data_file/data_file_view.h"

struct FullScreenOptions {
    bool present = false;
    bool enabled = false;
    int colourDepth = 0;
    int resolution = 0;
    int frequency = 0;
};

// What "options.ini" sets beyond the launch settings.
struct OptionsFileSettings {
    bool createTexturesOnDemand = false;
    // landscape, portrait, landscape flipped, portrait flipped
    bool orientations[4] = {true, true, true, true};
};
extern OptionsFileSettings g_OptionsFile;
extern const size_t kOptionsFileMaxBytes;

// Tables of the ".zzdebug" file beside the data file (null when none).
struct DebugTables {
    const uint8_t* lines = nullptr;    // DBGI, past its count
    const uint8_t* sources = nullptr;  // SCPT, past its count
    const uint8_t* instanceNames = nullptr;  // INST, past its count
    uint32_t instanceCount = 0;
};
const DebugTables& DataFile_DebugTables();
// The k-th name of the debug file's INST table (an offset into the debug
// file to a zero-terminated text); null when there is no such entry, it is
// empty, or it points outside the file.
const char* DebugFile_InstanceName(int k);

// The compiled game's descriptor filler, given by the program's main.
// It fills Code_Descriptor() as the game is loaded.
void DataFile_SetGameFiller(CompiledGameFillFn fill);

// Chooses and reads the data file; a missing file ends the process (exit 1)
// or, in a chained run, requests the game's end.
void RunnerLoadGame();
// No usable file: shows the text, then ends the process (exit code 1) or, in a
// chained run, requests the game's end.
void NoDataFile(const std::string& text);
bool DataFile_Loaded();
uint8_t* DataFile_Buffer();
size_t DataFile_Size();
int DataFile_WindowWidth();
int DataFile_WindowHeight();
const FullScreenOptions& DataFile_FullScreenOptions();
void Runner_FreeGameData();
// The data-file path kept for a chained game to return to (empty until the first load).
const std::string& DataFile_CurrentGameFile();

// Reads "options.ini" (the name given) when it exists, up to its first
// kOptionsFileMaxBytes bytes.
void Options_ReadFile(const std::string& iniPath);
class IniFile;
void Options_ReadWindowsSection(const IniFile& ini);
void Options_ReadDefaultSection(const IniFile& ini);
// Reads the debug file's tables; the buffer must outlive them.
void DebugFile_Load(const uint8_t* data, size_t size);

// The pre-scan and the main walk. A damaged file ends the process with its
// message (exit code 1), or the game in a chained run.
bool Code_Load(uint8_t* data, size_t size);
bool LoadGameData();
// The global object's "resource": every asset's name with its index (script
// objects on; a later asset of a name replaces an earlier one).
void JS_BuildResourceObject();

// Both walks over a buffer without ending the process: false with the error
// set when the file is damaged. For tests and the fuzzer.
bool DataFile_LoadFromMemory(uint8_t* data, size_t size, DataFileError* error);

// An unknown variable or function name of the code chunks or the compiled
// game's records: "Error on load\nUnable to find <kind> <name>\n" is reported
// as fatal and the process ends (exit code 1); a chained run requests the
// game's end and goes on (true). Under DataFile_LoadFromMemory the load fails
// with the error instead (false).
bool DataFile_NameNotFound(const char* kind, const char* name);

// The texture-page maker of the TXTR reader: (PNG data, bytes available, flag) -> texture id.
using TexturePageCreator = int (*)(const uint8_t* data, uint32_t size, bool flag);
void DataFile_SetTexturePageCreator(TexturePageCreator creator);
bool Texture_LoadChunk(uint8_t* chunk, uint32_t size, uint8_t* base);

// The string table: entry count, and an entry's text (null for an empty
// entry or an index outside the table).
int DataFile_StringCount();
const char* DataFile_StringText(int index);

// The CODE chunk as the pre-scan found it.
bool DataFile_CodePresent();
uint32_t DataFile_CodeCount();
// The GLOB chunk's code indices (count, then the indices), null when none.
const uint8_t* DataFile_GlobalInit();
// The header generation: 800 after a pre-scanned header, 700 for GEN7/GENL in the main walk.
int DataFile_HeaderGeneration();
