// What the debugger reads of the game: data-structure ranges and their
// setters, buffer pages, value records, instance records and batches.
#include <gtest/gtest.h>

#include "debugger/debugger_fixture.h"
#include "runner/core/value.h"
#include "runner/graphics/device_state.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "runner/object/instance.h"
#include "runner/room/live_rooms.h"
#include "runner/services/debugger_values.h"

namespace dbgtest {
namespace {

// A real holds no text or other memory, so the values made here can go out of scope without
// RValue_Free.
RValue Real(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

// Fixture for tests that put structures into the game's own tables, ask the debugger for them over
// the client connection, and compare the reply with what was stored. The vectors hold the ids that
// TearDown has to destroy.
class Structures : public Debugger {
protected:
    void TearDown() override {
        // The structures go while the base fixture is still up. Queues have no vector here, so a
        // test that makes one destroys it itself.
        for (int32_t id : lists) DS_Lists().Destroy(id);
        for (int32_t id : stacks) DS_Stacks().Destroy(id);
        for (int32_t id : grids) DS_Grids().Destroy(id);
        for (int32_t id : buffers) Buffer_Delete(id);
        Debugger::TearDown();
    }
    // A list of n reals 0, 1, ...
    int32_t List(int n) {
        auto* list = new CDS_List();
        for (int i = 0; i < n; ++i) {
            RValue v = Real(i);
            list->Add(&v);
        }
        // The table takes over the list and gives its id; from then on the id in lists is what
        // gets it destroyed.
        lists.push_back(DS_Lists().Add(list));
        return lists.back();
    }
    int32_t Grid(int w, int h) {
        auto* grid = new CDS_Grid(w, h);
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                // The value names its cell: column 29, row 3 holds 2903. Columns and rows sent in
                // the wrong order would therefore show, as long as the height stays at 100 or
                // less.
                RValue v = Real(x * 100 + y);
                DSGrid_SetCell(grid, x, y, &v);
            }
        }
        grids.push_back(DS_Grids().Add(grid));
        return grids.back();
    }
    // One structure's reply item: kind, id and start come back first.
    Reply Read(uint32_t kind, int32_t id, int32_t start) {
        Reply r = Ask(13, Fields().U32(1).U32(kind).S32(id).S32(start));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), kind);
        EXPECT_EQ(r.S32(), id);
        // The start comes back clamped at zero only from below: -1 returns as 0, while 70 for a
        // list of 60 returns as 70.
        EXPECT_EQ(r.S32(), std::max(start, 0));
        return r;
    }
    // A real value record.
    static double RealOf(Reply& r) {
        // Takes the kind word and then the eight-byte double. The reply is passed by reference
        // because each read moves its position on.
        EXPECT_EQ(r.U32(), uint32_t(VALUE_REAL));
        return r.F64();
    }

    std::vector<int32_t> lists, stacks, grids, buffers;
};

