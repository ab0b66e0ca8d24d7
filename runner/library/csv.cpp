/*
 * Turns a CSV file into a grid of strings. The loader reads the bytes, counts the lines, takes the
 * width from the first line, checks the size, and only then splits the text and fills a new grid.
 * Counting and splitting must agree on what a line break is, since one sizes the grid and the
 * other supplies its rows. The split lines are pointers into the loaded text, which must outlive
 * them.
 */
#include "runner/library/csv.h"

#include <string>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_table.h"
#include "runner/library/load_save.h"

namespace {

// Called with p on a quote, so p[1] is at worst the terminating NUL.
bool EndsQuotedField(const char* p) { return p[1] == ',' || p[1] == '\0'; }

void F_LoadCsv(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Builtin_TextArg(args, argc, 0);
    if (!name) {
        Error_ReportScript("load_csv - parameter should be a filename", false);
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, Csv_LoadToGrid(name));
}

}  // namespace

int64_t Csv_CountLines(const char* text) {
    int64_t n = 0;
    for (const char* p = text; *p; ++p) {
        // An LF right after a CR belongs to the break already counted: "a\r\nb\n" has 2 lines. The
        // test for the start of the text keeps p[-1] inside it.
        if (*p == '\r' || (*p == '\n' && (p == text || p[-1] != '\r'))) ++n;
    }
    return n;
}

std::vector<char*> Csv_SplitLines(char* text, int64_t count) {
    std::vector<char*> starts;
    char* line = text;
    for (char* p = text; *p && int64_t(starts.size()) < count; ++p) {
        if (*p != '\r' && *p != '\n') continue;
        // Must be worked out before the CR is overwritten on the next line.
        const bool crlf = *p == '\r' && p[1] == '\n';
        *p = '\0';
        starts.push_back(line);
        // Steps over the LF of a CR LF pair, which would otherwise start an extra empty line.
        if (crlf) *++p = '\0';
        line = p + 1;
    }
    return starts;
}

// Follows the same quote rules as Csv_FillGrid, so that the width matches the cells filled later:
// a,"b,c",d has 3 fields, as the comma between the quotes does not count.
int32_t Csv_CountFields(const char* line) {
    int32_t fields = 1;
    bool quoted = false;
    for (const char* p = line; *p; ++p) {
        if (quoted) {
            if (*p == '"' && EndsQuotedField(p)) quoted = false;
        } else if (*p == ',') {
            ++fields;
        } else if (*p == '"' && (p == line || p[-1] == ',')) {
            quoted = true;
        }
    }
    return fields;
}

void Csv_SetGridCell(CDS_Grid* grid, int32_t x, int32_t y, const char* text) {
    // Fields beyond the grid's width are dropped here, which is how a line longer than the first
    // one is handled.
    if (!text || !grid || !grid->Inside(x, y)) return;
    RValue cell;
    RValue_InitString(&cell, text);
    DSGrid_SetCell(grid, x, y, &cell);
    RValue_Free(&cell);
}

bool Csv_FillGrid(const std::vector<char*>& lineStarts, int32_t count, int32_t, int32_t gridIndex) {
    CDS_Grid* grid = DS_Grids().Get(gridIndex);
    if (lineStarts.empty() || !grid) return false;
    std::string field;
    for (int32_t y = 0; y < count && y < int32_t(lineStarts.size()); ++y) {
        const char* line = lineStarts[size_t(y)];
        int32_t x = 0;
        // In "a""b" the first quote opens the field, the next is dropped and sets keepNextQuote,
        // the one after is kept, and the last closes: the cell is a"b. The flag is reset per line,
        // not per field.
        bool quoted = false, keepNextQuote = false, fieldStart = true;
        field.clear();
        for (const char* p = line;; ++p) {
            const char c = *p;
            // The end of the line also ends a field, so the last cell is stored before the loop
            // stops, and an empty line stores one empty string.
            if (c == '\0' || (c == ',' && !quoted)) {
                Csv_SetGridCell(grid, x++, y, field.c_str());
                field.clear();
                fieldStart = true;
                if (c == '\0') break;
                continue;
            }
            if (c == '"' && fieldStart && !quoted) {
                quoted = true;
            } else if (c == '"' && quoted && EndsQuotedField(p)) {
                quoted = false;
            } else if (c == '"') {
                if (keepNextQuote) field += '"';
                keepNextQuote = !keepNextQuote;
            } else {
                field += c;
            }
            fieldStart = false;
        }
    }
    return true;
}

int32_t Csv_LoadToGrid(const char* name) {
    int32_t size = 0;
    unsigned char* bytes = nullptr;
    if (LoadSave_FileExistsBySaveName(name)) {
        bytes = LoadSave_ReadFileBySaveName(name, &size);
    } else if (LoadSave_FileExistsByReadName(name)) {
        bytes = LoadSave_ReadFileByReadName(name, &size);
    }
    if (!bytes) return -1;
    std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
    MemoryManager::Free(bytes);
    const int64_t n = Csv_CountLines(text.c_str());
    if (n < 1) return -1;
    // The grid's size is known from the line count and the first line alone:
    // a file asking for too many cells is refused before it is split.
    const size_t firstBreak = text.find_first_of("\r\n");
    // At least one line was counted, so a break exists and firstBreak is a valid position. The
    // temporary NUL limits the field count to the first line; the break is put back because the
    // split needs it.
    const char kept = text[firstBreak];
    text[firstBreak] = '\0';
    const int32_t width = Csv_CountFields(text.c_str());
    text[firstBreak] = kept;
    // 4096 fields by 4096 lines is exactly the limit and passes; one more line is refused.
    if (n > INT32_MAX || int64_t(width) * n > kCsvMaxCells) {
        dbg_csol->Output("load_csv: %s has %lld lines of %d fields, more than %lld cells\n", name,
                         static_cast<long long>(n), width, static_cast<long long>(kCsvMaxCells));
        return -1;
    }
    const std::vector<char*> starts = Csv_SplitLines(text.data(), n);
    const int32_t grid = DsGrid_Create(width, int32_t(n));
    if (!Csv_FillGrid(starts, int32_t(n), width, grid)) {
        DS_Grids().Destroy(grid);
        return -1;
    }
    return grid;
}

void Csv_RegisterFunctions() {
    static const BuiltinTableEntry kEntries[] = {{"load_csv", F_LoadCsv, 1, true}};
    Builtin_AddTable(kEntries);
}
