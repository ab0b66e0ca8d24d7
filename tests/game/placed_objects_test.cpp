// Objects the room layout places where it sees fit (their rooms.json entries
// carry "authored"), played through in the game's own rooms with keys held
// frame by frame: the red artefact behind the main shaft's red key door, the
// repeaters, one-way walls and laser blocks that take the player to the blue
// artefact, the library shrine's platforms up to the blue key, and the laser
// makers of the fifth library room, whose beams the turned laser blocks send
// to the catchers that open the way to its exit.
#include <functional>
#include <initializer_list>
#include <vector>

#include "game/game_file_rooms.h"
#include "runner/input/window_input.h"

namespace {

using game_test::RoomIndex;

// The keyboard of play: arrows steer and aim, X jumps (or turns a laser
// block), C shoots the orb (or lets a block or repeater go).
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kX = 88, kC = 67;

class PlacedObjects : public game_test::GameFileRooms {
protected:
    void TearDown() override {
        Hold({});
        GameFileRooms::TearDown();
    }
    // The keys held from the next frame on, as the window would report them.
    void Hold(std::initializer_list<int> keys) { HoldKeys(std::vector<int>(keys)); }
    void HoldKeys(const std::vector<int>& keys) {
        for (int k : held) IO_OnKeyUp(&k);
        held = keys;
        for (int k : held) IO_OnKeyDown(&k, 0, false);
    }
    void Press(std::initializer_list<int> keys, int frames) {
        Hold(keys);
        room.Frames(frames);
        Hold({});
    }
    // Frames until the condition holds, at most `limit`; whether it came to hold.
    bool Until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            room.Frames(1);
        }
        return done();
    }
    // The live instance of the object standing at (x, y).
    int32_t InstanceAt(const char* object, double x, double y) {
        for (CInstance* inst : game_test::LiveInstancesOf(object)) {
            if (room.Get(inst->id, "x") == x && room.Get(inst->id, "y") == y) return inst->id;
        }
        ADD_FAILURE() << object << " at " << x << ", " << y;
        return -1;
    }
    int32_t Player() { return static_cast<int32_t>(room.Global("plyrObject")); }
    double PlayerX() { return room.Instance(Player()) ? room.Get(Player(), "x") : -1; }
    double PlayerY() { return room.Instance(Player()) ? room.Get(Player(), "y") : -1; }
    bool Controls(double id) { return room.Global("inControl") == id; }
    bool PlayerControls() { return room.Instance(Player()) && Controls(Player()); }
    // Walks (holding `keys`) until the player's x passes `x`, then lets go and waits for it to stand.
    void WalkTo(std::initializer_list<int> keys, double x) {
        const bool right = *keys.begin() == kRight;
        Hold(keys);
        EXPECT_TRUE(Until([&] { return right ? PlayerX() >= x : PlayerX() <= x; }, 400)) << x;
        Hold({});
        room.Frames(30);
    }
    // The player shoots the orb, aimed by `aim` (the facing when empty), and
    // it comes to `target` (a unit or a repeater).
    void Shoot(std::initializer_list<int> aim, int32_t target) {
        ASSERT_TRUE(Until([&] { return PlayerControls(); }, 300));
        room.Frames(12);  // past the cool-down of a returned orb
        AimAndPress(aim, target);
    }
    // A repeater holding the orb aims (as the arrows give) and shoots it on to `target`.
    void Relay(std::initializer_list<int> aim, int32_t target) {
        room.Frames(4);  // its button answers from its third holding step
        AimAndPress(aim, target);
    }
    // The arrows held, then C with them, and the orb comes to `target`.
    void AimAndPress(std::initializer_list<int> aim, int32_t target) {
        Hold(aim);
        room.Frames(2);
        std::vector<int> keys(aim);
        keys.push_back(kC);
        HoldKeys(keys);
        room.Frames(2);
        Hold({});
        ASSERT_TRUE(Until([&] { return Controls(target); }, 200)) << "to " << target;
    }
    // The steered block lets the orb go; it flies home to the player.
    void LetGo() {
        room.Frames(12);  // past the hand-over's cool-down
        Press({kC}, 2);
        ASSERT_TRUE(Until([&] { return PlayerControls(); }, 300));
    }
    // Steers the controlled block with `keys` until `done`, then lets it come to rest.
    void Steer(std::initializer_list<int> keys, const std::function<bool()>& done) {
        Hold(keys);
        EXPECT_TRUE(Until(done, 600));
        Hold({});
        room.Frames(40);
    }
    // The room entered as a door of the room the walk-in leads from brings the player in.
    void EnterByDoor(const char* name, double x, double y) {
        room.SetGlobal("hasWand", 1);
        room.SetGlobal("inputMethod", 0);
        room.SetGlobal("debugMode", 0);
        room.SetGlobal("didIntro", 1);
        room.SetGlobal("spawnX", x);
        room.SetGlobal("spawnY", y);
        room.SetGlobal("didDoor", 1);
        Enter(name);
        ASSERT_TRUE(Until([&] { return PlayerControls(); }, 400));
        room.Frames(20);
    }

    std::vector<int> held;
};

