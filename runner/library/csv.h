// CSV files to grids (load_csv): one grid row per line, one column per field
// of the first line, every cell a string.
//
// Lines end at CR, LF or CR LF; a last line without a line break is not
// loaded. Fields are cut at commas outside quoted fields; a quote opens a
// quoted field only at the start of a field and closes it only before a
// comma or the end of the line; every other quote of a line is dropped and
// kept in turn, so a doubled quote gives one.
#pragma once

#include <cstdint>
#include <vector>

class CDS_Grid;

// Files whose first-line width times line count is larger are refused (-1):
// a small file of many empty lines must not ask for billions of cells.
constexpr int64_t kCsvMaxCells = int64_t(1) << 24;

// The index of a new grid holding the file (save area first, then the game
// folder), or -1: missing file, no line break, too many cells.
int32_t Csv_LoadToGrid(const char* name);

// The steps, usable alone. The text is NUL-terminated and cut in place.
int64_t Csv_CountLines(const char* text);
std::vector<char*> Csv_SplitLines(char* text, int64_t count);
int32_t Csv_CountFields(const char* line);
bool Csv_FillGrid(const std::vector<char*>& lineStarts, int32_t count, int32_t width, int32_t grid);
void Csv_SetGridCell(CDS_Grid* grid, int32_t x, int32_t y, const char* text);

// load_csv, at its place in the file family.
void Csv_RegisterFunctions();
