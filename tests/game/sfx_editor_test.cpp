// oSFXEditor: shown by "M", taking the pointer only in debug mode; rows
// selected by press (plain, Control, Shift), gains set by the slider, and a
// release that applies, previews and stores the selection in "sfx.ini".
#include <filesystem>
#include <set>
#include <string>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "platform/dialog/dialog.h"
#include "runner/core/variables.h"
#include "runner/graphics/device.h"
#include "runner/graphics/graphics_services.h"
#include "runner/run/startup.h"
#include "runner/input/window_input.h"
#include "runner/library/dialogs.h"
#include "runner/library/ini_builtins.h"
#include "runner/library/load_save.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "support/test_support.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

constexpr int kPanelX = 400, kPanelY = 32;
// The pointer's y over list row r while the list is not scrolled.
int RowY(int r) { return kPanelY + 16 + 16 * r + 8; }

class SfxEditor : public game_test::GameAudioTest {
protected:
    void SetUp() override {
        s_saveArea = dir.file("save") + "/";
        std::filesystem::create_directories(s_saveArea);
        savedFolders = LoadSave_FolderHooks();
        editor = room.Place("oSFXEditor", 0, 0);
        room.Preset("debugMode", 1);
        room.Preset("displayWidth", 1280);
        room.Preset("displayHeight", 720);
        room.Preset("font", -1);
        // The sounds are prepared before the room starts: the editor lists them in its create event.
        room.BeforeFirstRoom([] {
            LoadSave_FolderHooks() = {[]() -> const std::string& { return s_saveArea; },
                                      []() -> const std::string& { return s_saveArea; },
                                      []() -> const std::string& { return s_saveArea; }};
            // The panel draws into a surface: a window and device on the offscreen driver.
            ASSERT_TRUE(Runner_CreateWindow());
            SND_Init();
            ASSERT_TRUE(Sound_Prepare());
            Audio_Prepare();
        });
        IO_WindowState() = WindowInputState();
        IO_WindowState().firstCopy = false;
    }
    void TearDown() override {
        Ini_CloseOpen();
        IO_WindowState() = WindowInputState();
        LoadSave_FolderHooks() = savedFolders;
        GR_D3D_Release();
        GR_Window_Destroy();
        g_D3D = GR_D3DState();
        game_test::GameAudioTest::TearDown();
    }
    void Begin() {
        Audio_SetEnabled(true);
        SoundHardware_SetOutput(&qbtest::LoopbackOutput());
        room.Start();
    }
    void Key(int key, bool down) {
        if (down) {
            IO_OnKeyDown(&key, 0, false);
        } else {
            IO_OnKeyUp(&key);
        }
    }
    // Shows the panel with "M".
    void Show() {
        Key(77, true);
        room.Frames(1);
        Key(77, false);
        room.Frames(1);
    }
    // A press and, a frame later, a release at one point.
    void Click(int x, int y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(1, x, y);
        room.Frames(1);
        IO_OnMouseUp(1, x, y);
        room.Frames(1);
    }
    double Element(const char* var, int n) {
        RValue r{};
        r.kind = VALUE_UNSET;
        Variable_GetValue(room.Instance(editor), Variable_GetIdByName(var), n, &r);
        const double d = RValue_ToReal(&r);
        RValue_Free(&r);
        return d;
    }
    std::vector<double> Selection() {
        std::vector<double> s;
        for (int n = 0; n < room.Get(editor, "selectCount"); ++n) s.push_back(Element("select", n));
        return s;
    }
    double Gain(int sound) { return CallByName(room, editor, "audio_sound_get_gain", {double(sound)}); }
    std::string SfxIni() { return qbtest::ReadFile(s_saveArea + "sfx.ini"); }
    // The file's key lines under its one "[SFX]" section, in any order.
    std::set<std::string> SfxKeys() {
        std::set<std::string> keys;
        std::string text = SfxIni();
        EXPECT_EQ(text.rfind("[SFX]\r\n", 0), 0u) << text;
        for (size_t at = text.find("\r\n"); at != std::string::npos;) {
            const size_t next = text.find("\r\n", at + 2);
            if (next == std::string::npos) break;
            keys.insert(text.substr(at + 2, next - at - 2));
            at = next;
        }
        return keys;
    }

    qbtest::TempDir dir;
    LoadSaveFolderHooks savedFolders;
    static inline std::string s_saveArea;
    GameRoom room;
    int32_t editor = -1;
};

