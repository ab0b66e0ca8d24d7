// Stepping to contact and out of collision, bouncing, snapping, wrapping and
// heading for a point, through the builtins.
#include <gtest/gtest.h>

#include "room/game_builtin_call.h"

namespace gametest {
namespace {

// A solid wall of object 1 whose left edge is x = 32 (y 0 to 199), and a
// mover of object 0 with a 16 x 16 box at (16, 50), touching it.
class Walls : public Room {
public:
    Walls() {
        tall = AddSprite({0, 0, 15, 199}, 0, 0);
        wide = AddSprite({0, 0, 199, 15}, 0, 0);
        wall = Put(1, 32, 0, true);
        wall->SetSpriteIndex(tall);
        mover = Put(0, 16, 50);
    }
    // A solid floor whose top edge is y = 66.
    void AddFloor() { Put(1, 0, 66, true)->SetSpriteIndex(wide); }
    void Move(float h, float v) {
        mover->SetHspeed(h);
        mover->SetVspeed(v);
    }

    int tall, wide;
    CInstance *wall, *mover;
};

TEST(MotionBuiltins, ContactAndOutside) {
    struct Case {
        bool solidWall;
        float x, y;
        const char* name;
        std::initializer_list<double> args;
        float want;
    } const cases[] = {
        {true, 0, 50, "move_contact_solid", {0, 0}, 16},
        {true, 0, 300, "move_contact_solid", {0, -2}, 1000},  // 0 or below means 1000 steps
        {true, 0, 300, "move_contact_solid", {0, 5}, 5},
        {true, 30, 50, "move_contact_solid", {180, 0}, 30},  // already in collision: no move
        {false, 0, 50, "move_contact_solid", {0, 20}, 20},   // through a non-solid instance
        {false, 0, 50, "move_contact_all", {0, 20}, 16},
        {true, 30, 50, "move_outside_solid", {180, 0}, 16},
        {true, 30, 50, "move_outside_solid", {180, 3}, 27},
        {false, 30, 50, "move_outside_all", {180, 0}, 16},
        {false, 30, 50, "move_outside_solid", {180, 0}, 30},
        {true, 30, 50, "move_contact", {180}, 16},  // inside: steps out
        {true, 16, 50, "move_contact", {0}, 16},
        {true, 10, 50, "move_contact", {0}, 16},  // free: steps to contact
    };
    for (const Case& c : cases) {
        Walls w;
        w.wall->solid = c.solidWall ? 1 : 0;
        w.mover->SetPosition(c.x, c.y);
        CallFull(w.mover, nullptr, c.name, c.args);
        EXPECT_EQ(w.mover->x, c.want) << c.name << " case " << (&c - cases);
        EXPECT_EQ(w.mover->y, c.y) << c.name << " case " << (&c - cases);
    }
}

TEST(MotionBuiltins, PlainBounce) {
    struct Case {
        bool floor;
        float h, v, wantH, wantV;
    } const cases[] = {
        {false, 4, 2, -4, 2},   // the wall: hspeed only
        {true, 4, 2, -4, -2},   // the corner: both
        {true, -4, 2, -4, -2},  // the floor alone: vspeed only
        {false, -4, 2, -4, 2},  // nothing met
    };
    for (const Case& c : cases) {
        Walls w;
        if (c.floor) w.AddFloor();
        w.Move(c.h, c.v);
        Call(w.mover, "move_bounce_solid", {0});
        EXPECT_EQ(w.mover->hspeed, c.wantH) << c.floor << " " << c.h;
        EXPECT_EQ(w.mover->vspeed, c.wantV) << c.floor << " " << c.h;
    }
    {
        // Only the diagonal is blocked: both speeds turn.
        Room r;
        CInstance* m = r.Put(0, 0, 0);
        r.Put(1, 18, 18, true);
        m->SetHspeed(4);
        m->SetVspeed(4);
        Call(m, "move_bounce", {0});
        EXPECT_EQ(m->hspeed, -4.0f);
        EXPECT_EQ(m->vspeed, -4.0f);
    }
    // move_bounce_all bounces off a non-solid instance; the solid forms do not.
    Walls w;
    w.wall->solid = 0;
    w.Move(4, 0);
    Call(w.mover, "move_bounce", {0});
    EXPECT_EQ(w.mover->hspeed, 4.0f);
    Call(w.mover, "move_bounce_all", {0});
    EXPECT_EQ(w.mover->hspeed, -4.0f);
}

TEST(MotionBuiltins, AdvancedBounce) {
    struct Case {
        bool floor;
        float x, direction, want;
    } const cases[] = {
        {false, 16, 0, 180},    // the first free probes are -90 and 90
        {true, 16, 320, 130},   // free at 180 and 450: 450 + 180 + 180 - 320
        {false, 100, 0, 0},     // free on both first probes: no change
        {false, 100, 10, 10},
    };
    for (const Case& c : cases) {
        Walls w;
        if (c.floor) w.AddFloor();
        w.mover->SetPosition(c.x, 50);
        w.mover->SetDirection(c.direction);
        w.mover->SetSpeed(4);
        Call(w.mover, "move_bounce_solid", {1});
        EXPECT_EQ(w.mover->direction, c.want) << c.x << " " << c.direction;
    }
}

TEST(MotionBuiltins, SnapWrapAndTowards) {
    Room r;
    CInstance* i = r.Put(0, 48, 7);
    Call(i, "move_snap", {32, 0});
    EXPECT_EQ(i->x, 64.0f);
    EXPECT_EQ(i->y, 7.0f);
    i->SetPosition(80, 7);
    Call(i, "move_snap", {32, 0});
    EXPECT_EQ(i->x, 64.0f);
    EXPECT_EQ(Call(i, "place_snapped", {32, 0}), 1);
    EXPECT_EQ(Call(i, "place_snapped", {32, 2}), 0);

    struct Case {
        float x, y, wantX, wantY;
    } const wraps[] = {{-15, 10, 325, 10}, {335, 10, -5, 10}, {-5, 245, -5, 245}, {10, -11, 10, 249}, {10, 251, 10, -9}};
    for (const Case& c : wraps) {
        i->SetPosition(c.x, c.y);
        Call(i, "move_wrap", {1, 1, 10});
        EXPECT_EQ(i->x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(i->y, c.wantY) << c.x << "," << c.y;
    }
    i->SetPosition(-15, -15);
    Call(i, "move_wrap", {0, 1, 10});
    EXPECT_EQ(i->x, -15.0f);
    EXPECT_EQ(i->y, 245.0f);

    i->SetPosition(0, 0);
    Call(i, "move_towards_point", {30, -40, 10});
    EXPECT_FLOAT_EQ(i->hspeed, 6.0f);
    EXPECT_FLOAT_EQ(i->vspeed, -8.0f);
    EXPECT_FLOAT_EQ(i->speed, 10.0f);
    Call(i, "motion_set", {180, 2});
    EXPECT_FLOAT_EQ(i->hspeed, -2.0f);
    Call(i, "motion_add", {180, 1});
    EXPECT_FLOAT_EQ(i->hspeed, -3.0f);
}

TEST(MotionBuiltins, MoveRandomOverARangeOfWidthZero) {
    Room r;
    const int fill = r.AddSprite({0, 0, 320, 240}, 0, 0);
    CInstance* i = r.Put(0, 5, 5);
    i->SetSpriteIndex(fill);
    Call(i, "move_random", {0, 0});
    EXPECT_EQ(i->x, 0.0f);
    EXPECT_EQ(i->y, 0.0f);
    // A free room: the place found lies in the range and on the snap.
    CInstance* k = r.Put(0, 0, 0);
    for (int n = 0; n < 20; ++n) {
        Call(k, "move_random", {16, 8});
        EXPECT_EQ(int(k->x) % 16, 0);
        EXPECT_EQ(int(k->y) % 8, 0);
        EXPECT_GE(k->x, 0.0f);
        EXPECT_LE(k->x, 320.0f - 15);
    }
}

}  // namespace
}  // namespace gametest
