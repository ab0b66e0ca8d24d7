/*
 * Checks the in-memory behaviour of the queue, stack and priority containers by calling their
 * classes directly. Values go in as pointers to short-lived wrappers, and results are compared as
 * quoted text, positions, capacities or reference counts. Each test builds its own containers, so
 * the tests share no state and can run in any order. The steps inside a test do depend on each
 * other, since later expectations read the slots that earlier calls left behind.
 */
#include "runner/library/ds_stack_queue.h"

#include <gtest/gtest.h>

#include "runner/library/ds_priority.h"
#include "tests/library/ds_fixture.h"

using namespace dstest;

namespace {

// Enqueues the texts "1" to "n", so a value names its place: after d dequeues the head reads d + 1
// and the tail n. Each wrapper dies at the end of its turn, so the queue must keep its own hold on
// the text.
void EnqueueRange(CDS_Queue& q, int n) {
    for (int i = 1; i <= n; ++i) {
        const Val v(std::to_string(i).c_str());
        q.Enqueue(&v.v);
    }
}

TEST(DsQueue, CompactsWhenHeadPassesSixteenAndHalfTheEnd) {
    struct Case {
        int enqueued, dequeued;
        int32_t head, end;
    };
    const Case cases[] = {
        {20, 17, 0, 3},   // 17 > 16 and > 10: compacted
        {20, 16, 16, 20},  // 16 is not > 16
        {40, 17, 17, 40},  // 17 is not > 20
        {40, 21, 0, 19},   // 21 > 20
    };
    for (const Case& c : cases) {
        CDS_Queue q;
        EnqueueRange(q, c.enqueued);
        std::string last;
        for (int i = 0; i < c.dequeued; ++i) {
            DS_Releases released;
            // The text is taken while this turn's releases object still exists, and in the same
            // call that may compact the slots.
            last = Show(q.Dequeue(released));
        }
        EXPECT_EQ(last, "\"" + std::to_string(c.dequeued) + "\"") << "the dequeued value stays intact";
        EXPECT_EQ(q.HeadPosition(), c.head) << c.enqueued << "/" << c.dequeued;
        EXPECT_EQ(q.EndPosition(), c.end) << c.enqueued << "/" << c.dequeued;
        EXPECT_EQ(q.Size(), c.enqueued - c.dequeued);
        EXPECT_EQ(Show(q.Head()), "\"" + std::to_string(c.dequeued + 1) + "\"");
        EXPECT_EQ(Show(q.Tail()), "\"" + std::to_string(c.enqueued) + "\"");
    }
}

TEST(DsQueue, EmptyClearAndCopy) {
    CDS_Queue q;
    DS_Releases released;
    EXPECT_EQ(q.Dequeue(released), nullptr);
    EXPECT_EQ(q.Head(), nullptr);
    EXPECT_EQ(q.Tail(), nullptr);
    // Sixteen values fill the first block exactly, which puts the tail in its last slot for the
    // copy below.
    EnqueueRange(q, 16);
    EXPECT_EQ(q.Capacity(), 16);
    CDS_Queue copy;
    copy.Copy(&q);
    EXPECT_EQ(Show(copy.Tail()), "\"16\"") << "the last slot in use is copied";
    EXPECT_EQ(copy.Capacity(), 16);
    q.Clear();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.Capacity(), 0);
    // One value refills slot 0 only; slot 1 held "2" before the clear.
    EnqueueRange(q, 1);
    EXPECT_EQ(q.Slot(1)->kind, VALUE_UNDEFINED) << "the kept block's released slots read undefined";
}