// With no file every row holds 0.3; a press and release on a name selects
// that row, plays it at its gain, stores it, and the preview stops after 120 steps.
TEST_F(SfxEditor, ANameClickPreviewsAndStoresThatRow) {
    Begin();
    EXPECT_EQ(room.Get(editor, "sfxCount"), 257);
    for (const int r : {0, 5, 256}) EXPECT_DOUBLE_EQ(Element("sfxVol", r), 0.3) << r;
    EXPECT_EQ(room.Get(editor, "debug"), 0);
    Show();
    EXPECT_EQ(room.Get(editor, "debug"), 1);
    Click(kPanelX + 50, RowY(5));
    EXPECT_EQ(Selection(), std::vector<double>{5});
    EXPECT_NEAR(Gain(5), 0.3, 1e-6);
    const double voice = room.Get(editor, "soundCurrent");
    EXPECT_NE(voice, 0);
    EXPECT_EQ(CallByName(room, editor, "audio_is_playing", {voice}), 1);
    EXPECT_EQ(SfxIni(), "[SFX]\r\nsoBlock_Jump_Water_1=\"0.300000\"\r\n");
    EXPECT_EQ(Element("alarm", 0), 120);
    room.Frames(119);
    EXPECT_EQ(Element("alarm", 0), 1);
    room.Frames(1);
    EXPECT_EQ(CallByName(room, editor, "audio_is_playing", {voice}), 0);
}

// Plain, Control and Shift presses build the selection; the slider sets
// every selected row in 0.05 steps, clamped to 0..1; the release stores them.
TEST_F(SfxEditor, PressesSelectRowsAndTheSliderSetsTheirGains) {
    Begin();
    Show();
    Click(kPanelX + 50, RowY(5));
    Key(17, true);
    Click(kPanelX + 50, RowY(9));
    Click(kPanelX + 50, RowY(9));
    Key(17, false);
    EXPECT_EQ(Selection(), (std::vector<double>{5, 9, 9})) << "Control appends, also a row already selected";
    Key(16, true);
    Click(kPanelX + 50, RowY(7));
    EXPECT_EQ(Selection(), (std::vector<double>{5, 9, 9, 8, 7})) << "Shift: from the last row towards the pressed one";
    Click(kPanelX + 50, RowY(7));
    EXPECT_EQ(Selection().size(), 5u) << "Shift on the last selected row appends nothing";
    Key(16, false);
    Click(kPanelX + 200, RowY(3));
    EXPECT_EQ(Selection().size(), 5u) << "a plain press on the slider keeps the selection";
    for (const int r : {5, 9, 8, 7}) EXPECT_NEAR(Element("sfxVol", r), 0.35, 1e-9) << r;
    Click(kPanelX + 50, RowY(2));
    EXPECT_EQ(Selection(), std::vector<double>{2});
    for (int n = 1; n < 5; ++n) EXPECT_EQ(Element("select", n), -1) << n;

    // Press on row 2's name, then hold across the slider column.
    IO_OnMouseMove(kPanelX + 50, RowY(2));
    IO_OnMouseDown(1, kPanelX + 50, RowY(2));
    room.Frames(1);
    const struct {
        int dx;
        double gain;
    } kSlider[] = {{148, 0}, {152, 0.05}, {155, 0.05}, {162, 0.1}, {218, 0.5}, {288, 1}, {310, 1}, {147, 0}, {232, 0.6}};
    for (const auto& c : kSlider) {
        IO_OnMouseMove(kPanelX + c.dx, RowY(2));
        room.Frames(1);
        EXPECT_NEAR(Element("sfxVol", 2), c.gain, 1e-9) << c.dx;
    }
    EXPECT_NEAR(room.Get(editor, "ssV"), 0.6, 1e-9);
    IO_OnMouseUp(1, kPanelX + 232, RowY(2));
    room.Frames(1);
    EXPECT_NEAR(Gain(2), 0.6, 1e-6) << "the raw gain, no master volume";
    // The press on the slider set the four rows then selected to
    // round(52 / 7) / 20 = 0.35; every release stored its rows.
    EXPECT_EQ(SfxKeys(), (std::set<std::string>{"soBlock_Jump_Water_1=\"0.350000\"", "soBlock_Land_2=\"0.350000\"",
                                                "soBlock_Land_1=\"0.350000\"", "soBlock_Jump_Water_3=\"0.350000\"",
                                                "soBlock_Jump_1=\"0.600000\""}));
}

// Outside debug mode "M" still toggles the panel, which takes no input.
TEST_F(SfxEditor, WithoutDebugModeThePanelTakesNoInput) {
    room.Preset("debugMode", 0);
    Begin();
    Show();
    EXPECT_EQ(room.Get(editor, "debug"), 1);
    Click(kPanelX + 50, RowY(5));
    EXPECT_EQ(room.Get(editor, "selectCount"), 0);
    EXPECT_FALSE(std::filesystem::exists(s_saveArea + "sfx.ini"));
    Show();
    EXPECT_EQ(room.Get(editor, "debug"), 0);
}

