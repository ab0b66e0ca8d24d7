#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "core/value_fixtures.h"
#include "object/instance_fixture.h"
#include "runner/core/array.h"
#include "runner/core/asan_poison.h"
#include "runner/core/memory_manager.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/vm/safe_points.h"

namespace {

using insttest::World;

void PointAt(ZZObjectBase* from, int slot, ZZObjectBase* to) {
    RValue& v = from->GetSlotRef(slot);
    v.kind = VALUE_OBJECT;
    v.flags = 0;
    v.pObj = to;
}

bool Registered(ZZObjectBase* o, int index) { return index >= 0 && ScriptObjectTable().items[index] == o; }

TEST(ObjectBase, SlotMapCellsComeFromThePoolAndStayPut) {
    ZZObjectBase* o = ZZObjectBase::Alloc(4, VALUE_UNSET, false);
    EXPECT_EQ(o->m_slotMap, nullptr);
    const int used = ValuePool_UsedCount();
    RValue& a = o->GetSlotRef(300);
    ASSERT_NE(o->m_slotMap, nullptr);
    EXPECT_EQ(o->m_slotMap->Capacity(), 8);
    EXPECT_EQ(a.kind, VALUE_UNSET) << "new slots take the object's slot kind";
    a.kind = VALUE_REAL;
    a.val = 9;
    for (int s = 0; s < 40; ++s) o->GetSlotRef(s).kind = VALUE_REAL;  // grows the map
    EXPECT_EQ(&o->GetSlotRef(300), &a);
    EXPECT_EQ(o->GetSlotRef(300).val, 9);
    EXPECT_EQ(&o->InternalGetSlotRef(300), &a);
    EXPECT_EQ(ValuePool_UsedCount(), used + 41);
    delete o;  // never registered through Free: the destructor gives the cells back
    EXPECT_EQ(ValuePool_UsedCount(), used);
}

// A freed object's slot map is kept for the next object that needs one: it
// comes back empty, whichever slots the first one had and however full.
TEST(ObjectBase, AFreedObjectsSlotMapServesTheNextOneEmpty) {
    World w;
    g_Header.scriptObjects = true;
    for (const int slots : {1, 6}) {
        ZZObjectBase* first = ZZObjectBase::Alloc(0, VALUE_UNSET, false);
        for (int s = 0; s < slots; ++s) RValue_SetReal(&first->GetSlotRef(300 + s), 7);
        ASSERT_NE(first->m_slotMap, nullptr);
        const SlotHashMap* map = first->m_slotMap;
        const int used = ValuePool_UsedCount();
        ZZObjectBase::Free(first);
        EXPECT_EQ(ValuePool_UsedCount(), used - slots) << "the cells went back";
        ZZObjectBase* next = ZZObjectBase::Alloc(0, VALUE_UNDEFINED, false);
        RValue& v = next->GetSlotRef(300);
        EXPECT_EQ(next->m_slotMap, map) << slots << ": the same map again";
        EXPECT_EQ(next->m_slotMap->Count(), 1) << slots;
        EXPECT_EQ(v.kind, VALUE_UNDEFINED) << slots << ": a new cell of the object's slot kind";
        EXPECT_EQ(ValuePool_UsedCount(), used - slots + 1);
        for (int s = 1; s < slots; ++s) EXPECT_LT(next->m_slotMap->Find(300 + s), 0) << slots << ": slot " << 300 + s;
        ZZObjectBase::Free(next);
    }
    ZZObjectBase::FreePool();
}

TEST(ObjectBase, FlatSlotsAreBoundsChecked) {
    ZZObjectBase* o = Object_NewWithSlots(3);
    ASSERT_NE(o->m_slots, nullptr);
    EXPECT_EQ(o->GetSlotRef(2).kind, VALUE_UNSET);
    EXPECT_EQ(&o->GetSlotRef(2), &o->m_slots[2]);
    for (int slot : {3, -1, 1 << 30}) {
        RValue* got = nullptr;
        const std::string message = valuetest::RuntimeErrorOf([&] { got = &o->GetSlotRef(slot); });
        EXPECT_NE(message.find("outside the object's 3 slots"), std::string::npos) << slot << ": " << message;
        EXPECT_TRUE(got < o->m_slots || got >= o->m_slots + 3) << slot;
    }
    ScriptObjectTable_Remove(o);
    delete o;
}

TEST(ObjectBase, InstanceSlotsAreFlatBelowTheCountAndMappedPastIt) {
    World w;
    w.AddObject(0);
    CInstance* a = w.Create(0);
    CInstance* b = w.Create(0);
    EXPECT_EQ(a->m_slots, nullptr) << "no array before the first use";
    RValue& three = a->GetSlotRef(3);
    ASSERT_NE(a->m_slots, nullptr);
    EXPECT_EQ(&three, &a->FlatSlot(3));
    for (int s = 0; s < 16; ++s) EXPECT_EQ(a->GetSlotRef(s).kind, VALUE_UNSET) << s;
    RValue_SetString(&three, "kept");
    // Slots past the count live in the map and never move the flat ones.
    RValue& far = a->GetSlotRef(300);
    RValue_SetReal(&far, 7);
    EXPECT_NE(a->m_slotMap, nullptr);
    EXPECT_EQ(&a->GetSlotRef(3), &three);
    EXPECT_EQ(a->GetSlotRef(300).val, 7);
    EXPECT_STREQ(RValue_GetStringText(&a->GetSlotRef(3)), "kept");
    // Another instance has its own array, and a negative slot is mapped, not an error.
    RValue_SetReal(&b->GetSlotRef(3), 1);
    EXPECT_NE(&b->GetSlotRef(3), &three);
    EXPECT_EQ(b->GetSlotRef(-1).kind, VALUE_UNSET);
    EXPECT_EQ(&b->FlatSlot(3), &b->GetSlotRef(3));
}

// Instances made one after another hold each slot side by side with the
// others' same slot, so a walk that reads one variable of each reads a dense
// row; yet every instance's slots are its own, and a freed place is reused.
TEST(ObjectBase, InstancesKeepEachSlotSideBySide) {
    World w;
    w.AddObject(0);
    std::vector<CInstance*> made;
    for (int k = 0; k < 70; ++k) {
        made.push_back(w.Create(0));
        for (int s = 0; s < 16; ++s) RValue_SetReal(&made.back()->GetSlotRef(s), k * 100 + s);
    }
    for (int k = 1; k < 64; ++k) EXPECT_EQ(&made[size_t(k)]->GetSlotRef(5), &made[size_t(k) - 1]->GetSlotRef(5) + 1) << k;
    // One instance's slots lie a row apart, and a row is not a power of two
    // long: 64 slots of an instance fall in all 64 sets of a 64-set cache,
    // not in a few.
    const uintptr_t base = reinterpret_cast<uintptr_t>(&made[0]->GetSlotRef(0));
    const uintptr_t row = reinterpret_cast<uintptr_t>(&made[0]->GetSlotRef(1)) - base;
    for (int s = 0; s < 16; ++s) EXPECT_EQ(reinterpret_cast<uintptr_t>(&made[0]->GetSlotRef(s)), base + s * row) << s;
    std::vector<bool> sets(64, false);
    for (uintptr_t s = 0; s < 64; ++s) sets[(base + s * row) / 64 % 64] = true;
    EXPECT_EQ(std::count(sets.begin(), sets.end(), true), 64);
    for (int k = 0; k < 70; ++k) {
        for (int s = 0; s < 16; ++s) ASSERT_EQ(made[size_t(k)]->GetSlotRef(s).val, k * 100 + s) << k << " slot " << s;
    }
    RValue* freedPlace = &made[10]->GetSlotRef(0);
    Instance_Unregister(made[10]);
    CInstanceList::Remove(&w.active, made[10]);
    delete made[10];
    CInstance* again = w.Create(0);
    EXPECT_EQ(&again->GetSlotRef(0), freedPlace);
    EXPECT_EQ(again->GetSlotRef(7).kind, VALUE_UNSET) << "a reused place starts unset";
}

// Destroying an instance releases each value it holds once, in whatever
// slot, and leaves its place unset: the next instance there takes it without
// a fill and must still read every slot as never set, whether the last one
// wrote a string, a number or nothing there.
TEST(ObjectBase, ADestroyedInstanceReleasesEachValueOnceAndLeavesItsPlaceUnset) {
    World w;
    w.AddObject(0);
    RValue kept{};
    RValue_SetString(&kept, "held");
    const int32_t refsBefore = kept.pRefString->m_refCount;
    struct Case {
        int slot;
        bool text;
    };
    const Case cases[] = {{0, true}, {7, false}, {14, true}, {15, true}, {15, false}};
    for (const Case& c : cases) {
        CInstance* a = w.Create(0);
        CInstance* neighbour = w.Create(0);
        RValue_SetReal(&neighbour->GetSlotRef(c.slot), 42);
        RValue* place = &a->GetSlotRef(c.slot);
        if (c.text) RValue_Assign(place, &kept);
        else RValue_SetReal(place, 3);
        RValue_SetReal(&a->GetSlotRef(2), 5);
        EXPECT_EQ(kept.pRefString->m_refCount, refsBefore + (c.text ? 1 : 0)) << c.slot;
        Instance_Unregister(a);
        CInstanceList::Remove(&w.active, a);
        delete a;
        EXPECT_EQ(kept.pRefString->m_refCount, refsBefore) << "released once, slot " << c.slot;
        CInstance* again = w.Create(0);
        EXPECT_EQ(&again->GetSlotRef(c.slot), place) << "the freed place is reused";
        for (int s = 0; s < 16; ++s) {
            const RValue& v = again->GetSlotRef(s);
            EXPECT_TRUE(v.kind == VALUE_UNSET && v.flags == 0 && v.v64 == 0) << c.slot << " then " << s;
        }
        EXPECT_EQ(neighbour->GetSlotRef(c.slot).val, 42) << "a neighbour's column is untouched";
        // A copy into the reused place takes the source's values and only those.
        RValue_Assign(&neighbour->GetSlotRef(1), &kept);
        Instance_CopyState(again, neighbour);
        EXPECT_STREQ(RValue_GetStringText(&again->GetSlotRef(1)), "held");
        EXPECT_EQ(again->GetSlotRef(c.slot).val, 42);
        EXPECT_EQ(again->GetSlotRef(c.slot == 2 ? 3 : 2).kind, VALUE_UNSET);
        EXPECT_EQ(kept.pRefString->m_refCount, refsBefore + 2);
        for (CInstance* i : {again, neighbour}) {
            Instance_Unregister(i);
            CInstanceList::Remove(&w.active, i);
            delete i;
        }
        EXPECT_EQ(kept.pRefString->m_refCount, refsBefore) << c.slot;
    }
    RValue_Free(&kept);
}

// The same over many slots: a destroy reads only the slots an instance
// touched, by a bit each in rows of 128 past its slots. Slots either side of
// a word's and a row's edge, the last slot, and an instance handed its whole
// array (as the interpreter's view is) release what they hold, and the
// place goes back unset.
TEST(ObjectBase, ADestroyReleasesTouchedSlotsInEveryTouchRow) {
    World w;
    Instance_SetSlotCount(300);
    w.AddObject(0);
    RValue kept{};
    RValue_SetString(&kept, "held");
    const int32_t refsBefore = kept.pRefString->m_refCount;
    const int slots[] = {0, 63, 64, 127, 128, 191, 255, 256, 299};
    for (bool whole : {false, true}) {
        CInstance* a = w.Create(0);
        for (int s : slots) {
            // The whole array handed out writes without a touch.
            RValue* place = whole ? (a->GetSlotRef(0), a->NoteAllTouched(), &a->FlatSlot(s)) : &a->GetSlotRef(s);
            RValue_Assign(place, &kept);
        }
        EXPECT_EQ(kept.pRefString->m_refCount, refsBefore + int32_t(std::size(slots)));
        Instance_Unregister(a);
        CInstanceList::Remove(&w.active, a);
        delete a;
        EXPECT_EQ(kept.pRefString->m_refCount, refsBefore) << (whole ? "whole array" : "slot by slot");
        CInstance* again = w.Create(0);
        for (int s = 0; s < 300; ++s) {
            const RValue& v = again->GetSlotRef(s);
            EXPECT_TRUE(v.kind == VALUE_UNSET && v.flags == 0 && v.v64 == 0) << s;
        }
        Instance_Unregister(again);
        CInstanceList::Remove(&w.active, again);
        delete again;
    }
    RValue_Free(&kept);
    Instance_SetSlotCount(16);
}

TEST(ObjectBase, PooledObjectsKeepTheirCapacityAndFreedPlacesAreReusedFirst) {
    const bool saved = g_Header.scriptObjects;
    g_Header.scriptObjects = true;
    ZZObjectBase* o = Object_NewWithSlots(8);
    ASSERT_NE(o->m_vars, nullptr) << "script objects get a variable list";
    const int place = o->m_tableIndex;
    ZZObjectBase* keep = Object_NewWithSlots(1);
    g_pGlobal = keep;
    EXPECT_FALSE(ObjectGC_Collect(nullptr));
    EXPECT_FALSE(Registered(o, place)) << "unreachable: pooled";
    EXPECT_EQ(o->m_tableIndex, -1);

    ZZObjectBase* again = Object_NewWithSlots(2);
    EXPECT_EQ(again, o) << "taken from the pool";
    EXPECT_EQ(again->m_tableIndex, place) << "the freed place is tried first";
    EXPECT_EQ(again->m_capacity, 8);
    EXPECT_EQ(again->m_numSlots, 2);
    g_pGlobal = nullptr;
    ObjectGC_Collect(nullptr);
    ZZObjectBase* bigger = ZZObjectBase::Alloc(20, VALUE_UNSET, true);
    EXPECT_EQ(bigger->m_capacity, 20);
    EXPECT_EQ(bigger->GetSlotRef(19).kind, VALUE_UNSET);
    ObjectGC_Collect(nullptr);
    ZZObjectBase::FreePool();
    g_Header.scriptObjects = saved;
}

// A level's locals given back release what they hold and wait apart: taken
// again for as many slots or fewer they come back registered with every slot
// unset; a larger count is made the general way; an object the general pool
// would take with undefined slots never comes from them.
TEST(ObjectBase, LocalsGivenBackReleaseTheirValuesAndComeBackUnset) {
    ZZObjectBase::FreePool();
    RValue kept{};
    RValue_SetString(&kept, "held");
    const int32_t refsBefore = kept.pRefString->m_refCount;
    ZZObjectBase* locals = Object_TakeLocals(6);
    ASSERT_GE(locals->m_tableIndex, 0);
    RValue_Assign(&locals->GetSlotRef(0), &kept);
    RValue_SetReal(&locals->GetSlotRef(5), 4);
    Object_GiveLocals(locals);
    EXPECT_EQ(kept.pRefString->m_refCount, refsBefore) << "released once";
    EXPECT_EQ(locals->m_tableIndex, -1);
    EXPECT_EQ(ObjectPool_Count(), 1);
    struct Case {
        int count;
        bool same;  // the object given back
    };
    for (const Case c : {Case{6, true}, Case{2, true}, Case{0, true}, Case{3, false}}) {
        ZZObjectBase* again = Object_TakeLocals(c.count);
        EXPECT_EQ(again == locals, c.same) << c.count;
        EXPECT_GE(again->m_tableIndex, 0) << c.count;
        EXPECT_EQ(again->m_numSlots, c.count);
        for (int s = 0; s < c.count; ++s) {
            const RValue& v = again->GetSlotRef(s);
            EXPECT_TRUE(v.kind == VALUE_UNSET && v.flags == 0 && v.v64 == 0) << c.count << " slot " << s;
        }
        if (c.count > 0) RValue_SetReal(&again->GetSlotRef(c.count - 1), 1);
        Object_GiveLocals(again);
    }
    ZZObjectBase* plain = Object_NewWithSlots(2);
    ZZObjectBase::Free(plain);
    ZZObjectBase* back = ZZObjectBase::Alloc(2, VALUE_UNDEFINED, false);
    EXPECT_EQ(back, plain) << "the general pool is apart";
    EXPECT_EQ(back->GetSlotRef(1).kind, VALUE_UNDEFINED);
    ZZObjectBase::Free(back);
    ZZObjectBase::FreePool();
    EXPECT_EQ(ObjectPool_Count(), 0);
    RValue_Free(&kept);
}

TEST(ObjectGC, DisabledItTouchesNothing) {
    World w;
    g_Header.scriptObjects = false;
    ZZObjectBase* o = Object_NewWithSlots(1);
    EXPECT_EQ(o->m_vars, nullptr);
    const uint32_t before = ObjectGC_CollectionNumber();
    EXPECT_FALSE(ObjectGC_Collect(o));
    EXPECT_FALSE(ObjectGC_Collect(nullptr));
    EXPECT_EQ(ObjectGC_CollectionNumber(), before);
    EXPECT_TRUE(Registered(o, o->m_tableIndex));
    ScriptObjectTable_Remove(o);
    delete o;
}

TEST(ObjectGC, ACycleIsFreedInOneCollectionAndReachableObjectsStay) {
    World w;
    g_Header.scriptObjects = true;
    w.AddObject(0);
    ZZObjectBase* global = Object_NewWithSlots(4);
    g_pGlobal = global;
    ZZObjectBase* a = Object_NewWithSlots(2);
    ZZObjectBase* b = Object_NewWithSlots(2);
    PointAt(a, 0, b);
    PointAt(b, 1, a);  // a <-> b, nothing else refers to them
    ZZObjectBase* kept = Object_NewWithSlots(2);
    ZZObjectBase* keptDeep = ZZObjectBase::Alloc(0, VALUE_UNSET, false);
    PointAt(kept, 0, keptDeep);
    PointAt(keptDeep, 500, kept);  // through a slot map, and a cycle
    // Reached from the global object through an array element.
    RValue& arr = global->GetSlotRef(0);
    arr.kind = VALUE_REAL;
    RValue holder{};
    holder.kind = VALUE_OBJECT;
    holder.pObj = kept;
    RValue_SetIndexed(&arr, &holder, 2);
    // Reached from an instance's variable.
    ZZObjectBase* fromInstance = Object_NewWithSlots(1);
    CInstance* inst = w.Create(0);
    PointAt(inst, 3, fromInstance);
    // Reached only through a variable-list property.
    ZZObjectBase* property = Object_NewWithSlots(1);
    global->AddObject("prop", property, 0);

    const int ia = a->m_tableIndex, ib = b->m_tableIndex;
    EXPECT_TRUE(ObjectGC_Collect(a)) << "asking frees nothing";
    EXPECT_FALSE(ObjectGC_Collect(kept));
    EXPECT_TRUE(Registered(a, ia));
    EXPECT_FALSE(ObjectGC_Collect(nullptr));
    EXPECT_FALSE(Registered(a, ia));
    EXPECT_FALSE(Registered(b, ib));
    for (ZZObjectBase* live : {global, kept, keptDeep, fromInstance, property, static_cast<ZZObjectBase*>(inst)}) {
        EXPECT_TRUE(Registered(live, live->m_tableIndex));
    }
    // A second collection finds nothing more to free.
    const int count = ScriptObjectTable().count;
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(ScriptObjectTable().count, count);

    RValue_Free(&arr);
    g_pGlobal = nullptr;
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Registered(inst, inst->m_tableIndex)) << "an instance in the id table is a root";
    EXPECT_TRUE(Registered(fromInstance, fromInstance->m_tableIndex)) << "held by the instance";
    EXPECT_EQ(kept->m_tableIndex, -1) << "no longer reached once the array is gone";
    EXPECT_EQ(global->m_tableIndex, -1) << "the global object is a root only while it is the global object";
    ZZObjectBase::FreePool();
}

