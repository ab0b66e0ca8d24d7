// The physics builtins' registration: every name in order, its argument
// count and its registry flag.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/physics/physics_services.h"

namespace {

// One expected registration. The flag is not kept here: the test derives it by looking the name up
// in kFlagZero.
struct Entry {
    const char* name;
    // Compared for equality with the record's argumentCount, so 0 means exactly none, as for
    // physics_draw_debug.
    int arguments;
};

// A row's position is its expected registry index: physics_world_create must be record 0 and
// physics_world_gravity record 1. A row inserted or moved shifts those after it, so the order here
// has to follow the order of registration. Changing the number of rows also means changing the
// three 98s in the test.
const Entry kTable[] = {
    {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
    {"physics_world_update_iterations", 1}, {"physics_pause_enable", 1},
    {"physics_world_draw_debug", 1}, {"physics_draw_debug", 0},
    {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
    {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2}, {"physics_fixture_set_friction", 2},
    {"physics_fixture_set_collision_group", 2}, {"physics_fixture_set_sensor", 2},
    {"physics_fixture_set_linear_damping", 2}, {"physics_fixture_set_angular_damping", 2},
    {"physics_fixture_set_circle_shape", 2}, {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_edge_shape", 5},
    {"physics_fixture_set_polygon_shape", 1}, {"physics_fixture_set_chain_shape", 2}, {"physics_fixture_add_point", 3},
    {"physics_fixture_delete", 1},
    {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4}, {"physics_apply_force", 4}, {"physics_apply_impulse", 4},
    {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4}, {"physics_apply_local_impulse", 4},
    {"physics_apply_torque", 1}, {"physics_mass_properties", 4}, {"physics_test_overlap", 4},
    {"physics_remove_fixture", 2}, {"physics_get_friction", 1}, {"physics_get_density", 1},
    {"physics_get_restitution", 1}, {"physics_set_friction", 2}, {"physics_set_density", 2},
    {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8}, {"physics_joint_revolute_create", 11},
    {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12},
    {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8}, {"physics_joint_friction_create", 7},
    {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3},
    {"physics_joint_delete", 1},
    {"physics_particle_create", 8}, {"physics_particle_delete", 1}, {"physics_particle_delete_region_circle", 3},
    {"physics_particle_delete_region_box", 4}, {"physics_particle_delete_region_poly", 1},
    {"physics_particle_set_flags", 2}, {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
    {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0}, {"physics_particle_get_data", 2},
    {"physics_particle_get_data_particle", 2}, {"physics_particle_group_begin", 12},
    {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3}, {"physics_particle_group_polygon", 1},
    {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2},
    {"physics_particle_group_delete", 1}, {"physics_particle_group_count", 1}, {"physics_particle_group_get_data", 3},
    {"physics_particle_group_get_mass", 1}, {"physics_particle_group_get_inertia", 1},
    {"physics_particle_group_get_centre_x", 1}, {"physics_particle_group_get_centre_y", 1},
    {"physics_particle_group_get_vel_x", 1}, {"physics_particle_group_get_vel_y", 1},
    {"physics_particle_group_get_ang_vel", 1}, {"physics_particle_group_get_x", 1}, {"physics_particle_group_get_y", 1},
    {"physics_particle_group_get_angle", 1}, {"physics_particle_set_group_flags", 2},
    {"physics_particle_get_group_flags", 1}, {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0},
    {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0}, {"physics_particle_get_gravity_scale", 0},
    {"physics_particle_set_max_count", 1}, {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
    {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1},
};

// The names whose record must carry flag 0. All 28 also appear in kTable, which leaves 70 builtins
// expected to carry 1. A new builtin missing from this set is therefore expected to have flag 1.
const std::set<std::string> kFlagZero = {
    "physics_joint_friction_create", "physics_particle_delete_region_circle", "physics_particle_delete_region_box",
    "physics_particle_delete_region_poly", "physics_particle_set_flags", "physics_particle_set_category_flags",
    "physics_particle_group_get_mass", "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x",
    "physics_particle_group_get_centre_y", "physics_particle_group_get_vel_x", "physics_particle_group_get_vel_y",
    "physics_particle_group_get_ang_vel", "physics_particle_group_get_x", "physics_particle_group_get_y",
    "physics_particle_group_get_angle", "physics_particle_set_group_flags", "physics_particle_get_group_flags",
    "physics_particle_get_max_count", "physics_particle_get_radius", "physics_particle_get_density",
    "physics_particle_get_damping", "physics_particle_get_gravity_scale", "physics_particle_set_max_count",
    "physics_particle_set_radius", "physics_particle_set_density", "physics_particle_set_damping",
    "physics_particle_set_gravity_scale",
};

// Registers the physics builtins into a freed registry, then walks the records and kTable side by
// side by index, so a missing, extra or reordered registration fails as well as a wrong count or
// flag.
TEST(PhysicsRegistry, The98BuiltinsInOrderWithCountsAndFlags) {
    // Checked first because the loop reads kTable up to index 97.
    ASSERT_EQ(sizeof kTable / sizeof kTable[0], 98u);
    // A set drops duplicates, so a name typed twice above would shrink the size and fail here.
    ASSERT_EQ(kFlagZero.size(), 28u);
    // The count and the indices below cover the whole registry from 0, so records left by an
    // earlier test in the same process would upset both.
    Function_Free();
    Physics_RegisterFunctions();
    // Fatal on a mismatch, since comparing by position means little once the totals differ.
    ASSERT_EQ(Function_Count(), 98);
    for (int i = 0; i < 98; ++i) {
        const BuiltinFunctionRecord* r = Function_Record(i);
        // Fatal rather than an EXPECT, because the lines below dereference r.
        ASSERT_NE(r, nullptr);
        // Compares the characters, not the pointers. A mismatch prints the index, as the
        // registered name alone would not show which row was expected.
        EXPECT_STREQ(r->name, kTable[i].name) << i;
        EXPECT_EQ(r->argumentCount, kTable[i].arguments) << r->name;
        // The set's count is 0 or 1: physics_joint_friction_create is found and expects 0,
        // physics_world_create is not and expects 1. The lookup uses the registered name, not the
        // table's.
        EXPECT_EQ(r->flag, kFlagZero.count(r->name) ? 0 : 1) << r->name;
        // Checks only that a function is present, not which one the name is bound to.
        EXPECT_NE(r->function, nullptr) << r->name;
    }
    // The registry outlives this test's scope, so the physics records are released before other
    // tests run.
    Function_Free();
}

}  // namespace
