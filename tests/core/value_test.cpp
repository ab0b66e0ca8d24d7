#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/value_fixtures.h"
#include "runner/core/asan_poison.h"
#include "runner/core/crc32.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"

using namespace valuetest;

namespace {

// A text long enough to be a large block, so its release shows in the totals.
std::string LongText(char c) { return std::string(300, c); }

struct CountedObject : IOwnedObject {
    static inline int deleted = 0;
    ~CountedObject() override { ++deleted; }
};

}  // namespace

TEST(Value, IsSixteenBytesWithPayloadFirst) {
    EXPECT_EQ(sizeof(RValue), 16u);
    EXPECT_EQ(offsetof(RValue, flags), 8u);
    EXPECT_EQ(offsetof(RValue, kind), 12u);
}

TEST(Value, SelfAssignmentKeepsTheReferenceCount) {
    RValue s = Str("shared");
    RValue t = Undefined();
    RValue_Assign(&t, &s);
    ASSERT_EQ(s.pRefString->m_refCount, 2);
    RValue_Assign(&s, &s);
    RValue_Assign(&t, &t);
    EXPECT_EQ(s.pRefString->m_refCount, 2);
    EXPECT_EQ(s.pRefString, t.pRefString);
    RValue_Free(&t);
    EXPECT_EQ(s.pRefString->m_refCount, 1);
    RValue_Free(&s);
    EXPECT_EQ(s.pRefString, nullptr);
    EXPECT_EQ(s.kind, VALUE_STRING);  // release leaves the kind to the caller
}