// Marking walks many objects at once, each reached its own way: through a
// list of few nodes (at every place in its chain), a list with buckets
// (every bucket's chain), a node's key, a slot map, a flat slot, a scope
// chain longer than any stage of the walk, and an array. Every one stays,
// and once the root lets go every one goes.
TEST(ObjectGC, EveryWayOfHoldingAnObjectKeepsItWhileManyAreWalkedAtOnce) {
    World w;
    g_Header.scriptObjects = true;
    const bool stress = ObjectGC_Stress();
    ObjectGC_SetStress(false);
    ObjectGC_Collect(nullptr);
    ZZObjectBase* global = Object_NewWithSlots(2);
    g_pGlobal = global;
    ZZObjectBase* root = Object_NewWithSlots(1);
    PointAt(global, 0, root);
    std::vector<ZZObjectBase*> held;
    auto fresh = [&held] {
        ZZObjectBase* o = Object_NewWithSlots(1);
        held.push_back(o);
        return o;
    };
    int named = 0;
    auto hold = [&](ZZObjectBase* from, ZZObjectBase* to) { from->AddObject(("p" + std::to_string(named++)).c_str(), to, 0); };
    for (int k = 0; k < 40; ++k) {
        // Few nodes, an object at each place of the chain; one of them leads on.
        ZZObjectBase* few = fresh();
        hold(root, few);
        for (int i = 0; i < 5; ++i) hold(few, fresh());
        ZZObjectBase* onward = fresh();
        hold(few, onward);
        // Many nodes (buckets), each holding an object.
        ZZObjectBase* many = ZZObjectBase::Alloc(0, VALUE_UNSET, false);  // its slots in a map
        held.push_back(many);
        hold(onward, many);
        for (int i = 0; i < 70; ++i) hold(many, fresh());
        // An object only a node's key holds.
        RValue key{};
        key.kind = VALUE_OBJECT;
        key.pObj = fresh();
        many->m_vars->Link(CVariableList::NewKeyedNode(&key));
        // A slot map cell, then a flat slot.
        ZZObjectBase* mapped = fresh();
        PointAt(many, 900 + k, mapped);
        PointAt(mapped, 0, fresh());
        // A scope chain of 20 locals, its last holding an array of two objects.
        ZZObjectBase* scope = fresh();
        hold(mapped, scope);
        for (int i = 0; i < 20; ++i) scope = scope->m_pOuter = fresh();
        RValue element{};
        element.kind = VALUE_OBJECT;
        for (int i = 0; i < 2; ++i) {
            element.pObj = fresh();
            RValue_SetIndexed(&scope->GetSlotRef(0), &element, i);
        }
    }
    ZZObjectBase* loose = Object_NewWithSlots(1);
    const int looseIndex = loose->m_tableIndex;
    ObjectGC_Collect(nullptr);
    EXPECT_FALSE(Registered(loose, looseIndex));
    int lost = 0;
    for (ZZObjectBase* o : held) lost += Registered(o, o->m_tableIndex) ? 0 : 1;
    EXPECT_EQ(lost, 0) << "of " << held.size();
    std::vector<int> indices;
    for (ZZObjectBase* o : held) indices.push_back(o->m_tableIndex);
    RValue_SetReal(&global->GetSlotRef(0), 0);
    ObjectGC_Collect(nullptr);
    int kept = 0;
    for (size_t i = 0; i < held.size(); ++i) kept += Registered(held[i], indices[i]) ? 1 : 0;
    EXPECT_EQ(kept, 0);
    g_pGlobal = nullptr;
    ObjectGC_Collect(nullptr);
    ZZObjectBase::FreePool();
    ObjectGC_SetStress(stress);
}