TEST_F(Structures, ListRangesFollowTheStartAndTheLimit) {
    Login();
    const int32_t sixty = List(60), thirty = List(30);
    struct Case {
        int32_t list, start, total, count, first;
    };
    // One reply carries at most 50 elements, so 60 from 0 gives 50 and from 55 gives the last 5. A
    // start past the end gives a negative count, 60 - 70 = -10, with no elements. A start of -1
    // asks for the whole list: 30 elements come, 60 do not. Where first is -1 there is no element
    // to compare.
    const Case cases[] = {
        {sixty, 0, 60, 50, 0}, {sixty, 55, 60, 5, 55}, {sixty, 70, 60, -10, -1},
        {sixty, -1, 60, 0, -1}, {thirty, -1, 30, 30, 0}, {sixty, 60, 60, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "total " << c.total << " from " << c.start);
        Reply r = Read(kDebugDsList, c.list, c.start);
        EXPECT_EQ(r.U32(), uint32_t(c.total));
        EXPECT_EQ(r.S32(), c.count);
        // Each element equals its own index, so a range from 55 must read 55, 56 and on to 59.
        for (int k = 0; k < std::max(c.count, 0); ++k) EXPECT_EQ(RealOf(r), c.first + k);
        EXPECT_EQ(r.Left(), 0) << "no element past the count";
    }
    // A list that does not exist is one word.
    Reply missing = Read(kDebugDsList, 999, 0);
    // The mark stands where the total would be, after the echoed kind, id and start, and no count
    // follows it.
    EXPECT_EQ(missing.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(missing.Left(), 0);
}

TEST_F(Structures, StacksReadFromTheTopAndTheirSetterCountsFromItToo) {
    Login();
    auto* stack = new CDS_Stack();
    for (double d : {1.0, 2.0, 3.0}) {
        RValue v = Real(d);
        stack->Push(&v);
    }
    stacks.push_back(DS_Stacks().Add(stack));
    Reply r = Read(kDebugDsStack, stacks[0], 0);
    // The first word is the total and the second the number sent; they are equal because all three
    // elements fit.
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 3u);
    for (double d : {3.0, 2.0, 1.0}) EXPECT_EQ(RealOf(r), d);
    // The request gives kind, id and two indices, then the value as its kind and its data: 1 with
    // a text here, 0 with a double in the requests below. Index 0 is the top, the same element
    // that came first in the read.
    Reply set = Ask(17, Fields().U32(kDebugDsStack).S32(stacks[0]).S32(0).S32(0).U32(1).Str("top"));
    EXPECT_EQ(set.U32(), 1u);
    EXPECT_STREQ(RValue_GetStringText(stack->Top()), "top");
    // Past the end, a missing stack, an unknown kind: nothing changes.
    for (const Fields& f : {Fields().U32(kDebugDsStack).S32(stacks[0]).S32(3).S32(0).U32(0).F64(9),
                            Fields().U32(kDebugDsStack).S32(stacks[0]).S32(-1).S32(0).U32(0).F64(9),
                            Fields().U32(kDebugDsStack).S32(77).S32(0).S32(0).U32(0).F64(9),
                            Fields().U32(9).S32(stacks[0]).S32(0).S32(0).U32(0).F64(9)}) {
        // With three elements, index 3 is the first one past the end and must be refused, not make
        // the stack grow; the size check after the loop depends on that.
        Reply refused = Ask(17, f);
        EXPECT_EQ(refused.U32(), 0u);
    }
    EXPECT_EQ(stack->Size(), 3);
}

TEST_F(Structures, QueuesReadAndSetFromTheirHead) {
    Login();
    auto* queue = new CDS_Queue();
    for (double d : {1.0, 2.0, 3.0, 4.0}) {
        RValue v = Real(d);
        queue->Enqueue(&v);
    }
    {
        DS_Releases released;
        // Moving the head parts it from the place of the first enqueue. Reading from 1 must now
        // give 3 and 4; an index counted from the old first element would give 2.
        queue->Dequeue(released);  // the head moves on: 2 is now first
    }
    const int32_t id = DS_Queues().Add(queue);
    Reply r = Read(kDebugDsQueue, id, 1);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 2u);
    for (double d : {3.0, 4.0}) EXPECT_EQ(RealOf(r), d) << "from the second element after the head";
    EXPECT_EQ(r.Left(), 0);
    Reply set = Ask(17, Fields().U32(kDebugDsQueue).S32(id).S32(0).S32(0).U32(0).F64(9));
    EXPECT_EQ(set.U32(), 1u);
    EXPECT_EQ(queue->Head()->val, 9) << "element 0 is the head";
    // The checks above are EXPECTs, which let the test run on after a failure, so this line is
    // still reached and the queue does not stay in the table.
    DS_Queues().Destroy(id);
}

