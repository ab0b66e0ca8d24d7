// Rooms of the game's data file: doors lead to partner doors that lead back,
// and every door of the rooms on the game's route stands on a floor of wall
// cells with a free cell of headroom above it.
#include <map>
#include <string>
#include <set>

#include "game_data_fixture.h"
#include "runner/room/room_table.h"
#include "runner/object/object.h"
#include "runner/room/room.h"

namespace {

using game_test::Game;
using game_test::ReloadGame;

struct Record {
    int32_t x, y, object, id;
};

std::vector<Record> Records(int room) {
    std::vector<Record> out;
    const CRoom* r = Room_Template(room);
    for (const uint8_t* rec : r->m_instanceRecords) {
        Record v;
        std::memcpy(&v, rec, sizeof v);
        out.push_back(v);
    }
    return out;
}

bool IsDoor(int32_t object) { return object == Object_Find("oDoor") || object == Object_Find("oKeyDoor"); }

bool IsWall(int32_t object) {
    for (const CObject* o = Object_Data(object); o; o = o->m_parentIndex >= 0 ? Object_Data(o->m_parentIndex) : nullptr) {
        if (std::strcmp(o->GetName(), "oParWall") == 0) return true;
    }
    return false;
}

const qbw::InstanceDesc* DescribedInstance(int32_t id) {
    for (const qbw::RoomDesc& r : Game().desc.rooms) {
        for (const qbw::InstanceDesc& i : r.instances) {
            if (i.id == id) return &i;
        }
    }
    return nullptr;
}

TEST(GameRooms, DoorsLeadToPartnerDoorsThatLeadBack) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    int partners = 0, doors = 0;
    for (const qbw::RoomDesc& room : Game().desc.rooms) {
        for (const qbw::InstanceDesc& door : room.instances) {
            if (!door.isDoor) continue;
            ++doors;
            if (!door.door.partner) continue;
            const int dest = Room_Find(door.door.room.c_str());
            ASSERT_GE(dest, 0) << door.door.room;
            const Record* found = nullptr;
            std::vector<Record> there = Records(dest);
            for (const Record& r : there) {
                if (IsDoor(r.object) && r.x == door.door.x && r.y == door.door.y) found = &r;
            }
            ASSERT_NE(found, nullptr) << room.name << " door " << door.id << " leads to no door in " << door.door.room;
            const qbw::InstanceDesc* back = DescribedInstance(found->id);
            ASSERT_TRUE(back && back->isDoor) << found->id;
            EXPECT_EQ(back->door.room, room.name) << door.id;
            EXPECT_EQ(back->door.x, door.x) << door.id;
            EXPECT_EQ(back->door.y, door.y) << door.id;
            ++partners;
        }
    }
    // Only a few doors of rooms off the route have no partner.
    EXPECT_GE(doors, 70);
    EXPECT_GE(partners, doors - 16);
}

TEST(GameRooms, RouteDoorsStandOnFloorsWithHeadroom) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    int checked = 0;
    for (int r = 3; r <= 29; ++r) {
        // The authored wall cells: ids from the room's first wall id on.
        const int32_t firstWall = Game().desc.rooms[static_cast<size_t>(r)].walls.firstId;
        std::set<std::pair<int32_t, int32_t>> walls;
        std::vector<Record> doors;
        for (const Record& rec : Records(r)) {
            if (rec.id >= firstWall) {
                EXPECT_TRUE(IsWall(rec.object)) << Room_Name(r);
                EXPECT_EQ(rec.x % 32, 0) << Room_Name(r);
                EXPECT_EQ(rec.y % 32, 0) << Room_Name(r);
                walls.insert({rec.x, rec.y});
            }
            if (IsDoor(rec.object)) doors.push_back(rec);
        }
        EXPECT_FALSE(walls.empty()) << Room_Name(r);
        for (const Record& d : doors) {
            ++checked;
            for (int32_t x = d.x - 12; x <= d.x + 11; ++x) {
                const int32_t cell = x / 32 * 32;
                EXPECT_TRUE(walls.count({cell, d.y})) << Room_Name(r) << " door at " << d.x << "," << d.y << " has no floor at x " << x;
            }
            for (const auto& [wx, wy] : walls) {
                const bool overlaps = wx <= d.x + 11 && wx + 31 >= d.x - 12 && wy <= d.y - 1 && wy + 31 >= d.y - 32;
                EXPECT_FALSE(overlaps) << Room_Name(r) << " door at " << d.x << "," << d.y << " has a wall at " << wx << "," << wy;
            }
        }
    }
    EXPECT_GE(checked, 60);
}