TEST(ObjectGC, AnUnreachableInstanceIsDeletedNotPooled) {
    World w;
    g_Header.scriptObjects = true;
    w.AddObject(0);
    ObjectGC_Collect(nullptr);  // nothing unreachable left over from before
    CInstance* loose = new CInstance(0, 0, 100500, 0, true);  // in no id table
    EXPECT_EQ(Object_Data(0)->m_instances.Count(), 1);
    const int tableCount = ScriptObjectTable().count;
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(Object_Data(0)->m_instances.Count(), 0) << "its destructor ran";
    EXPECT_EQ(ScriptObjectTable().count, tableCount - 1);
    ZZObjectBase* next = Object_NewWithSlots(1);
    EXPECT_NE(next, static_cast<ZZObjectBase*>(loose)) << "never pooled";
    ObjectGC_Collect(nullptr);
    ZZObjectBase::FreePool();
}

TEST(ObjectGC, RootMarkersKeepTheirObjects) {
    World w;
    g_Header.scriptObjects = true;
    static ZZObjectBase* held;
    held = Object_NewWithSlots(1);
    GCRootMarker marker = [](uint8_t* marks, int n) { held->Mark(marks, n); };
    ObjectGC_AddRootMarker(marker);
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Registered(held, held->m_tableIndex));
    ObjectGC_RemoveRootMarker(marker);
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(held->m_tableIndex, -1);
    ZZObjectBase::FreePool();
}