TEST_F(Structures, GridsSendOneColumnOrAWholeSmallGrid) {
    Login();
    const int32_t small = Grid(10, 10), large = Grid(30, 30);
    // A start of -1 asks for the whole grid. The reply gives width, height and the number of
    // columns that follow: all 10 for the 100 cells here, 0 for the 900 cells of the large grid.
    Reply whole = Read(kDebugDsGrid, small, -1);
    EXPECT_EQ(whole.U32(), 10u);
    EXPECT_EQ(whole.U32(), 10u);
    EXPECT_EQ(whole.U32(), 10u);
    // Cells come column by column, so x is the outer loop; the other way round, the second value
    // would be 100 instead of 1.
    for (int x = 0; x < 10; ++x) {
        for (int y = 0; y < 10; ++y) EXPECT_EQ(RealOf(whole), x * 100 + y);
    }
    EXPECT_EQ(whole.Left(), 0);
    Reply none = Read(kDebugDsGrid, large, -1);
    EXPECT_EQ(none.U32(), 30u);
    EXPECT_EQ(none.U32(), 30u);
    EXPECT_EQ(none.U32(), 0u);
    EXPECT_EQ(none.Left(), 0);
    Reply column = Read(kDebugDsGrid, large, 29);
    column.U32();
    column.U32();
    EXPECT_EQ(column.U32(), 1u);
    for (int y = 0; y < 30; ++y) EXPECT_EQ(RealOf(column), 2900 + y);
    // A column at or past the width names no cells: none is sent.
    for (int32_t start : {30, 1000, INT32_MAX}) {
        // INT32_MAX is among the starts because adding even one column to it overflows, so a bound
        // worked out as start plus count would go wrong there.
        Reply past = Read(kDebugDsGrid, large, start);
        past.U32();
        past.U32();
        EXPECT_EQ(past.U32(), 0u) << start;
        EXPECT_EQ(past.Left(), 0);
    }
}

TEST_F(Structures, BufferPagesPastTheEndGiveTheLastPage) {
    Login();
    // 2500 bytes are two pages of 1024 and a last one of 452, which starts at 2048.
    const int32_t full = Buffer_Create(2500, BUFFER_FIXED, 1);
    const int32_t empty = Buffer_Create(0, BUFFER_GROW, 1);
    buffers = {full, empty};
    IBuffer* b = Buffer_Get(full);
    for (int i = 0; i < 2500; ++i) b->m_pData[i] = uint8_t(i * 7);
    struct Case {
        int32_t buffer;
        uint32_t page, start, count;
    };
    // Page 0xFFFFFFFF times 1024 does not fit in 32 bits, yet it must give the last page like page
    // 3 does. An empty buffer gives start 0 and count 0 whatever page is asked for.
    const Case cases[] = {{full, 0, 0, 1024}, {full, 1, 1024, 1024}, {full, 2, 2048, 452},
                          {full, 3, 2048, 452}, {full, 0xFFFFFFFFu, 2048, 452}, {empty, 0, 0, 0}, {empty, 5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buffer " << c.buffer << " page " << c.page);
        Reply r = Ask(16, Fields().S32(1).S32(c.buffer).U32(c.page));
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.S32(), c.buffer);
        EXPECT_EQ(r.U32(), uint32_t(c.buffer == full ? 2500 : 0));
        r.U32();  // type
        r.U32();  // alignment
        r.U32();  // position
        EXPECT_EQ(r.U32(), c.start);
        EXPECT_EQ(r.U32(), c.count);
        // The page's bytes end the reply with no padding, so 452 bytes are left for the last page.
        // This is an ASSERT because the loop below reads on from here.
        ASSERT_EQ(r.Left(), int32_t(c.count));
        // Reads up to four words and checks the low byte of each, which is the first of its four
        // bytes. On page 0, word 1 starts at byte 4 and must hold 4 * 7 = 28. A count of 0 reads
        // nothing.
        for (uint32_t k = 0; k < c.count && k < 4; ++k) {
            EXPECT_EQ(r.U32() & 0xFF, uint8_t((c.start + 4 * k) * 7));
        }
    }
    Reply missing = Ask(16, Fields().S32(1).S32(4000).U32(0));
    missing.U32();
    EXPECT_EQ(missing.S32(), 4000);
    // For a missing buffer the mark takes the place of the size, after the echoed id.
    EXPECT_EQ(missing.U32(), 0xFFFFFFFFu);
}

