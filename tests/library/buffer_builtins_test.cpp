// The buffer table and builtins by name, and the asynchronous save and load
// groups driven through the frame's async stage one stage at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "library/builtin_call.h"
#include "library/sandbox_fixture.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_builtins.h"
#include "runner/library/buffer_table.h"
#include "runner/run/async_stage.h"
#include "support/fake_maps.h"
#include "support/test_support.h"

namespace libtest {
namespace {

// The function table outlives a single test, so the builtins are registered only if an earlier
// test has not already done so.
void EnsureRegistered() {
    int index = -1;
    if (!Function_Find("buffer_create", &index)) Buffer_RegisterFunctions();
}

// Maps handed to event 72, recorded before the stage destroys them.
std::vector<qbtest::FakeMaps::Map> g_delivered;

// Runs the buffer builtins by name inside the sandbox's folders. The buffer table, the async
// requests and g_delivered are shared by the whole process, so set-up and tear-down both clear the
// first two, and set-up empties the third.
class BufferBuiltins : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        EnsureRegistered();
        // Tests count on an empty table: the first buffer created gets index 0, and the table
        // length stays 0 until one is.
        Buffer_DeleteAll();
        Buffer_ResetAsync();
        g_delivered.clear();
        m_destroy = Async_Services().destroyMap;
        // The stage destroys an event's map once it is done with it, so this hook is the last
        // chance to copy it. The service is a plain function pointer, which a lambda can become
        // only without captures; it therefore reaches the test's maps through the static s_maps.
        Async_Services().destroyMap = [](int32_t index) {
            // The record's own (empty) result map dies with it too.
            if (auto m = s_maps->Get(index); m && m->count("id")) g_delivered.push_back(*m);
            s_maps->maps.erase(index);
        };
        s_maps = &maps;
    }
    void TearDown() override {
        // Requests a test left queued are dropped without being run. Each is unlinked before it is
        // deleted, so the list head never points at a freed record, and this happens before the
        // buffers go.
        while (HTTP_REQ_CONTEXT* r = Async_ListHead()) {
            Async_Unlink(r, nullptr);
            delete r;
        }
        Buffer_ResetAsync();
        Buffer_DeleteAll();
        Sandbox::TearDown();
    }
    // Returns the new buffer's table index, or -1 when the builtin refuses the arguments.
    int Create(int size, int kind = BUFFER_FIXED, int alignment = 1) {
        return int(Number("buffer_create", {Real(size), Real(kind), Real(alignment)}));
    }
    std::string Contents(int index) {
        IBuffer* b = Buffer_Get(index);
        return b ? std::string(reinterpret_cast<char*>(b->m_pData), size_t(b->m_size)) : "<none>";
    }
    // Writes at offset 0 through the buffer object, not a builtin, so the tests' starting bytes
    // don't depend on the calls they check. A failed assertion leaves only this helper; the test
    // itself carries on.
    void Fill(int index, const std::string& text) {
        IBuffer* b = Buffer_Get(index);
        ASSERT_TRUE(b);
        b->CopyFromMemory(text.data(), int32_t(text.size()), 0, -1, 0);
    }
    int ReadNumber(int index, int type) { return int(Number("buffer_read", {Real(index), Real(type)})); }

    qbtest::FakeMaps maps;
    AsyncRecordFn m_unused = nullptr;
    void (*m_destroy)(int32_t) = nullptr;
    static inline qbtest::FakeMaps* s_maps = nullptr;
};

TEST_F(BufferBuiltins, TheTableReusesTheLowestSlotAndGrowsFrom32To64) {
    EXPECT_EQ(Create(4), 0);
    EXPECT_EQ(Create(4), 1);
    Call("buffer_delete", {Real(0)});
    EXPECT_FALSE(Buffer_Get(0));
    EXPECT_EQ(Create(4), 0);
    EXPECT_EQ(Buffer_TableLength(), 32);
    // Slots 0 and 1 are taken, so this fills 2 to 31. The table is then exactly full at 32, and
    // only the next create, index 32, doubles it.
    for (int i = 2; i < 32; ++i) EXPECT_EQ(Create(1), i);
    EXPECT_EQ(Buffer_TableLength(), 32);
    EXPECT_EQ(Create(1), 32);
    EXPECT_EQ(Buffer_TableLength(), 64);
}

