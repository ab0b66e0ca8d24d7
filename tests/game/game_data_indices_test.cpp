// The game's data file keeps every index the game's code relies on, and its
// compiled entries are numbered as the compiled game expects: scripts, then
// object events, then the 747 room creation codes at 542-1288.
#include <set>
#include <string>

#include "game_data_fixture.h"
#include "runner/core/code.h"
#include "runner/data_file/asset_tables.h"
#include "runner/object/object.h"
#include "runner/object/script_table.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/sprite/font_table.h"

namespace {

using game_test::Game;
using game_test::ReloadGame;

TEST(GameData, LoadsWithoutDamageAndMatchesItsDescription) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    // Game() reads the description once and keeps its error; ReloadGame loads only the data file
    // again, so this is checked apart from it.
    ASSERT_TRUE(Game().descError.empty()) << Game().descError;
    const qbw::GameDescription& d = Game().desc;
    EXPECT_EQ(Room_Count(), 55);
    EXPECT_EQ(Object_Count(), static_cast<int>(d.objects.size()));
    EXPECT_EQ(Game().Records("SPRT").size(), d.sprites.size());
    EXPECT_EQ(Game().Records("SOND").size(), 257u);
    for (int i = 0; i < Room_Count(); ++i) EXPECT_EQ(Room_Name(i), d.rooms[static_cast<size_t>(i)].name) << i;
    for (int i = 0; i < Object_Count(); ++i) EXPECT_EQ(Object_Name(i), d.objects[static_cast<size_t>(i)].name) << i;
}

TEST(GameData, PinnedIndices) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const std::pair<int, const char*> rooms[] = {{0, "rmGameSetup"}, {1, "rmSplashScreen"}, {2, "rmMainMenu"},
                                                 {3, "rmMainShaft"}, {4, "rmFirstRoom"},    {29, "rmLibraryBonus"},
                                                 {31, "rmLibrary2A"}, {53, "rStack"},       {54, "rmSewerExt2"}};
    // Both sides are C strings, so the text must be compared; EXPECT_EQ would compare the
    // pointers.
    for (const auto& [i, name] : rooms) EXPECT_STREQ(Room_Name(i), name) << i;
    // These rooms only have to exist, since Room_Find gives their index by name. Their numbers are
    // left free.
    for (const char* named : {"rmEnding", "rBegin", "room1"}) EXPECT_GE(Room_Find(named), 0) << named;
    // Guards the two reads below. Rooms 0 and 1 must also come first in the room order, which is
    // held apart from the index order.
    ASSERT_GE(Room_Order().size(), 2u);
    EXPECT_EQ(Room_Order()[0], 0);
    EXPECT_EQ(Room_Order()[1], 1);

    const std::pair<int, const char*> objects[] = {
        {0, "oController"},        {3, "oCamera"},           {18, "oEndingCutscene"},   {19, "oEndPlayer"},
        {20, "oEndBunny"},         {21, "oEndBucket"},       {24, "oControlBlock"},     {63, "oBucket"},
        {64, "oBucketFront"},      {65, "oSecretWallSewer"}, {66, "oSecretWallGrass"},  {67, "oSecretWallLibrary"},
        {68, "oSecretBlack"},      {69, "oCameraTarget"},    {95, "oParticleSparkle"},  {96, "oParticlePuff"},
        {97, "oParticleFire"},     {98, "oParticleSplash"},  {99, "oParticleBigPuff"},  {107, "oElevatorLight"},
        {108, "oWallEyeRed"},      {109, "oWallEyeBlue"},    {110, "oWallEyeGreen"},    {111, "oWallEyeOrange"},
        {123, "oShootPrompt"},     {124, "oJumpPrompt"},     {126, "oAmbientDust"}};
    for (const auto& [i, name] : objects) EXPECT_STREQ(Object_Name(i), name) << i;

    EXPECT_EQ(Game().RecordName("SPRT", 129), "sDoorOut_Sewer");
    EXPECT_EQ(Game().RecordName("SPRT", 168), "sTitleCharacters");
    const std::pair<int, const char*> sounds[] = {{0, "FX_SAVE"},       {205, "musPianoTheme"}, {206, "musMainTheme"},
                                                  {207, "musShrineTheme"}, {208, "musGrassTheme"}, {209, "musLibrary"},
                                                  {210, "musWell_1"},     {211, "musWell_2"},     {212, "musWell_3"},
                                                  {213, "musEnding"},     {214, "musMainMenu"},   {256, "soEnd_Bucket_Crash"}};
    for (const auto& [i, name] : sounds) EXPECT_EQ(Game().RecordName("SOND", static_cast<size_t>(i)), name) << i;
    EXPECT_EQ(Game().RecordName("SHDR", 0), "shShadows");
    EXPECT_EQ(Game().RecordName("SHDR", 1), "shGameBoy");
    EXPECT_EQ(Game().Records("SHDR").size(), 6u);
    // The desktop GLSL fragment text of the shadow shader is ours, not the pass-through.
    const uint32_t shadows = Game().Records("SHDR")[0];
    // The shader's text offsets start 8 bytes into its record, 4 bytes each, so slot 3 is at byte
    // 20.
    const std::string fragment = Game().Str(Game().U32(shadows + 8 + 4 * 3));
    // A search from the end limited to position 0 matches only at the start, so this asks whether
    // the text begins with the version line.
    EXPECT_EQ(fragment.rfind("#version 120\n", 0), 0u);
    EXPECT_NE(fragment.find("if (texel.a < 0.9) discard;"), std::string::npos) << fragment;
    EXPECT_EQ(Game().RecordName("AGRP", 0), "audiogroup_default");
    EXPECT_EQ(Game().RecordName("AGRP", 1), "AG_SFX");
    EXPECT_EQ(Game().RecordName("AGRP", 2), "AG_MUS");
    EXPECT_EQ(Font_Count(), 2);
    EXPECT_GE(Font_Find("fntCreditsSmall"), 0);
    EXPECT_GE(Font_Find("fntCreditsLarge"), 0);
}