TEST_F(Structures, ValueRecordsByKind) {
    buffers.push_back(Buffer_Create(64, BUFFER_GROW, 1));
    IBuffer* buffer = Buffer_Get(buffers.back());
    ASSERT_NE(buffer, nullptr);
    // The records are written straight into a buffer, with no client or login, so the exact bytes
    // can be compared.
    DebugWriter w(buffer);
    RValue text{};
    RValue_InitString(&text, "abc");
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    RValue i32{};
    i32.kind = VALUE_INT32;
    i32.v32 = -5;
    Debug_WriteValue(w, &text);
    Debug_WriteValue(w, &undefined);
    Debug_WriteValue(w, &i32);
    // The records follow each other with no gap: 12 bytes for the text, 4 for undefined and 8 for
    // the integer. -5 is 0xFFFFFFFB, sent low byte first.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0,  // string, its length with the zero
                                           5, 0, 0, 0,                                  // undefined: the kind alone
                                           7, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(buffer->m_pData, buffer->m_pData + w.Position()), expected);
    RValue_Free(&text);
}

TEST_F(Structures, InstancesAreRecordsOrAMissingMark) {
    Login();
    CInstance* first = Room_Current()->m_active.first;
    ASSERT_NE(first, nullptr);
    // 12.5 is exact in a float, so the reply can be compared for equality.
    first->x = 12.5f;
    // Asks for two ids in one request, one that exists and one that does not; each answer starts
    // with the id and then 1 or 0.
    Reply r = Ask(7, Fields().U32(2).S32(first->id).S32(424242));
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.S32(), first->id);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.S32(), first->id);
    EXPECT_EQ(r.S32(), first->object_index);
    EXPECT_EQ(r.F32(), 12.5f);
    // Fields 4 to 79 (no sprite, no physics: zeros there), then the variables.
    for (int field = 4; field <= 79; ++field) r.U32();
    const uint32_t variables = r.U32();
    for (uint32_t v = 0; v < variables; ++v) {
        EXPECT_GE(r.S32(), 100000);
        const uint32_t kind = r.U32();
        // The kind is compared without its top byte. Only a real's eight bytes are skipped, so the
        // walk relies on every other value here being a kind with no data.
        if ((kind & 0xFFFFFF) == VALUE_REAL) r.F64();
    }
    // This also proves the walk above: a field or variable of the wrong length would shift the
    // position, and the second id would not be found here.
    EXPECT_EQ(r.S32(), 424242);
    EXPECT_EQ(r.U32(), 0u) << "no such instance";
    EXPECT_EQ(r.Left(), 0);
}