TEST(DsStack, GrowsBySixteenAndReusesPoppedSlots) {
    CDS_Stack s;
    const Val a("a"), b("b");
    s.Push(&a.v);
    EXPECT_EQ(s.Capacity(), 16);
    for (int i = 0; i < 16; ++i) s.Push(&a.v);
    EXPECT_EQ(s.Capacity(), 32);
    EXPECT_EQ(s.Size(), 17);
    // The result points into the stack's own block. The next push goes from 16 to 17 values within
    // a capacity of 32, so nothing is reallocated and the pointers can be compared.
    RValue* popped = s.Pop();
    EXPECT_EQ(Show(popped), "\"a\"");
    s.Push(&b.v);
    EXPECT_EQ(popped, s.Top()) << "pop then push reuses the slot";
    EXPECT_EQ(Show(s.Top()), "\"b\"");
    CDS_Stack copy;
    copy.Copy(&s);
    EXPECT_EQ(copy.Size(), 17);
    s.Clear();
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    EXPECT_EQ(s.Capacity(), 0);
}

// Clear gives back what popped slots still hold, not only the values below
// the count: the block is freed, and a value left in it would never be.
TEST(DsStack, ClearReleasesThePoppedValuesToo) {
    const Val text("held");
    // Later counts are measured against this baseline, whatever references the wrapper itself
    // accounts for.
    const int32_t alone = text.v.pRefString->m_refCount;
    {
        CDS_Stack s;
        s.Push(&text.v);
        s.Push(&text.v);
        EXPECT_EQ(text.v.pRefString->m_refCount, alone + 2);
        s.Pop();
        s.Pop();
        EXPECT_EQ(text.v.pRefString->m_refCount, alone + 2) << "popped slots keep their values";
        s.Clear();
        EXPECT_EQ(text.v.pRefString->m_refCount, alone) << "cleared, the popped ones included";
    }
    // Destroying the stack after its clear must not release the same slots a second time.
    EXPECT_EQ(text.v.pRefString->m_refCount, alone);
}

TEST(DsPriority, TiesGoToTheLowestPosition) {
    auto add = [](CDS_Priority& p, const char* v, double prio) {
        const Val value(v);
        const RValue pr = R(prio);
        p.Add(&value.v, &pr);
    };
    CDS_Priority p;
    add(p, "a", 5);
    add(p, "b", 1);
    add(p, "c", 1);
    EXPECT_EQ(Show(p.FindMin()), "\"b\"");
    Val out;
    p.DeleteMin(&out.v);
    EXPECT_EQ(out.Text(), "b");
    EXPECT_EQ(Show(p.FindMin()), "\"c\"") << "the last entry moved into the hole";
    EXPECT_EQ(p.Size(), 2);

    CDS_Priority q;
    add(q, "a", 1);
    add(q, "b", 2);
    add(q, "c", 1);
    const Val a("a");
    // Removing position 0 brings "c" there with its priority 1, ahead of "b" with 2.
    q.DeleteValue(&a.v);
    EXPECT_EQ(Show(q.FindMin()), "\"c\"");
    EXPECT_EQ(q.FindPriority(&a.v), nullptr);

    CDS_Priority close;
    add(close, "x", 10);
    // The two priorities differ by only 1e-9 and count as a tie, so "x" at the lower position is
    // the maximum.
    add(close, "y", 10.000000001);
    EXPECT_EQ(Show(close.FindMax()), "\"x\"");
    const Val y("y");
    const RValue twenty = R(20);
    close.ChangePriority(&y.v, &twenty);
    EXPECT_EQ(Show(close.FindMax()), "\"y\"");
    close.DeleteMax(&out.v);
    EXPECT_EQ(out.Text(), "y");

    CDS_Priority empty;
    // Starts undefined, so the real 0 below was written by the delete on an empty queue.
    Val zero;
    empty.DeleteMin(&zero.v);
    EXPECT_EQ(zero.Kind(), VALUE_REAL);
    EXPECT_EQ(zero.Real(), 0.0);
    EXPECT_EQ(empty.FindMax(), nullptr);

    CDS_Priority grow;
    // Equal values stay separate entries, so the seventeenth add outgrows the first 16 slots.
    for (int i = 0; i < 17; ++i) add(grow, "v", i);
    EXPECT_EQ(grow.Capacity(), 32);
}

}  // namespace