TEST_F(BufferBuiltins, CreateChecksItsArguments) {
    struct Case {
        int size, kind, alignment;
        const char* message;
    } cases[] = {
        {16, 0, 2048, "buffer_create: Illegal alignment size"},
        {16, 0, 0, "buffer_create: Illegal alignment size"},
        {0, 0, 1, "buffer_create: Illegal size"},
    };
    for (const Case& c : cases) {
        // Starts at 0, a valid index, so the -1 expected below can only come from the call.
        double index = 0;
        const Reported r = ReportOf([&] { index = Number("buffer_create", {Real(c.size), Real(c.kind), Real(c.alignment)}); });
        EXPECT_EQ(index, -1) << c.message;
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(r.fatal);
    }
    EXPECT_EQ(Buffer_TableLength(), 0);  // no slot was taken
    double index = 0;
    // An unknown kind is treated more harshly than a bad size or alignment: the error is fatal
    // instead of a message with a -1 result, and slot 0 must still be empty afterwards.
    const Reported r = ReportOf([&] { index = Number("buffer_create", {Real(16), Real(7), Real(1)}); });
    EXPECT_TRUE(r.fatal);
    EXPECT_EQ(r.message,
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
    EXPECT_FALSE(Buffer_Get(0));
}

// A write given no value writes undefined, which a number cannot take, from
// a value it sets before reading: over a stack full of strings that point
// at one record, the call leaves its count as it was.
TEST_F(BufferBuiltins, AWriteWithoutItsValueSetsTheOneItWrites) {
    const int b = Create(1);
    RValue bait = Str("bait");
    // With the count at 1000, a stray release would show as 999 and could not free the string
    // while the test still uses it.
    bait.pRefString->m_refCount = 1000;
    qbtest::ScribbleStack(&bait, sizeof bait);
    const Reported r = ReportOf([&] { Number("buffer_write", {Real(b), Real(BUFFER_U8)}); });
    EXPECT_EQ(bait.pRefString->m_refCount, 1000);
    EXPECT_TRUE(r.fatal) << r.message;
    // Back to a single owner, so that RValue_Free really lets the string go.
    bait.pRefString->m_refCount = 1;
    RValue_Free(&bait);
}

TEST_F(BufferBuiltins, ReadingOutsideAndIllegalIndices) {
    const int fixed = Create(2);
    const int fast = Create(1, BUFFER_FAST);
    // The 16-bit value fills both bytes and leaves the position at 2, the buffer's end, so the
    // read that follows is outside.
    EXPECT_EQ(Number("buffer_write", {Real(fixed), Real(BUFFER_U16), Real(0x1234)}), 0);
    double read = -1;
    Reported r = ReportOf([&] { read = Number("buffer_read", {Real(fixed), Real(BUFFER_U8)}); });
    EXPECT_EQ(read, 0);
    EXPECT_EQ(r.message, "Attempting to read from outside the buffer, returning 0");
    // Seeks from the start to position 1, the end of this 1-byte buffer.
    Call("buffer_seek", {Real(fast), Real(0), Real(1)});
    r = ReportOf([&] { read = Number("buffer_read", {Real(fast), Real(BUFFER_U8)}); });
    EXPECT_EQ(read, 0);
    EXPECT_EQ(r.message, "");  // a fast buffer says nothing
    Call("buffer_delete", {Real(fixed)});
    {
        Held exists;
        CallInto(exists, "buffer_exists", {Real(fixed)});
        EXPECT_EQ(exists.kind(), VALUE_BOOL);
        EXPECT_EQ(exists.real(), 0);
    }
    // A deleted index is reported when its size is asked for, and the result is -1; deleting index
    // 40, which never held a buffer, passes silently below.
    double size = 0;
    r = ReportOf([&] { size = Number("buffer_get_size", {Real(fixed)}); });
    EXPECT_EQ(size, -1);
    EXPECT_EQ(r.message, "Illegal Buffer Index");
    r = ReportOf([&] { Call("buffer_copy", {Real(fast), Real(0), Real(1), Real(fast), Real(0)}); });
    EXPECT_EQ(r.message, "Source and Destination buffers can't be the same");
    r = ReportOf([&] { Call("buffer_copy", {Real(fast), Real(0), Real(1), Real(9), Real(0)}); });
    EXPECT_EQ(r.message, "Illegal Source Buffer Index");
    r = ReportOf([&] { Call("buffer_delete", {Real(40)}); });
    EXPECT_EQ(r.message, "");
}

TEST_F(BufferBuiltins, ABufferInUseIsNotDeleted) {
    const int b = Create(4);
    // A non-zero m_users marks the buffer as in use; buffer_delete then reports it and leaves the
    // slot alone.
    Buffer_Get(b)->m_users = 1;
    const Reported r = ReportOf([&] { Call("buffer_delete", {Real(b)}); });
    EXPECT_EQ(r.message, "Cannot delete buffer, it's in use");
    EXPECT_TRUE(Buffer_Get(b));
    // Let go again, so the buffer no longer counts as in use when tear-down empties the table.
    Buffer_Get(b)->m_users = 0;
}

TEST_F(BufferBuiltins, SaveLoadAndBase64GoThroughTheSandbox) {
    const int b = Create(3);
    Fill(b, "abc");
    Call("buffer_save", {Real(b), Str("data/one.bin")});
    EXPECT_EQ(ReadBySave("data/one.bin"), "abc");
    const int loaded = int(Number("buffer_load", {Str("data/one.bin")}));
    EXPECT_EQ(Contents(loaded), "abc");
    // A loaded buffer is of the grow kind, though the one it was saved from was fixed.
    EXPECT_EQ(Buffer_Get(loaded)->m_kind, BUFFER_GROW);
    double missing = 0;
    Reported r = ReportOf([&] { missing = Number("buffer_load", {Str("nothing.bin")}); });
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(r.message, "Cannot load buffer file");
    EXPECT_EQ(Create(1), loaded + 1);  // the failed load took no slot
    EXPECT_EQ(Text("buffer_base64_encode", {Real(b), Real(0), Real(3)}), "YWJj");
    const int decoded = int(Number("buffer_base64_decode", {Str("QUJD")}));
    // The new buffer is larger than its data: three decoded bytes, then zeros up to size 7.
    EXPECT_EQ(Contents(decoded), std::string("ABC\0\0\0\0", 7));
    // This is the well-known MD5 test value for "abc".
    EXPECT_EQ(Text("buffer_md5", {Real(b), Real(0), Real(3)}), "900150983cd24fb0d6963f7d28e17f72");
}

// Every route that puts bytes into a grow buffer from a position or offset:
// from more than kBufferMaxGrowOffset past the end nothing grows and the
// route gives its refusal; just past the end the routes that grow do.
TEST_F(BufferBuiltins, NoRouteGrowsAGrowBufferFromFarPastItsEnd) {
    Put(Save() + "four.bin", "WXYZ");
    const int source = Create(4);
    Fill(source, "wxyz");
    constexpr double kU8 = BUFFER_U8, kString = BUFFER_STRING;
    // One byte more than a route may skip: the buffer ends at 4, so 4 + kBufferMaxGrowOffset would
    // be the last offset accepted.
    const double far = 4.0 + kBufferMaxGrowOffset + 1;
    // Each route acts on a new 4-byte grow buffer at the offset; its result, or 0.
    struct Route {
        const char* name;
        std::function<double(int b, double at)> run;
        // What run returns for the far offset. buffer_write signals refusal with -2; the routes
        // whose builtin result isn't looked at return a plain 0, so for them the unchanged
        // contents are the real check.
        double refused;
        // False for buffer_fill and buffer_poke, which leave the size alone even just past the
        // end.
        bool growsNearTheEnd;
    };
    // buffer_write after buffer_seek: a byte, or the text when one is given.
    const auto seekThenWrite = [](const char* text) {
        // Captures by value, because the returned function runs long after the outer call and its
        // parameter are gone.
        return [=](int b, double at) {
            Call("buffer_seek", {Real(b), Real(0), Real(at)});
            return Number("buffer_write", {Real(b), Real(text ? kString : kU8), text ? Str(text) : Real(1)});
        };
    };
    const Route routes[] = {
        {"buffer_write", seekThenWrite(nullptr), -2, true},
        {"buffer_write of a text", seekThenWrite("text"), -2, true},
        {"WriteBytes (the files' byte streams)",
         [](int b, double at) {
             IBuffer* buffer = Buffer_Get(b);
             buffer->Seek(0, int32_t(at));
             return double(buffer->WriteBytes("ab", 1, 2));
         },
         0, true},
        {"buffer_copy", [&](int b, double at) { Call("buffer_copy", {Real(source), Real(0), Real(4), Real(b), Real(at)}); return 0.0; }, 0, true},
        {"buffer_load_partial", [](int b, double at) { Call("buffer_load_partial", {Real(b), Str("four.bin"), Real(0), Real(-1), Real(at)}); return 0.0; }, 0, true},
        {"buffer_load_ext", [](int b, double at) { Call("buffer_load_ext", {Real(b), Str("four.bin"), Real(at)}); return 0.0; }, 0, true},
        {"buffer_base64_decode_ext", [](int b, double at) { Call("buffer_base64_decode_ext", {Real(b), Str("QUJD"), Real(at)}); return 0.0; }, 0, true},
        {"buffer_fill", [](int b, double at) { Call("buffer_fill", {Real(b), Real(at), Real(kU8), Real(7), Real(4)}); return 0.0; }, 0, false},
        {"buffer_poke", [](int b, double at) { Call("buffer_poke", {Real(b), Real(at), Real(kU8), Real(7)}); return 0.0; }, 0, false},
    };
    for (const Route& r : routes) {
        const int b = Create(4, BUFFER_GROW);
        Fill(b, "abcd");
        EXPECT_EQ(r.run(b, far), r.refused) << r.name;
        EXPECT_EQ(Contents(b), "abcd") << r.name;
        // A second, fresh buffer for the near offset: 8 is four bytes past the end of 4, so a
        // route that grows must leave a size above 4. Sharing one buffer would let the first
        // call's outcome colour the second.
        const int near = Create(4, BUFFER_GROW);
        Fill(near, "abcd");
        r.run(near, 8);
        EXPECT_EQ(Buffer_Get(near)->m_size > 4, r.growsNearTheEnd) << r.name;
        Call("buffer_delete", {Real(b)});
        Call("buffer_delete", {Real(near)});
    }
    // The files' own route: a binary file seeked far past its end.
    const double h = Number("file_bin_open", {Str("far.bin"), Real(2)});
    Call("file_bin_write_byte", {Real(h), Real(1)});
    // The write at this position must be dropped, not answered with a file of a billion bytes, so
    // the size stays 1.
    Call("file_bin_seek", {Real(h), Real(1e9)});
    Call("file_bin_write_byte", {Real(h), Real(2)});
    EXPECT_EQ(Number("file_bin_size", {Real(h)}), 1);
    // Two bytes past the end of a 1-byte file is near enough to grow. The gap at positions 1 and 2
    // is filled with zeros, which gives 01 00 00 02.
    Call("file_bin_seek", {Real(h), Real(3)});
    Call("file_bin_write_byte", {Real(h), Real(2)});
    EXPECT_EQ(Number("file_bin_size", {Real(h)}), 4);
    Call("file_bin_close", {Real(h)});
    EXPECT_EQ(ReadBySave("far.bin"), std::string("\x01\0\0\x02", 4));
}

// Async groups.

class BufferAsync : public BufferBuiltins {
protected:
    // One frame's async stage.
    void Stage() { Async_Dispatch(); }
};

TEST_F(BufferAsync, ASingleSaveReportsItsIdAtTheNextStage) {
    const int b = Create(3);
    Fill(b, "xyz");
    const int id = int(Number("buffer_save_async", {Real(b), Str("slot.dat"), Real(0), Real(3)}));
    EXPECT_GE(id, 0);
    Fill(b, "QQQ");  // the bytes were copied at the call
    EXPECT_EQ(ReadBySave("slot.dat"), "<none>");  // nothing before the stage
    Stage();
    // A save made outside a group lands in the folder "default", and holds the bytes from before
    // the second Fill.
    EXPECT_EQ(ReadBySave("default/slot.dat"), "xyz");
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0]["id"], qbtest::FakeMaps::Value(double(id)));
    EXPECT_EQ(g_delivered[0]["status"], qbtest::FakeMaps::Value(1.0));
    EXPECT_EQ(g_delivered[0]["error"], qbtest::FakeMaps::Value(0.0));
    // A finished request leaves the list, so its event comes once.
    EXPECT_FALSE(Async_ListHead());
}