// The frame state's blocks in their order, each present or its empty mark.
TEST_F(Structures, TheFrameStateWritesItsBlocksInOrderWithOrWithoutThem) {
    Login();
    std::vector<uint32_t> ids;
    // Kept in the order of the active list, since the reply must list the instances in that same
    // order.
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) ids.push_back(uint32_t(i->id));
    auto counts = [](Reply& r) {
        for (int k = 0; k < 6; ++k) r.U32();
    };
    Tell(3);
    // Asks once with the low seven bits of the parts word set and once with none, so each optional
    // block is seen both filled and empty.
    for (int32_t parts : {0x7F, 0}) {
        SCOPED_TRACE(parts);
        Reply r = Ask(11, Fields().S32(parts));
        EXPECT_EQ(r.U32(), 1u) << "paused";
        r.U32();  // memory
        EXPECT_EQ(r.U64(), 0u);
        EXPECT_EQ(r.U64(), ~uint64_t(0)) << "no code runs: one mark in place of the frame's fields";
        const uint32_t globals = r.U32();
        for (uint32_t g = 0; g < globals; ++g) {
            r.S32();
            const uint32_t kind = r.U32();
            if ((kind & 0xFFFFFF) == VALUE_REAL) r.F64();
        }
        r.Str();  // the console capture
        counts(r);
        const uint32_t listed = r.U32();
        if (parts) {
            // An ASSERT, because a different length would put every later read out of step and
            // bury the real failure.
            ASSERT_EQ(listed, ids.size());
            for (uint32_t id : ids) {
                EXPECT_EQ(r.U32(), id);
                r.U32();
            }
            EXPECT_EQ(r.U32(), 38u) << "the graphics state";
            for (int k = 0; k < 38; ++k) r.U32();
            r.S32();  // textures
            r.S32();  // the application surface
            const uint32_t surfaces = r.U32();
            for (uint32_t k = 0; k < surfaces; ++k) r.U32();
        } else {
            EXPECT_EQ(listed, 0u);
            EXPECT_EQ(r.U32(), 0u) << "no graphics state";
            EXPECT_EQ(r.U32(), 0u) << "no surface list";
        }
        EXPECT_EQ(r.Str(), "") << "no error waits";
        EXPECT_EQ(r.Left(), 0);
    }
    // Resumes the game; the same request must now give the shorter reply, even with all seven bits
    // set.
    Tell(4);
    Reply running = Ask(11, Fields().S32(0x7F));
    EXPECT_EQ(running.U32(), 0u);
    const uint32_t globals = running.U32();
    for (uint32_t g = 0; g < globals; ++g) {
        running.S32();
        if ((running.U32() & 0xFFFFFF) == VALUE_REAL) running.F64();
    }
    counts(running);
    EXPECT_EQ(running.U32(), uint32_t(ids.size())) << "running: globals, counts and the instance list alone";
    // Each instance takes two words, its id and one more, as in the paused reply.
    for (size_t k = 0; k < 2 * ids.size(); ++k) running.U32();
    EXPECT_EQ(running.Left(), 0);
}

TEST_F(Structures, PixelsWithoutAGraphicsDeviceAreMissing) {
    // With a device the reply could hold real pixels, and the two marks expected below would not
    // apply.
    ASSERT_FALSE(g_D3D.device) << "these tests run without a window";
    Login();
    // Two items of two words each; a missing one is answered by the single word -1, so the whole
    // reply is three words.
    Reply r = Ask(18, Fields().S32(2).U32(0).U32(0).U32(5).U32(1));
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.S32(), -1) << "a surface";
    EXPECT_EQ(r.S32(), -1) << "a texture";
    EXPECT_EQ(r.Left(), 0);
}

TEST_F(Structures, ABatchAnswersItsReadsAndMarksAControlCommandUnknown) {
    Login();
    // Three sub-commands in one request: 1 with its two arguments, 3 with none, and 11 with its
    // parts word. Each answer starts with the command's number, which keeps the reads below in
    // step.
    Reply r = Ask(19, Fields().S32(3).U32(1).U32(0xBEEF).S32(0).U32(3).U32(11).S32(0));
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);       // paused
    EXPECT_EQ(r.U32(), 0xBEEFu);  // echo
    r.S32();
    r.U32();
    r.U64();
    r.Str();
    EXPECT_EQ(r.S32(), 0) << "the profiler block";
    EXPECT_EQ(r.U32(), 3u) << "the unknown sub-command's word, nothing after it";
    EXPECT_EQ(r.U32(), 11u);
    // Command 3 pauses the game when sent alone. The 0 here shows that inside the batch it was not
    // carried out, and that the batch went on to the command after it.
    EXPECT_EQ(r.U32(), 0u) << "frame state: running";
    EXPECT_NE(DebugLog().find("Debug_ReadCommand: unknown command 3\n"), std::string::npos);
}

}  // namespace
}  // namespace dbgtest
