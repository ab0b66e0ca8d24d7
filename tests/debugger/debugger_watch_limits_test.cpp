// What a watch may make the runner do with the real builtins: ask for more
// memory than its budget (the game would end out of memory), or work through
// data the game holds for longer than its time (the game would wait). Each
// answers "Unable to evaluate", the structures it would have changed stay as
// they were, and the game goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugger/watch_fixture.h"
#include "runner/core/array.h"
#include "runner/core/clock.h"
#include "runner/core/function_registry.h"
#include "runner/core/random.h"
#include "runner/core/variables.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/library/load_save.h"
#include "runner/object/variable_access.h"
#include "runner/room/motion_grid.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"
#include "runner/vm/interpreter.h"

namespace dbgtest {
namespace {

std::vector<int> g_noted;
void NoteBuiltin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) g_noted.push_back(int(args[0].val));
}

RValue Text(const std::string& s) {
    RValue v{};
    RValue_SetString(&v, s.c_str());
    return v;
}

// After each case: a note that the code after it ran, then the value 1.
const std::string kThenNote = "popz.v\npush.i 1\nconv.i.v\ncall.i debugger_test_note 1\npopz.v\npush.d 1\nret.d";

class WatchLimits : public Watches {
protected:
    void SetUp() override {
        Watches::SetUp();
        Function_Add("debugger_test_note", NoteBuiltin, 1, false);
    }
    void TearDown() override {
        DS_FreeAll();
        Buffer_DeleteAll();
        Watches::TearDown();
    }
    static void SetGlobal(const char* name, const RValue& value) {
        Variable_GlobalSet(Variable_GetIdByName(name), ARRAY_INDEX_NONE, &value);
    }
    static void SetGlobal(const char* name, double d) { SetGlobal(name, RValue{{d}, 0, VALUE_REAL}); }
    // A list and a one-column grid of n reals from n down to 1, the game's
    // own in the globals wlist and wgrid.
    struct Descending {
        CDS_List* list;
        CDS_Grid* grid;
    };
    static Descending MakeDescending(int32_t n) {
        Descending d{new CDS_List(), new CDS_Grid(1, n)};
        for (int32_t i = 0; i < n; ++i) {
            const RValue v{{double(n - i)}, 0, VALUE_REAL};
            d.list->Add(&v);
            DSGrid_SetCell(d.grid, 0, i, &v);
        }
        SetGlobal("wlist", DS_Lists().Add(d.list));
        SetGlobal("wgrid", DS_Grids().Add(d.grid));
        return d;
    }
};