TEST_F(BufferAsync, AGroupQueuesUntilItsEndAndLoadsGrowAFixedBuffer) {
    const int a = Create(2), b = Create(2);
    Fill(a, "hi");
    Fill(b, "yo");
    // The group's name becomes the folder its files are saved to and loaded from.
    Call("buffer_async_group_begin", {Str("saves")});
    EXPECT_EQ(Number("buffer_async_group_option", {Str("subtitle"), Str("Slot")}), 1);
    // Inside a group the calls only queue and return -1; the one id for the whole group comes from
    // buffer_async_group_end.
    EXPECT_EQ(Number("buffer_save_async", {Real(a), Str("a.bin"), Real(0), Real(2)}), -1);
    EXPECT_EQ(Number("buffer_save_async", {Real(b), Str("b.bin"), Real(0), Real(2)}), -1);
    const int id = int(Number("buffer_async_group_end", {}));
    Stage();
    EXPECT_EQ(ReadBySave("saves/a.bin"), "hi");
    EXPECT_EQ(ReadBySave("saves/b.bin"), "yo");
    Put(Save() + "saves/long.bin", "longer");
    const int small = Create(1);
    Call("buffer_async_group_begin", {Str("saves")});
    // A size of -1 asks for the whole file. Its six bytes don't fit the fixed 1-byte buffer, which
    // an async load grows all the same.
    Call("buffer_load_async", {Real(small), Str("long.bin"), Real(0), Real(-1)});
    const int loadId = int(Number("buffer_async_group_end", {}));
    Stage();
    EXPECT_EQ(Contents(small), "longer");
    // Three file operations but two events, since each group reports once.
    ASSERT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(g_delivered[0]["id"], qbtest::FakeMaps::Value(double(id)));
    EXPECT_EQ(g_delivered[1]["id"], qbtest::FakeMaps::Value(double(loadId)));
    EXPECT_EQ(g_delivered[1]["status"], qbtest::FakeMaps::Value(1.0));
}

