// Choosing and holding the game data file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/run/compiled_game.h"

struct FullScreenOptions {
    bool present = false;
    bool enabled = false;
    int colourDepth = 0;
    int resolution = 0;
    int frequency = 0;
};

// The compiled game's descriptor filler, given by the program's main.
void DataFile_SetGameFiller(CompiledGameFillFn fill);
const CompiledGameDescriptor& DataFile_Descriptor();

// Chooses and reads the data file; a missing file ends the process (exit 1)
// or, in a chained run, requests the game's end.
void RunnerLoadGame();
bool DataFile_Loaded();
const uint8_t* DataFile_Buffer();
size_t DataFile_Size();
int DataFile_WindowWidth();
int DataFile_WindowHeight();
const FullScreenOptions& DataFile_FullScreenOptions();
void Runner_FreeGameData();
