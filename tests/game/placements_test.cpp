// The game's required placements held against the rooms' description: every
// row that a room holds something, with its object, its room (or the rooms
// it stands in), its count where the row gives one, and its place, turn and
// scale where they are given. The control prompts are held by their own
// test. Where a row names no place, the layout chose one (marked
// "authored"); the second test checks that each such object stands where it
// does its work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_data_fixture.h"
#include "tools/game_description.h"

namespace {

using game_test::Description;

constexpr int kSome = -1;     // at least one
constexpr int kSeveral = -2;  // at least two
constexpr double kAny = 1e9;

// One required placement: in a room (or, without one, the whole game), how many
// instances of the objects (names joined by '|'; "*" for any) stand there,
// and where, turned and scaled how, when it says.
struct Row {
    const char* room;
    const char* objects;
    int count = kSome;
    double x = kAny, y = kAny, turn = kAny, scaleX = kAny, scaleY = kAny;
    Row Turned(double t) const {
        Row r = *this;
        r.turn = t;
        return r;
    }
    Row Scaled(double sx, double sy) const {
        Row r = *this;
        r.scaleX = sx;
        r.scaleY = sy;
        return r;
    }
    Row Times(int n) const {
        Row r = *this;
        r.count = n;
        return r;
    }
};
Row At(const char* room, const char* object, double x, double y) { return {room, object, 1, x, y}; }
Row In(const char* room, const char* objects, int count = kSome) { return {room, objects, count}; }
Row Game(const char* objects, int count) { return {nullptr, objects, count}; }

bool IsOneOf(const std::string& object, const std::string& objects) {
    if (objects == "*") return true;
    size_t start = 0;
    for (;;) {
        const size_t bar = objects.find('|', start);
        if (objects.compare(start, bar == std::string::npos ? std::string::npos : bar - start, object) == 0 &&
            object.size() == (bar == std::string::npos ? objects.size() : bar) - start)
            return true;
        if (bar == std::string::npos) return false;
        start = bar + 1;
    }
}

bool Matches(const qbw::InstanceDesc& i, const Row& r) {
    const auto given = [](double v) { return v != kAny; };
    if (!IsOneOf(i.object, r.objects)) return false;
    if (given(r.x) && (i.x != r.x || i.y != r.y)) return false;
    // Turns are kept as placed, so -90 and 270 name the same turn.
    if (given(r.turn) && std::fmod(std::fmod(i.rotation - r.turn, 360) + 360, 360) != 0) return false;
    if (given(r.scaleX) && (i.scaleX != float(r.scaleX) || i.scaleY != float(r.scaleY))) return false;
    return true;
}

int Count(const Row& r) {
    int n = 0;
    for (const qbw::RoomDesc& room : Description().rooms) {
        if (r.room && room.name != r.room) continue;
        for (const qbw::InstanceDesc& i : room.instances) n += Matches(i, r);
        // The laid-out wall cells are placed instances too, each of its run's object.
        qbw::InstanceDesc cell;
        for (size_t k = 0; k < room.walls.runs.size(); ++k) {
            const auto& run = room.walls.runs[k];
            cell.object = room.walls.kinds[k];
            for (int32_t c = 0; c < run[2] * run[3]; ++c) {
                cell.x = run[0] + 32 * (c % run[2]);
                cell.y = run[1] + 32 * (c / run[2]);
                n += Matches(cell, r);
            }
        }
    }
    return n;
}

// The rooms holding instances of the objects, with how many each.
std::map<std::string, int> Holding(const char* objects) {
    std::map<std::string, int> out;
    for (const qbw::RoomDesc& room : Description().rooms) {
        for (const qbw::InstanceDesc& i : room.instances) {
            if (IsOneOf(i.object, objects)) ++out[room.name];
        }
    }
    return out;
}

const char* const kPlants = "oFlower1|oFlower2|oFlower3|oFlower4|oFlower5|oFlower6|oFlower7|oShrub1|oShrub2|oGrass1|oShroom1|oShroom2|oShroom3";
const char* const kOneWay = "oOneWayWall_Up|oOneWayWall_Down|oOneWayWall_Left|oOneWayWall_Right";
const char* const kMenuRooms[] = {"rmGameSetup", "rmSplashScreen", "rmMainMenu", "rmEnding"};

std::vector<Row> Statements() {
    // clang-format off
    return {
        // The instances that the rooms' tables and texts place, without creation code.
        At("rmSplashScreen", "oFadeMenu", 32, 0),
        At("rmSplashScreen", "oSplashScreen", 0, 0),
        At("rmSplashScreen", "oRenderer", 0, 0),
        At("rmMainMenu", "oMainMenu", 0, 0),
        At("rmMainMenu", "oFadeMenu", 32, 0),
        At("rmMainShaft", "oController", 592, 704),
        At("rmMainShaft", "oWallCrate", 896, 3760),
        At("rmMainShaft", "oBucket", 1024, 0),
        At("rmMainShaft", "oElevatorLight", 880, 3376),
        At("rmMainShaft", "oElevatorLight", 976, 3376),
        At("rmMainShaft", "oElevatorLight", 1024, 3376),
        At("rmMainShaft", "oElevatorLight", 1072, 3376),
        At("rmMainShaft", "oCameraTarget", 1024, 1792).Scaled(7, 4),
        At("rmMainShaft", "oWater", 1232, 2672),
        At("rmMainShaft", "oIntroCutscene", 1024, 1344),
        At("rmMainShaft", "oSunBeams", 1024, 1008),
        At("rmMainShaft", "oNatureSounds", 1024, 1520),
        At("rmFirstRoom", "oController", 256, 400),
        At("rmSecondRoom", "oController", 0, 0),
        At("rmSecondRoom", "oTriggerButton", 416, 512),
        At("rmSecondRoom", "oTriggerButton", 384, 352),
        At("rmSecondRoom", "oTriggerButton", 784, 384),
        At("rmWandRoom", "oController", 0, 0),
        At("rmThirdRoom", "oController", -32, 0),
        At("rmThirdRoom", "oBunnySign", 336, 672),
        At("rmSewerExt", "oController", 0, 0),
        At("rmSewerExt", "oTriggerButton", 384, 576),
        At("rmSewerExt", "oTriggerButton", 656, 608),
        At("rmSewerBonus", "oController", 32, 32),
        At("rmSewerBonus", "oCameraTarget", 512, 672).Scaled(5, 5),
        At("rmSewerBonus", "oCameraTarget", 672, 672).Scaled(5, 5),
        At("rmSewerBonus", "oCameraTarget", 512, 512).Scaled(5, 5),
        At("rmSewerBonus", "oCameraTarget", 672, 512).Scaled(5, 5),
        At("rmSewerBonus", "oCameraTarget", 672, 352).Scaled(5, 5),
        At("rmSewerBonus", "oTriggerButton", 352, 736),
        At("rmSewerBonus", "oTriggerButton", 288, 512),
        At("rmGrassLand2", "oTriggerButton", 960, 704).Turned(90),
        At("rmGrassLand2", "oTriggerButton", 768, 800),
        At("rmGrassLand3", "oTriggerButton", 544, 448).Turned(-90),
        At("rmGrassLand3", "oTriggerButton", 704, 448).Turned(90),
        At("rmGrassLand3", "oCameraTarget", 624, 480),
        At("rmGrassLand3", "oTriggerButton", 368, 352),
        At("rmGrassLand3", "oTriggerButton", 880, 352),
        At("rmGrassLand3A", "oAligner", 448, 528),
        At("rmGrassLand3AB", "oTriggerButton", 256, 400).Turned(-90),
        At("rmGrassLand3AB", "oTriggerButton", 736, 400).Turned(90),
        At("rmGrassLand3AB", "oPickRedKey", 496, 400),
        At("rmGrassLand4", "oSecretWallGrass", 672, 352),
        At("rmGrassLand4", "oSecretBlack", 704, 288),
        At("rmGrassShrine", "oOneWayWall_Up", 720, 640),
        At("rmGrassShrine", "oShrine", 432, 512),
        At("rmGrassShrine", "oMap", 448, 456),
        At("rmGrassSecret", "oPickupGreenKey", 464, 528),
        At("rmGrassBonus", "oPickupGreenArtefact", 528, 544),
        At("rmGrassBonus", "oTriggerButton", 528, 640).Turned(180),
        At("rmGrassBonus", "oTriggerButton", 816, 384).Turned(90),
        At("rmGrassBonus", "oTriggerButton", 272, 416),
        At("rmGrassBonus", "oCameraTarget", 688, 544),
        At("rmGrassBonus", "oCameraTarget", 720, 384),
        At("rmGrassBonus", "oCameraTarget", 528, 384),
        At("rmGrassBonus", "oCameraTarget", 336, 384),
        At("rmGrassBonus", "oCameraTarget", 368, 544),
        At("rmGrassBonus", "oCameraTarget", 528, 544),
        At("rmLibrary1", "oLaserCatcher", 688, 784),
        At("rmLibrary1", "oLaserCatcher", 304, 624),
        At("rmLibrary2", "oLaserCatcher", 272, 688),
        At("rmLibrary2", "oLaserCatcher", 272, 528),
        At("rmLibrary2", "oLaserCatcher", 624, 368),
        At("rmLibrarySecret", "oRepeater", 592, 688),
        At("rmLibrarySecret", "oRepeater", 368, 784),
        At("rmLibrarySecret", "oLaserMaker", 208, 624),
        At("rmLibrary3", "oLaserCatcher", 560, 656),
        At("rmLibrary3", "oLaserCatcher", 368, 432),
        At("rmLibrary4", "oLaserCatcher", 80, 528),
        At("rmLibrary4", "oLaserCatcher", 144, 496),
        At("rmLibrary4", "oLaserCatcher", 528, 656),
        At("rmLibrary4", "oLaserCatcher", 464, 656),
        At("rmLibrary5", "oRepeater", 496, 560),
        At("rmLibrary5", "oLaserCatcher", 592, 624),
        At("rmLibrary5", "oLaserCatcher", 432, 656),
        At("rmLibrary5", "oLaserCatcher", 432, 464),
        At("rmLibrary5", "oLaserCatcher", 400, 496),
        At("rmLibrary5", "oLaserCatcher", 560, 464),
        At("rmLibrary5", "oLaserCatcher", 560, 656),
        At("rmLibrary6", "oCameraTarget", 512, 608),
        At("rmLibraryShrine", "oPickBlueKey", 256, 240),
        At("rmLibraryBonus", "oPickupBlueArtefact", 528, 416),
        At("rmLibraryBonus", "oBlockOnlyWall", 416, 384),
        At("rmLibraryBonus", "oBlockOnlyWall", 416, 416),
        At("rmLibraryBonus", "oBlockOnlyWall", 608, 384),
        At("rmLibraryBonus", "oBlockOnlyWall", 608, 416),
        At("rmLibraryBonus", "oTriggerButton", 528, 448),
        At("rmEnding", "oEndingCutscene", 0, 0),
        At("rmLibrary2A", "oLaserCatcher", 560, 656),
        At("rmLibrary2A", "oLaserCatcher", 560, 528),
        At("rmLibrary2A", "oTriggerButton", 288, 512),
        At("rmLibrary2A", "oLaserCatcher", 560, 400),
        At("rmLibrary2B", "oLaserCatcher", 560, 656),
        At("rmLibrary2B", "oLaserCatcher", 560, 528),
        At("rmLibrary2B", "oLaserCatcher", 560, 400),
        At("rmLibrary2B", "oTriggerButton", 320, 512),
        At("rmLibrary3A", "oBunny", 224, 736),
        At("rmLibrary3A", "oLaserCatcher", 912, 528),
        At("rmLibrary3A", "oLaserCatcher", 432, 688),
        At("rmLibrary3A", "oLaserCatcher", 848, 496),
        At("rmLibrary4A", "oDoor", 528, 928),
        At("rmLibrary4A", "oLaserCatcher", 464, 432),
        At("rmLibrary4A", "oLaserCatcher", 432, 464),
        At("rmLibrary4A", "oLaserCatcher", 624, 592),
        At("rmLibrary4A", "oLaserCatcher", 592, 624),
        At("rmLibrary4A", "oLaserCatcher", 592, 432),
        At("rmLibrary4A", "oLaserCatcher", 464, 624),
        At("rmTest1", "oTriggerButton", 904, 1040),
        At("rmTest1", "oLaserCatcher", 1128, 1056),
        At("rmTest1", "oTriggerButton", 1136, 1200),
        At("rmTest2", "oTriggerButton", 384, 544),
        At("rExplore", "oTriggerButton", 704, 512),
        At("rExplore", "oTriggerButton", 400, 928),
        At("rBegin", "oSunBeam", 448, 0),
        At("rPodium", "oTriggerButton", 384, 544),
        At("rTest_CrateFall", "oTriggerButton", 256, 224),
        At("rLaserBridge", "oLaserCatcher", 304, 272),
        At("rStack2", "oTriggerButton", 704, 608),
        At("rStack2", "oTriggerButton", 320, 576),
        At("rLaserC", "oLaserCatcher", 624, 400),
        At("rLaserC", "oLaserCatcher", 688, 432),
        At("rmGrassBramble", "oDoor", 512, 352),
        At("rmGrassBramble", "oTriggerButton", 864, 480),
        At("room6", "oTriggerButton", 560, 512),
        At("room6", "oTriggerButton", 624, 608),
        At("rSwitchRoom", "oTriggerButton", 368, 576),
        At("rSwitchRoom", "oTriggerButton", 592, 576),
        At("rSwitchRoom", "oTriggerButton", 592, 448),
        At("rSwitchRoom", "oTriggerButton", 368, 384),
        At("rSwitchRoom", "oTriggerButton", 848, 576),
        At("rStack", "oTriggerButton", 768, 512),
        At("rStack", "oTriggerButton", 240, 576),
        // Rooms that hold one thing only.
        In("rmGameSetup", "*", 1), In("rmGameSetup", "oGameSetup", 1),
        In("rmEnding", "*", 1), At("rmEnding", "oEndingCutscene", 0, 0),
        // The seven pickups, each once; the red artefact, whose room no row
        // names, lies behind the main shaft's red key door as the others lie
        // behind theirs.
        Game("oPickupWand", 1), In("rmWandRoom", "oPickupWand", 1),
        Game("oPickRedKey", 1), At("rmGrassLand3AB", "oPickRedKey", 496, 400),
        Game("oPickupGreenKey", 1), At("rmGrassSecret", "oPickupGreenKey", 464, 528),
        Game("oPickBlueKey", 1), At("rmLibraryShrine", "oPickBlueKey", 256, 240),
        Game("oPickupGreenArtefact", 1), At("rmGrassBonus", "oPickupGreenArtefact", 528, 544),
        Game("oPickupBlueArtefact", 1), At("rmLibraryBonus", "oPickupBlueArtefact", 528, 416),
        Game("oPickupRedArtefact", 1), In("rmSewerBonus", "oPickupRedArtefact", 1),
        // Scenery placed once.
        Game("oShrine", 1), At("rmGrassShrine", "oShrine", 432, 512),
        Game("oMap", 1), At("rmGrassShrine", "oMap", 448, 456),
        Game("oBucket", 1), At("rmMainShaft", "oBucket", 1024, 0),
        Game("oIntroCutscene", 1), At("rmMainShaft", "oIntroCutscene", 1024, 1344),
        Game("oSunBeams", 1), At("rmMainShaft", "oSunBeams", 1024, 1008),
        Game("oSunBeam", 1), At("rBegin", "oSunBeam", 448, 0),
        Game("oNatureSounds", 1), At("rmMainShaft", "oNatureSounds", 1024, 1520),
        Game("oFadeMenu", 2), Game("oRenderer", 1), Game("oMainMenu", 1),
        // What no room places.
        Game("oWaterBody", 0), Game("oNatureAmbience", 0), Game("oShader", 0), Game("oTitleTest", 0),
        Game("oMusic", 0), Game("oParSecretWall|oParShadowCaster|oParSolid|oParWall|oParUnit|oParOneWayWall|oParPlant", 0),
        // Drain pipes: fifteen small ones (spread below), one of each large kind.
        Game("oDrainPipeLarge", 1), Game("oDrainPipeLargeGrass", 1),
        // Water: the main shaft's two; sewer channels, grass pools, a library room (below).
        In("rmMainShaft", "oWater", 2),
        At("rmMainShaft", "oWater", 880, 3806).Scaled(9, 0.0625), At("rmMainShaft", "oWater", 1232, 2672),
        // The waterfall column of rmGrassLand3AB: fifteen pieces, two of them at 448 and 464.
        In("rmGrassLand3AB", "oWaterFall", 15), At("rmGrassLand3AB", "oWaterFall", 360, 448),
        At("rmGrassLand3AB", "oWaterFall", 360, 464),
        // Streams of one stretched small tile occur at these heights.
        Game("oWaterFall", kSome).Scaled(1, 1.5), Game("oWaterFall", kSome).Scaled(1, 4.5),
        Game("oWaterFall", kSome).Scaled(1, 8.75),
        // Plants: three grass tufts and one shrub hang from ceilings.
        Game("oGrass1", 3).Turned(180), Game("oShrub1|oShrub2", 1).Turned(180),
        Game("oFlower1|oFlower2|oFlower3|oFlower4|oFlower5|oFlower6|oFlower7|oShroom1|oShroom2|oShroom3", 0).Turned(180),
        // Walls: the invisible wall's strips, the one stretched wall, the spike walls of the bonus room.
        In("rmLibrarySecret", "oWallInvis", 2).Scaled(1, 0.25), Game("oWallInvis", 2),
        Game("oWall", 1).Scaled(1, 20),
        In("rmGrassBonus", "oWall_Spikes_Grass", kSeveral),
        // rmGrassBramble: spike walls, waterfalls, one-way walls, two no-gravity blocks, two repeaters,
        // one button with two lock blocks, two doors.
        In("rmGrassBramble", "oWall_Spikes|oWall_Spikes_Grass", kSeveral),
        In("rmGrassBramble", "oWaterFall|oWaterFallLarge", kSeveral), In("rmGrassBramble", kOneWay, kSeveral),
        In("rmGrassBramble", "oControlBlockNoGrav", 2), In("rmGrassBramble", "oRepeater", 2),
        In("rmGrassBramble", "oTriggerButton", 1), In("rmGrassBramble", "oTriggerLockBlock", 2),
        In("rmGrassBramble", "oDoor", 2), At("rmGrassBramble", "oDoor", 512, 352),
        // rmGrassBonus: the green artefact among spike walls, repeaters, three buttons and their lock blocks.
        In("rmGrassBonus", "oRepeater", kSeveral), In("rmGrassBonus", "oTriggerButton", 3),
        In("rmGrassBonus", "oTriggerLockBlock", 7),
        // rmGrassShrine: the fountain, water and waterfalls; the six hidden platforms, the one more
        // visible, the one under the secret wall; two black secret covers.
        In("rmGrassShrine", "oWater", kSome), In("rmGrassShrine", "oWaterFall|oWaterFallLarge", kSeveral),
        In("rmGrassShrine", "oOneWayWall_Up", 8), At("rmGrassShrine", "oOneWayWall_Up", 720, 640),
        In("rmGrassShrine", "oSecretBlack", 2),
        // rmGrassSecret's and rmLibraryShrine's one-way walls, rmGrassSecret's plants.
        In("rmGrassSecret", kOneWay, kSeveral), In("rmGrassSecret", kPlants, kSeveral),
        In("rmLibraryShrine", kOneWay, kSeveral),
        // rmGrassLand4: a grass secret wall and a black secret cover.
        At("rmGrassLand4", "oSecretWallGrass", 672, 352), At("rmGrassLand4", "oSecretBlack", 704, 288),
        // rmLibrary6's camera region and dust, rmLibrary7's dust and seven small platforms.
        At("rmLibrary6", "oCameraTarget", 512, 608), In("rmLibrary6", "oAmbientDust", 1),
        In("rmLibrary7", "oAmbientDust", 1), In("rmLibrary7", "oOneWayWall_Up", 7).Scaled(0.75, 0.5),
        // rmLibrarySecret: besides its coded instances, 6 block-only walls (7 with the coded one),
        // 2 invisible walls, 2 library secret walls, 2 repeaters, a laser maker, a black cover, a
        // player-only wall, a bunny sign and dust.
        In("rmLibrarySecret", "oBlockOnlyWall", 7), In("rmLibrarySecret", "oSecretWallLibrary", 2),
        In("rmLibrarySecret", "oRepeater", 2), In("rmLibrarySecret", "oLaserMaker", 1),
        At("rmLibrarySecret", "oLaserMaker", 208, 624), In("rmLibrarySecret", "oSecretBlack", 1),
        In("rmLibrarySecret", "oPlayerOnlyWall", 1), In("rmLibrarySecret", "oBunnySign", 1),
        In("rmLibrarySecret", "oAmbientDust", 1), In("rmLibrarySecret", "oSpiderWeb", 33),
        // The wall kinds of two library rooms, each kind in whole runs: rmLibrarySecret's 53 library
        // walls (its floor, ledges and steps); its 23 stone ones are its side walls, 62 cells, as
        // all 115 laid-out cells must stand. rmLibraryBonus's 66 stone walls (its sides and the
        // floor's ends) and 11 grass ones (the floor under the plants); it has 83 laid-out cells, not
        // 109, so its 32 library walls are the key door's ledge and step and the two cells beside the
        // makers at the web row's height, 6 cells.
        In("rmLibrarySecret", "oWall_Library", 53), In("rmLibrarySecret", "oWall", 62),
        In("rmLibrarySecret", "oWall_Grass", 0),
        In("rmLibraryBonus", "oWall", 66), In("rmLibraryBonus", "oWall_Grass", 11),
        In("rmLibraryBonus", "oWall_Library", 6),
        At("rmLibraryBonus", "oWall_Library", 448, 704), At("rmLibraryBonus", "oWall_Library", 512, 672),
        // rmLibraryBonus: besides its coded instances, 10 grass tufts, 8 repeaters, 4 visible block-only
        // walls (13 with the hidden ones), 4, 2 and 1 of the three mushrooms, 2 each of three one-way
        // walls, the button, a flower of each of two kinds, the blue artefact and dust.
        In("rmLibraryBonus", "oGrass1", 10), In("rmLibraryBonus", "oRepeater", 8),
        In("rmLibraryBonus", "oBlockOnlyWall", 13), In("rmLibraryBonus", "oShroom2", 4),
        In("rmLibraryBonus", "oShroom1", 2), In("rmLibraryBonus", "oShroom3", 1),
        In("rmLibraryBonus", "oOneWayWall_Up", 2), In("rmLibraryBonus", "oOneWayWall_Right", 2),
        In("rmLibraryBonus", "oOneWayWall_Left", 2), In("rmLibraryBonus", "oTriggerButton", 1),
        In("rmLibraryBonus", "oFlower1", 1), In("rmLibraryBonus", "oFlower2", 1),
        In("rmLibraryBonus", "oAmbientDust", 1), In("rmLibraryBonus", kPlants, 19),
        In("rmLibraryBonus", "oLaserMaker", 9), In("rmLibraryBonus", "oSpiderWeb", 28),
        At("rmLibraryBonus", "oLaserMaker", 272, 528).Turned(0), At("rmLibraryBonus", "oLaserMaker", 272, 304).Turned(0),
        At("rmLibraryBonus", "oLaserMaker", 400, 656).Turned(90), At("rmLibraryBonus", "oLaserMaker", 656, 656).Turned(90),
        At("rmLibraryBonus", "oLaserMaker", 784, 304).Turned(180), At("rmLibraryBonus", "oLaserMaker", 784, 528).Turned(180),
        At("rmLibraryBonus", "oLaserMaker", 400, 176).Turned(270), At("rmLibraryBonus", "oLaserMaker", 656, 176).Turned(270),
        At("rmLibraryBonus", "oLaserMaker", 528, 112).Turned(270),
        At("rmLibraryBonus", "oControlBlockLaser", 528, 208).Turned(90),
        At("rmLibraryBonus", "oControlBlockLaser", 528, 560).Turned(270),
        // rmLibrary5: two laser makers, two laser blocks, a repeater, six catchers and their six lock blocks.
        In("rmLibrary5", "oLaserMaker", 2), In("rmLibrary5", "oControlBlockLaser", 2),
        In("rmLibrary5", "oRepeater", 1), At("rmLibrary5", "oRepeater", 496, 560),
        In("rmLibrary5", "oLaserCatcher", 6), In("rmLibrary5", "oTriggerLockBlock", 6),
        // rmLibrary2A and rmLibrary2B: each its own repeaters, laser makers, three catchers and a button.
        In("rmLibrary2A", "oRepeater", kSeveral), In("rmLibrary2A", "oLaserMaker", kSeveral),
        In("rmLibrary2A", "oLaserCatcher", 3), In("rmLibrary2A", "oTriggerButton", 1),
        In("rmLibrary2B", "oRepeater", kSeveral), In("rmLibrary2B", "oLaserMaker", kSeveral),
        In("rmLibrary2B", "oLaserCatcher", 3), In("rmLibrary2B", "oTriggerButton", 1),
        // rmLibrary3A's five laser blocks: one at 90, one at 180, three at 0; rmLibrary4A's two at 0 and 180.
        In("rmLibrary3A", "oControlBlockLaser", 5), In("rmLibrary3A", "oControlBlockLaser", 3).Turned(0),
        At("rmLibrary3A", "oControlBlockLaser", 848, 688).Turned(90),
        At("rmLibrary3A", "oControlBlockLaser", 496, 688).Turned(180),
        In("rmLibrary4A", "oControlBlockLaser", 2), In("rmLibrary4A", "oControlBlockLaser", 1).Turned(0),
        In("rmLibrary4A", "oControlBlockLaser", 1).Turned(180),
        // The last room's four lock blocks.
        In("rmSewerExt2", "oTriggerLockBlock", 4),
        // Turned buttons.
        At("rmGrassLand3B", "oTriggerButton", 384, 192).Turned(180),
        // The main shaft's spider web, once; the rest in library rooms (below).
        In("rmMainShaft", "oSpiderWeb", 1), Game("oSpiderWeb", 74),
    };
    // clang-format on
}

TEST(Placements, EveryStatementOfTheGamesDesignHolds) {
    for (const Row& r : Statements()) {
        const int n = Count(r);
        const std::string what = std::string(r.room ? r.room : "the game") + ": " + r.objects +
                                 (r.x != kAny ? " at " + std::to_string(int(r.x)) + ", " + std::to_string(int(r.y)) : "") +
                                 (r.turn != kAny ? " turned " + std::to_string(int(r.turn)) : "");
        if (r.count == kSome) {
            EXPECT_GE(n, 1) << what;
        } else if (r.count == kSeveral) {
            EXPECT_GE(n, 2) << what;
        } else {
            EXPECT_EQ(n, r.count) << what;
        }
    }
}

bool IsPlayRoom(const std::string& name) {
    return std::none_of(std::begin(kMenuRooms), std::end(kMenuRooms), [&](const char* m) { return name == m; });
}
bool IsSewerRoom(const std::string& name) {
    for (const char* n : {"rmFirstRoom", "rmSecondRoom", "rmWandRoom", "rmThirdRoom", "rmSewerExt", "rmSewerBonus"}) {
        if (name == n) return true;
    }
    return false;
}
bool IsGrassRoom(const std::string& name) { return name.rfind("rmGrass", 0) == 0; }
bool IsLibraryRoom(const std::string& name) { return name.rfind("rmLibrary", 0) == 0; }

// Statements of how objects spread over the rooms.
TEST(Placements, ObjectsSpreadOverTheRoomsAsTheDesignSays) {
    // A controller in every play room (all but the set-up, splash, menu and ending
    // rooms), first, but for room1, where a wall comes first.
    for (const qbw::RoomDesc& room : Description().rooms) {
        const int controllers = static_cast<int>(
            std::count_if(room.instances.begin(), room.instances.end(), [](const auto& i) { return i.object == "oController"; }));
        EXPECT_EQ(controllers, IsPlayRoom(room.name) ? 1 : 0) << room.name;
        if (controllers == 0) continue;
        const size_t first = room.name == "room1" ? 1 : 0;
        ASSERT_GT(room.instances.size(), first) << room.name;
        EXPECT_EQ(room.instances[first].object, "oController") << room.name;
        if (first == 1) {
            EXPECT_EQ(room.instances[0].object, "oWall") << room.name;
        }
    }
    // Dust: one in each of 24 play rooms, among them the main shaft, the first sewer rooms and
    // most grass and library rooms.
    const auto dust = Holding("oAmbientDust");
    EXPECT_EQ(dust.size(), 24u);
    int sewer = 0, grass = 0, grassRooms = 0, library = 0, libraryRooms = 0;
    for (const qbw::RoomDesc& room : Description().rooms) {
        const bool has = dust.count(room.name) > 0;
        if (has) {
            EXPECT_EQ(dust.at(room.name), 1) << room.name;
        }
        sewer += has && IsSewerRoom(room.name);
        grassRooms += IsGrassRoom(room.name);
        grass += has && IsGrassRoom(room.name);
        libraryRooms += IsLibraryRoom(room.name);
        library += has && IsLibraryRoom(room.name);
    }
    EXPECT_TRUE(dust.count("rmMainShaft"));
    EXPECT_GE(sewer, 2);
    EXPECT_GT(2 * grass, grassRooms);
    EXPECT_GT(2 * library, libraryRooms);
    // Fifteen small drain pipes in ten rooms.
    const auto pipes = Holding("oDrainPipe");
    EXPECT_EQ(pipes.size(), 10u);
    int pipeCount = 0;
    for (const auto& [room, n] : pipes) pipeCount += n;
    EXPECT_EQ(pipeCount, 15);
    // The super secret once in each of 26 rooms.
    const auto secrets = Holding("oSuperSecret");
    EXPECT_EQ(secrets.size(), 26u);
    for (const auto& [room, n] : secrets) EXPECT_EQ(n, 1) << room;
    // Spider webs in the main shaft and library rooms only.
    for (const auto& [room, n] : Holding("oSpiderWeb")) EXPECT_TRUE(room == "rmMainShaft" || IsLibraryRoom(room)) << room;
    // Water in the main shaft, sewer channels, grass pools and a library room.
    const auto water = Holding("oWater");
    EXPECT_TRUE(water.count("rmMainShaft"));
    EXPECT_TRUE(std::any_of(water.begin(), water.end(), [](const auto& w) { return IsSewerRoom(w.first); }));
    EXPECT_TRUE(std::any_of(water.begin(), water.end(), [](const auto& w) { return IsGrassRoom(w.first); }));
    EXPECT_TRUE(std::any_of(water.begin(), water.end(), [](const auto& w) { return IsLibraryRoom(w.first); }));
    // The stretched wall stands in one room; the saved units without a tag of their own only in test rooms.
    int stretchedRooms = 0;
    for (const qbw::RoomDesc& room : Description().rooms) {
        stretchedRooms += std::any_of(room.instances.begin(), room.instances.end(),
                                      [](const auto& i) { return i.object == "oWall" && i.scaleY == 20; });
    }
    EXPECT_EQ(stretchedRooms, 1);
    const std::set<std::string> testRooms = {"rmTest1", "rmTest2", "rExplore", "rPodium", "rTest_CrateFall",
                                             "rLaserBridge", "rStack2", "rLaserC", "room6", "rSwitchRoom", "rStack"};
    for (const auto& [room, n] : Holding("oControlBlockSpike|oControlBlockPowered")) EXPECT_TRUE(testRooms.count(room)) << room;
    // Two doors without creation code.
    int bare = 0;
    for (const qbw::RoomDesc& room : Description().rooms) {
        for (const qbw::InstanceDesc& i : room.instances) bare += i.object == "oDoor" && i.code.empty();
    }
    EXPECT_EQ(bare, 2);
    // Every invisible wall a strip a quarter high; the player-only wall, the crate and the aligner
    // unscaled; every laser maker turned by a quarter turn.
    for (const qbw::RoomDesc& room : Description().rooms) {
        for (const qbw::InstanceDesc& i : room.instances) {
            const std::string where = room.name + " " + std::to_string(i.id);
            if (i.object == "oWallInvis") {
                EXPECT_TRUE(i.scaleX == 1 && i.scaleY == 0.25f) << where;
            }
            if (IsOneOf(i.object, "oPlayerOnlyWall|oWallCrate|oAligner")) {
                EXPECT_TRUE(i.scaleX == 1 && i.scaleY == 1) << where;
            }
            if (i.object == "oLaserMaker") {
                EXPECT_EQ(std::fmod(i.rotation, 90), 0) << where;
            }
        }
    }
}

// The 32-pixel wall cells of a room: its laid-out walls and its placed wall
// cells (unscaled walls of the wall objects).
std::set<std::pair<int32_t, int32_t>> WallCells(const qbw::RoomDesc& room) {
    std::set<std::pair<int32_t, int32_t>> cells;
    for (const auto& run : room.walls.runs) {
        for (int32_t c = 0; c < run[2]; ++c) {
            for (int32_t r = 0; r < run[3]; ++r) cells.insert({run[0] + 32 * c, run[1] + 32 * r});
        }
    }
    for (const qbw::InstanceDesc& i : room.instances) {
        if (IsOneOf(i.object, "oWall|oWall_Grass|oWall_Library") && i.scaleX == 1 && i.scaleY == 1) cells.insert({i.x, i.y});
    }
    return cells;
}

// Whether any wall cell meets the rectangle (both corners included).
bool MeetsWall(const std::set<std::pair<int32_t, int32_t>>& cells, double x0, double y0, double x1, double y1) {
    for (const auto& [cx, cy] : cells) {
        if (cx <= x1 && cx + 31 >= x0 && cy <= y1 && cy + 31 >= y0) return true;
    }
    return false;
}

bool IsCell(const std::set<std::pair<int32_t, int32_t>>& cells, double x, double y) {
    const auto floor32 = [](double v) { return static_cast<int32_t>(std::floor(v / 32)) * 32; };
    return cells.count({floor32(x), floor32(y)}) > 0;
}

// A rectangle's side lies against a wall cell's face.
bool AgainstWall(const std::set<std::pair<int32_t, int32_t>>& cells, double x, double y, double w, double h) {
    for (const auto& [cx, cy] : cells) {
        const bool beside = (cx + 32 == x || cx == x + w) && cy < y + h && cy + 32 > y;
        const bool over = (cy + 32 == y || cy == y + h) && cx < x + w && cx + 32 > x;
        if (beside || over) return true;
    }
    return false;
}

// The black covers the layout placed in a room: each against a wall cell, a
// secret wall's cell (which looks like wall) or a cover that is itself so,
// and none meeting a wall; so they read as a dark hollow of the wall and not
// as a box in the open.
void ExpectCoversHideANookAgainstWall(const qbw::RoomDesc& room, const std::set<std::pair<int32_t, int32_t>>& cells) {
    std::vector<const qbw::InstanceDesc*> covers;
    auto dark = cells;
    const auto addCells = [&dark](const qbw::InstanceDesc& i) {
        for (int32_t c = 0; c < std::lround(i.scaleX); ++c) {
            for (int32_t r = 0; r < std::lround(i.scaleY); ++r) dark.insert({i.x + 32 * c, i.y + 32 * r});
        }
    };
    for (const qbw::InstanceDesc& i : room.instances) {
        if (i.authored && i.object == "oSecretBlack") covers.push_back(&i);
        if (IsOneOf(i.object, "oSecretWallSewer|oSecretWallGrass|oSecretWallLibrary")) addCells(i);
    }
    if (covers.empty()) return;
    std::vector<bool> placed(covers.size(), false);
    for (bool more = true; more;) {
        more = false;
        for (size_t k = 0; k < covers.size(); ++k) {
            const qbw::InstanceDesc& c = *covers[k];
            if (placed[k] || !AgainstWall(dark, c.x, c.y, 32 * c.scaleX, 32 * c.scaleY)) continue;
            placed[k] = more = true;
            addCells(c);
        }
    }
    for (size_t k = 0; k < covers.size(); ++k) {
        const qbw::InstanceDesc& c = *covers[k];
        const std::string where = room.name + " oSecretBlack " + std::to_string(c.id);
        EXPECT_TRUE(placed[k]) << where << " stands in the open";
        EXPECT_FALSE(MeetsWall(cells, c.x, c.y, c.x + 32 * c.scaleX - 1, c.y + 32 * c.scaleY - 1)) << where;
    }
}

// The pieces the layout placed stand where they do their work: plants stand
// on ground or hang from ceilings, drain pipes sit against walls, falls run
// from a pipe down into a pool that rests on a floor, a splash maker stands
// on a pool's surface under a fall, and black covers hide a nook against
// wall; the stretched wall lies inside other walls, so no player meets a
// wall that is not drawn; grass walls in a room of other walls lie under its
// plants.
TEST(Placements, TheLayoutsPiecesStandWhereTheyWork) {
    int plants = 0, pipes = 0, falls = 0, pools = 0, splashes = 0;
    for (const qbw::RoomDesc& room : Description().rooms) {
        const auto cells = WallCells(room);
        ExpectCoversHideANookAgainstWall(room, cells);
        std::vector<const qbw::InstanceDesc*> water, smallFalls, largeFalls;
        for (const qbw::InstanceDesc& i : room.instances) {
            if (i.object == "oWater") water.push_back(&i);
            if (i.object == "oWaterFall") smallFalls.push_back(&i);
            if (i.object == "oWaterFallLarge") largeFalls.push_back(&i);
        }
        for (const qbw::InstanceDesc& i : room.instances) {
            if (!i.authored) continue;
            const std::string where = room.name + " " + i.object + " " + std::to_string(i.id);
            if (IsOneOf(i.object, kPlants)) {
                ++plants;
                const double half = i.object == "oFlower7" ? 16 : 8;
                const double tall = IsOneOf(i.object, "oFlower7|oShrub1|oShrub2") ? 32 : 16;
                if (i.rotation == 180) {  // hanging: its foot on a ceiling's underside
                    EXPECT_TRUE(IsCell(cells, i.x, i.y - 1)) << where;
                    EXPECT_FALSE(MeetsWall(cells, i.x - half, i.y, i.x + half - 1, i.y + tall - 1)) << where;
                } else {  // standing: its foot on a floor's top
                    EXPECT_EQ(i.rotation, 0) << where;
                    EXPECT_TRUE(IsCell(cells, i.x - half, i.y) && IsCell(cells, i.x + half - 1, i.y)) << where;
                    EXPECT_FALSE(MeetsWall(cells, i.x - half, i.y - tall, i.x + half - 1, i.y - 1)) << where;
                }
            }
            if (IsOneOf(i.object, "oDrainPipe|oDrainPipeLarge|oDrainPipeLargeGrass")) {
                ++pipes;
                const double size = i.object == "oDrainPipe" ? 32 : 64;
                EXPECT_TRUE(AgainstWall(cells, i.x, i.y, size, size)) << where;
                EXPECT_FALSE(MeetsWall(cells, i.x, i.y, i.x + size - 1, i.y + size - 1)) << where;
                // Its fall: small pieces from 8 in and 32 down, or large tiles from its bottom,
                // each starting where the one above ends, down to a pool's surface.
                const bool small = size == 32;
                const double fx = small ? i.x + 8 : i.x;
                double y = i.y + size;
                for (bool more = true; more;) {
                    more = false;
                    for (const qbw::InstanceDesc* f : small ? smallFalls : largeFalls) {
                        if (f->x == fx && f->y == y) {
                            y += (small ? 16 : 32) * f->scaleY;
                            more = true;
                            ++falls;
                        }
                    }
                }
                EXPECT_GT(y, i.y + size) << where << " has no fall";
                const qbw::InstanceDesc* pool = nullptr;
                for (const qbw::InstanceDesc* w : water) {
                    if (w->y <= y && w->y + 32 * w->scaleY >= y && w->x <= fx && w->x + 32 * w->scaleX >= fx + (small ? 16 : 64)) pool = w;
                }
                ASSERT_NE(pool, nullptr) << where << ": its fall, down to " << y << ", ends in no pool";
                // Splash makers on the pool's surface under the fall's middle (up to three, 16 apart,
                // under a large fall).
                int makers = 0;
                for (const qbw::InstanceDesc& m : room.instances) {
                    if (m.object != "oSplashMaker" || m.y != pool->y) continue;
                    makers += small ? m.x == fx + 8 : (m.x == fx + 16 || m.x == fx + 32 || m.x == fx + 48);
                }
                EXPECT_GE(makers, 1) << where;
                EXPECT_LE(makers, 3) << where;
            }
            if (i.object == "oWater") {
                ++pools;
                const double bottom = i.y + 32 * i.scaleY;
                EXPECT_FALSE(MeetsWall(cells, i.x, i.y, i.x + 32 * i.scaleX - 1, bottom - 1)) << where;
                // On a floor: wall cells, or the tops of one-way platforms (as under the shrine's fountain).
                for (double x = i.x; x < i.x + 32 * i.scaleX; x += 16) {
                    bool platform = false;
                    for (const qbw::InstanceDesc& p : room.instances) {
                        platform |= p.object == "oOneWayWall_Up" && p.y == bottom && p.x - 16 <= x && x < p.x + 16;
                    }
                    EXPECT_TRUE(IsCell(cells, x, bottom) || platform) << where << " at " << x;
                }
            }
            if (i.object == "oSplashMaker") {
                ++splashes;
                bool onPool = false, underFall = false;
                for (const qbw::InstanceDesc* w : water) onPool |= w->y == i.y && w->x <= i.x && w->x + 32 * w->scaleX >= i.x;
                for (const qbw::InstanceDesc* f : smallFalls) underFall |= f->x + 8 == i.x && f->y < i.y;
                for (const qbw::InstanceDesc* f : largeFalls) underFall |= f->x + 16 <= i.x && i.x <= f->x + 48 && f->y < i.y;
                EXPECT_TRUE(onPool && underFall) << where;
            }
            if (i.object == "oWall" && i.scaleY != 1) {
                for (double y = i.y; y < i.y + 32 * i.scaleY; y += 32) EXPECT_TRUE(IsCell(cells, i.x, y)) << where << " at " << y;
            }
        }
    }
    // Grass walls laid in a room of another kind are the ground of its plants: a plant stands on each cell.
    int grassCells = 0;
    for (const qbw::RoomDesc& room : Description().rooms) {
        if (room.walls.object == "oWall_Grass") continue;
        for (size_t k = 0; k < room.walls.runs.size(); ++k) {
            if (room.walls.kinds[k] != "oWall_Grass") continue;
            const auto& run = room.walls.runs[k];
            for (int32_t c = 0; c < run[2] * run[3]; ++c, ++grassCells) {
                const int32_t x = run[0] + 32 * (c % run[2]), y = run[1] + 32 * (c / run[2]);
                const bool planted = std::any_of(room.instances.begin(), room.instances.end(), [&](const qbw::InstanceDesc& p) {
                    return IsOneOf(p.object, kPlants) && p.rotation == 0 && p.y == y && p.x >= x && p.x < x + 32;
                });
                EXPECT_TRUE(planted) << room.name << " grass wall at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(grassCells, 11);
    EXPECT_GE(plants, 20);
    EXPECT_EQ(pipes, 17);
    EXPECT_GE(falls, 17);
    EXPECT_GE(pools, 17);
    EXPECT_GE(splashes, 17);
}

}  // namespace