TEST(Value, AssigningOverTheLastReferenceFreesTheOldText) {
    const std::string big = LongText('x');
    RValue a = Str(big.c_str());
    RValue b = Str("other");
    const int64_t before = MemoryManager::LargeBlockTotal();
    RValue_Assign(&a, &b);
    EXPECT_LE(MemoryManager::LargeBlockTotal(), before - static_cast<int64_t>(big.size()));
    EXPECT_STREQ(RValue_GetStringText(&a), "other");
    EXPECT_EQ(b.pRefString->m_refCount, 2);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST(Value, AssigningAnElementOverItsOwnArrayKeepsTheElement) {
    // a = a[0] where a holds the last reference to its array.
    RValue a;
    ArrayHoldingText(&a, "kept");
    RValue_Assign(&a, &a.pRefArray->rows[0].elements[0]);
    ASSERT_EQ(RValue_Kind(&a), VALUE_STRING);
    EXPECT_STREQ(RValue_GetStringText(&a), "kept");
    EXPECT_EQ(a.pRefString->m_refCount, 1);
    RValue_Free(&a);
}

TEST(Value, CopyingAnArrayMakesTheCopyOwnerOnlyWhenThereIsNone) {
    RValue src = Undefined();
    src.kind = VALUE_ARRAY;
    src.pRefArray = Code_AllocArray(nullptr);
    RValue first = Undefined();
    RValue second = Undefined();
    RValue_Assign(&first, &src);
    EXPECT_EQ(src.pRefArray->owner, &first);
    RValue_Assign(&second, &src);
    EXPECT_EQ(src.pRefArray->owner, &first);
    EXPECT_EQ(src.pRefArray->refCount, 3);
    RValue_Free(&first);
    EXPECT_EQ(src.pRefArray->owner, nullptr);
    RValue_Free(&second);
    RValue_Free(&src);
}

TEST(Value, KindsWithoutPayloadCopyKindAndFlagsOnly) {
    for (uint32_t kind : {uint32_t(VALUE_VEC3), uint32_t(VALUE_VEC4), uint32_t(VALUE_MATRIX), uint32_t(VALUE_ACCESSOR),
                          uint32_t(VALUE_NULL), uint32_t(VALUE_UNSET), uint32_t(VALUE_UNDEFINED)}) {
        RValue src = OfKind(kind | 0x40000000u, 0x1234);
        src.flags = 0x21;
        RValue dst = Real(7.0);
        RValue_Assign(&dst, &src);
        EXPECT_EQ(dst.kind, kind | 0x40000000u) << kind;
        EXPECT_EQ(dst.flags, 0x21u) << kind;
        EXPECT_EQ(dst.val, 7.0) << kind;
    }
    for (uint32_t kind : {uint32_t(VALUE_REAL), uint32_t(VALUE_INT32), uint32_t(VALUE_INT64), uint32_t(VALUE_BOOL),
                          uint32_t(VALUE_OBJECT), uint32_t(VALUE_ITERATOR)}) {
        RValue src = OfKind(kind, 0x1122334455667788);
        RValue dst = Undefined();
        RValue_Assign(&dst, &src);
        EXPECT_EQ(dst.v64, 0x1122334455667788) << kind;  // whole 8 bytes: pointers are 64-bit
    }
}

TEST(Value, StringRecordsAndTexts) {
    RValue v = Real(1.0);
    RValue_SetString(&v, nullptr);
    EXPECT_EQ(RValue_Kind(&v), VALUE_STRING);
    EXPECT_EQ(RValue_GetStringText(&v), nullptr);
    EXPECT_EQ(v.pRefString->m_size, 0);
    RValue_SetString(&v, "h\xC3\xA9");
    EXPECT_EQ(v.pRefString->m_size, 3);

    RefCountedString record("private");
    RValue_AssignStringRecord(&v, &record);
    EXPECT_NE(v.pRefString, &record);
    EXPECT_STREQ(RValue_GetStringText(&v), "private");
    RValue_Free(&v);
    EXPECT_STREQ(record.m_thing, "private");
    EXPECT_EQ(record.m_refCount, 1);
    MemoryManager::Free(record.m_thing);

    RValue n = Real(3.0);
    EXPECT_EQ(RValue_GetStringText(&n), nullptr);
}

TEST(StringRecords, MadeAndFreedInBulkOnAnEndingThreadStayWhole) {
    // Freed records are kept for reuse (past the number kept, too): texts,
    // sizes and counts of records made afterwards must be their own, and the
    // sanitizer build's leak check sees whether the thread's end gave them back.
    auto work = [](CThread*) -> uint32_t {
        uint32_t bad = 0;
        for (int round = 0; round < 3; ++round) {
            std::vector<RValue> values(200, Undefined());
            for (size_t i = 0; i < values.size(); ++i) {
                const std::string text = "t" + std::to_string(round) + "_" + std::to_string(i);
                if (i % 2) RValue_SetString(&values[i], text.c_str());
                else RValue_SetText(&values[i], text.c_str(), text.size());
            }
            for (size_t i = 0; i < values.size(); ++i) {
                const std::string text = "t" + std::to_string(round) + "_" + std::to_string(i);
                const RefCountedString* r = values[i].pRefString;
                bad += r->m_thing != text || r->m_size != int32_t(text.size()) || r->m_refCount != 1;
            }
            for (RValue& v : values) RValue_Free(&v);
        }
        return bad;
    };
    CThread thread;
    ASSERT_TRUE(thread.Start(work, nullptr));
    thread.WaitForExit();
    EXPECT_EQ(thread.m_exitCode.load(), 0u);
}

// A record keeps its text's hash once worked out: whichever way a record
// gets its text, the hash is that text's; a text grown in place hashes as
// the longer text; a freed record handed out again for another text does not
// keep the hash of the text it held.
TEST(StringRecords, AKeptHashIsAlwaysTheHashOfTheTextAsItStands) {
    RValue made = Str("alpha");
    RValue measured = Undefined();
    RValue_SetText(&measured, "beta gamma", 4);
    // The interpreter's joins and repeats make an empty record, then give it its text.
    auto* filled = new RefCountedString(nullptr);
    filled->m_thing = String_Duplicate("joined");
    filled->m_size = 6;
    RefCountedString empty(nullptr);
    const struct {
        RefCountedString* record;
        const char* text;
    } cases[] = {{made.pRefString, "alpha"}, {measured.pRefString, "beta"}, {filled, "joined"}, {&empty, nullptr}};
    for (const auto& m : cases) {
        EXPECT_EQ(m.record->TextHash(), CRC32_String(m.text)) << (m.text ? m.text : "null");
        EXPECT_EQ(m.record->TextHash(), CRC32_String(m.text)) << "kept: " << (m.text ? m.text : "null");
    }
    filled->Release();

    // Grown in place after its hash was worked out.
    auto* grown = new RefCountedString("ab");
    ASSERT_EQ(grown->TextHash(), CRC32_String("ab"));
    ASSERT_TRUE(grown->AppendInPlace("cd", 2));
    EXPECT_EQ(grown->TextHash(), CRC32_String("abcd"));
    grown->Release();

    // A freed record is handed out again for the next text (the records
    // kept for reuse taken first, so that this one is kept).
    std::vector<RValue> holders(100, Undefined());
    for (RValue& h : holders) RValue_SetString(&h, "x");
    RefCountedString* const first = made.pRefString;
    RValue_Free(&made);
    RValue again = Str("omega");
    ASSERT_EQ(again.pRefString, first) << "the freed record is the one handed out next";
    EXPECT_EQ(again.pRefString->TextHash(), CRC32_String("omega"));
    RValue_Free(&again);
    RValue_Free(&measured);
    for (RValue& h : holders) RValue_Free(&h);
}

#ifdef QB_ASAN
TEST(StringRecordsDeathTest, TheSanitizerSeesAFreedRecordThatIsKeptForReuse) {
    EXPECT_DEATH(
        {
            RValue v = Str("gone");
            volatile RefCountedString* record = v.pRefString;
            RValue_Free(&v);
            (void)record->m_size;
        },
        "use-after-poison");
}
#endif

TEST(Value, StringConcat) {
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    const char* ab = "ab";
    char* copy = String_Concat(ab, nullptr);
    EXPECT_STREQ(copy, "ab");
    EXPECT_NE(copy, ab);
    char* both = String_Concat("ab", "cd");
    EXPECT_STREQ(both, "abcd");
    MemoryManager::Free(copy);
    MemoryManager::Free(both);
    EXPECT_EQ(String_Release(nullptr), nullptr);
}

TEST(Value, PointerValuesDeleteOnlyWhatTheyOwn) {
    CountedObject::deleted = 0;
    auto* object = new CountedObject();
    RValue borrowed = OfKind(VALUE_PTR);
    borrowed.ptr = object;
    RValue_Free(&borrowed);
    EXPECT_EQ(CountedObject::deleted, 0);
    RValue owning = OfKind(VALUE_PTR);
    owning.ptr = object;
    owning.flags = RVALUE_FLAG_OWNS;
    RValue_Free(&owning);
    EXPECT_EQ(CountedObject::deleted, 1);
    RValue null = OfKind(VALUE_PTR);
    null.flags = RVALUE_FLAG_OWNS;
    RValue_Free(&null);
    EXPECT_EQ(CountedObject::deleted, 1);
}

TEST(Value, NewObjectIsAnEmptyRegisteredScriptObject) {
    Object_InstallHooks();
    Instance_SetSlotCount(12);
    RValue v = Str("gone");
    v.flags = 5;
    ZZObjectBase* o = RValue_NewObject(&v);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(RValue_Kind(&v), VALUE_OBJECT);
    EXPECT_EQ(v.pObj, o);
    EXPECT_EQ(v.flags, 5u) << "flags are not touched";
    EXPECT_EQ(o->m_numSlots, 12) << "one slot per instance variable";
    EXPECT_EQ(o->m_slots, nullptr) << "no flat array: slots are made on first use";
    EXPECT_EQ(o->GetSlotRef(3).kind, VALUE_UNSET);
    ASSERT_GE(o->m_tableIndex, 0);
    EXPECT_EQ(ScriptObjectTable().items[o->m_tableIndex], o);
    ZZObjectBase::Free(o);
    ZZObjectBase::FreePool();
    Instance_SetSlotCount(-1);
}

TEST(Value, SetStringFromItsOwnTextCopiesBeforeReleasing) {
    // Long enough for a block of its own, and the only reference to it.
    RValue v = Str("a text that is the value's own and its only copy");
    RValue_SetString(&v, RValue_GetStringText(&v));
    EXPECT_STREQ(RValue_GetStringText(&v), "a text that is the value's own and its only copy");
    EXPECT_EQ(v.pRefString->m_refCount, 1);
    RValue shortText = Str("tiny");
    RValue_SetString(&shortText, RValue_GetStringText(&shortText));
    EXPECT_STREQ(RValue_GetStringText(&shortText), "tiny");
    RValue_Free(&v);
    RValue_Free(&shortText);
}

TEST(Value, OwningPointerStoredIntoAnArrayIsNotDeletedByTheStore) {
    CountedObject::deleted = 0;
    // Into an existing array, into a value that is no array yet, and by Array_SetValue.
    for (int path = 0; path < 3; ++path) {
        RValue owning = OfKind(VALUE_PTR);
        owning.ptr = new CountedObject();
        owning.flags = RVALUE_FLAG_OWNS;
        RValue array = Undefined();
        if (path != 1) {
            RValue zero = Real(0);
            RValue_SetIndexed(&array, &zero, 3);
        }
        if (path == 2) Array_SetValue(&array, &owning, 1);
        else RValue_SetIndexed(&array, &owning, 1);
        EXPECT_EQ(CountedObject::deleted, path) << "path " << path << ": the store deleted the object";
        RValue out = Undefined();
        ASSERT_TRUE(RValue_GetIndexed(&out, &array, 1));
        EXPECT_EQ(out.ptr, owning.ptr);
        EXPECT_EQ(out.flags & RVALUE_FLAG_OWNS, RVALUE_FLAG_OWNS) << "the element owns it now";
        out.flags = 0;
        owning.flags = 0;  // one owner: the element
        RValue_Free(&array);
        EXPECT_EQ(CountedObject::deleted, path + 1) << "path " << path << ": released with the array";
    }
}

// Appends of mixed lengths through every small cell size into large blocks
// that grow several times: the text is always whole and the block always
// holds it (a size remembered from an earlier block would write past it).
TEST(Value, AppendsInPlaceKeepTheWholeTextInTheirBlock) {
    auto* record = new RefCountedString("");
    std::string expected;
    const char* const pieces[] = {"x", "abc", "0123456789abcdef0123456789abcdef0123456789", ""};
    for (int i = 0; i < 20000; ++i) {
        const char* piece = pieces[i % 4];
        ASSERT_TRUE(record->AppendInPlace(piece, std::strlen(piece)));
        expected += piece;
        ASSERT_EQ(record->m_size, int32_t(expected.size()));
        ASSERT_GE(MemoryManager::BlockSize(record->m_thing), expected.size() + 1) << i;
    }
    EXPECT_EQ(std::string(record->m_thing), expected);
    record->Release();
}