// The wheel scrolls by three rows within 0 and sfxCount - 37; a panel
// dragged by its header is pulled back inside the display when dropped.
TEST_F(SfxEditor, WheelAndDragStayWithinTheirBounds) {
    Begin();
    Show();
    int handled = 0;
    IO_OnMouseMove(kPanelX + 50, RowY(3));
    for (int n = 0; n < 80; ++n) {
        IO_OnMouseWheelDown(0, 0, 0, &handled);
        room.Frames(1);
    }
    EXPECT_EQ(room.Get(editor, "scrollY"), 220);
    IO_OnMouseWheelUp(0, 0, 0, &handled);
    room.Frames(1);
    EXPECT_EQ(room.Get(editor, "scrollY"), 217);
    for (int n = 0; n < 80; ++n) {
        IO_OnMouseWheelUp(0, 0, 0, &handled);
        room.Frames(1);
    }
    EXPECT_EQ(room.Get(editor, "scrollY"), 0);

    IO_OnMouseMove(500, 40);
    IO_OnMouseDown(1, 500, 40);
    room.Frames(1);
    EXPECT_EQ(room.Get(editor, "dragging"), 1);
    IO_OnMouseMove(1200, 700);
    room.Frames(1);
    EXPECT_EQ(room.Get(editor, "panelX"), 1100) << "free while dragging";
    EXPECT_EQ(room.Get(editor, "panelY"), 692);
    IO_OnMouseUp(1, 1200, 700);
    room.Frames(1);
    EXPECT_EQ(room.Get(editor, "dragging"), 0);
    EXPECT_EQ(room.Get(editor, "panelX"), 960);
    EXPECT_EQ(room.Get(editor, "panelY"), 112);
}

// The rows read "sfx.ini"; making the editor leaves every sound's gain as it
// was (sound 0 does not take the last row's stored gain).
TEST_F(SfxEditor, RowsReadTheFileAndNoSoundGainChanges) {
    qbtest::WriteFile(s_saveArea + "sfx.ini", "[SFX]\r\nsoEnd_Bucket_Crash=\"0.700000\"\r\nFX_SAVE=\"0.250000\"\r\n");
    Begin();
    EXPECT_DOUBLE_EQ(Element("sfxVol", 256), 0.7);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 0), 0.25);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 1), 0.3);
    EXPECT_NEAR(Gain(0), Gain(1), 1e-9);
    EXPECT_NE(Gain(0), 0.7);
}

// The table goes to a file the user names and comes back, to six decimals,
// from a file the user picks; a cancelled dialog leaves the table and the
// files as they were.
TEST_F(SfxEditor, TheTableSavesToAChosenFileAndOpensFromOne) {
    Begin();
    Dialog_Init();
    DialogScript_Start();
    CInstance* self = room.Instance(editor);
    qbl::SetAt(self, qbl::v::sfxVol, 0, 1);
    qbl::SetAt(self, qbl::v::sfxVol, 5, 0.123456789);
    const std::string chosen = s_saveArea + "tuned.ini";
    DialogScript_AnswerFile(chosen);
    room.Run(editor, qbl_Script_scrSFXSave);
    const std::string saved = qbtest::ReadFile(chosen);
    EXPECT_NE(saved.find("=\"0.123457\""), std::string::npos) << saved;

    qbl::SetAt(self, qbl::v::sfxVol, 0, 0);
    qbl::SetAt(self, qbl::v::sfxVol, 5, 0);
    qbl::SetAt(self, qbl::v::sfxVol, 7, 0.9);
    DialogScript_AnswerFile(chosen);
    room.Run(editor, qbl_Script_scrSFXOpen);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 0), 1);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 5), 0.123457);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 7), 0.3);
    EXPECT_EQ(room.Get(editor, "i"), 257);

    // Cancelled: nothing read, nothing written.
    qbl::SetAt(self, qbl::v::sfxVol, 5, 0.5);
    DialogScript_AnswerFile("");
    room.Run(editor, qbl_Script_scrSFXOpen);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 5), 0.5);
    DialogScript_AnswerFile("");
    room.Run(editor, qbl_Script_scrSFXSave);
    EXPECT_EQ(qbtest::ReadFile(chosen), saved);

    // A file without a row's key gives that row 0.3.
    const std::string other = s_saveArea + "other.ini";
    qbtest::WriteFile(other, "[SFX]\r\nnoSuchSound=\"0.7\"\r\n");
    DialogScript_AnswerFile(other);
    room.Run(editor, qbl_Script_scrSFXOpen);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 0), 0.3);
    EXPECT_DOUBLE_EQ(Element("sfxVol", 5), 0.3);
    DialogScript_Stop();
}

}  // namespace
