// The runner on a writer-made game whose last step asks for an asynchronous
// save and ends the game, and whose Game End event asks for another: no
// async stage comes after either, and both files are written all the same.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace qbtest {
namespace {

int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    EXPECT_TRUE(a.ok) << a.error;
    return qbw::AddAssembledCode(g, name, a);
}

// b = buffer_base64_decode(base64); buffer_save_async(b, name, 0, 3);
// buffer_delete(b): the save holds its own copy of the bytes. The first
// argument is pushed last.
std::string SaveOf(const char* base64, const char* name) {
    return std::string("push.s \"") + base64 + "\"\nconv.s.v\ncall.i buffer_base64_decode 1\npop.v.v self.b\n" +
           "push.i 3\nconv.i.v\npush.i 0\nconv.i.v\npush.s \"" + name + "\"\nconv.s.v\npush.v self.b\n" +
           "call.i buffer_save_async 4\npopz.v\npush.v self.b\ncall.i buffer_delete 1\npopz.v\n";
}

TEST(AsyncSaveProcess, SavesAskedForInTheLastStepAndAtGameEndAreWritten) {
    TempDir dir;
    qbw::GameData g;
    const int o = g.AddObject("obj_saver");
    g.objects[size_t(o)].events.push_back(
        {qbw::kEvStep, 0, AddCode(g, "qbl_Object_obj_saver_Step_0", SaveOf("YWJj", "step.dat") + "call.i game_end 0\npopz.v\n")});
    g.objects[size_t(o)].events.push_back({qbw::kEvOther, 3, AddCode(g, "qbl_Object_obj_saver_Other_3", SaveOf("eHl6", "end.dat"))});
    const int room = g.AddRoom("room_main");
    g.AddInstance(room, o, 16, 16);
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const ProcessResult r = RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-debugoutput", dir.file("debug.log"), "-game", dir.file("game.win")}, dir.path(),
        {"XDG_DATA_HOME=" + dir.file("data"), "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    ASSERT_EQ(r.exitCode, 0) << r.err << ReadFile(dir.file("debug.log"));
    const std::string area = dir.file("data/" + g.header.gameName) + "/default/";
    EXPECT_EQ(ReadFile(area + "step.dat"), "abc") << ReadFile(dir.file("debug.log"));
    EXPECT_EQ(ReadFile(area + "end.dat"), "xyz");
}

}  // namespace
}  // namespace qbtest
