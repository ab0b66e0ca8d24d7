#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "object/instance_fixture.h"
#include "runner/object/instance_queue.h"

namespace {

using insttest::World;

// A room list of named instances, each put in at its depth in the order given.
struct Named {
    World w;
    std::map<std::string, CInstance*> byName;
    std::map<int, std::string> nameOf;

    Named() { w.AddObject(0, 0); }
    CInstance* Add(const std::string& name, float depth) {
        CInstance* i = w.Create(0);
        CInstanceList::Remove(&w.active, i);
        i->depth = depth;
        CInstanceList::InsertByDepth(&w.active, i);
        byName[name] = i;
        nameOf[i->id] = name;
        return i;
    }
    std::string Order() {
        std::string out;
        int count = 0;
        CInstance* prev = nullptr;
        for (CInstance* i = w.active.first; i; prev = i, i = i->next, ++count) {
            EXPECT_EQ(i->prev, prev) << "links agree both ways";
            out += (out.empty() ? "" : " ") + nameOf[i->id];
        }
        EXPECT_EQ(w.active.last, prev);
        EXPECT_EQ(w.active.count, count);
        return out;
    }
};

// Each queued instance goes after every instance of a depth not above its
// own, earlier re-insertions included, searching from the tail; a NaN depth
// goes last. The orders below are worked out one insertion at a time.
TEST(DepthQueue, ReinsertionGivesTheOrderOfOneInsertionAtATimeInQueueOrder) {
    struct Change {
        std::string name;
        float depth;
    };
    struct Case {
        const char* what;
        std::vector<Change> staying;  // put in first, in this order
        std::vector<Change> moving;   // each put in at depth 0, then queued with its new depth
        std::string expected;
    };
    const Case cases[] = {
        {"many at once, ties after the staying and in queue order, NaN and infinity last",
         {{"A", 0}, {"B", 10}, {"C", 10}, {"F", 15}, {"D", 20}, {"E", NAN}},
         {{"m1", 10}, {"m2", -5}, {"m3", 10}, {"m4", NAN}, {"m5", 20}, {"m6", 5}, {"m7", -5}, {"m8", 30},
          {"m9", INFINITY}},
         "m2 m7 A m6 B C m1 m3 F D m5 m8 m9 E m4"},
        {"few at once", {{"A", 0}, {"B", 10}}, {{"m1", 10}, {"m2", -1}, {"m3", 5}}, "m2 A m3 B m1"},
        {"all of the list moves", {}, {{"a", 3}, {"b", 1}, {"c", 3}, {"d", 2}, {"e", 1}, {"f", 0}, {"g", 3}, {"h", 2}},
         "f b e d h a c g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Named n;
        for (const Change& s : c.staying) n.Add(s.name, s.depth);
        std::vector<CInstance*> moving;
        for (const Change& m : c.moving) moving.push_back(n.Add(m.name, 0));
        InstanceQueue queue(&CInstance::depthQueueSlot);
        for (size_t k = 0; k < moving.size(); ++k) {
            moving[k]->depth = c.moving[k].depth;
            queue.Add(moving[k]);
            queue.Add(moving[k]);  // once only
        }
        if (n.byName.count("F")) {
            // Taken off the queue again: it stays at the depth it was put in at.
            n.byName["F"]->depth = -100;
            queue.Add(n.byName["F"]);
            queue.Remove(n.byName["F"]);
        }
        InstanceList_ReinsertByDepth(&n.w.active, queue.Items());
        EXPECT_EQ(n.Order(), c.expected);
        for (CInstance* i : moving) {
            if (std::isnan(i->depth)) EXPECT_TRUE(std::isnan(i->listDepth));
            else EXPECT_EQ(i->listDepth, i->depth);
        }
    }
}

TEST(DepthQueue, DeactivatedInstancesOnTheQueueStayWhereTheyAre) {
    Named n;
    CInstance* a = n.Add("A", 10);
    n.Add("B", 20);
    std::vector<CInstance*> queued;
    for (int k = 1; k <= 8; ++k) {
        CInstance* i = n.Add("m" + std::to_string(k), 0);
        i->depth = 15;
        queued.push_back(i);
    }
    EXPECT_EQ(n.Order(), "m1 m2 m3 m4 m5 m6 m7 m8 A B");
    // A deactivated instance on the queue is not touched (it is on no active
    // list in a room; here it stays where it is).
    a->deactivated = 1;
    a->depth = 100;
    queued.insert(queued.begin() + 3, a);
    InstanceList_ReinsertByDepth(&n.w.active, queued);
    EXPECT_EQ(n.Order(), "A m1 m2 m3 m4 m5 m6 m7 m8 B");
    EXPECT_EQ(a->listDepth, 10);
}

TEST(DepthQueue, QueueingAndTakingOffKeepEachInstanceOnceAndForgetAnEmptiedQueue) {
    Named n;
    CInstance* a = n.Add("a", 0);
    CInstance* b = n.Add("b", 0);
    CInstance* c = n.Add("c", 0);
    InstanceQueue queue(&CInstance::depthQueueSlot);
    queue.Add(a);
    queue.Add(b);
    queue.Add(a);
    EXPECT_EQ(queue.Items(), (std::vector<CInstance*>{a, b}));
    queue.Remove(c);  // not on it: nothing
    queue.Remove(a);
    EXPECT_FALSE(queue.Contains(a));
    EXPECT_TRUE(queue.Contains(b));
    EXPECT_EQ(queue.Items(), (std::vector<CInstance*>{nullptr, b}));
    queue.Add(a);  // queued again, at the end
    EXPECT_EQ(queue.Items(), (std::vector<CInstance*>{nullptr, b, a}));

    // After the queue is emptied, the places the instances remember are stale.
    queue.Clear();
    EXPECT_FALSE(queue.Contains(b));
    queue.Add(c);
    queue.Add(b);
    queue.Add(a);
    queue.Add(c);
    EXPECT_EQ(queue.Items(), (std::vector<CInstance*>{c, b, a}));

    // Two queues keep their own places.
    InstanceQueue other(&CInstance::objectQueueSlot);
    other.Add(a);
    EXPECT_TRUE(queue.Contains(a));
    EXPECT_TRUE(other.Contains(a));
    queue.Remove(a);
    EXPECT_TRUE(other.Contains(a));
}

}  // namespace
