// What start-up and shut-down ask of the script library (files, high scores, CRC, registrars).
#pragma once

#include "runner/core/crc32.h"
#include "runner/library/async_requests.h"
#include "runner/library/csv.h"
#include "runner/library/dialogs.h"
#include "runner/library/file_paths.h"
#include "runner/library/high_scores.h"
#include "runner/library/http_requests.h"

void File_CloseAll();
void Math_RegisterFunctions();
void File_RegisterFunctions();
void DS_RegisterFunctions();
void Buffer_RegisterFunctions();
// The HTTP builtins and load_csv, at their places in the file family.
void Http_RegisterFunctions();
void Csv_RegisterFunctions();
