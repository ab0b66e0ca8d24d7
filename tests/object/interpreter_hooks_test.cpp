// What the interpreter's plain loop reads of an instance through the object
// layer's hooks.
#include <gtest/gtest.h>

#include <functional>

#include "object/instance_fixture.h"
#include "runner/core/value.h"
#include "runner/object/interpreter_hooks.h"
#include "runner/object/object_base.h"
#include "runner/object/slot_watch.h"
#include "runner/vm/fast_operands.h"
#include "runner/vm/vm_hooks.h"

namespace {

TEST(InterpreterHooks, SelfsSlotsAreAViewOnlyWhileNoSlotIsWatched) {
    insttest::World world;
    world.AddObject(0);
    CInstance* self = world.Create(0);
    Object_InstallInterpreterHooks();
    const VMHooks& h = VM_Hooks();
    RValue& slot = self->GetSlotRef(5);
    VMSlotView view{};
    ASSERT_TRUE(h.selfSlots(self, &view));
    ASSERT_LT(5u, view.count);
    EXPECT_EQ(&view.slots[5 * view.stride], &slot);
    // Once a slot is watched (for the rest of the run), writes through a
    // view would go unnoted: there is none, and selfSlot notes the access.
    const int watched = 15;
    RValue* watchedSlot = &self->GetSlotRef(watched);
    SlotWatch_Add(watched);
    EXPECT_FALSE(h.selfSlots(self, &view));
    const size_t logged = SlotWatch_LogSize();
    EXPECT_EQ(h.selfSlot(self, watched), watchedSlot);
    ASSERT_GT(SlotWatch_LogSize(), logged);
    EXPECT_EQ(SlotWatch_Log()[SlotWatch_LogSize() - 1], self);
}

// The destroy releases only the slot groups an instance may have written, so
// every way the interpreter reaches a slot notes it: a string written through
// selfSlot or through a view of the slots, in a group nothing else touched,
// is released once at the destroy, and the next instance in that place reads
// the slot as never set.
TEST(InterpreterHooks, ASlotWrittenThroughTheHooksIsReleasedAtTheDestroy) {
    insttest::World world;
    Instance_SetSlotCount(40);
    world.AddObject(0);
    Object_InstallInterpreterHooks();
    const VMHooks& h = VM_Hooks();
    RValue kept{};
    RValue_SetString(&kept, "held");
    const int32_t refs = kept.pRefString->m_refCount;
    const int slot = 33;
    const struct {
        const char* name;
        std::function<RValue*(CInstance*)> reach;
    } kPaths[] = {
        {"selfSlot", [&](CInstance* i) { return h.selfSlot(i, slot); }},
        {"idSlot", [&](CInstance* i) { return h.idSlot(i->id, slot); }},
        {"a view", [&](CInstance* i) {
             VMSlotView view{};
             const uint8_t* gone = nullptr;
             return h.idSlots(i->id, &view, &gone) ? &view.slots[size_t(slot) * view.stride] : nullptr;
         }},
    };
    for (const auto& path : kPaths) {
        SCOPED_TRACE(path.name);
        CInstance* a = world.Create(0);
        RValue_SetReal(&a->GetSlotRef(0), 1);
        RValue* place = path.reach(a);
        ASSERT_NE(place, nullptr);
        RValue_Assign(place, &kept);
        EXPECT_EQ(kept.pRefString->m_refCount, refs + 1);
        Instance_Unregister(a);
        CInstanceList::Remove(&world.active, a);
        delete a;
        EXPECT_EQ(kept.pRefString->m_refCount, refs) << "released once";
        CInstance* again = world.Create(0);
        RValue_SetReal(&again->GetSlotRef(0), 1);
        ASSERT_EQ(path.reach(again), place) << "the freed place is reused";
        const RValue& v = again->GetSlotRef(slot);
        EXPECT_TRUE(v.kind == VALUE_UNSET && v.flags == 0 && v.v64 == 0);
        Instance_Unregister(again);
        CInstanceList::Remove(&world.active, again);
        delete again;
    }
    RValue_Free(&kept);
}

}  // namespace

// A return reads its caller's locals in place, through the offsets the
// hooks give: it must answer what slotArray does for every kind of object a
// level's locals may be (flat slots, none made yet, an instance's row).
TEST(InterpreterHooks, ALevelsLocalsReadInPlaceAnswerAsSlotArray) {
    insttest::World world;
    world.AddObject(0);
    Object_InstallInterpreterHooks();
    const VMHooks& h = VM_Hooks();
    ASSERT_GE(h.slotsOffset, 0);
    ZZObjectBase* flat = Object_NewWithSlots(3);
    ZZObjectBase* unmade = ZZObjectBase::Alloc(4, VALUE_UNSET, false);
    ZZObjectBase* none = Object_NewWithSlots(0);
    CInstance* instance = world.Create(0);
    instance->GetSlotRef(2);
    ASSERT_NE(instance->m_slotStride, 1u) << "an instance's slots lie one row apart";
    for (ZZObjectBase* o : {flat, unmade, none, static_cast<ZZObjectBase*>(instance)}) {
        VMFrame f{};
        f.locals = o;
        uint32_t count = 99;
        RValue* slots = h.slotArray(o, &count);
        const fast_ops::Slots s = fast_ops::SlotsOf(&f);
        EXPECT_EQ(s.slots, slots);
        EXPECT_EQ(s.count, slots ? count : 0u);
        if (o == flat) {
            EXPECT_TRUE(s.slots == flat->m_slots && s.count == 3);
        }
    }
    ZZObjectBase::Free(flat);
    ZZObjectBase::Free(unmade);
    ZZObjectBase::Free(none);
    ZZObjectBase::FreePool();
}
