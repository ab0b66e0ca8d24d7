// load_csv: CSV files into new grids of strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "runner/core/memory_manager.h"
#include "runner/library/csv.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_table.h"

namespace libtest {
namespace {

// Cells as texts; a cell that is no string (as a new grid makes it) reads as kNotText.
using Rows = std::vector<std::vector<std::string>>;
const char* const kNotText = "<not a string>";

Rows GridRows(int32_t index) {
    Rows rows;
    CDS_Grid* g = DS_Grids().Get(index);
    if (!g) return rows;
    for (int32_t y = 0; y < g->Height(); ++y) {
        rows.emplace_back();
        for (int32_t x = 0; x < g->Width(); ++x) {
            RValue* v = g->Cell(x, y);
            rows.back().push_back(RValue_Kind(v) == VALUE_STRING ? RValue_GetStringText(v) : kNotText);
        }
    }
    return rows;
}

class Csv : public Sandbox {
protected:
    void TearDown() override {
        DS_Grids().DestroyAll();
        Sandbox::TearDown();
    }
    int32_t Load(const std::string& contents) {
        Put(g_save + "t.csv", contents);
        return Csv_LoadToGrid("t.csv");
    }
};

TEST_F(Csv, FilesToGrids) {
    struct Case {
        const char* what;
        std::string contents;
        Rows rows;
    };
    const Case cases[] = {
        {"CR LF lines", "1,2\r\n3,4\r\n", {{"1", "2"}, {"3", "4"}}},
        {"the last line without a break is dropped", "1,2\r\n3,4", {{"1", "2"}}},
        {"CR and LF alone end lines too", "a\rb\nc\r\n", {{"a"}, {"b"}, {"c"}}},
        {"a quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"quotes inside a plain field are dropped and kept in turn", "a\"b\"\"c,d\n", {{"ab\"c", "d"}}},
        {"an empty quoted field", "\"\",x\n", {{"", "x"}}},
        {"extra fields are dropped, missing ones stay as made", "a,b\nc,d,e\nf\n",
         {{"a", "b"}, {"c", "d"}, {"f", kNotText}}},
        {"an empty line", "a,b\n\nc,d\n", {{"a", "b"}, {"", kNotText}, {"c", "d"}}},
        {"empty fields", ",\n", {{"", ""}}},
    };
    for (const Case& c : cases) {
        const int32_t grid = Load(c.contents);
        ASSERT_GE(grid, 0) << c.what;
        EXPECT_EQ(GridRows(grid), c.rows) << c.what;
    }
}

TEST_F(Csv, NothingToLoadGivesMinusOne) {
    EXPECT_EQ(Load(""), -1) << "empty";
    EXPECT_EQ(Load("a,b,c"), -1) << "no line break";
    EXPECT_EQ(Csv_LoadToGrid("missing.csv"), -1);
    EXPECT_EQ(DS_Grids().Used(), 0) << "no grid was made";
}

TEST_F(Csv, TheGameFolderIsReadWhenTheSaveAreaHasNoFile) {
    Put(g_game + "g.csv", "from,game\n");
    EXPECT_EQ(GridRows(Csv_LoadToGrid("g.csv")), (Rows{{"from", "game"}}));
    Put(g_save + "g.csv", "saved\n");
    EXPECT_EQ(GridRows(Csv_LoadToGrid("g.csv")), (Rows{{"saved"}}));
}

TEST_F(Csv, AFileAskingForTooManyCellsIsRefused) {
    // 4,097 fields on the first line and 4,096 more lines: 4,097 x 4,097 > 2^24.
    const std::string first = std::string(4096, ',') + "\n";
    EXPECT_EQ(Load(first + std::string(4096, '\n')), -1);
    EXPECT_EQ(DS_Grids().Used(), 0) << "refused before any grid is made";
}

// The largest single allocation made through the runner's heap while on.
size_t g_largest = 0;
void* RecordingAlloc(size_t size) {
    g_largest = std::max(g_largest, size);
    return std::malloc(size);
}

// A file of line breaks asking for more cells than a grid may have is refused
// from its line count and first line, before a table of its lines is made
// (eight bytes a line, eight times the file).
TEST_F(Csv, AFileAskingForTooManyCellsIsRefusedBeforeItIsSplit) {
    const std::string text(size_t(kCsvMaxCells) + 1024, '\n');
    Put(g_save + "lines.csv", text);
    g_largest = 0;
    MemoryManager::SetRawAllocator(RecordingAlloc);
    const int32_t grid = Csv_LoadToGrid("lines.csv");
    MemoryManager::SetRawAllocator(nullptr);
    EXPECT_EQ(grid, -1);
    EXPECT_LT(g_largest, 2 * text.size()) << "no more than the file's own bytes";
    EXPECT_NE(DebugLog().find("load_csv: lines.csv has 16778240 lines of 1 fields"), std::string::npos) << DebugLog();
}

TEST_F(Csv, TheBuiltinWantsAFileName) {
    int index = -1;
    if (!Function_Find("load_csv", &index)) Csv_RegisterFunctions();
    Put(g_save + "b.csv", "x\n");
    EXPECT_GE(Number("load_csv", {Str("b.csv")}), 0);
    Held out;
    const Reported r = ReportOf([&] { CallInto(out, "load_csv", {Real(3)}); });
    EXPECT_EQ(r.message, "load_csv - parameter should be a filename");
    EXPECT_FALSE(r.fatal);
    EXPECT_EQ(out.real(), -1);
}

}  // namespace
}  // namespace libtest