// A watch asking for more memory than its budget, by a builtin's arguments
// or by the interpreter's own texts and arrays: unbounded, the first ends
// the process out of memory and the others build hundreds of megabytes. The budget
// refuses the request before anything is made, the watch answers "Unable
// to evaluate", the code after it does not run, and the next watch of the
// request (with a budget of its own) runs.
TEST_F(WatchLimits, AWatchPastItsMemoryBudgetIsUnableToEvaluateAndTheGameGoesOn) {
    Debug_Settings().watchBudgetMs = 1'000'000'000;  // only the memory stops them
    Login();
    std::string doubling = "push.s \"x\"\nconv.s.v\n";
    for (int k = 0; k < 28; ++k) doubling += "dup.v 0\nadd.v.v\n";  // 256 MiB
    // A row of 32,000 elements (512 KB) for each of `rows` rows.
    const auto arrayRows = [](int rows) {
        return "push.i 0\nconv.i.v\npop.v.v global.wrow\ntop:\npush.d 1\npush.v global.wrow\nconv.v.i\npush.i 32000\n"
               "mul.i.i\npush.i 31999\nadd.i.i\npop.v.d global.warray[]\npush.v global.wrow\nconv.v.i\npush.i 1\n"
               "add.i.i\nconv.i.v\npop.v.v global.wrow\npush.v global.wrow\nconv.v.i\npush.i " +
               std::to_string(rows) + "\nset.i.i 256\nbt top\npush.d 0\nconv.d.v\n";
    };
    // A text of 1 MiB in global wchunk put `count` times into the array
    // global wtexts, each element the same text; then `then`.
    const auto sharedTexts = [](int count, const std::string& then) {
        return "push.i 1048576\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i string_repeat 2\npop.v.v global.wchunk\n"
               "push.i 0\nconv.i.v\npop.v.v global.wi\ntop:\n" + then +
               "push.v global.wi\nconv.v.i\npop.v.v global.wtexts[]\npush.v global.wi\nconv.v.i\npush.i 1\n"
               "add.i.i\nconv.i.v\npop.v.v global.wi\npush.v global.wi\nconv.v.i\npush.i " +
               std::to_string(count) + "\nset.i.i 256\nbt top\n";
    };
    const std::string chunk = "push.v global.wchunk\n";
    struct Case {
        const char* name;
        std::string code;  // leaves a value on the stack
    };
    const std::vector<Case> cases = {
        // The array holds 2,100 references to one text: its text form is 2 GiB.
        {"string of an array of one text many times", sharedTexts(2100, chunk) + "push.v global.wtexts\ncall.i string 1\n"},
        {"json_encode of a map of one text many times",
         "call.i ds_map_create 0\npop.v.v global.wjson\n" +
             sharedTexts(100, chunk + "push.v global.wi\npush.v global.wjson\ncall.i ds_map_add 3\npopz.v\n" + chunk) +
             "push.v global.wjson\ncall.i json_encode 1\n"},
        // Each result within the budget, together past it.
        {"string_upper of one text many times", sharedTexts(100, chunk + "call.i string_upper 1\n") + chunk},
        {"string_lettersdigits of one text many times",
         sharedTexts(100, chunk + "call.i string_lettersdigits 1\n") + chunk},
        {"string_copy of one text many times",
         sharedTexts(100, "push.i 1048576\nconv.i.v\npush.i 1\nconv.i.v\n" + chunk + "call.i string_copy 3\n") +
             chunk},
        {"string_repeat of a long text",
         "push.i 2147483647\nconv.i.v\npush.i 1048576\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i string_repeat 2\n"
         "call.i string_repeat 2\n"},
        {"a text doubled by +", doubling},
        // The text on the stack is its only holder: it grows in place, 1 MiB a round.
        {"a text grown in place by +",
         "push.i 1048576\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i string_repeat 2\npop.v.v global.wchunk\n"
         "push.s \"a\"\nconv.s.v\npush.i 0\nconv.i.v\npop.v.v global.wround\ntop:\npush.v global.wchunk\n"
         "add.v.v\npush.v global.wround\nconv.v.i\npush.i 1\nadd.i.i\nconv.i.v\npop.v.v global.wround\n"
         "push.v global.wround\nconv.v.i\npush.i 256\nset.i.i 256\nbt top\n"},
        {"a text repeated by *", "push.i 134217728\npush.s \"ab\"\nmul.s.i\nconv.s.v\n"},
        {"string_replace_all growing a text",
         "push.i 256\nconv.i.v\npush.s \"y\"\nconv.s.v\ncall.i string_repeat 2\npush.s \"x\"\nconv.s.v\n"
         "push.i 1048576\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i string_repeat 2\ncall.i string_replace_all 3\n"},
        {"array rows written far apart", arrayRows(1024)},  // 512 MiB
        {"ds_grid_create", "push.i 4000\nconv.i.v\npush.i 4000\nconv.i.v\ncall.i ds_grid_create 2\n"},
        {"ds_list_set far past the end",
         "push.d 0\nconv.d.v\npush.i 20000000\nconv.i.v\ncall.i ds_list_create 0\ncall.i ds_list_set 3\n"},
        {"buffer_create", "push.i 1\nconv.i.v\npush.i 0\nconv.i.v\npush.i 200000000\nconv.i.v\ncall.i buffer_create 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_noted.clear();
        const std::vector<std::string> results = Evaluate({Linked(1, c.code + kThenNote), Linked(2, "push.d 2\nret.d")});
        EXPECT_EQ(results, (std::vector<std::string>{"Unable to evaluate", "2"}));
        EXPECT_TRUE(g_noted.empty()) << "the code after the request ran";
    }
    // Within the budget a watch builds what it asks for.
    EXPECT_EQ(Evaluate({Linked(3, "push.i 1000000\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i string_repeat 2\n"
                                  "call.i string_length 1\nret.v"),
                        Linked(4, arrayRows(4) + kThenNote)}),
              (std::vector<std::string>{"1000000", "1"}));
    ExpectTheGameRunsOn();
}

// The same for data the game holds, under a budget of 8 MiB: a copy, a
// sort, a text form or an encoding of it asks for about its size, and so
// do the structures, images and blocks a builtin makes or grows by its
// arguments. Refused, the structure written to is as it was.
TEST_F(WatchLimits, AWatchCopyingMoreThanItsBudgetIsRefusedAndChangesNothing) {
    Debug_Settings().watchBudgetMs = 1'000'000'000;  // only the memory stops them
    Debug_Settings().watchMemoryBytes = uint64_t{8} << 20;
    Login();
    const std::string text(size_t{12} << 20, 'x');  // 12 MiB
    RValue big = Text(text);
    SetGlobal("wtext", big);
    constexpr int32_t kValues = 1 << 20;  // 16 MiB of values
    const auto [list, grid] = MakeDescending(kValues);
    char* listText = list->WriteText();
    RValue form = Text(listText);
    QB_FREE(listText);
    SetGlobal("wform", form);
    RValue_Free(&form);
    auto* listCopy = new CDS_List();
    SetGlobal("wlistcopy", DS_Lists().Add(listCopy));
    auto* gridCopy = new CDS_Grid(1, 1);
    SetGlobal("wgridcopy", DS_Grids().Add(gridCopy));
    auto* textCell = new CDS_Grid(1, 1);
    DSGrid_SetCell(textCell, 0, 0, &big);
    RValue_Free(&big);
    SetGlobal("wtextcell", DS_Grids().Add(textCell));
    auto* map = new CDS_Map();
    for (int32_t i = 0; i < 200000; ++i) {  // 12.8 MB of entries
        const RValue key{{double(i)}, 0, VALUE_REAL};
        map->Add(&key, &key);
    }
    SetGlobal("wmap", DS_Maps().Add(map));
    auto* mapCopy = new CDS_Map();
    SetGlobal("wmapcopy", DS_Maps().Add(mapCopy));
    const int32_t bufferSize = 12 << 20;
    const int buffer = Buffer_Create(bufferSize, 0, 1);
    SetGlobal("wbuffer", buffer);
    const int growing = Buffer_Create(16, 1, 1);
    SetGlobal("wgrowing", growing);

    struct Case {
        const char* name;
        std::string code;  // leaves a value on the stack
    };
    const std::string textArg = "push.v global.wtext\n";
    const std::vector<Case> cases = {
        {"ds_list_copy", "push.v global.wlist\npush.v global.wlistcopy\ncall.i ds_list_copy 2\n"},
        {"ds_list_sort", "push.i 1\nconv.i.v\npush.v global.wlist\ncall.i ds_list_sort 2\n"},
        {"ds_list_shuffle", "push.v global.wlist\ncall.i ds_list_shuffle 1\n"},
        {"ds_list_write", "push.v global.wlist\ncall.i ds_list_write 1\n"},
        {"ds_list_read", "push.v global.wform\npush.v global.wlistcopy\ncall.i ds_list_read 2\n"},
        {"ds_grid_copy", "push.v global.wgrid\npush.v global.wgridcopy\ncall.i ds_grid_copy 2\n"},
        {"ds_grid_sort", "push.i 1\nconv.i.v\npush.i 0\nconv.i.v\npush.v global.wgrid\ncall.i ds_grid_sort 3\n"},
        {"ds_grid_shuffle", "push.v global.wgrid\ncall.i ds_grid_shuffle 1\n"},
        {"ds_grid_resize", "push.i 1000\nconv.i.v\npush.i 1000\nconv.i.v\npush.v global.wgridcopy\n"
                           "call.i ds_grid_resize 3\n"},
        {"ds_grid_add of two texts", "push.s \"y\"\nconv.s.v\npush.i 0\nconv.i.v\npush.i 0\nconv.i.v\n"
                                     "push.v global.wtextcell\ncall.i ds_grid_add 4\n"},
        {"ds_map_copy", "push.v global.wmap\npush.v global.wmapcopy\ncall.i ds_map_copy 2\n"},
        {"buffer_fill", "push.i " + std::to_string(bufferSize) +
                            "\nconv.i.v\npush.i 7\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\nconv.i.v\n"
                            "push.v global.wbuffer\ncall.i buffer_fill 5\n"},
        {"buffer_base64_encode",
         "push.i -1\nconv.i.v\npush.i 0\nconv.i.v\npush.v global.wbuffer\ncall.i buffer_base64_encode 3\n"},
        {"buffer_resize", "push.i 100000000\nconv.i.v\npush.v global.wgrowing\ncall.i buffer_resize 2\n"},
        {"base64_encode", textArg + "call.i base64_encode 1\n"},
        {"string_insert", "push.i 1\nconv.i.v\n" + textArg + "push.s \"y\"\nconv.s.v\ncall.i string_insert 3\n"},
        {"surface_create", "push.i 8192\nconv.i.v\npush.i 8192\nconv.i.v\ncall.i surface_create 2\n"},
        {"background_create_colour",
         "push.i 0\nconv.i.v\npush.i 4000\nconv.i.v\npush.i 4000\nconv.i.v\ncall.i background_create_colour 3\n"},
        {"mp_grid_create", "push.i 1\nconv.i.v\npush.i 1\nconv.i.v\npush.i 2048\nconv.i.v\npush.i 2048\nconv.i.v\n"
                           "push.i 0\nconv.i.v\npush.i 0\nconv.i.v\ncall.i mp_grid_create 6\n"},
        {"vertex_create_buffer_ext", "push.i 100000000\nconv.i.v\ncall.i vertex_create_buffer_ext 1\n"},
        {"layer_tilemap_create",
         "push.i 4000\nconv.i.v\npush.i 4000\nconv.i.v\npush.i 0\nconv.i.v\npush.i 0\nconv.i.v\npush.i 0\n"
         "conv.i.v\npush.s \"wlayer\"\nconv.s.v\npush.i 0\nconv.i.v\ncall.i layer_create 2\n"
         "call.i layer_tilemap_create 6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_noted.clear();
        const std::vector<std::string> results = Evaluate({Linked(1, c.code + kThenNote)});
        EXPECT_EQ(results, std::vector<std::string>{"Unable to evaluate"});
        EXPECT_TRUE(g_noted.empty()) << "the code after the request ran";
        EXPECT_EQ(list->GetValue(0)->val, double(kValues));
        EXPECT_EQ(grid->Cell(0, 0)->val, double(kValues));
        EXPECT_EQ(listCopy->Size(), 0);
        EXPECT_EQ(gridCopy->Width() * gridCopy->Height(), 1);
        EXPECT_EQ(mapCopy->Size(), 0);
        EXPECT_EQ(std::strlen(RValue_GetStringText(textCell->Cell(0, 0))), text.size());
        IBuffer* b = Buffer_Get(buffer);
        EXPECT_EQ(std::count(b->m_pData, b->m_pData + bufferSize, 0), bufferSize);
        EXPECT_EQ(Buffer_Get(growing)->m_size, 16);
    }
    ExpectTheGameRunsOn();
}

// Inside a watch a write over a region or a whole grid is made aside and
// put in place whole: the same cells as the write in place gives (a region
// copied onto itself reads every source cell first; texts join, a text and
// a number stay), the whole of it or, past the memory budget, none of it.
TEST_F(WatchLimits, AWatchWritesGridRegionsAsideAndPutsThemInPlaceWhole) {
    Login();
    auto* grid = new CDS_Grid(3, 3);
    const auto text = [](const char* t) { return Text(t); };
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 2; ++x) {
            const RValue v{{double(y * 2 + x + 1)}, 0, VALUE_REAL};
            DSGrid_SetCell(grid, x, y, &v);
        }
        RValue t = text(std::string(1, char('a' + y)).c_str());
        DSGrid_SetCell(grid, 2, y, &t);
        RValue_Free(&t);
    }
    SetGlobal("wgrid", DS_Grids().Add(grid));
    const auto number = [](int n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; };
    const std::string g = "push.v global.wgrid\n";
    const std::string writes =
        // Rows 0 and 1 of columns 0 and 1 onto rows 1 and 2.
        number(1) + number(0) + number(1) + number(1) + number(0) + number(0) + g + g +
        "call.i ds_grid_set_grid_region 8\npopz.v\n" +
        // Every cell + 10.
        number(10) + number(2) + number(2) + number(0) + number(0) + g + "call.i ds_grid_add_region 6\npopz.v\n" +
        // Column 2, rows 0 and 1, + "z".
        "push.s \"z\"\nconv.s.v\n" + number(1) + number(2) + number(0) + number(2) + g +
        "call.i ds_grid_add_region 6\npopz.v\n" +
        // The cells within 1 of (0, 0), times 2.
        number(2) + number(1) + number(0) + number(0) + g + "call.i ds_grid_multiply_disk 5\npopz.v\n";
    EXPECT_EQ(Evaluate({Linked(1, writes + "push.d 1\nret.d")}), std::vector<std::string>{"1"});
    const std::vector<std::string> expected = {"22", "24", "az", "22", "12", "bz", "13", "14", "c"};
    std::vector<std::string> cells;
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            const RValue* c = grid->Cell(x, y);
            cells.push_back(RValue_Kind(c) == VALUE_STRING ? RValue_GetStringText(c) : std::to_string(int(c->val)));
        }
    }
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(Evaluate({Linked(2, number(5) + g + "call.i ds_grid_clear 2\npopz.v\npush.d 1\nret.d")}),
              std::vector<std::string>{"1"});
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(grid->Cell(i % 3, i / 3)->val, 5.0) << i;
    // Aside, a write over 90,000 cells asks past a budget of 1 MiB: none is written.
    Debug_Settings().watchMemoryBytes = uint64_t{1} << 20;
    auto* big = new CDS_Grid(300, 300);
    SetGlobal("wbig", DS_Grids().Add(big));
    EXPECT_EQ(Evaluate({Linked(3, number(7) + number(299) + number(299) + number(0) + number(0) +
                                      "push.v global.wbig\ncall.i ds_grid_set_region 6\n" + kThenNote)}),
              std::vector<std::string>{"Unable to evaluate"});
    for (int32_t i = 0; i < 300 * 300; i += 997) EXPECT_EQ(big->Cell(i % 300, i / 300)->val, 0.0) << i;
    ExpectTheGameRunsOn();
}