// Up at the main shaft's red key door with the red key breaks its lock; up
// again walks through it into rmSewerBonus at its own key door; left from
// there, down the stairs to the floor, the red artefact lies in the way.
TEST_F(PlacedObjects, TheRedArtefactLiesDownTheStairsFromTheSewerBonusKeyDoor) {
    room.SetGlobal("hasRedKey", 1);
    room.SetGlobal("hasSkull", 0);
    EnterByDoor("rmMainShaft", 864, 3040);
    Press({kUp}, 1);
    room.Frames(300);  // the lock breaks and the door opens
    Press({kUp}, 1);
    ASSERT_TRUE(Until([&] { return Room_CurrentIndex() == RoomIndex("rmSewerBonus") && PlayerControls(); }, 600));
    EXPECT_EQ(PlayerX(), 512 + 2);
    EXPECT_EQ(PlayerY(), 736);
    EXPECT_EQ(room.Global("hasSkull"), 0);
    Hold({kLeft});
    EXPECT_TRUE(Until([&] { return room.Global("hasSkull") == 1; }, 600)) << PlayerX() << ", " << PlayerY();
    Hold({});
    EXPECT_EQ(PlayerY(), 992) << "taken on the floor";
    EXPECT_TRUE(game_test::LiveInstancesOf("oPickupRedArtefact").empty());
}

constexpr int32_t kLaserBlockOverDoor = 104258, kLockOn = 104230, kLeftBlock = 104255, kRightBlock = 104256;

// In the blue bonus room the laser block over the key door is the lift: the
// player takes it, sets it down on the floor against the lock block at 656,
// 624 (which puts it under the web row's right gap), boards it and rides it
// up to the block-only wall beside the artefact's chamber; from there the
// one-way floor carries the player to the jump onto the button, which is the
// blue artefact's place: the artefact is taken and the lock-on latches.
TEST_F(PlacedObjects, TheBlueBonusRoomsLiftAndOneWayFloorLeadToTheArtefact) {
    room.SetGlobal("hasBook", 0);
    EnterByDoor("rmLibraryBonus", 528, 672);
    // Up at the door would leave by it: jump, then aim up and shoot.
    Press({kX}, 6);
    Shoot({kUp}, kLaserBlockOverDoor);
    Steer({kDown}, [&] { return room.Get(kLaserBlockOverDoor, "y") >= 624; });
    Steer({kRight}, [&] { return room.Get(kLaserBlockOverDoor, "x") >= 624; });
    EXPECT_EQ(room.Get(kLaserBlockOverDoor, "x"), 624) << "stopped by the lock block";
    Steer({kDown}, [&] { return room.Get(kLaserBlockOverDoor, "y") >= 720; });
    EXPECT_EQ(room.Get(kLaserBlockOverDoor, "y"), 720) << "on the floor";
    LetGo();
    // Off the ledge's end and down onto the block.
    WalkTo({kRight}, 566);
    Press({kRight, kX}, 12);
    Press({kRight}, 8);
    room.Frames(30);
    ASSERT_EQ(PlayerY(), 704) << "on the block";
    Shoot({kDown}, kLaserBlockOverDoor);
    Steer({kUp}, [&] { return room.Get(kLaserBlockOverDoor, "y") <= 464; });
    EXPECT_EQ(room.Get(kLaserBlockOverDoor, "y"), 464) << "up to the block-only wall";
    EXPECT_EQ(PlayerY(), 448);
    LetGo();
    // Onto the one-way floor, and the jump to the button.
    WalkTo({kLeft}, 584);
    EXPECT_EQ(PlayerY(), 448) << "on the one-way floor";
    EXPECT_EQ(room.Global("hasBook"), 0);
    Press({kLeft, kX}, 8);
    room.Frames(40);
    EXPECT_EQ(PlayerY(), 445) << "on the button";
    EXPECT_EQ(room.Global("hasBook"), 1);
    EXPECT_EQ(room.Get(kLockOn, "triggerActive"), 1);
}