// A collection that leaves few objects alive brings the next one forward
// (past twice as many made as it left, never before the soonest count); one
// that leaves many keeps the full count, so a large heap is not marked over
// and over; one that leaves more than the full count waits for as many
// objects made as it left, so that building a large heap costs each object
// the same. Each row holds some objects across a collection, then makes
// objects up to the count the next one waits for.
TEST(ObjectGC, TheNextCollectionIsPacedByTheObjectsTheLastOneLeft) {
    World w;
    g_Header.scriptObjects = true;
    const bool stress = ObjectGC_Stress();
    ObjectGC_SetStress(false);
    enum class Due { Soonest, TwiceTheLive, Full, TheLive };
    struct Row {
        int held;
        Due due;
    };
    for (const Row row : {Row{0, Due::Soonest}, Row{6000, Due::TwiceTheLive}, Row{20000, Due::Full},
                          Row{50000, Due::TheLive}}) {
        std::vector<RValue> held(size_t(row.held));
        for (RValue& v : held) {
            v = RValue{};
            v.kind = VALUE_OBJECT;
            v.pObj = Object_NewWithSlots(0);
        }
        const GCHeldValues guard(held.data(), row.held);
        ObjectGC_Collect(nullptr);
        const uint32_t live = uint32_t(ScriptObjectTable().count);
        const uint32_t due = ObjectGC_CollectionDue();
        switch (row.due) {
            case Due::Soonest: EXPECT_EQ(due, kObjectGC_CollectSoonest) << live << " alive"; break;
            case Due::TwiceTheLive: EXPECT_EQ(due, 2 * live); break;
            case Due::Full: EXPECT_EQ(due, kObjectGC_CollectAfter) << live << " alive"; break;
            case Due::TheLive: EXPECT_EQ(due, kObjectGC_PaceFactor * live) << live << " alive"; break;
        }
        EXPECT_EQ(ObjectGC_MadeSinceCollection(), 0u);
        for (uint32_t i = 1; i < due; ++i) Object_NewWithSlots(0);
        EXPECT_FALSE(VM_SafePointWanted) << row.held << ": one short of the count";
        Object_NewWithSlots(0);
        EXPECT_TRUE(VM_SafePointWanted) << row.held << ": at the count";
        ObjectGC_Collect(nullptr);
    }
    ObjectGC_Collect(nullptr);
    ObjectGC_SetStress(stress);
    ZZObjectBase::FreePool();
}

