/*
 * Exercises indexed reads and writes on array values: how rows and columns grow, when a write goes
 * in place or copies first, what a refused index records, and how references stored in elements
 * are counted and released. The tests build a value with indexed writes, share it through
 * RValue_Assign, then look straight into the array record behind pRefArray. ArrayIndexError is
 * global state filled by a refused access, so it is cleared before a test checks it. Values are
 * released by hand, which lets reference counts be checked as exact numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/value_fixtures.h"

using namespace valuetest;

namespace {

// Built in place: the owner mark is the address of the value.
void MakeArray(RValue* a, std::initializer_list<double> items) {
    *a = Undefined();
    // Small indices fall in row 0, so the items become columns 0, 1, 2 and so on, each write
    // appending one column.
    int i = 0;
    for (double d : items) {
        RValue v = Real(d);
        RValue_SetIndexed(a, &v, i++);
    }
}

double ReadReal(RValue* array, int32_t index) {
    RValue out = Undefined();
    // A failed read is reported but does not stop the test. The local is returned without a
    // release, so this helper is only fit for elements that hold plain numbers.
    EXPECT_TRUE(RValue_GetIndexed(&out, array, index));
    return out.val;
}

}  // namespace

TEST(Array, WritingIntoAFreshVariableGrowsRowsAndColumnsWithZeros) {
    RValue a = Undefined();
    RValue nine = Real(9.0);
    // A row spans 32000 indices, so row 2, column 5 is index 64005. The write needs rows 0 to 2
    // and, in row 2, columns 0 to 5.
    RValue_SetIndexed(&a, &nine, At(2, 5));
    ASSERT_EQ(RValue_Kind(&a), VALUE_ARRAY);
    RefCountedArray* arr = a.pRefArray;
    ASSERT_EQ(arr->rowCount, 3);
    // Rows that were only skipped over stay empty and get no element block.
    EXPECT_EQ(arr->rows[0].length, 0);
    EXPECT_EQ(arr->rows[1].length, 0);
    EXPECT_EQ(arr->rows[0].elements, nullptr);
    EXPECT_EQ(arr->rows[2].length, 6);
    EXPECT_EQ(arr->owner, &a);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(arr->rows[2].elements[c].kind, VALUE_REAL);
        EXPECT_EQ(ReadReal(&a, At(2, c)), 0.0);
    }
    EXPECT_EQ(ReadReal(&a, 64000 + 5), 9.0);

    RValue seven = Real(7.0);
    RValue_SetIndexed(&a, &seven, 64000 + 7);  // row 2, column 7
    // The pointer taken earlier still serves: growing a row replaces at most its elements, not the
    // array record the owner holds.
    EXPECT_EQ(arr->rows[2].length, 8);
    EXPECT_EQ(ReadReal(&a, At(2, 7)), 7.0);
    RValue_Free(&a);
}

TEST(Array, OwnerWritesInPlaceOthersCopyFirst) {
    RValue owner;
    MakeArray(&owner, {1, 2, 3});
    RValue other = Undefined();
    // Assigning shares the array and raises its count to 2. The owner mark was already set, so it
    // stays with the first variable.
    RValue_Assign(&other, &owner);
    ASSERT_EQ(owner.pRefArray, other.pRefArray);
    ASSERT_EQ(owner.pRefArray->owner, &owner);

    RValue ten = Real(10.0);
    // The owner writes in place even at count 2, so the sharer sees the new value.
    RValue_SetIndexed(&owner, &ten, 0);
    EXPECT_EQ(owner.pRefArray, other.pRefArray);
    EXPECT_EQ(ReadReal(&other, 0), 10.0);

    RValue twenty = Real(20.0);
    // A holder that is not the owner must copy while the array is shared. The copy is marked as
    // its own and includes the 10 written earlier.
    RValue_SetIndexed(&other, &twenty, 1);
    ASSERT_NE(owner.pRefArray, other.pRefArray);
    EXPECT_EQ(other.pRefArray->owner, &other);
    EXPECT_EQ(ReadReal(&other, 1), 20.0);
    EXPECT_EQ(ReadReal(&other, 0), 10.0);
    EXPECT_EQ(ReadReal(&owner, 1), 2.0);
    // Taking the copy gave up the sharer's reference to the first array: 2 down to 1.
    EXPECT_EQ(owner.pRefArray->refCount, 1);
    RValue_Free(&owner);
    RValue_Free(&other);
}

TEST(Array, SoleHolderWritesInPlaceAndCloneSharesNestedValues) {
    RValue a;
    MakeArray(&a, {1});
    RValue s = Str("shared text");
    RValue_SetIndexed(&a, &s, 1);
    RefCountedArray* before = a.pRefArray;
    // With the mark cleared, only the count of 1 can justify writing in place, which is what the
    // next write tests.
    a.pRefArray->owner = nullptr;
    RValue_SetIndexed(&a, &s, 2);  // count 1: no copy
    EXPECT_EQ(a.pRefArray, before);

    RValue b = Undefined();
    // Assigning claims an unset owner mark for the destination, so clearing it first is what makes
    // b the owner.
    a.pRefArray->owner = nullptr;
    RValue_Assign(&b, &a);  // b becomes owner: a is now a non-owning sharer
    RValue* e = Array_GetElementForWrite(&a, 0);
    ASSERT_NE(a.pRefArray, before);
    EXPECT_EQ(a.pRefArray->rows[0].elements[1].pRefString, s.pRefString);  // one level deep
    // Five holders: the local s, elements 1 and 2 of the first array, and the same two elements of
    // the copy.
    EXPECT_EQ(s.pRefString->m_refCount, 5);
    EXPECT_EQ(e->val, 1.0);
    RValue_Free(&a);
    RValue_Free(&b);
    EXPECT_EQ(s.pRefString->m_refCount, 1);
    RValue_Free(&s);
}

TEST(Array, ReadsOutsideFillTheIndexErrorRecord) {
    RValue a;
    MakeArray(&a, {1, 2, 3});
    // Starts as a string so that the test can tell a result reset to real 0 from one left
    // untouched.
    RValue out = Str("x");
    ArrayIndexError = {};
    EXPECT_FALSE(RValue_GetIndexed(&out, &a, 3));
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 0.0);
    EXPECT_EQ(ArrayIndexError.error, 1);
    EXPECT_EQ(ArrayIndexError.row, 0);
    EXPECT_EQ(ArrayIndexError.column, 3);
    EXPECT_EQ(ArrayIndexError.rowCount, 1);
    EXPECT_EQ(ArrayIndexError.rowLength, 3);

    ArrayIndexError = {};
    // Row and column are split by truncating division, so -1 is row 0, column -1, not the last
    // column of row -1.
    EXPECT_FALSE(RValue_GetIndexed(&out, &a, -1));
    EXPECT_EQ(ArrayIndexError.row, 0);
    EXPECT_EQ(ArrayIndexError.column, -1);
    EXPECT_EQ(ArrayIndexError.rowLength, 3);

    ArrayIndexError = {};
    EXPECT_FALSE(RValue_GetIndexed(&out, &a, At(4, 0)));
    // A length of -1 means the row itself does not exist, as opposed to 0 for an empty row.
    EXPECT_EQ(ArrayIndexError.rowLength, -1);

    ArrayIndexError = {};
    RValue v = Real(5.0);
    // A refused write fills the same record as a refused read and leaves the row's length and
    // elements as they were.
    RValue_SetIndexed(&a, &v, -1);
    EXPECT_EQ(ArrayIndexError.error, 1);
    EXPECT_EQ(a.pRefArray->rows[0].length, 3);
    EXPECT_EQ(ReadReal(&a, 0), 1.0);

    // A refused write into row 0 of a value without rows still grows the row
    // table first: the record then holds that row, empty.
    RValue empty = Real(2.0);
    ArrayIndexError = {};
    RValue_SetIndexed(&empty, &v, -5);
    ASSERT_EQ(RValue_Kind(&empty), VALUE_ARRAY);
    ASSERT_EQ(empty.pRefArray->rowCount, 1);
    EXPECT_EQ(empty.pRefArray->rows[0].length, 0);
    EXPECT_EQ(ArrayIndexError.error, 1);
    EXPECT_EQ(ArrayIndexError.rowCount, 1);
    EXPECT_EQ(ArrayIndexError.rowLength, 0);
    ArrayIndexError = {};
    // This index is -32003, which splits into row -1 and column -3.
    RValue_SetIndexed(&empty, &v, At(-1, 0) - 3);
    EXPECT_EQ(empty.pRefArray->rowCount, 1) << "a negative row grows nothing";
    EXPECT_EQ(ArrayIndexError.row, -1);
    RValue_Free(&empty);

    RValue whole = Undefined();
    // With this index the read yields the array itself, sharing it, so the result needs its own
    // release.
    EXPECT_TRUE(RValue_GetIndexed(&whole, &a, ARRAY_INDEX_NONE));
    EXPECT_EQ(whole.pRefArray, a.pRefArray);
    RValue_Free(&whole);
    RValue_Free(&a);
}

TEST(Array, IndexedWriteIntoAStringReplacesIt) {
    RValue v = Str("was a string");
    RefCountedString* old = v.pRefString;
    RValue extra = Undefined();
    // A second holder keeps the string alive, so its count can still be read after the array has
    // replaced it in v.
    RValue_Assign(&extra, &v);
    RValue one = Real(1.0);
    RValue_SetIndexed(&v, &one, 0);
    EXPECT_EQ(RValue_Kind(&v), VALUE_ARRAY);
    EXPECT_EQ(old->m_refCount, 1);
    RValue_Free(&extra);
    RValue_Free(&v);
}

TEST(Array, ReleasingTheLastReferenceFreesNestedArrays) {
    const std::string big(400, 'n');
    RValue inner = Undefined();
    RValue text = Str(big.c_str());
    RValue_SetIndexed(&inner, &text, 0);
    // Both locals are released early so that the outer array is the only way left to reach the
    // inner array and its text.
    RValue_Free(&text);
    RValue outer = Undefined();
    RValue_SetIndexed(&outer, &inner, 0);
    RValue_Free(&inner);
    const int64_t before = MemoryManager::LargeBlockTotal();
    RValue_Free(&outer);
    // At least the 400 characters must be gone. The array blocks may lower the total further,
    // hence a bound and not an exact figure.
    EXPECT_LE(MemoryManager::LargeBlockTotal(), before - static_cast<int64_t>(big.size()));
}

TEST(Array, NestedOwnerMarksFollowElementsWhenARowMoves) {
    RValue outer = Undefined();
    RValue inner;
    MakeArray(&inner, {1});
    // The mark names the local here. Clearing it lets the element slot claim the array when it is
    // stored.
    inner.pRefArray->owner = nullptr;
    RValue_SetIndexed(&outer, &inner, 0);
    RValue_Free(&inner);
    RValue* slot = &outer.pRefArray->rows[0].elements[0];
    ASSERT_EQ(slot->pRefArray->owner, slot);
    RValue zero = Real(0.0);
    RValue_SetIndexed(&outer, &zero, 500);  // the row moves
    // The old slot pointer dangles once the row has moved, so it is fetched again. The nested
    // array's mark must name the new address too.
    slot = &outer.pRefArray->rows[0].elements[0];
    EXPECT_EQ(slot->pRefArray->owner, slot);
    RValue_Free(&outer);
}

TEST(Array, StoringAnElementOfTheSameArrayWhileItGrows) {
    RValue a;
    ArrayHoldingText(&a, "moving");
    // The source lies inside the row that this write reallocates, so the value has to survive the
    // old block being given up.
    RValue_SetIndexed(&a, &a.pRefArray->rows[0].elements[0], 1000);
    RValue out = Undefined();
    RValue_GetIndexed(&out, &a, 1000);
    EXPECT_STREQ(RValue_GetStringText(&out), "moving");
    // Three holders: elements 0 and 1000, and the local out.
    EXPECT_EQ(out.pRefString->m_refCount, 3);
    RValue_Free(&out);
    RValue_Free(&a);
}

TEST(Array, AppendsWithinARowsRoomStayInItsBlockAndSharersStillCopy) {
    RValue a;
    MakeArray(&a, {1, 2, 3});  // room for 4
    RValue other = Undefined();
    RValue_Assign(&other, &a);
    const RValue* block = a.pRefArray->rows[0].elements;

    // The owner appends in place; the sharer sees it.
    RValue four = Real(4.0);
    // Column 3 takes the last place in a room of 4, so the element block must not change.
    RValue_SetIndexed(&a, &four, 3);
    EXPECT_EQ(a.pRefArray->rows[0].elements, block);
    EXPECT_EQ(a.pRefArray->rows[0].length, 4);
    EXPECT_EQ(ReadReal(&other, 3), 4.0);

    // The sharer's append (room after a regrow) goes to its own copy.
    RValue five = Real(5.0);
    RValue_SetIndexed(&a, &five, 4);  // room 8 now
    RValue six = Str("six");
    // Both hold five columns at this point. The copy grows to six while the owner's row stays at
    // five.
    RValue_SetIndexed(&other, &six, 5);
    ASSERT_NE(other.pRefArray, a.pRefArray);
    EXPECT_EQ(a.pRefArray->rows[0].length, 5);
    EXPECT_EQ(other.pRefArray->rows[0].length, 6);
    EXPECT_EQ(six.pRefString->m_refCount, 2);
    RValue out = Undefined();
    EXPECT_FALSE(RValue_GetIndexed(&out, &a, 5));
    // The failed read above was expected, so its error is wiped from the global record.
    ArrayIndexError.error = 0;

    // A gap past the end is growth, not an append: the columns between are
    // zeros, whatever the room held.
    std::memset(static_cast<void*>(a.pRefArray->rows[0].elements + 5), 0xFF, 3 * sizeof(RValue));
    // Columns 5 to 7 lie within the room of 8 and were just filled with 0xFF bytes. The write
    // covers column 7 itself, so 5 and 6 must be zeroed explicitly.
    RValue_SetIndexed(&a, &five, 7);
    EXPECT_EQ(a.pRefArray->rows[0].length, 8);
    for (int column = 5; column < 7; ++column) {
        const RValue& gap = a.pRefArray->rows[0].elements[column];
        EXPECT_EQ(RValue_Kind(&gap), VALUE_REAL);
        EXPECT_EQ(gap.val, 0.0);
    }
    EXPECT_EQ(ReadReal(&a, 7), 5.0);
    // Room in one row gives none to the next.
    RValue_SetIndexed(&a, &five, At(1, 0));
    EXPECT_EQ(a.pRefArray->rows[1].length, 1);
    RValue_Free(&a);
    RValue_Free(&other);
    EXPECT_EQ(six.pRefString->m_refCount, 1);
    RValue_Free(&six);
    RValue_Free(&out);
}

TEST(Array, BoundsCheckedElementAccess) {
    RValue a;
    MakeArray(&a, {4, 5});
    EXPECT_EQ(RValue_GetArrayElement(&a, 1)->val, 5.0);
    RValue_Free(&a);
}

using ArrayDeathTest = ::testing::Test;

TEST_F(ArrayDeathTest, BadIndexingIsARuntimeError) {
    RValue a;
    MakeArray(&a, {4, 5});
    RValue n = Real(1.0);
    RValue out = Undefined();
    // The statement runs in a child process, so the reporting set-up has to be inside the braces,
    // and the parent's values stay usable for the checks that follow.
    EXPECT_EXIT({ ReportToStderr(); RValue_GetArrayElement(&a, 2); }, ::testing::ExitedWithCode(1),
                "second index out of bounds request 0,2 maximum size is 2");
    // The row is checked before the column: the array has one row, so asking for row 1 fails on
    // the first index.
    EXPECT_EXIT({ ReportToStderr(); RValue_GetArrayElement(&a, At(1, 0)); }, ::testing::ExitedWithCode(1),
                "first index out of bounds request 1 maximum size is 1");
    EXPECT_EXIT({ ReportToStderr(); RValue_GetArrayElement(&n, 0); }, ::testing::ExitedWithCode(1),
                "trying to index variable that is not an array");
    EXPECT_EXIT({ ReportToStderr(); RValue_GetIndexed(&out, &n, 0); }, ::testing::ExitedWithCode(1),
                "trying to index a variable which is not an array");
    RValue_Free(&a);
}

// A row is freed without a walk unless it is marked as one that may hold
// references: every path that writes a reference into a row of numbers must
// mark it, or the reference outlives the array.
TEST(Array, EveryWritePathThatStoresAReferenceGetsItReleased) {
    // Each case starts from the row 1, 2, 3, which is unmarked, and stores one text by a different
    // route. The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* name;
        void (*write)(RValue* array, const RValue* text);
    } cases[] = {
        {"indexed write over an element", [](RValue* a, const RValue* t) { RValue_SetIndexed(a, t, 1); }},
        {"indexed append within the room", [](RValue* a, const RValue* t) { RValue_SetIndexed(a, t, 3); }},
        {"indexed write that grows the row", [](RValue* a, const RValue* t) { RValue_SetIndexed(a, t, 40); }},
        {"indexed write into a new row", [](RValue* a, const RValue* t) { RValue_SetIndexed(a, t, 2 * ARRAY_ROW_STRIDE + 1); }},
        {"element for write", [](RValue* a, const RValue* t) { RValue_Assign(Array_GetElementForWrite(a, 1), t); }},
        {"compiled-code reference", [](RValue* a, const RValue* t) { RValue_Assign(RValue_GetArrayElement(a, 2), t); }},
        {"direct fill after growing the row",
         [](RValue* a, const RValue* t) {
             // RValue_Assign sees only the element, not its row, so the row must already be marked
             // by the time the element is filled.
             Array_GrowRow(a->pRefArray, 0, 6);
             RValue_Assign(&a->pRefArray->rows[0].elements[5], t);
         }},
    };
    for (const Case& c : cases) {
        RValue text = Str("held by the array");
        RValue a;
        MakeArray(&a, {1, 2, 3});
        c.write(&a, &text);
        // Two holders, the local and one element. If the release skipped the row, the count would
        // stay at 2 after the array is freed.
        EXPECT_EQ(text.pRefString->m_refCount, 2) << c.name;
        RValue_Free(&a);
        EXPECT_EQ(text.pRefString->m_refCount, 1) << c.name;
        RValue_Free(&text);
    }
}

TEST(Array, CopiesCarryTheMarkExactly) {
    RValue text = Str("shared");
    RValue a;
    MakeArray(&a, {1, 2, 3});
    EXPECT_EQ(a.pRefArray->rows[0].mayHoldRefs, 0u) << "numbers alone leave a row unmarked";
    RValue_SetIndexed(&a, &text, 0);
    // One stride is row 1, column 0. The number written there next drops this reference again.
    RValue_SetIndexed(&a, &text, ARRAY_ROW_STRIDE);
    RValue one = Real(1.0);
    RValue_SetIndexed(&a, &one, ARRAY_ROW_STRIDE);  // row 1 holds numbers again

    // A sharer's write takes a copy: both hold the text until each is freed.
    RValue other = Undefined();
    RValue_Assign(&other, &a);
    RValue_SetIndexed(&other, &one, 1);
    ASSERT_NE(other.pRefArray, a.pRefArray);
    // The local, row 0 of the original and row 0 of the copy. The sharer wrote column 1, so its
    // text in column 0 remains.
    EXPECT_EQ(text.pRefString->m_refCount, 3);
    EXPECT_NE(other.pRefArray->rows[0].mayHoldRefs, 0u);
    EXPECT_EQ(other.pRefArray->rows[1].mayHoldRefs, 0u) << "a copied row with no reference left is unmarked";
    RValue_Free(&a);
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    RValue_Free(&other);
    EXPECT_EQ(text.pRefString->m_refCount, 1);
    RValue_Free(&text);
}

namespace {

// Records the order in which owned objects inside arrays are deleted.
struct OrderedObject : IOwnedObject {
    // Must point at a live vector before any of these objects is deleted, since the destructor
    // writes through it unchecked.
    static inline std::vector<int>* order = nullptr;
    int id;
    explicit OrderedObject(int i) : id(i) {}
    ~OrderedObject() override { order->push_back(id); }
};

RValue Owned(int id) {
    RValue v = Undefined();
    v.kind = VALUE_PTR;
    // This flag makes the value responsible for the object, so releasing the value deletes it.
    v.flags = RVALUE_FLAG_OWNS;
    v.ptr = static_cast<IOwnedObject*>(new OrderedObject(id));
    return v;
}

// Wraps the value in a new array as its element 1, between two owned objects.
RValue Wrap(RValue* inner, int before, int after) {
    RValue outer = Undefined();
    RValue a = Owned(before), b = Owned(after);
    RValue_SetIndexed(&outer, &a, 0);
    RValue_SetIndexed(&outer, inner, 1);
    RValue_SetIndexed(&outer, &b, 2);
    // The elements now own the objects (the flag is carried), so the locals
    // a and b are dropped unreleased; the array keeps its own reference.
    RValue_Free(inner);
    return outer;
}

}  // namespace

// A chain of arrays a million deep is released without recursion, and the
// owned objects inside nested arrays go in the order of a walk that finishes
// each inner array where its element stands: 1, 10, 100, 200, 20, 2.
TEST(Array, ReleasingDeeplyNestedArraysKeepsTheOrderAndNeedsNoRecursion) {
    std::vector<int> order;
    OrderedObject::order = &order;
    RValue innermost = Undefined();
    RValue one = Owned(100), two = Owned(200);
    RValue_SetIndexed(&innermost, &one, 0);
    RValue_SetIndexed(&innermost, &two, 1);
    RValue middle = Wrap(&innermost, 10, 20);
    RValue top = Wrap(&middle, 1, 2);
    // The array was built in Wrap's local variable, whose address the mark may still hold, so it
    // is pointed at the variable that now has the array.
    top.pRefArray->owner = &top;
    RValue_Free(&top);
    EXPECT_EQ(order, (std::vector<int>{1, 10, 100, 200, 20, 2}));

    constexpr int kDepth = 1000000;
    order.clear();
    RValue last = Owned(7);
    // The only owned object sits at the bottom, so a single 7 in the order proves that the release
    // went through all the levels, and once only.
    RValue level = NestedArrays(&last, kDepth);
    RValue_Free(&level);
    EXPECT_EQ(order, (std::vector<int>{7})) << "the release reached the bottom";
    // The vector is a local of this test, so the static pointer must not outlive it.
    OrderedObject::order = nullptr;
}