// Each laid-out wall cell of the file is its run's wall object, at its place,
// with the id its run gives it: a run that names its own object (a library
// room's stone and grass walls) keeps it in the file.
TEST(GameRooms, LaidWallCellsAreTheirRunsObjects) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    std::map<std::string, int> kinds;  // cells of each object in runs that name their own
    for (size_t r = 0; r < Game().desc.rooms.size(); ++r) {
        const qbw::WallsDesc& w = Game().desc.rooms[r].walls;
        std::map<int32_t, Record> laid;
        int32_t id = w.firstId;
        for (size_t k = 0; k < w.runs.size(); ++k) {
            const auto& run = w.runs[k];
            for (int32_t c = 0; c < run[2] * run[3]; ++c, ++id) {
                laid[id] = {run[0] + 32 * (c % run[2]), run[1] + 32 * (c / run[2]), Object_Find(w.kinds[k].c_str()), id};
                if (w.kinds[k] != w.object) ++kinds[w.kinds[k]];
            }
        }
        size_t found = 0;
        for (const Record& rec : Records(static_cast<int>(r))) {
            const auto it = laid.find(rec.id);
            if (it == laid.end()) continue;
            ++found;
            EXPECT_EQ(rec.object, it->second.object) << Room_Name(int(r)) << " wall " << rec.id;
            EXPECT_EQ(rec.x, it->second.x) << Room_Name(int(r)) << " wall " << rec.id;
            EXPECT_EQ(rec.y, it->second.y) << Room_Name(int(r)) << " wall " << rec.id;
        }
        EXPECT_EQ(found, laid.size()) << Room_Name(int(r));
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"oWall_Grass", 11}, {"oWall_Library", 59}}));
}

// The bucket rides up and down the middle of the main shaft: no wall there
// above the start level, whose floor carries the new game's spawn point.
TEST(GameRooms, MainShaftKeepsTheBucketShaftOpen) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const int shaft = Room_Find("rmMainShaft");
    ASSERT_EQ(shaft, 3);
    const int32_t firstWall = Game().desc.rooms[3].walls.firstId;
    std::set<std::pair<int32_t, int32_t>> walls;
    for (const Record& r : Records(shaft)) {
        if (r.id < firstWall) continue;
        walls.insert({r.x, r.y});
        if (r.y < 3808) {
            EXPECT_FALSE(r.x + 31 >= 960 && r.x < 1088) << "wall at " << r.x << "," << r.y;
        }
    }
    EXPECT_TRUE(walls.count({992, 3808}) && walls.count({1024, 3808}));
}

TEST(GameRooms, SizesSpeedsAndViews) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    struct Case {
        const char* name;
        int32_t w, h, speed;
        bool views;
    };
    const Case cases[] = {{"rmGameSetup", 1280, 720, 30, false}, {"rmSplashScreen", 640, 360, 60, true},
                          {"rmMainShaft", 2048, 4096, 60, true}, {"rmGrassLand3", 1216, 1000, 60, true},
                          {"rmLibraryShrine", 512, 512, 60, true}, {"rmEnding", 320, 180, 60, true},
                          {"rmSewerExt2", 640, 480, 60, true}};
    for (const Case& c : cases) {
        const CRoom* room = Room_Template(Room_Find(c.name));
        ASSERT_NE(room, nullptr) << c.name;
        EXPECT_EQ(room->m_width, c.w) << c.name;
        EXPECT_EQ(room->m_height, c.h) << c.name;
        EXPECT_EQ(room->m_speed, c.speed) << c.name;
        EXPECT_EQ(room->m_viewsEnabled, c.views) << c.name;
    }
    EXPECT_EQ(Room_Template(1)->m_colour, 0x400D1Fu);  // the splash screen's RGB(31, 13, 64)
    EXPECT_EQ(Room_Template(Room_Find("rmMainShaft"))->m_views[0].viewW, 320);
    EXPECT_EQ(Room_Template(Room_Find("rmMainShaft"))->m_views[0].viewH, 180);
}

}  // namespace