TEST(ObjectBase, PropertyAddersStoreByKindAndRespectExtensible) {
    const bool saved = g_Header.scriptObjects;
    g_Header.scriptObjects = true;
    ZZObjectBase* o = Object_NewWithSlots(0);
    o->AddReal("r", 2.5, 3);
    o->AddBool("b", true, 0);
    o->AddString("s", "hello", 0);
    o->AddNull("n", 0);
    EXPECT_EQ(o->FindOrAllocValue("r").val, 2.5);
    EXPECT_EQ(o->FindOrAllocValue("r").flags, 3u);
    EXPECT_EQ(o->FindOrAllocValue("b").val, 1.0);
    EXPECT_STREQ(RValue_GetStringText(&o->FindOrAllocValue("s")), "hello");
    EXPECT_EQ(o->FindOrAllocValue("n").kind, VALUE_NULL);
    EXPECT_TRUE(o->IsExtensible());
    o->AddInt("[[Extensible]]", 0, 0);
    EXPECT_FALSE(o->IsExtensible());
    o->AddReal("r", 9, 0);
    o->AddString("late", "x", 0);
    EXPECT_EQ(o->FindOrAllocValue("r").val, 2.5);
    EXPECT_EQ(o->m_vars->FindByName("late"), nullptr);
    ScriptObjectTable_Remove(o);
    delete o;
    g_Header.scriptObjects = saved;
}

}  // namespace

