// The text forms of the data structures through the ds_*_write and
// ds_*_read builtins: golden texts, older headers, the legacy layout, the
// colon form of maps, and damaged texts.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "array_value.h"
#include "ds_fixture.h"
#include "runner/core/array.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"

using namespace dstest;

namespace {

class DsTextTest : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        Console_SetDebugOutputFile(m_dir.file("debug.log").c_str());
    }
    void TearDown() override {
        Console_SetDebugOutputFile(nullptr);
        DsTest::TearDown();
    }
    std::string DebugLog() const { return qbtest::ReadFile(m_dir.file("debug.log")); }
    static std::string Write(const char* kind, double index) {
        return Call((std::string("ds_") + kind + "_write").c_str(), {index}).Text();
    }
    static void Read(const char* kind, double index, const std::string& text) {
        Call((std::string("ds_") + kind + "_read").c_str(), {index, text.c_str()});
    }
};

// A two-row array value: [[1, "x"], [int32 7]].
Val ArrayValue() { return ArrayOfRows({{Val(1.0), Val("x")}, {Val(I(7))}}); }

TEST_F(DsTextTest, GoldenTextsWriteAndReadBack) {
    const double list0 = Num("ds_list_create", {});
    const double list1 = Num("ds_list_create", {});
    Call("ds_list_add", {list1, 1.0});
    const double list2 = Num("ds_list_create", {});
    Call("ds_list_add", {list2, "ab"});
    const double map = Num("ds_map_create", {});
    Call("ds_map_add", {map, "a", 1.0});
    const double grid = Num("ds_grid_create", {2.0, 1.0});
    Call("ds_grid_set", {grid, 0.0, 0.0, 1.0});
    Call("ds_grid_set", {grid, 1.0, 0.0, 2.0});
    const double stack = Num("ds_stack_create", {});
    Call("ds_stack_push", {stack, Val()});

    struct Golden {
        const char* kind;
        double index;
        const char* text;
    };
    const Golden golden[] = {
        {"list", list0, "2E01000000000000"},
        {"list", list1, "2E0100000100000000000000000000000000F03F"},
        {"list", list2, "2E0100000100000001000000020000006162"},
        {"map", map, "920100000100000001000000010000006100000000000000000000F03F"},
        {"grid", grid, "5A020000020000000100000000000000000000000000F03F000000000000000000000040"},
        {"stack", stack, "660000000100000005000000"},
    };
    for (const Golden& g : golden) {
        EXPECT_EQ(Write(g.kind, g.index), g.text) << g.kind;
        // Read into a fresh structure of the kind, then written again.
        const double fresh = g.kind == std::string("grid") ? Num("ds_grid_create", {1.0, 1.0})
                                                           : Num((std::string("ds_") + g.kind + "_create").c_str(), {});
        Read(g.kind, fresh, g.text);
        EXPECT_EQ(Write(g.kind, fresh), g.text) << g.kind;
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(DsTextTest, NestedMarksAreWrittenBareAndReadAsUndefined) {
    const double list = Num("ds_list_create", {});
    const double inner = Num("ds_list_create", {});
    Call("ds_list_add", {list, inner});
    Call("ds_list_mark_as_list", {list, 0.0});
    EXPECT_EQ(Write("list", list), "2E0100000100000000000040");
    EXPECT_NE(DebugLog().find("Attempting to WriteValue for unsupported type 1073741824\n"), std::string::npos);

    const double back = Num("ds_list_create", {});
    Read("list", back, "2E0100000100000000000040");
    EXPECT_EQ(Num("ds_list_size", {back}), 1);
    EXPECT_TRUE(Call("ds_list_find_value", {back, 0.0}).IsUndefined());
    EXPECT_NE(DebugLog().find("Attempting to ReadValue for unsupported type 1073741824\n"), std::string::npos);
}

// Every kind of value a record carries, pointers with all 64 bits.
TEST_F(DsTextTest, EveryValueKindRoundTrips) {
    CDS_List list;
    Val ptr;
    ptr.v.kind = VALUE_PTR;
    ptr.v.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(0x123456789ABCLL));
    const Val values[] = {Val(2.5), Val("text"), ArrayValue(), ptr, Val(), Val(I(-7)), Val(L(1LL << 40)), Val(B(1))};
    for (const Val& v : values) list.Add(&v);
    char* text = list.WriteText();
    ASSERT_NE(text, nullptr);
    CDS_List back;
    ASSERT_TRUE(back.ReadText(text, false));
    QB_FREE(text);
    ASSERT_EQ(back.Size(), 8);
    EXPECT_EQ(back.GetValue(0)->val, 2.5);
    EXPECT_STREQ(RValue_GetStringText(back.GetValue(1)), "text");
    const RefCountedArray* a = back.GetValue(2)->pRefArray;
    ASSERT_EQ(back.GetValue(2)->kind, VALUE_ARRAY);
    ASSERT_EQ(a->rowCount, 2);
    ASSERT_EQ(a->rows[0].length, 2);
    EXPECT_EQ(a->rows[0].elements[0].val, 1.0);
    EXPECT_STREQ(RValue_GetStringText(&a->rows[0].elements[1]), "x");
    EXPECT_EQ(a->rows[1].elements[0].kind, VALUE_INT32);
    EXPECT_EQ(a->rows[1].elements[0].v32, 7);
    EXPECT_EQ(back.GetValue(3)->kind, VALUE_PTR);
    EXPECT_EQ(back.GetValue(3)->ptr, ptr.v.ptr) << "all 64 bits of a pointer";
    EXPECT_EQ(back.GetValue(3)->flags, 0u) << "a pointer read from text owns nothing";
    EXPECT_EQ(back.GetValue(4)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(back.GetValue(5)->v32, -7);
    EXPECT_EQ(back.GetValue(6)->kind, VALUE_INT64);
    EXPECT_EQ(back.GetValue(6)->v64, 1LL << 40);
    EXPECT_EQ(back.GetValue(7)->kind, VALUE_BOOL);
    EXPECT_EQ(back.GetValue(7)->val, 1.0);
}

// The header before the current one of each kind, with a real 1 and a string.
TEST_F(DsTextTest, OlderHeadersRead) {
    const std::string one = "00000000000000000000F03F";  // kind 0, real 1
    const std::string ab = "01000000020000006162";      // kind 1, "ab"
    struct Older {
        const char* kind;
        std::string text;
    };
    const Older older[] = {
        {"stack", "65000000" "02000000" + one + ab},
        {"queue", "C9000000" "02000000" "00000000" "02000000" + one + ab},
        {"list", "2D010000" "02000000" + one + ab},
        {"map", "91010000" "01000000" + ab + one},
        {"priority", "F5010000" "01000000" + one + ab},
        {"grid", "59020000" "01000000" "02000000" + one + ab},
    };
    for (const Older& o : older) {
        const double index = o.kind == std::string("grid") ? Num("ds_grid_create", {3.0, 3.0})
                                                           : Num((std::string("ds_") + o.kind + "_create").c_str(), {});
        Read(o.kind, index, o.text);
        const std::string written = Write(o.kind, index);
        EXPECT_NE(written.find(one), std::string::npos) << o.kind << " " << written;
        EXPECT_NE(written.find(ab), std::string::npos) << o.kind << " " << written;
    }
    EXPECT_EQ(Num("ds_list_size", {0.0}), 2);
    EXPECT_EQ(Num("ds_grid_height", {0.0}), 2);
    EXPECT_EQ(Call("ds_map_find_value", {0.0, "ab"}).Real(), 1.0);
    EXPECT_EQ(Call("ds_priority_find_min", {0.0}).Text(), "ab");
}

// Under an older header only reals, strings and arrays had payloads: any
// other kind word reads none and keeps a zero payload; one whose zero payload
// names nothing, a nesting mark on real 0 among them, reads as undefined.
TEST_F(DsTextTest, OlderHeadersGiveOtherKindWordsAZeroPayload) {
    const std::string one = "00000000" "000000000000F03F";  // real 1
    const std::string ab = "01000000" "02000000" "6162";    // "ab"
    const struct {
        const char* record;
        uint32_t kind;
    } cases[] = {
        {"05000000", VALUE_UNDEFINED}, {"07000000", VALUE_INT32}, {"0A000000", VALUE_INT64},
        {"0D000000", VALUE_BOOL},      {"03000000", VALUE_PTR},   {"0C000000", VALUE_NULL},
        {"00000040", VALUE_UNDEFINED}, {"00000080", VALUE_UNDEFINED}, {"04000000", VALUE_UNDEFINED},
        {"06000000", VALUE_UNDEFINED}, {"09000000", VALUE_UNDEFINED}, {"63000000", VALUE_UNDEFINED},
    };
    for (const auto& c : cases) {
        CDS_List list;
        const Val keep(5.0);
        list.Add(&keep);
        // The record between two others: the next is read right after its kind word.
        const std::string text = std::string("2D010000" "03000000") + one + c.record + ab;
        ASSERT_TRUE(list.ReadText(text.c_str(), false)) << c.record;
        ASSERT_EQ(list.Size(), 3) << c.record;
        EXPECT_EQ(list.GetValue(0)->val, 1.0) << c.record;
        EXPECT_EQ(list.GetValue(1)->kind, c.kind) << c.record;
        EXPECT_EQ(list.GetValue(1)->v64, 0) << c.record;
        const char* text1 = RValue_GetStringText(list.GetValue(2));
        EXPECT_STREQ(text1 ? text1 : "", "ab") << c.record;
    }
    CDS_List current;
    const std::string marked = "2E010000" "01000000" "00000040";
    EXPECT_TRUE(current.ReadText(marked.c_str(), false));
    EXPECT_EQ(current.GetValue(0)->kind, VALUE_UNDEFINED) << "under the current header too";
}

TEST_F(DsTextTest, LegacyLayoutChosenByTheThirdArgument) {
    // Kind word, double and text in every record: a real 2.5 and the text hi.
    const std::string legacy = "66000000" "02000000" "00000000" "0000000000000440" "00000000"
                               "01000000" "0000000000000000" "02000000" "6869";
    const double s = Num("ds_stack_create", {});
    // Two arguments: the records are read as current ones, reals both.
    Call("ds_stack_read", {s, legacy.c_str()});
    EXPECT_EQ(Num("ds_stack_size", {s}), 2);
    EXPECT_EQ(Call("ds_stack_top", {s}).Kind(), VALUE_REAL);
    Call("ds_stack_read", {s, legacy.c_str(), 1.0});
    EXPECT_EQ(Num("ds_stack_size", {s}), 2);
    EXPECT_EQ(Call("ds_stack_pop", {s}).Text(), "hi");
    EXPECT_EQ(Call("ds_stack_pop", {s}).Real(), 2.5);

    const double p = Num("ds_priority_create", {});
    const std::string priorities = "F6010000" "01000000" "00000000" "000000000000F03F" "00000000"
                                   "01000000" "0000000000000000" "01000000" "7A";
    Call("ds_priority_read", {p, priorities.c_str(), true});
    EXPECT_EQ(Call("ds_priority_find_min", {p}).Text(), "z");
}

TEST_F(DsTextTest, QueueKeepsEverySlotAndChecksHeadAndEnd) {
    const double q = Num("ds_queue_create", {});
    Call("ds_queue_enqueue", {q, 1.0, 2.0, 3.0});
    Call("ds_queue_dequeue", {q});
    const std::string text = Write("queue", q);
    const double back = Num("ds_queue_create", {});
    Read("queue", back, text);
    EXPECT_EQ(Write("queue", back), text);
    EXPECT_EQ(Num("ds_queue_size", {back}), 2);
    EXPECT_EQ(Call("ds_queue_head", {back}).Real(), 2.0);

    // Head after end, or end past the slots, would index outside the block.
    for (const char* bounds : {"01000000" "02000000", "05000000" "00000000", "02000000" "FFFFFFFF"}) {
        const std::string bad = std::string("CA000000") + bounds + "02000000" "05000000" "05000000";
        Read("queue", back, bad);
        EXPECT_EQ(Write("queue", back), text) << bounds;
    }
}

TEST_F(DsTextTest, MapColonForm) {
    const double m = Num("ds_map_create", {});
    Read("map", m, "0:3FF0000000000000:4004000000000000");
    EXPECT_EQ(Num("ds_map_size", {m}), 1);
    EXPECT_EQ(Call("ds_map_find_value", {m, 1.0}).Real(), 2.5);

    Read("map", m, "3:61:62,1:6B:4000,0:3FF0:4004,");
    EXPECT_EQ(Num("ds_map_size", {m}), 3);
    EXPECT_EQ(Call("ds_map_find_value", {m, "a"}).Text(), "b");
    EXPECT_EQ(Call("ds_map_find_value", {m, "k"}).Real(), 2.0) << "missing bytes are 0";
    EXPECT_EQ(Call("ds_map_find_value", {m, 1.0}).Real(), 2.5);

    // A key given twice keeps one entry, with the first value.
    Read("map", m, "3:61:62,3:61:63");
    EXPECT_EQ(Num("ds_map_size", {m}), 1);
    EXPECT_EQ(Call("ds_map_find_value", {m, "a"}).Text(), "b");
}

TEST_F(DsTextTest, MapReadEmptiesTheMapWhateverFollows) {
    const double m = Num("ds_map_create", {});
    const double inner = Num("ds_list_create", {});
    Call("ds_map_add", {m, "x", 1.0});
    Call("ds_map_add_list", {m, "l", inner});
    Read("map", m, "2E01000000000000");  // a list's text
    EXPECT_EQ(Num("ds_map_size", {m}), 0);
    EXPECT_EQ(Num("ds_exists", {inner, 2.0}), 1) << "nested structures are left alone";
    Call("ds_map_add", {m, "x", 1.0});
    Read("map", m, "9");
    EXPECT_EQ(Num("ds_map_size", {m}), 0);
}

TEST_F(DsTextTest, ListReadWithoutTextDoesNothing) {
    const double l = Num("ds_list_create", {});
    Call("ds_list_add", {l, 4.0});
    Val noText;
    RValue_SetString(&noText.v, nullptr);
    Call("ds_list_read", {l, noText});
    EXPECT_EQ(Num("ds_list_size", {l}), 1);
    Call("ds_list_read", {9.0, "2E01000000000000"});
    EXPECT_TRUE(Reported("Data structure with index does not exist."));
}

// Every cut of a rich text fails, changes nothing (maps end empty) and,
// under the address sanitizer, leaks nothing.
TEST_F(DsTextTest, TruncatedTextsFailAtEveryLength) {
    const Val values[] = {Val(1.5), Val("some text"), ArrayValue(), Val(I(3)), Val(L(-9)), Val()};
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_List list;
    CDS_Map map;
    CDS_Priority priority;
    CDS_Grid grid(2, 3);
    for (int i = 0; i < 6; ++i) {
        stack.Push(&values[i]);
        queue.Enqueue(&values[i]);
        list.Add(&values[i]);
        const Val key(static_cast<double>(i));
        map.Add(&key, &values[i]);
        priority.Add(&values[i], &key);
        DSGrid_SetCell(&grid, i % 2, i / 2, &values[i]);
    }
    auto check = [](auto& structure, auto& target, const char* kind) {
        char* whole = structure.WriteText();
        const std::string text = whole;
        QB_FREE(whole);
        char* before = target.WriteText();
        const std::string original = before;
        QB_FREE(before);
        for (size_t cut = 0; cut < text.size(); ++cut) {
            const std::string part = text.substr(0, cut);
            EXPECT_FALSE(target.ReadText(part.c_str(), false)) << kind << " cut at " << cut;
            char* after = target.WriteText();
            EXPECT_EQ(std::string(after), original) << kind << " cut at " << cut;
            QB_FREE(after);
        }
        EXPECT_TRUE(target.ReadText(text.c_str(), false)) << kind;
    };
    CDS_Stack stack2;
    CDS_Queue queue2;
    CDS_List list2;
    CDS_Map map2;
    CDS_Priority priority2;
    CDS_Grid grid2(1, 1);
    check(stack, stack2, "stack");
    check(queue, queue2, "queue");
    check(list, list2, "list");
    check(map, map2, "map");  // an empty map stays empty
    check(priority, priority2, "priority");
    check(grid, grid2, "grid");

    // Counts far beyond the text are refused before anything is sized.
    EXPECT_FALSE(list2.ReadText("2E010000FFFFFF7F", false));
    EXPECT_FALSE(grid2.ReadText("5A020000FFFFFF7FFFFFFF7F", false));
    EXPECT_FALSE(list2.ReadText("2E0100000100000002000000FFFFFF7F", false));
    EXPECT_FALSE(list2.ReadText("2E0100000100000001000000FFFFFF7F", false));
}

// Found by the fuzz target: a grid of no cells but the widest width walked
// every column in both directions.
TEST_F(DsTextTest, WideGridOfNoCellsIsQuick) {
    CDS_Grid grid(1, 1);
    const char* text = "5A020000" "FFFFFF7F" "00000000";
    ASSERT_TRUE(grid.ReadText(text, false));
    EXPECT_EQ(grid.Width(), 0x7FFFFFFF);
    const auto start = std::chrono::steady_clock::now();
    char* back = grid.WriteText();
    EXPECT_STREQ(back, text);
    QB_FREE(back);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Arrays nested depth deep, innermost first; each holds the next one in.
std::vector<Val> NestedArrays(int depth) {
    std::vector<Val> levels;
    levels.push_back(ArrayOfRows({{Val(1.0)}}));
    for (int i = 1; i < depth; ++i) levels.push_back(ArrayOfRows({{levels.back()}}));
    return levels;
}

// Released from the outside in, so no release meets more than one level.
void ReleaseOutsideIn(std::vector<Val>& levels) {
    while (!levels.empty()) levels.pop_back();
}

// On a stack of 512 KB, which writing that recursed once per level of
// nesting would overflow.
TEST_F(DsTextTest, DeeplyNestedArraysAreWrittenWhole) {
    constexpr int kDepth = 20000;
    std::vector<Val> levels = NestedArrays(kDepth);
    const double list = Num("ds_list_create", {});
    Call("ds_list_add", {list, levels.back()});
    std::string expected = "2E010000" "01000000";
    for (int i = 0; i < kDepth; ++i) expected += "02000000" "01000000" "01000000";
    expected += "00000000" "000000000000F03F";
    std::string text;
    qbtest::RunOnStack(512 * 1024, [&] { text = Write("list", list); });
    EXPECT_TRUE(text == expected);
    // An array met again inside itself is written without rows, at any depth.
    RValue_Assign(&levels[0].v.pRefArray->rows[0].elements[0], &levels.back().v);
    std::string cyclic = "2E010000" "01000000";
    for (int i = 0; i < kDepth; ++i) cyclic += "02000000" "01000000" "01000000";
    cyclic += "02000000" "00000000";
    qbtest::RunOnStack(512 * 1024, [&] { text = Write("list", list); });
    EXPECT_TRUE(text == cyclic);
    Call("ds_list_destroy", {list});
    RValue_Free(&levels[0].v.pRefArray->rows[0].elements[0]);
    levels[0].v.pRefArray->rows[0].elements[0] = R(0);
    ReleaseOutsideIn(levels);
}

// Whatever depth the writer writes, the reader reads back: a saved list of
// arrays nested far past any fixed limit comes back whole, on a stack of
// 512 KB that a read recursing once per level would overflow.
TEST_F(DsTextTest, DeeplyNestedArraysReadBackWhole) {
    constexpr int kDepth = 20000;
    std::vector<Val> levels = NestedArrays(kDepth);
    const double list = Num("ds_list_create", {});
    Call("ds_list_add", {list, levels.back()});
    std::string text;
    qbtest::RunOnStack(512 * 1024, [&] { text = Write("list", list); });
    Call("ds_list_destroy", {list});
    ReleaseOutsideIn(levels);

    auto back = std::make_unique<CDS_List>();
    bool read = false;
    char* again = nullptr;
    qbtest::RunOnStack(512 * 1024, [&] {
        read = back->ReadText(text.c_str(), false);
        again = back->WriteText();
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(back->Size(), 1);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(text == again) << "the list read back writes the same text";
    QB_FREE(again);
    qbtest::RunOnStack(512 * 1024, [&] { back.reset(); });
}

int64_t g_allocatedBytes = 0;
void* Counting(size_t size) {
    g_allocatedBytes += static_cast<int64_t>(size);
    return g_allocatedBytes > (int64_t{256} << 20) ? nullptr : std::malloc(size);
}

// Each level of a text nested 999 deep claims a row as long as the rest of
// the text: together the levels may claim no more than the text holds, so
// the read is refused having allocated little (here, less than 256 MB;
// claimed level by level it would be about 1.6 GB).
TEST(DsTextDeathTest, NestedRowsClaimNoMoreThanTheText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kDepth = 1000;
    constexpr int64_t kPadding = 400000;
    const int64_t total = 8 + 12 * int64_t(kDepth) + kPadding;
    std::string text = "2E010000" "01000000";
    char word[9];
    for (int i = 0; i < kDepth; ++i) {
        const int64_t after = total - (8 + 12 * int64_t(i + 1));  // bytes left after this level's length
        const uint32_t length = static_cast<uint32_t>(after / 4);
        std::snprintf(word, sizeof word, "%02X%02X%02X%02X", length & 0xFF, (length >> 8) & 0xFF, (length >> 16) & 0xFF,
                      length >> 24);
        text += std::string("02000000" "01000000") + word;
    }
    text.append(2 * kPadding, '0');
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Console_SetHeadless(true);
            MemoryManager::SetRawAllocator(Counting);
            CDS_List list;
            const bool read = list.ReadText(text.c_str(), false);
            MemoryManager::SetRawAllocator(nullptr);
            std::exit(read ? 4 : 3);
        },
        testing::ExitedWithCode(3), "");
}

}  // namespace
