// What the interpreter's plain loop reads of an instance through the object
// layer's hooks.
#include <gtest/gtest.h>

#include "object/instance_fixture.h"
#include "runner/object/interpreter_hooks.h"
#include "runner/object/slot_watch.h"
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

}  // namespace