TEST_F(BufferAsync, AGroupWithNoFileReportsStatusZero) {
    const int b = Create(4);
    Fill(b, "keep");
    Call("buffer_async_group_begin", {Str("empty")});
    // The file doesn't exist. The group still gets its event, with status 0, and the buffer keeps
    // its bytes.
    Call("buffer_load_async", {Real(b), Str("none.bin"), Real(0), Real(-1)});
    Number("buffer_async_group_end", {});
    Stage();
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0]["status"], qbtest::FakeMaps::Value(0.0));
    EXPECT_EQ(Contents(b), "keep");
}

TEST_F(BufferAsync, ADeletedBufferWhoseIndexIsReusedIsNotWritten) {
    Put(Save() + "default/f.bin", "FILE");
    const int b = Create(4);
    Number("buffer_load_async", {Real(b), Str("f.bin"), Real(0), Real(-1)});
    Call("buffer_delete", {Real(b)});
    const int again = Create(4);
    // The test shows nothing unless the new buffer really takes the old index, so it stops here if
    // it doesn't.
    ASSERT_EQ(again, b);
    Fill(again, "mine");
    Stage();
    // The request was made for the deleted buffer, so matching the index alone must not be enough:
    // the new owner's bytes stay and the load reports status 0.
    EXPECT_EQ(Contents(again), "mine");
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0]["status"], qbtest::FakeMaps::Value(0.0));
}