namespace {

std::vector<const qbw::InstanceDesc*> Placed(const char* object) {
    std::vector<const qbw::InstanceDesc*> out;
    for (const qbw::RoomDesc& r : Game().desc.rooms) {
        for (const qbw::InstanceDesc& i : r.instances) {
            if (i.object == object) out.push_back(&i);
        }
    }
    return out;
}

const qbw::RoomDesc* RoomOf(const qbw::InstanceDesc* placed) {
    for (const qbw::RoomDesc& r : Game().desc.rooms) {
        for (const qbw::InstanceDesc& i : r.instances) {
            if (&i == placed) return &r;
        }
    }
    return nullptr;
}

// The wand lies in the wand room (the music restarts the main theme when it
// is picked up there), and one ending trigger in the main shaft: the bucket's
// top stop (y 1400, reached only by steering the bucket up from stop 4 at
// 1808) carries the player into it. The player stands on the bucket's floor,
// 48 below the bucket's y, and the trigger is looked for 12 above the feet,
// anywhere across the bucket's 66-pixel floor; from stop 4 or a jump off the
// top floor (1888, at most 38 up) the point stays below the region.
TEST(GameRooms, TheWandLiesInTheWandRoomAndTheEndingAtTheBucketsTopStop) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const auto wands = Placed("oPickupWand");
    ASSERT_EQ(wands.size(), 1u);
    EXPECT_EQ(RoomOf(wands[0])->name, "rmWandRoom");

    const auto triggers = Placed("oEndingTrigger");
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(RoomOf(triggers[0])->name, "rmMainShaft");
    const qbw::InstanceDesc& t = *triggers[0];
    // The trigger's mask is the 32-pixel wall square, its origin at the top left.
    const double left = t.x, top = t.y, right = t.x + 32 * t.scaleX, bottom = t.y + 32 * t.scaleY;
    auto inside = [&](double px, double py) { return px >= left && px < right && py >= top && py < bottom; };
    for (const double x : {1024.0 - 33 + 6, 1024.0, 1024.0 + 32 - 6}) {
        EXPECT_TRUE(inside(x, 1400 + 48 - 12)) << "in the bucket at the top stop, x " << x;
        EXPECT_FALSE(inside(x, 1808 + 48 - 12)) << "in the bucket at stop 4, x " << x;
        EXPECT_FALSE(inside(x, 1888 - 38 - 12)) << "at the top of a jump off the top floor, x " << x;
    }
}

// The control prompts stand in their rooms of the file, once each, where a
// player meets the move: clear of every wall cell and within 48 pixels above
// a floor cell under their middle, so they are seen and not buried.
TEST(GameRooms, EachPromptRoomHoldsItsPromptStandingClearAboveAFloor) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const struct {
        const char* room;
        const char* prompt;
    } kPrompts[] = {{"rmMainShaft", "oJumpPrompt"}, {"rmThirdRoom", "oJumpPrompt"},
                    {"rmLibrary1", "oJumpPrompt"}, {"rmWandRoom", "oShootPrompt"}};
    for (const auto& k : kPrompts) {
        SCOPED_TRACE(k.room);
        const int room = Room_Find(k.room);
        ASSERT_GE(room, 0);
        const int32_t firstWall = Game().desc.rooms[static_cast<size_t>(room)].walls.firstId;
        std::vector<Record> prompts;
        std::set<std::pair<int32_t, int32_t>> walls;
        for (const Record& r : Records(room)) {
            if (r.object == Object_Find(k.prompt)) prompts.push_back(r);
            if (r.id >= firstWall) walls.insert({r.x, r.y});
        }
        ASSERT_EQ(prompts.size(), 1u);
        const Record& p = prompts[0];  // 32 x 32 from its top left corner
        for (const auto& [wx, wy] : walls) {
            EXPECT_FALSE(wx < p.x + 32 && wx + 32 > p.x && wy < p.y + 32 && wy + 32 > p.y) << "a wall at " << wx << "," << wy;
        }
        bool floor = false;
        for (int32_t below = 0; below <= 48; ++below) {
            const int32_t y = p.y + 32 + below;
            floor = floor || (y % 32 == 0 && walls.count({(p.x + 16) / 32 * 32, y}));
        }
        EXPECT_TRUE(floor) << "no floor under " << p.x << "," << p.y;
    }
    for (const char* prompt : {"oJumpPrompt", "oShootPrompt"}) {
        EXPECT_EQ(Placed(prompt).size(), std::string(prompt) == "oJumpPrompt" ? 3u : 1u) << prompt;
    }
}

}  // namespace