namespace {

TEST(ObjectBase, PooledObjectWithMoreSlotsGrowsItsFlatArrayWithoutTheAllocateFlag) {
    ZZObjectBase* o = ZZObjectBase::Alloc(10, VALUE_UNSET, true);
    ZZObjectBase::Free(o);
    ZZObjectBase* again = ZZObjectBase::Alloc(40, VALUE_UNSET, false);
    ASSERT_EQ(again, o) << "taken from the pool";
    ASSERT_NE(again->m_slots, nullptr);
    EXPECT_GE(MemoryManager::BlockSize(again->m_slots), 40 * sizeof(RValue)) << "the flat array holds every slot";
    EXPECT_EQ(again->m_capacity, 40);
    for (int s = 0; s < 40; ++s) EXPECT_EQ(again->GetSlotRef(s).kind, VALUE_UNSET) << s;
    RValue_SetReal(&again->GetSlotRef(39), 7);
    EXPECT_EQ(again->GetSlotRef(39).val, 7);
    ZZObjectBase::Free(again);
    ZZObjectBase::FreePool();
    EXPECT_EQ(ObjectPool_Count(), 0);
}

RValue ObjectValue(ZZObjectBase* o) {
    RValue v{};
    v.kind = VALUE_OBJECT;
    v.pObj = o;
    return v;
}

TEST(ObjectGC, ArraysAreFollowedOncePerCollectionEvenInCyclesAndShared) {
    World w;
    g_Header.scriptObjects = true;
    ZZObjectBase* global = Object_NewWithSlots(2);
    g_pGlobal = global;
    // Slot 0: an array that holds itself and an object reached only through it.
    ZZObjectBase* inCycle = Object_NewWithSlots(1);
    RValue& self = global->GetSlotRef(0);
    RValue held = ObjectValue(inCycle);
    RValue_SetIndexed(&self, &held, 1);
    RValue_SetIndexed(&self, &self, 0);
    // Slot 1: 64 levels, each an array whose two elements are the same level below.
    ZZObjectBase* atBottom = Object_NewWithSlots(1);
    RValue level{};
    level.kind = VALUE_UNDEFINED;
    RValue bottom = ObjectValue(atBottom);
    RValue_SetIndexed(&level, &bottom, 0);
    for (int depth = 0; depth < 64; ++depth) {
        RValue up{};
        up.kind = VALUE_UNDEFINED;
        RValue_SetIndexed(&up, &level, 0);
        RValue_SetIndexed(&up, &level, 1);
        RValue_Free(&level);
        level = up;
        level.pRefArray->owner = &level;
    }
    RValue_Assign(&global->GetSlotRef(1), &level);
    RValue_Free(&level);

    EXPECT_FALSE(ObjectGC_Collect(inCycle)) << "reached through the self-holding array";
    EXPECT_FALSE(ObjectGC_Collect(atBottom)) << "reached through the shared levels";
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Registered(inCycle, inCycle->m_tableIndex));
    EXPECT_TRUE(Registered(atBottom, atBottom->m_tableIndex));