// Each of the bonus room's two no-gravity blocks hangs out of the orb's reach
// from the floor; a chain of four repeaters carries the orb up to it, through
// a one-way wall open to the orb's side. Sent back the other way at that
// wall, the orb bounces off it and flies home.
TEST_F(PlacedObjects, TheBlueBonusRoomsRepeaterChainsCarryTheOrbToItsBlocks) {
    struct Chain {
        double x;
        int face;
        double repeaters[4][2];
        std::initializer_list<int> aims[4];
        std::initializer_list<int> back;  // from the third repeater towards the second
        int32_t block;
    };
    const Chain chains[] = {
        {336, kLeft, {{208, 724}, {208, 592}, {112, 496}, {192, 416}},
         {{kUp}, {kUp, kLeft}, {kUp, kRight}, {kRight}}, {kDown, kRight}, kLeftBlock},
        {688, kRight, {{832, 724}, {832, 592}, {928, 496}, {848, 416}},
         {{kUp}, {kUp, kRight}, {kUp, kLeft}, {kLeft}}, {kDown, kLeft}, kRightBlock}};
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.block);
        room.SetGlobal("hasWand", 1);
        room.SetGlobal("inputMethod", 0);
        EnterAt("rmLibraryBonus", c.x, 736);
        ASSERT_TRUE(Until([&] { return PlayerControls(); }, 400));
        Press({c.face}, 1);
        room.Frames(10);
        int32_t r[4];
        for (int k = 0; k < 4; ++k) r[k] = InstanceAt("oRepeater", c.repeaters[k][0], c.repeaters[k][1]);
        Shoot({}, r[0]);
        Relay(c.aims[0], r[1]);
        Relay(c.aims[1], r[2]);
        Relay(c.aims[2], r[3]);
        Relay(c.aims[3], c.block);
        LetGo();
        Shoot({}, r[0]);
        Relay(c.aims[0], r[1]);
        Relay(c.aims[1], r[2]);
        room.Frames(20);  // the second repeater's cool-down has run out
        Relay(c.back, Player());
    }
}

// The library shrine's one-way platforms are a ladder from its door's ledge
// to the blue key: each 32 over and 8 left of the one below, jumped through
// from below and landed on.
TEST_F(PlacedObjects, TheLibraryShrinesPlatformsClimbToTheBlueKey) {
    room.SetGlobal("hasBlueKey", 0);
    EnterByDoor("rmLibraryShrine", 256, 448);
    WalkTo({kRight}, 300);
    for (double top = 416; top >= 256; top -= 32) {
        Press({kX}, 10);
        Press({kX, kLeft}, 3);
        room.Frames(40);
        if (top > 256) {
            EXPECT_EQ(PlayerY(), top) << "on the platform";
        }
    }
    EXPECT_EQ(room.Global("hasBlueKey"), 1);
}

constexpr int32_t kLift = 103913, kRepeater5 = 103820, kLaserBlockA = 103904, kLaserBlockB = 103905;
constexpr int32_t kRightLockNear = 103908, kRightLockFar = 103909;

// The fifth library room: in at its lower left door, the player climbs the
// step beside the pit below the room's middle onto the no-gravity block
// there, which lifts the player, held on the middle line by the aligners,
// under the repeater. The orb goes up into the
// repeater and on to each laser block, turned once (up, to the catcher that
// opens the near lock of the right passage) and twice (left, to the catcher
// of the far one): the two laser makers feed the blocks. The block then
// carries the player along the passage to the right door, into rmLibrary7.
TEST_F(PlacedObjects, TheFifthLibraryRoomsLaserMakersOpenItsRightPassage) {
    EnterByDoor("rmLibrary5", 304, 800);
    WalkTo({kRight}, 440);
    Press({kRight, kX}, 20);
    room.Frames(25);
    ASSERT_EQ(PlayerY(), 768) << "on the step, x " << PlayerX();
    Press({kRight, kX}, 20);
    room.Frames(25);
    ASSERT_EQ(PlayerY(), 736) << "on the block in the pit, x " << PlayerX();
    Shoot({kDown}, kLift);
    Steer({kUp}, [&] { return room.Get(kLift, "y") <= 672; });
    LetGo();
    EXPECT_EQ(room.Get(kLift, "x"), 496);
    EXPECT_FALSE(Open(kRightLockNear));
    EXPECT_FALSE(Open(kRightLockFar));
    Shoot({kUp}, kRepeater5);
    Relay({kDown, kLeft}, kLaserBlockA);
    Press({kX}, 2);
    LetGo();
    Shoot({kUp}, kRepeater5);
    Relay({kUp, kRight}, kLaserBlockB);
    Press({kX}, 2);
    room.Frames(10);
    Press({kX}, 2);
    LetGo();
    room.Frames(60);
    EXPECT_TRUE(Open(kRightLockNear));
    EXPECT_TRUE(Open(kRightLockFar));
    Shoot({kDown}, kLift);
    Steer({kUp}, [&] { return room.Get(kLift, "y") <= 592; });
    Steer({kRight}, [&] { return room.Get(kLift, "x") >= 656; });
    EXPECT_EQ(room.Get(kLift, "x"), 656) << "against the door's ledge";
    LetGo();
    // Off the block onto the door's ledge and through the door.
    WalkTo({kRight}, 712);
    EXPECT_EQ(PlayerY(), 576);
    Press({kUp}, 1);
    EXPECT_TRUE(Until([&] { return Room_CurrentIndex() == RoomIndex("rmLibrary7") && PlayerControls(); }, 600))
        << PlayerX() << ", " << PlayerY();
}

}  // namespace