// Record order inside each room: ascending ids, the controller first where
// there is one (in room1 second, after a wall).
TEST(GameData, RoomRecordsAscendWithTheControllerFirst) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    const int controller = Object_Find("oController");
    for (int r = 0; r < Room_Count(); ++r) {
        const CRoom* room = Room_Template(r);
        ASSERT_NE(room, nullptr) << r;
        // Starts again for each room. As the first id must exceed 0 and each next one the last,
        // ids are positive and none repeats within a room.
        int32_t last = 0;
        for (size_t n = 0; n < room->m_instanceRecords.size(); ++n) {
            const uint8_t* rec = room->m_instanceRecords[n];
            int32_t id, object;
            // A record holds x, y, object and id, four bytes each, and then its creation code at
            // byte 16. memcpy reads them without relying on alignment.
            std::memcpy(&object, rec + 8, 4);
            std::memcpy(&id, rec + 12, 4);
            EXPECT_GT(id, last) << Room_Name(r) << " record " << n;
            last = id;
            // room1, which no door leads into, places a wall before it.
            if (object == controller) {
                // This runs for each controller record, so a second controller in a room fails
                // too, while a room without one passes.
                EXPECT_EQ(n, std::string(Room_Name(r)) == "room1" ? 1u : 0u) << Room_Name(r);
            }
        }
    }
}

// Every compiled entry 0..1288 is used exactly once: 176 scripts, 366 object
// events, then the creation codes in room and record order with their names.
TEST(GameData, CompiledEntriesCoverTheTableInOrder) {
    ASSERT_TRUE(ReloadGame()) << Game().error.Message();
    // A multiset keeps repeats. A plain set would drop an index used twice and hide it from the
    // checks at the end.
    std::multiset<int32_t> used;
    const int scripts = Script_Count();
    EXPECT_EQ(scripts, 176);
    for (int i = 0; i < scripts; ++i) {
        const CScript* s = Script_Data(i);
        ASSERT_NE(s, nullptr);
        EXPECT_LT(s->GetCodeIndex(), 176);
        used.insert(s->GetCodeIndex());
    }
    int events = 0;
    for (int o = 0; o < Object_Count(); ++o) {
        const CObject* obj = Object_Data(o);
        for (int t = 0; obj && t < kEventTypeCount; ++t) {
            for (int n = 0; n < obj->m_events[t].count; ++n) {
                const CEvent* e = obj->m_events[t].events[n];
                // An event slot may be empty or have no code; such slots use no compiled entry and
                // are not counted.
                if (!e || !e->m_code) continue;
                ++events;
                // Object events take the block after the scripts: 176 + 366 = 542, the first
                // creation code.
                EXPECT_GE(e->m_code->m_index, 176);
                EXPECT_LT(e->m_code->m_index, 542);
                used.insert(e->m_code->m_index);
            }
        }
    }
    EXPECT_EQ(events, 366);

    std::vector<std::string> names;
    // Follows the room order, not the room index, because the creation codes are numbered in that
    // order.
    for (int r : Room_Order()) {
        const CRoom* room = Room_Template(r);
        for (const uint8_t* rec : room->m_instanceRecords) {
            int32_t code;
            std::memcpy(&code, rec + 16, 4);
            // A negative value means the instance has no creation code, so it takes no number.
            if (code < 0) continue;
            // The names gathered so far give the next number: the first code must be 542, and the
            // 747th 542 + 746 = 1288.
            EXPECT_EQ(code, 542 + static_cast<int32_t>(names.size()));
            used.insert(code);
            names.push_back("qbl_RoomCC_" + std::string(Room_Name(r)) + "_" + std::to_string(code) + "_Create");
        }
    }
    // Must stop the test on a wrong count, since front() and back() need a list that is not empty.
    ASSERT_EQ(names.size(), 747u);
    EXPECT_EQ(names.front(), "qbl_RoomCC_rmMainShaft_542_Create");
    EXPECT_EQ(names.back(), "qbl_RoomCC_rStack_1288_Create");
    std::vector<std::string> described;
    for (const qbw::RoomDesc& room : Game().desc.rooms) {
        for (const qbw::InstanceDesc& inst : room.instances) {
            if (!inst.code.empty()) described.push_back(inst.code);
        }
    }
    // The description is walked in its own room order and the file in Room_Order, so the two must
    // agree on the sequence of codes as well as on the names.
    EXPECT_EQ(names, described);
    // 176 scripts, 366 events and 747 creation codes make 1289.
    ASSERT_EQ(used.size(), 1289u);
    int32_t want = 0;
    // The multiset yields its values in ascending order, so they must count up from 0. A repeated
    // 5 would turn up where 6 is wanted, and a gap shows at the first number after it.
    for (int32_t code : used) EXPECT_EQ(code, want++);
}

}  // namespace