    RValue zero{};
    RValue_SetReal(&zero, 0);
    RValue_SetIndexed(&self, &zero, 0);  // breaks the cycle so the array can go
    g_pGlobal = nullptr;
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(inCycle->m_tableIndex, -1);
    EXPECT_EQ(atBottom->m_tableIndex, -1);
    ZZObjectBase::FreePool();
}

}  // namespace

namespace {

TEST(ObjectBase, FindOrAllocValueUsesTheSlotANameHasBelowTheSlotCount) {
    const bool saved = g_Header.scriptObjects;
    g_Header.scriptObjects = true;
    Variable_ResetNames();
    Variable_InitNameTables(4, 8);
    Variable_RegisterName("hp", VARIABLE_SCOPE_INSTANCE, 2);
    Variable_RegisterName("far", VARIABLE_SCOPE_INSTANCE, 7);
    Variable_RegisterName("score", VARIABLE_SCOPE_GLOBAL, 1);
    ZZObjectBase* o = Object_NewWithSlots(4);
    EXPECT_EQ(&o->FindOrAllocValue("hp"), &o->GetSlotRef(2)) << "an instance-variable name with a slot";
    EXPECT_EQ(o->m_vars->Count(), 0);
    RValue* far = &o->FindOrAllocValue("far");
    EXPECT_EQ(o->m_vars->Count(), 1) << "slot 7 is past the object's 4 slots: a named node";
    EXPECT_EQ(far, &o->m_vars->FindByName("far")->value);
    EXPECT_EQ(o->m_vars->FindByName("score") ? 1 : 0, 0);
    o->FindOrAllocValue("score");
    EXPECT_EQ(o->m_vars->Count(), 2) << "a global name means nothing to another object";

    ZZObjectBase* global = Object_NewWithSlots(4);
    ZZObjectBase* keep = g_pGlobal;
    g_pGlobal = global;
    EXPECT_EQ(&global->FindOrAllocValue("score"), &global->GetSlotRef(1)) << "the global-name table for the global object";
    EXPECT_EQ(global->m_vars->Count(), 0);
    global->FindOrAllocValue("hp");
    EXPECT_EQ(global->m_vars->Count(), 1);
    g_pGlobal = keep;
    ZZObjectBase::Free(o);
    ZZObjectBase::Free(global);
    ZZObjectBase::FreePool();
    Variable_ResetNames();
    g_Header.scriptObjects = saved;
}

}  // namespace

#ifdef QB_ASAN
namespace {

// Slot-map cells back in the value pool are poisoned in the sanitizer build.
TEST(ObjectBaseDeathTest, TheSanitizerSeesAFreedSlotCell) {
    EXPECT_DEATH(
        {
            ZZObjectBase* o = ZZObjectBase::Alloc(0, VALUE_UNSET, false);
            volatile RValue* cell = &o->GetSlotRef(5);
            delete o;
            (void)cell->kind;
        },
        "use-after-poison");
}

// Under the stress switch a freed object's slot map goes back to the heap
// rather than waiting for the next object: a stale use of it is seen.
TEST(ObjectBaseDeathTest, UnderStressTheSanitizerSeesAFreedSlotMap) {
    EXPECT_DEATH(
        {
            ObjectGC_SetStress(true);
            ZZObjectBase* o = ZZObjectBase::Alloc(0, VALUE_UNSET, false);
            o->GetSlotRef(5);
            SlotHashMap* volatile map = o->m_slotMap;
            delete o;
            (void)map->Count();
        },
        "heap-use-after-free");
}

}  // namespace
#endif