TEST_F(BufferAsync, NamesThatClimbOutStayInTheSaveArea) {
    const int b = Create(2);
    Fill(b, "ok");
    // Both parts of the path try to climb: the group name by one level and the file name by two
    // more.
    Call("buffer_async_group_begin", {Str("..")});
    Call("buffer_save_async", {Real(b), Str("../../outside/x.bin"), Real(0), Real(2)});
    Number("buffer_async_group_end", {});
    Stage();
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("outside/x.bin")));
    // A name of 3,000 characters is too long to be saved under; the request must still finish and
    // report status 0.
    const std::string longName(3000, 'n');
    Number("buffer_save_async", {Real(b), Str(longName.c_str()), Real(0), Real(2)});
    Stage();
    ASSERT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(g_delivered[1]["status"], qbtest::FakeMaps::Value(0.0));
}

// Loads grow the buffer whatever its kind, but not from an offset far past
// its end; a save from past the end writes nothing. Both report status 0.
TEST_F(BufferAsync, OffsetsFarPastTheEndAreRefusedAndReported) {
    Put(Save() + "default/f.bin", "FILE");
    const int b = Create(10);
    Fill(b, "0123456789");
    // The refusal comes as a log line and a status of 0 in the event, and the buffer keeps its 10
    // bytes.
    Number("buffer_load_async", {Real(b), Str("f.bin"), Real(1e9), Real(-1)});
    Stage();
    EXPECT_EQ(Buffer_Get(b)->m_size, 10);
    EXPECT_NE(DebugLog().find("buffer_load_async: offset 1000000000 is more than"), std::string::npos) << DebugLog();

    // Offset 20 is 10 bytes past the end, which is allowed: bytes 10 to 19 become zeros and "FILE"
    // takes 20 to 23, for a new size of 24.
    Number("buffer_load_async", {Real(b), Str("f.bin"), Real(20), Real(-1)});
    Stage();
    EXPECT_EQ(Contents(b), std::string("0123456789") + std::string(10, '\0') + "FILE") << "an offset near the end grows it";

    const int grow = Create(4, BUFFER_GROW);
    Call("buffer_copy", {Real(b), Real(0), Real(4), Real(grow), Real(1e9)});
    EXPECT_EQ(Buffer_Get(grow)->m_size, 4) << "no copy grows a buffer from so far past its end";

    // The buffer now has 24 bytes, so offset 24 is the first position with nothing to save, and no
    // file is made.
    Number("buffer_save_async", {Real(b), Str("past.bin"), Real(24), Real(4)});
    Stage();
    EXPECT_EQ(ReadBySave("default/past.bin"), "<none>");
    EXPECT_NE(DebugLog().find("buffer_save_async: offset 24 is past the end of the buffer (24 bytes)"), std::string::npos);

    // One event for each of the three async calls; the refused buffer_copy runs at once and adds
    // none.
    ASSERT_EQ(g_delivered.size(), 3u);
    EXPECT_EQ(g_delivered[0]["status"], qbtest::FakeMaps::Value(0.0));
    EXPECT_EQ(g_delivered[1]["status"], qbtest::FakeMaps::Value(1.0));
    EXPECT_EQ(g_delivered[2]["status"], qbtest::FakeMaps::Value(0.0));
}

