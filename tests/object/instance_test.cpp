/*
 * Checks instances from creation to removal: their defaults and ids, the id table, the lists their
 * objects keep, the queue of spatial updates and the depth-ordered room list. The tests share
 * process-wide tables, so each builds a World that sets them up and clears them again. An instance
 * made directly with new must be deleted by the test or put in loose, and one in loose must be off
 * the id table before the world ends, or it would be deleted twice. The last test drives the room
 * list and a plain model of it with the same random steps and compares their orders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "object/instance_fixture.h"
#include "runner/object/instance_queue.h"

namespace {

using insttest::World;

TEST(Instance, NewInstanceTakesItsDefaultsAndTheNextId) {
    World w;
    // Depth, mask and flags are set on the object before an instance is made, because the instance
    // takes its starting values from there.
    w.AddObject(3, 7, OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_PERSISTENT | OBJECT_COLLISIONS)->m_maskIndex = 4;
    // The counter holds the last id given out, not the next free one: 100041 here makes the first
    // instance 100042 and the second 100043.
    Room_SetLastInstanceID(100041);
    CInstance* a = w.Create(3, 12.5f, -4);
    CInstance* b = w.Create(3);
    EXPECT_EQ(a->id, 100042);
    EXPECT_EQ(b->id, 100043);
    EXPECT_EQ(Room_LastInstanceID(), 100043);

    EXPECT_EQ(a->image_index, 0);
    EXPECT_EQ(a->image_speed, 1);
    EXPECT_EQ(a->image_xscale, 1);
    EXPECT_EQ(a->image_yscale, 1);
    EXPECT_EQ(a->image_alpha, 1);
    EXPECT_EQ(a->image_blend, 0xFFFFFFu);
    EXPECT_EQ(a->gravity_direction, 270);
    EXPECT_EQ(a->gravity, 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a->alarm[i], -1) << i;
    EXPECT_EQ(a->layer, -1);
    EXPECT_EQ(a->path_index, -1);
    EXPECT_EQ(a->timeline_index, -1);
    EXPECT_EQ(a->path_scale, 1);
    EXPECT_EQ(a->timeline_speed, 1);
    EXPECT_EQ(a->mouseOver, 2u);
    EXPECT_EQ(a->sprite_index, -1);
    EXPECT_EQ(a->x, 12.5f);
    EXPECT_EQ(a->xstart, 12.5f);
    EXPECT_EQ(a->yprevious, -4);

    // From the object.
    EXPECT_EQ(a->depth, 7);
    EXPECT_EQ(a->mask_index, 4);
    EXPECT_TRUE(a->solid && a->visible && a->persistent);
    EXPECT_EQ(a->object, Object_Data(3));
    EXPECT_EQ(a->m_isInstance, 1);
    EXPECT_GE(a->m_tableIndex, 0);
    EXPECT_EQ(Instance_Lookup(100042), a);
}

TEST(Instance, LookupsFollowEveryChangeOfTheIdTable) {
    // Each answer looked up twice: the second may come from what the table
    // remembers, and must be the table's answer all the same.
    World w;
    w.AddObject(0);
    CInstance* a = w.Create(0);
    const int32_t id = a->id;
    auto twice = [](int32_t id) {
        CInstance* first = Instance_Lookup(id);
        EXPECT_EQ(Instance_Lookup(id), first);
        return first;
    };
    EXPECT_EQ(twice(id), a);
    Instance_Unregister(a);
    EXPECT_EQ(twice(id), nullptr) << "destroyed";
    // Built directly, since Create would take a fresh id and this test needs the old one again. It
    // goes into loose so that the world deletes it.
    CInstance* b = new CInstance(0, 0, id, 0, false);
    w.loose.push_back(b);
    Instance_Register(b);
    EXPECT_EQ(twice(id), b) << "the id taken again by another instance";
    Instance_Unregister(b);
    Instance_Register(a);
    EXPECT_EQ(twice(id), a) << "and by the first again";
    // Ids that share a place in what is remembered.
    CInstance* c = w.Create(0);
    CInstance* d = new CInstance(0, 0, c->id + 1024, 0, false);
    w.loose.push_back(d);
    Instance_Register(d);
    // The two ids are 1024 apart and are looked up in turn, so an answer remembered for one is met
    // by a lookup of the other. Going by the shared place without comparing the id would return
    // the wrong instance.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Instance_Lookup(c->id), c);
        EXPECT_EQ(Instance_Lookup(d->id), d);
    }
    Instance_Unregister(d);
    EXPECT_EQ(twice(d->id), nullptr);
    Instance_Unregister(b);  // the id names another now: it stays
    EXPECT_EQ(twice(id), a);
    const int32_t other = c->id;
    // The instance's id was copied out first, since the instance is gone after this call. The two
    // loose instances are already off the table here, so they are left for the world to delete.
    Instance_DeleteAll();
    EXPECT_EQ(twice(id), nullptr) << "all gone";
    EXPECT_EQ(twice(other), nullptr);
}

TEST(Instance, AnIndexNamingNoObjectLeavesTheInstanceUnbound) {
    World w;
    CInstance* i = new CInstance(0, 0, 100001, -1, true);
    w.loose.push_back(i);
    EXPECT_EQ(i->object_index, 0) << "-1 becomes 0";
    // This world has no objects, so even the corrected index 0 finds nothing to bind to.
    EXPECT_EQ(i->object, nullptr);
    EXPECT_FALSE(i->visible || i->solid || i->persistent);
    EXPECT_TRUE(i->bboxDirty);
}

TEST(Instance, ObjectListsFollowTheParentChainAndTheDestructor) {
    World w;
    CObject* parent = w.AddObject(0);
    // The parent has to be added first, as AddObject looks it up by index. An instance of the
    // child then counts in the child's own list and in the family lists of both, but not in the
    // parent's own list.
    CObject* child = w.AddObject(1, 0, 0x12, 0);
    CInstance* i = new CInstance(0, 0, 100001, 1, true);
    EXPECT_EQ(child->m_instances.Count(), 1);
    EXPECT_EQ(child->m_familyInstances.Count(), 1);
    EXPECT_EQ(parent->m_instances.Count(), 0);
    EXPECT_EQ(parent->m_familyInstances.Count(), 1);
    CInstance* unlisted = new CInstance(0, 0, 100002, 1, false);
    EXPECT_EQ(child->m_instances.Count(), 1);
    // Counted with both instances alive. The one made with false as its last argument is on no
    // object list but still takes a place in the script object table, so deleting the two lowers
    // the count by 2.
    const int tableCount = ScriptObjectTable().count;
    delete i;
    delete unlisted;
    EXPECT_EQ(child->m_familyInstances.Count(), 0);
    EXPECT_EQ(parent->m_familyInstances.Count(), 0);
    EXPECT_EQ(ScriptObjectTable().count, tableCount - 2);
}

// The array an object's event walks run over holds what its own list holds, in
// the same order, through removals, the compaction they cause and removals of
// instances it does not hold.
TEST(Instance, TheObjectsInstanceArrayFollowsItsOwnList) {
    World w;
    CObject* o = w.AddObject(0);
    CObject* other = w.AddObject(1);
    std::vector<CInstance*> made;
    for (int k = 0; k < 10; ++k) made.push_back(w.Create(0));
    // Reads the instances from the linked list and from the array, skipping the array's holes.
    // Each instance must also remember the slot it sits in, which goes wrong if compaction moves
    // an entry without updating its objectSlot.
    auto listed = [&] {
        std::vector<CInstance*> fromList, fromArray;
        for (auto* n = o->m_instances.First(); n; n = n->next) fromList.push_back(n->item);
        for (int k = 0; k < o->m_instanceArray.count; ++k) {
            CInstance* i = o->m_instanceArray.items[k];
            if (!i) continue;
            EXPECT_EQ(i->objectSlot, k);
            fromArray.push_back(i);
        }
        EXPECT_EQ(fromArray, fromList);
        return fromArray;
    };
    // The instance remembers a slot in its own object's array, so an object that does not hold it
    // must leave that slot and its own array alone.
    other->RemoveInstance(made[4]);  // not one of its instances
    EXPECT_EQ(listed(), made);
    // Four removals leave 4 holes in 10 slots. The fifth makes exactly half, which is still kept;
    // the sixth makes 6 of 10 and triggers compaction down to the 4 instances left.
    for (int k : {1, 3, 5, 7}) o->RemoveInstance(made[size_t(k)]);
    EXPECT_EQ(o->m_instanceArray.count, 10) << "removals leave holes";
    EXPECT_EQ(listed(), (std::vector<CInstance*>{made[0], made[2], made[4], made[6], made[8], made[9]}));
    o->RemoveInstance(made[8]);
    EXPECT_EQ(o->m_instanceArray.count, 10) << "half holes: kept";
    o->RemoveInstance(made[0]);
    EXPECT_EQ(o->m_instanceArray.count, 4) << "more than half holes: compacted";
    EXPECT_EQ(listed(), (std::vector<CInstance*>{made[2], made[4], made[6], made[9]}));
    // An instance added again goes to the end and does not return to its old place, so made[1] now
    // follows made[9].
    o->AddInstance(made[1]);
    EXPECT_EQ(listed(), (std::vector<CInstance*>{made[2], made[4], made[6], made[9], made[1]}));
    for (int k : {0, 3, 5, 7, 8}) o->AddInstance(made[size_t(k)]);  // back on its lists for the world's clean-up
}

TEST(Instance, AlarmsAndPathPositionsStayInRange) {
    World w;
    w.AddObject(0);
    CInstance* i = w.Create(0);
    i->SetAlarm(11, 5);
    // Alarms run from 0 to 11. Writes to 12 and -1 are ignored and reads there answer -1; the loop
    // below shows that no neighbouring alarm was hit.
    i->SetAlarm(12, 9);
    i->SetAlarm(-1, 9);
    EXPECT_EQ(i->GetAlarm(11), 5);
    EXPECT_EQ(i->GetAlarm(12), -1);
    EXPECT_EQ(i->GetAlarm(-1), -1);
    for (int a = 0; a < 11; ++a) EXPECT_EQ(i->alarm[a], -1);
    // Positions are held to the range 0 to 1, so 1.5 is stored as 1 and -0.2 as 0.
    i->SetPathPosition(1.5f);
    EXPECT_EQ(i->path_position, 1);
    i->SetPathPosition(-0.2f);
    EXPECT_EQ(i->path_position, 0);
    i->SetPathPositionPrevious(0.25f);
    EXPECT_EQ(i->path_positionprevious, 0.25f);
}

TEST(Instance, SettersQueueTheSpatialUpdateOnlyOnAChange) {
    World w;
    g_Options.spatialIndex = true;
    w.AddObject(0);
    CInstance* i = w.Create(0, 5, 6);
    InstanceLinkList& queue = Instance_SpatialUpdateQueue();
    struct Case {
        const char* name;
        std::function<void()> set;
        bool queues;
    };
    const float nan = std::nanf("");
    // The cases run in order on one instance, each starting from what the one before left: "new y"
    // passes x = 7 because "new x" has just set it. Reordering them changes which calls count as a
    // change. NaN never equals itself, so setting it twice queues twice.
    const Case cases[] = {
        {"same position", [&] { i->SetPosition(5, 6); }, false},
        {"new x", [&] { i->SetPosition(7, 6); }, true},
        {"new y", [&] { i->SetPosition(7, 8); }, true},
        {"NaN", [&] { i->SetPosition(nan, 8); }, true},
        {"NaN again", [&] { i->SetPosition(nan, 8); }, true},
        {"same xscale", [&] { i->SetImageXscale(1); }, false},
        {"new xscale", [&] { i->SetImageXscale(2); }, true},
        {"same yscale", [&] { i->SetImageYscale(1); }, false},
        {"new yscale", [&] { i->SetImageYscale(-1); }, true},
        {"same angle", [&] { i->SetImageAngle(0); }, false},
        {"new angle", [&] { i->SetImageAngle(90); }, true},
        {"same mask", [&] { i->SetMaskIndex(-1); }, false},
        {"new mask", [&] { i->SetMaskIndex(3); }, true},
        {"same sprite", [&] { i->SetSpriteIndex(-1); }, false},
        {"new sprite", [&] { i->SetSpriteIndex(2); }, true},
    };
    for (const Case& c : cases) {
        while (queue.first) queue.Unlink(queue.first);
        // The queue and the flag are cleared before each case; otherwise an update left by the
        // case before would make an unchanged value look like a change.
        i->bboxDirty = 0;
        c.set();
        EXPECT_EQ(queue.count, c.queues ? 1 : 0) << c.name;
        EXPECT_EQ(i->bboxDirty, c.queues ? 1 : 0) << c.name;
        if (c.queues) {
            // The queue links through a member of the instance itself, so its first entry is the
            // address of that member.
            EXPECT_EQ(queue.first, &i->spatialLink) << c.name;
        }
    }
    // Without the index nothing is queued, but the box still goes dirty.
    g_Options.spatialIndex = false;
    while (queue.first) queue.Unlink(queue.first);
    i->bboxDirty = 0;
    i->SetPosition(100, 100);
    EXPECT_EQ(queue.count, 0);
    EXPECT_EQ(i->bboxDirty, 1);
    // A destroyed instance leaves the queue.
    g_Options.spatialIndex = true;
    i->SetPosition(1, 1);
    ASSERT_EQ(queue.count, 1);
    Instance_DeleteAll();
    EXPECT_EQ(queue.count, 0);
    EXPECT_EQ(Instance_TreeUpdateList().count, 0);
}

// Collects the ids from the head through next, then again from the tail through prev. Comparing
// the two, and the length with count, catches a link or counter that an insertion or removal left
// behind.
std::vector<int> ListIds(const CInstanceList& list) {
    std::vector<int> ids;
    for (CInstance* i = list.first; i; i = i->next) ids.push_back(i->id);
    std::vector<int> back;
    for (CInstance* i = list.last; i; i = i->prev) back.insert(back.begin(), i->id);
    EXPECT_EQ(ids, back) << "links agree both ways";
    EXPECT_EQ(static_cast<int>(ids.size()), list.count);
    return ids;
}

TEST(InstanceList, InsertByDepthKeepsDepthOrderAndInsertionOrderForEqualDepths) {
    World w;
    w.AddObject(0, 10);
    w.AddObject(1, 0);
    w.AddObject(2, -5);
    CInstance* a = w.Create(0);  // 100001 at 10
    CInstance* b = w.Create(1);  // 100002 at 0
    CInstance* c = w.Create(0);  // 100003 at 10
    // Lower depths come first. The two instances at depth 10 keep the order they were put in,
    // 100001 before 100003.
    EXPECT_EQ(ListIds(w.active), (std::vector<int>{100002, 100001, 100003}));
    CInstance* d = w.Create(2);  // first
    EXPECT_EQ(ListIds(w.active), (std::vector<int>{100004, 100002, 100001, 100003}));
    EXPECT_EQ(d->listDepth, -5);

    CInstanceList::Remove(&w.active, c);
    EXPECT_EQ(ListIds(w.active), (std::vector<int>{100004, 100002, 100001}));
    CInstanceList::Remove(&w.active, d);
    EXPECT_EQ(ListIds(w.active), (std::vector<int>{100002, 100001}));
    // A changed depth takes effect at the next insertion.
    a->depth = -1;
    // Changing depth does not move a linked instance; it has to be taken out and put in again. At
    // -1 it then goes ahead of the one at 0.
    CInstanceList::Remove(&w.active, a);
    CInstanceList::InsertByDepth(&w.active, a);
    EXPECT_EQ(ListIds(w.active), (std::vector<int>{100001, 100002}));
    (void)b;
}

TEST(Instance, LookupOfANegativeOrMissingIdFindsNothing) {
    World w;
    w.AddObject(0);
    CInstance* i = w.Create(0);
    EXPECT_EQ(Instance_Lookup(i->id), i);
    EXPECT_EQ(Instance_Lookup(-1), nullptr);
    // The negated form of an id in use, which must not be found by its absolute value.
    EXPECT_EQ(Instance_Lookup(-100001), nullptr);
    EXPECT_EQ(Instance_Lookup(i->id + 1), nullptr);
    const int32_t id = i->id;
    Instance_DeleteAll();
    EXPECT_EQ(Instance_Lookup(id), nullptr);
    EXPECT_EQ(Instance_Count(), 0);
}

TEST(Object, AddNamesNewObjectsAfterTheLoadedOnes) {
    World w;
    w.AddObject(130);
    // Numbering goes on from the highest index, 130, and does not fill the gaps below it; index 5
    // still names no object.
    EXPECT_EQ(Object_Add(), 131);
    EXPECT_STREQ(Object_Data(131)->GetName(), "__newobject131");
    EXPECT_EQ(Object_Add(), 132);
    EXPECT_EQ(Object_Data(5), nullptr);
}

}  // namespace

TEST(Instance, TheLastInstanceIdIsNotPassedAndHugeFramesDoNotOverflow) {
    World w;
    w.AddObject(0);
    // Leaves exactly one id to hand out, so the second request is the one that fails.
    Room_SetLastInstanceID(INT32_MAX - 1);
    EXPECT_EQ(Instance_TakeNextId(), INT32_MAX);
    int32_t taken = 0;
    // The variable starts at 0, so finding -1 in it shows that the call returned after raising its
    // error.
    const std::string message = valuetest::RuntimeErrorOf([&] { taken = Instance_TakeNextId(); });
    EXPECT_NE(message.find("No instance id is left"), std::string::npos) << message;
    EXPECT_EQ(Room_LastInstanceID(), INT32_MAX) << "the counter does not wrap";
    EXPECT_EQ(taken, -1) << "no id: never a wrapped one, nor the last one again";
    // Creating the instance below needs a free id, so the counter is moved back from its limit
    // first.
    Room_SetLastInstanceID(100000);

    CInstance* i = w.Create(0);
    // No sprite: no frames, so any whole frame number is out of range.
    for (float frame : {1e20f, -1e20f, NAN, INFINITY, 2.5f, -0.5f}) {
        i->image_index = frame;
        i->SetSpriteIndex(-1);
        // The whole part decides, not the sign. -1e20 is left as it is, while -0.5 truncates to
        // zero and is reset to 0 like 2.5, the infinity and the NaN.
        const bool integerPartBelowZero = frame < 0 && std::trunc(frame) < 0;
        if (integerPartBelowZero) EXPECT_EQ(i->image_index, frame) << frame;
        else EXPECT_EQ(i->image_index, 0.0f) << frame;
    }
}

TEST(InstanceList, ANaNDepthGoesLast) {
    World w;
    w.AddObject(0, 10);
    w.AddObject(1, 0);
    w.Create(0);  // 100001 at 10
    CInstance* odd = w.Create(1);  // 100002
    CInstanceList::Remove(&w.active, odd);
    odd->depth = NAN;
    CInstanceList::InsertByDepth(&w.active, odd);
    // Searching from the tail, depth 0 passes over the NaN and then over 10, and so lands at the
    // front.
    w.Create(1);  // 100003 at 0
    EXPECT_EQ(ListIds(w.active), (std::vector<int>{100003, 100001, 100002}));
}

namespace {

// The plain room list: each insertion walks from the tail to the last entry
// of a depth not above its own (a NaN depth goes last, and others pass over
// NaNs); removal takes the entry out where it is.
struct PlainList {
    struct Entry {
        int id;
        float depth;
    };
    std::vector<Entry> entries;

    void Insert(int id, float depth) {
        // Stays 0 when no entry has a depth at or below the new one, which puts the entry first.
        size_t at = 0;
        if (std::isnan(depth)) {
            at = entries.size();
        } else {
            for (size_t k = entries.size(); k > 0; --k) {
                // The comparison is false for a NaN entry, so the search passes it. With depths 0,
                // 10, NaN a new 10 skips the NaN, stops at the 10 and goes in at position 2, after
                // its equal.
                if (entries[k - 1].depth <= depth) {
                    at = k;
                    break;
                }
            }
        }
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{id, depth});
    }
    void Remove(int id) {
        std::erase_if(entries, [&](const Entry& e) { return e.id == id; });
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const Entry& e : entries) ids.push_back(e.id);
        return ids;
    }
};

// Seeded random insertions, removals, depth changes and batch re-insertions,
// over few depths (many ties, both zeros, infinities and NaN): the room list
// keeps the plain list's order after every step.
TEST(InstanceList, RandomInsertionsAndRemovalsKeepThePlainListsOrder) {
    // The draws below use next(9), one for each of these nine depths; an added depth is never
    // picked unless that bound grows with it.
    const float depths[] = {0.0f, -0.0f, 5.0f, -5.0f, 10.0f, INFINITY, -INFINITY, NAN, 2.5f};
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        World w;
        w.AddObject(0, 0);
        PlainList plain;
        std::vector<CInstance*> live;
        uint32_t state = seed;
        // A small generator of its own gives the same steps for a seed on every platform, so a
        // failing step can be repeated. Unsigned arithmetic wraps by definition, and the shift
        // drops the low bits, which repeat after few draws in a generator of this form.
        auto next = [&](uint32_t below) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % below;
        };
        auto insert = [&](CInstance* i, float depth) {
            i->depth = depth;
            CInstanceList::InsertByDepth(&w.active, i);
            plain.Insert(i->id, depth);
        };
        auto remove = [&](CInstance* i) {
            CInstanceList::Remove(&w.active, i);
            plain.Remove(i->id);
        };
        for (int step = 0; step < 3000; ++step) {
            const uint32_t op = next(10);
            // About half the steps insert, a fifth remove, a fifth change one depth and a tenth
            // run a batch. An empty set always inserts, which also keeps the other branches from
            // calling next(0), a division by zero.
            if (op < 5 || live.empty()) {
                CInstance* i = w.Create(0);
                // The plain list has not seen this id yet, so its half of the removal does
                // nothing.
                remove(i);  // made at its object's depth; put in again at a chosen one
                insert(i, depths[next(9)]);
                live.push_back(i);
            } else if (op < 7) {
                const size_t k = next(static_cast<uint32_t>(live.size()));
                remove(live[k]);
                // An instance off the room list is also taken off the id table and handed to
                // loose, so that it is deleted exactly once.
                w.loose.push_back(live[k]);
                Instance_Unregister(live[k]);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            } else if (op < 9) {
                CInstance* i = live[next(static_cast<uint32_t>(live.size()))];
                remove(i);
                insert(i, depths[next(9)]);
            } else {
                // A batch of depth changes, applied in queue order.
                std::vector<CInstance*> queued;
                for (int n = 0, count = static_cast<int>(next(12)); n < count; ++n) {
                    CInstance* i = live[next(static_cast<uint32_t>(live.size()))];
                    // An instance drawn twice is skipped, since the plain list would insert it
                    // twice below. The batch may thus be shorter than the drawn count, or empty.
                    if (std::find(queued.begin(), queued.end(), i) != queued.end()) continue;
                    i->depth = depths[next(9)];
                    queued.push_back(i);
                }
                InstanceList_ReinsertByDepth(&w.active, queued);
                // All queued entries leave the plain list before the first goes back, so that one
                // still waiting at its old depth cannot stop the search for another. They return
                // in queue order, which settles ties among them.
                for (CInstance* i : queued) plain.Remove(i->id);
                for (CInstance* i : queued) plain.Insert(i->id, i->depth);
            }
            // Stops at the first step whose orders differ, as the steps after it would build on a
            // list that is already wrong.
            ASSERT_EQ(ListIds(w.active), plain.Ids()) << "after step " << step;
        }
    }
}

}  // namespace