namespace {

// Every order of the pool's growth paths: each sequence of up to four uses of
// one pooled object, each use an Alloc with a slot count below, at or above
// the last (allocate set or not, slots unset or left as they are), then a
// write to every slot and a Free. The flat array must hold every slot the
// object has, whatever path made or grew it.
TEST(ObjectBase, EveryOrderOfThePoolsGrowthPathsKeepsTheSlotsInsideTheArray) {
    struct Use {
        int n;
        uint32_t kind;
        bool allocate;
    };
    std::vector<Use> uses;
    for (int n : {0, 4, 100}) {
        for (uint32_t kind : {VALUE_UNSET, VALUE_UNDEFINED}) {
            for (bool allocate : {false, true}) uses.push_back({n, kind, allocate});
        }
    }
    const size_t choices = uses.size();
    ZZObjectBase::FreePool();
    for (int length = 1; length <= 4; ++length) {
        size_t sequences = 1;
        for (int k = 0; k < length; ++k) sequences *= choices;
        for (size_t code = 0; code < sequences; ++code) {
            std::string trace;
            size_t rest = code;
            ZZObjectBase* first = nullptr;
            for (int step = 0; step < length; ++step, rest /= choices) {
                const Use& u = uses[rest % choices];
                trace += "Alloc(" + std::to_string(u.n) + (u.kind == VALUE_UNSET ? ", unset, " : ", undefined, ") +
                         (u.allocate ? "true) " : "false) ");
                ZZObjectBase* o = ZZObjectBase::Alloc(u.n, u.kind, u.allocate);
                if (!first) first = o;
                ASSERT_EQ(o, first) << trace << ": one object goes round the pool";
                ASSERT_EQ(o->m_numSlots, u.n) << trace;
                ASSERT_GE(o->m_capacity, u.n) << trace;
                if (o->m_slots) {
                    ASSERT_GE(MemoryManager::BlockSize(o->m_slots), size_t(o->m_capacity) * sizeof(RValue)) << trace;
                }
                if (u.allocate && u.n > 0) {
                    ASSERT_NE(o->m_slots, nullptr) << trace;
                }
                for (int s = 0; s < u.n; ++s) {
                    RValue& v = o->GetSlotRef(s);
                    if (u.kind == VALUE_UNSET) {
                        ASSERT_EQ(v.kind, VALUE_UNSET) << trace << " slot " << s;
                    }
                    // A string in every slot: the Free below must release each one.
                    RValue_SetString(&v, "x");
                }
                for (int s = 0; s < u.n; ++s) ASSERT_STREQ(RValue_GetStringText(&o->GetSlotRef(s)), "x") << trace;
                ZZObjectBase::Free(o);
            }
            ZZObjectBase::FreePool();
        }
    }
}

}  // namespace

namespace {

// Marking follows chains of any depth without recursion: arrays nested a
// million deep, and a million objects each holding the next in a slot.
constexpr int kChainDepth = 1000000;

TEST(ObjectGC, ArraysNestedAMillionDeepAreMarkedWithoutRecursion) {
    World w;
    g_Header.scriptObjects = true;
    ZZObjectBase* global = Object_NewWithSlots(1);
    g_pGlobal = global;
    ZZObjectBase* atBottom = Object_NewWithSlots(1);
    RValue bottom = ObjectValue(atBottom);
    RValue level = valuetest::NestedArrays(&bottom, kChainDepth);
    RValue_Assign(&global->GetSlotRef(0), &level);
    RValue_Free(&level);

    EXPECT_FALSE(ObjectGC_Collect(atBottom)) << "reached through every level";
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Registered(atBottom, atBottom->m_tableIndex));
    RValue_SetReal(&global->GetSlotRef(0), 0);
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(atBottom->m_tableIndex, -1);
    g_pGlobal = nullptr;
    ObjectGC_Collect(nullptr);
    ZZObjectBase::FreePool();
}

TEST(ObjectGC, AMillionObjectsEachHoldingTheNextAreMarkedWithoutRecursion) {
    World w;
    g_Header.scriptObjects = true;
    ZZObjectBase* global = Object_NewWithSlots(1);
    g_pGlobal = global;
    // Made without variable lists (64 buckets each), which the chain does not need.
    g_Header.scriptObjects = false;
    std::vector<ZZObjectBase*> chain(kChainDepth);
    for (ZZObjectBase*& o : chain) o = Object_NewWithSlots(1);
    g_Header.scriptObjects = true;
    for (int k = 0; k + 1 < kChainDepth; ++k) PointAt(chain[size_t(k)], 0, chain[size_t(k) + 1]);
    PointAt(global, 0, chain[0]);

    EXPECT_FALSE(ObjectGC_Collect(chain.back())) << "reached through every object";
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Registered(chain.back(), chain.back()->m_tableIndex));
    // Cut halfway: what lies beyond goes, what lies before stays.
    RValue_SetReal(&chain[kChainDepth / 2]->GetSlotRef(0), 0);
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Registered(chain[kChainDepth / 2], chain[kChainDepth / 2]->m_tableIndex));
    EXPECT_EQ(chain[kChainDepth / 2 + 1]->m_tableIndex, -1);
    EXPECT_EQ(chain.back()->m_tableIndex, -1);
    g_pGlobal = nullptr;
    ObjectGC_Collect(nullptr);
    ZZObjectBase::FreePool();
}

}  // namespace