// A save still pending when the run ends (no async stage came after it) is
// written when the request list is let go at shut-down, then freed.
TEST_F(BufferAsync, ASavePendingAtShutDownIsWritten) {
    const int b = Create(3);
    Fill(b, "end");
    Call("buffer_async_group_begin", {Str("last")});
    Number("buffer_save_async", {Real(b), Str("a.bin"), Real(0), Real(3)});
    // Offset 1 and size 2 pick "nd" out of "end", so a save at shut-down must still honour its
    // range.
    Number("buffer_save_async", {Real(b), Str("b.bin"), Real(1), Real(2)});
    Number("buffer_async_group_end", {});
    // The group is closed by now, so this is a request of its own and goes to "default".
    Number("buffer_save_async", {Real(b), Str("single.bin"), Real(0), Real(2)});
    Put(Save() + "default/skipped.bin", "x");
    // Its file exists and holds "x", so the buffer would change if this load were run.
    Number("buffer_load_async", {Real(b), Str("skipped.bin"), Real(0), Real(-1)});
    Async_ForgetAll();
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(ReadBySave("last/a.bin"), "end");
    EXPECT_EQ(ReadBySave("last/b.bin"), "nd");
    EXPECT_EQ(ReadBySave("default/single.bin"), "en");
    EXPECT_EQ(Contents(b), "end") << "a load at shut-down is not run";
    EXPECT_TRUE(g_delivered.empty()) << "no event after the run";
}