// The runner's clock for the rows below: a millisecond a read, and a count
// of the reads made while the builtin under test runs, and of those that
// found the watch's deadline past.
struct ClockReads {
    std::string builtin;
    int inside = 0;
    int insidePast = 0;
};
ClockReads g_reads;
int64_t g_now = 0;

int64_t CountingClock() {
    g_now += 1000;
    if (g_RunningBuiltin && g_reads.builtin == g_RunningBuiltin->name) {
        ++g_reads.inside;
        if (VM_RunDeadline != 0 && g_now - Timing_StartStamp() > VM_RunDeadline) ++g_reads.insidePast;
    }
    return g_now;
}

// One builtin over data the game holds, far more than the watch's time
// lets it get through: it reads the clock as it goes and stops at the first
// read past the deadline (a row passes only so: a builtin that read the
// clock only on its return would read none inside, one that did not stop
// would read again). What it would have written is as it was, the watch
// answers "Unable to evaluate", and the game goes on.
TEST_F(WatchLimits, ABuiltinOverLongDataStopsInsideAtTheWatchsTime) {
    Debug_Settings().watchBudgetMs = 50;
    Login();
    const std::string bigText(size_t{24} << 20, 'x');  // 24 MiB
    RValue big = Text(bigText);
    SetGlobal("wtext", big);
    RValue_Free(&big);
    // The same text as a file of a save area of the test's own.
    static std::string s_saveArea;
    s_saveArea = dir.file("save") + "/";
    std::filesystem::create_directories(s_saveArea);
    const LoadSaveFolderHooks folders = LoadSave_FolderHooks();
    LoadSave_FolderHooks().saveArea = []() -> const std::string& { return s_saveArea; };
    std::ofstream(s_saveArea + "wbig.txt", std::ios::binary) << bigText;

    constexpr int32_t kValues = 1 << 20;
    const auto [list, grid] = MakeDescending(kValues);
    // Lists to sort: short enough that their keys are made within the time
    // and the sort itself runs past it; and one with a NaN, which takes the
    // sort that compares value by value.
    auto* sorted = new CDS_List();
    auto* mixed = new CDS_List();
    const RValue nan{{std::nan("")}, 0, VALUE_REAL};
    mixed->Add(&nan);
    for (int32_t i = 0; i < 150000; ++i) {
        const RValue v{{double(150000 - i)}, 0, VALUE_REAL};
        sorted->Add(&v);
        if (i >= 130000) mixed->Add(&v);
    }
    SetGlobal("wsorted", DS_Lists().Add(sorted));
    SetGlobal("wmixed", DS_Lists().Add(mixed));
    auto* listCopy = new CDS_List();
    SetGlobal("wlistcopy", DS_Lists().Add(listCopy));
    auto* small = new CDS_Grid(1, 1);
    SetGlobal("wgridcopy", DS_Grids().Add(small));
    auto* map = new CDS_Map();
    for (int32_t i = 0; i < kValues / 2; ++i) {
        const RValue key{{double(i)}, 0, VALUE_REAL}, one{{1.0}, 0, VALUE_REAL};
        map->Add(&key, &one);
    }
    SetGlobal("wmap", DS_Maps().Add(map));
    auto* mapCopy = new CDS_Map();
    SetGlobal("wmapcopy", DS_Maps().Add(mapCopy));
    // A motion grid of 4 Mi cells, and a path the search would fill.
    const int motionGrid = MPGrid_Create(0, 0, 2048, 2048, 1, 1);
    SetGlobal("wmotion", motionGrid);
    const int path = Path_Add();
    SetGlobal("wpath", path);
    const int32_t bufferSize = 32 << 20;
    const int buffer = Buffer_Create(bufferSize, 0, 1);
    SetGlobal("wbuffer", buffer);
    // An array of as many reals, whose text form runs some 7 MB.
    RValue values{};
    values.kind = VALUE_UNDEFINED;
    for (int32_t i = 0; i < kValues; ++i) {
        const RValue v{{double(i)}, 0, VALUE_REAL};
        RValue_SetIndexed(&values, &v, i);
    }
    SetGlobal("warray", values);
    RValue_Free(&values);
    const auto number = [](int64_t n) { return "push.i " + std::to_string(n) + "\nconv.i.v\n"; };
    // The whole one-column grid, and the call's name and count.
    const auto wholeGrid = [&](const char* builtin, int argc) {
        return number(kValues - 1) + number(0) + number(0) + number(0) + "push.v global.wgrid\ncall.i " + builtin + " " +
               std::to_string(argc);
    };
    // The grid onto itself a row down: the source is read whole before a cell is written.
    const auto gridOntoItself = [&](const char* builtin) {
        return number(1) + number(0) + number(kValues - 1) + number(0) + number(0) + number(0) +
               "push.v global.wgrid\npush.v global.wgrid\ncall.i " + builtin + " 8";
    };

    struct Case {
        const char* builtin;
        std::string call;  // leaves the call's result on the stack
    };
    const std::string text = "push.v global.wtext\n";
    const std::vector<Case> cases = {
        {"md5_string_utf8", text + "call.i md5_string_utf8 1"},
        {"sha1_string_utf8", text + "call.i sha1_string_utf8 1"},
        {"md5_string_unicode", text + "call.i md5_string_unicode 1"},
        {"md5_file", "push.s \"wbig.txt\"\nconv.s.v\ncall.i md5_file 1"},
        {"string_replace_all", "push.s \"z\"\nconv.s.v\npush.s \"y\"\nconv.s.v\n" + text + "call.i string_replace_all 3"},
        {"string_pos", text + "push.s \"y\"\nconv.s.v\ncall.i string_pos 2"},
        {"string_count", text + "push.s \"xy\"\nconv.s.v\ncall.i string_count 2"},
        {"string_upper", text + "call.i string_upper 1"},
        {"ds_list_sort", "push.i 1\nconv.i.v\npush.v global.wsorted\ncall.i ds_list_sort 2"},
        {"ds_list_sort", "push.i 1\nconv.i.v\npush.v global.wmixed\ncall.i ds_list_sort 2"},
        {"ds_list_shuffle", "push.v global.wlist\ncall.i ds_list_shuffle 1"},
        {"ds_list_copy", "push.v global.wlist\npush.v global.wlistcopy\ncall.i ds_list_copy 2"},
        {"ds_list_find_index", "push.d -1\nconv.d.v\npush.v global.wlist\ncall.i ds_list_find_index 2"},
        {"ds_list_write", "push.v global.wlist\ncall.i ds_list_write 1"},
        {"ds_grid_sort", "push.i 1\nconv.i.v\npush.i 0\nconv.i.v\npush.v global.wgrid\ncall.i ds_grid_sort 3"},
        {"ds_grid_copy", "push.v global.wgrid\npush.v global.wgridcopy\ncall.i ds_grid_copy 2"},
        {"ds_grid_shuffle", "push.v global.wgrid\ncall.i ds_grid_shuffle 1"},
        {"ds_map_copy", "push.v global.wmap\npush.v global.wmapcopy\ncall.i ds_map_copy 2"},
        {"buffer_fill", "push.i " + std::to_string(bufferSize) +
                            "\nconv.i.v\npush.i 7\nconv.i.v\npush.i 1\nconv.i.v\npush.i 0\nconv.i.v\n"
                            "push.v global.wbuffer\ncall.i buffer_fill 5"},
        {"mp_grid_path", "push.i 0\nconv.i.v\npush.i 2047\nconv.i.v\npush.i 2047\nconv.i.v\npush.i 0\nconv.i.v\n"
                         "push.i 0\nconv.i.v\npush.v global.wpath\npush.v global.wmotion\ncall.i mp_grid_path 7"},
        {"buffer_md5", "push.i -1\nconv.i.v\npush.i 0\nconv.i.v\npush.v global.wbuffer\ncall.i buffer_md5 3"},
        {"json_encode", "push.v global.wmap\ncall.i json_encode 1"},
        {"string", "push.v global.warray\ncall.i string 1"},
        // A write over a whole grid cannot stop part way: it works aside.
        {"ds_grid_set_region", number(7) + wholeGrid("ds_grid_set_region", 6)},
        {"ds_grid_add_region", number(7) + wholeGrid("ds_grid_add_region", 6)},
        {"ds_grid_multiply_region", number(7) + wholeGrid("ds_grid_multiply_region", 6)},
        {"ds_grid_set_disk", number(7) + number(kValues) + number(kValues / 2) + number(0) +
                                 "push.v global.wgrid\ncall.i ds_grid_set_disk 5"},
        {"ds_grid_clear", number(7) + "push.v global.wgrid\ncall.i ds_grid_clear 2"},
        {"ds_grid_set_grid_region", gridOntoItself("ds_grid_set_grid_region")},
        {"ds_grid_add_grid_region", gridOntoItself("ds_grid_add_grid_region")},
    };
    Timing_SetClock(CountingClock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        g_reads = ClockReads{c.builtin};
        g_noted.clear();
        uint32_t before[16];
        std::memcpy(before, Random_StateWords(), sizeof before);
        const std::vector<std::string> results = Evaluate({Linked(1, c.call + "\n" + kThenNote)});
        EXPECT_EQ(results, std::vector<std::string>{"Unable to evaluate"});
        EXPECT_TRUE(g_noted.empty()) << "the code after the builtin ran";
        EXPECT_GT(g_reads.inside, 1) << "the builtin read no clock as it worked";
        EXPECT_EQ(g_reads.insidePast, 1) << "the builtin went on past its time";
        // Whole: nothing sorted, shuffled, copied or filled.
        EXPECT_EQ(list->Size(), kValues);
        EXPECT_EQ(list->GetValue(0)->val, double(kValues));
        EXPECT_EQ(list->GetValue(kValues - 1)->val, 1.0);
        EXPECT_EQ(sorted->GetValue(0)->val, 150000.0);
        EXPECT_EQ(sorted->GetValue(149999)->val, 1.0);
        EXPECT_TRUE(std::isnan(mixed->GetValue(0)->val));
        EXPECT_EQ(mixed->GetValue(20000)->val, 1.0);
        EXPECT_EQ(grid->Cell(0, 0)->val, double(kValues));
        EXPECT_EQ(grid->Cell(0, kValues - 1)->val, 1.0);
        EXPECT_EQ(listCopy->Size(), 0);
        EXPECT_EQ(small->Width() * small->Height(), 1);
        EXPECT_EQ(mapCopy->Size(), 0);
        EXPECT_EQ(Path_Data(path)->GetCount(), 0);
        for (int32_t h : {0, 1, 2, 40}) EXPECT_EQ(MPGrid_Get(motionGrid)->GetCell(h, 1), 0) << "a search mark stayed";
        IBuffer* b = Buffer_Get(buffer);
        EXPECT_EQ(std::count(b->m_pData, b->m_pData + bufferSize, 0), bufferSize);
        EXPECT_EQ(std::memcmp(Random_StateWords(), before, sizeof before), 0) << "the random stream moved";
    }
    ExpectTheGameRunsOn();
    LoadSave_FolderHooks() = folders;
    MPGrid_Destroy(motionGrid);
    Path_Remove(path);
}

}  // namespace
}  // namespace dbgtest
