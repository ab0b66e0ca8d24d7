// What start-up and shut-down ask of the script library (files, high scores, CRC, registrars).
#pragma once

#include "runner/core/crc32.h"

void File_InitTempDirectory();
void File_DeleteTempDirectory();
void File_CloseAll();
void Score_Reset();
void Score_Load();
void Score_Save();
void Math_RegisterFunctions();
void File_RegisterFunctions();
void DS_RegisterFunctions();
// ds_grid_set and ds_grid_get in their checked or unchecked variants.
void DS_SelectGridAccessors(bool checks);
void Buffer_RegisterFunctions();
void Dialog_Init();