TEST_F(BufferAsync, MisuseIsFatal) {
    const int b = Create(2);
    struct Case {
        const char* message;
        std::function<void()> steps;
    } cases[] = {
        {"only one buffer group at a time",
         [] { Call("buffer_async_group_begin", {Str("g")}), Call("buffer_async_group_begin", {Str("h")}); }},
        {"Group name should not contain whitespace or slash characters.",
         [] { Call("buffer_async_group_begin", {Str("a b")}); }},
        {"Group name should not contain whitespace or slash characters.",
         [] { Call("buffer_async_group_begin", {Str("a/b")}); }},
        {"no matching buffer_group_begin", [] { Call("buffer_async_group_end", {}); }},
        {"no content in group to save", [] { Call("buffer_async_group_begin", {Str("g")}), Call("buffer_async_group_end", {}); }},
        {"mixing async save and loads in the same group",
         [b] {
             Call("buffer_async_group_begin", {Str("g")});
             Call("buffer_save_async", {Real(b), Str("s"), Real(0), Real(1)});
             Call("buffer_load_async", {Real(b), Str("l"), Real(0), Real(1)});
         }},
    };
    for (const Case& c : cases) {
        // A misuse case can leave its group open, and the next group begin would then fail with
        // the wrong message, so the async state is reset before each case.
        Buffer_ResetAsync();
        const Reported r = ReportOf(c.steps);
        EXPECT_TRUE(r.fatal) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST_F(BufferAsync, LoadsMixingTheGameFolderAndTheSaveAreaAreFatal) {
    Put(Game() + "bundled.bin", "b");
    Put(Save() + "g/saved.bin", "s");
    const int b = Create(1);
    Call("buffer_async_group_begin", {Str("g")});
    // Found in the game folder under its plain name, whereas the next file is found in the save
    // area under the group's folder "g".
    Call("buffer_load_async", {Real(b), Str("bundled.bin"), Real(0), Real(-1)});
    Call("buffer_load_async", {Real(b), Str("saved.bin"), Real(0), Real(-1)});
    double id = 0;
    // The two loads above were queued without complaint; the mixture is judged only when the group
    // ends. The call then gives -1 and leaves no request behind.
    const Reported r = ReportOf([&] {
        InstallFolders();  // the report's set-up installs the run's own
        id = Number("buffer_async_group_end", {});
    });
    EXPECT_TRUE(r.fatal);
    EXPECT_EQ(r.message, "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Async_ListHead());
    EXPECT_NE(DebugLog().find("LOAD: numFiles 2, numBundleFiles 1\n"), std::string::npos) << DebugLog();
}

TEST_F(BufferAsync, TheTemporaryFolderOptionOpensAFolderToSaves) {
    const std::string outside = m_dir.file("outside") + "/";
    const int b = Create(2);
    Fill(b, "tp");
    // A result of 0 doesn't mean the option was refused: this one takes effect, as the save below
    // shows, while the unknown one is told apart by its log line.
    EXPECT_EQ(Number("buffer_async_group_option", {Str("temprloc"), Str(outside.c_str())}), 0);
    EXPECT_EQ(Number("buffer_async_group_option", {Str("nonsense"), Real(1)}), 0);
    EXPECT_NE(DebugLog().find("unknown option nonsense passed to F_BUFFER_Async_Group_Option\n"), std::string::npos);
    // A full path outside the save area, accepted because it lies in the folder just named.
    // buffer_save writes at once, so no stage is needed before reading the file.
    Call("buffer_save", {Real(b), Str((outside + "t.bin").c_str())});
    EXPECT_EQ(qbtest::ReadFile(outside + "t.bin"), "tp");
}

}  // namespace
}  // namespace libtest
