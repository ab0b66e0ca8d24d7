// Virtual keys from options.ini and the table, hit by the mouse through the
// real pump, and their overlay drawn into a recording double of the device.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "runner/core/constants.h"
#include "runner/data_file/data_file.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

// What KEY=VK_LEFT in options.ini resolves to through the registered constants.
constexpr int kVkLeft = 37;

// Fills the table either from an options.ini or directly with Place, then sends mouse events and
// runs Step to see which keys and buttons the entries produce. InputTest empties the table and
// restores the hooks around each test; this class adds a fresh set of builtin constants, which
// names such as VK_LEFT and MB_RIGHT in options.ini need.
class VirtualKeys : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Code_Constant_Free();
        Code_Constant_RegisterBuiltins();
    }
    void TearDown() override {
        Code_Constant_Free();
        InputTest::TearDown();
    }
    // A reference into the live table, so a change counts from the next Step or draw.
    static VirtualKey& Entry(int i) { return IO_VirtualKeyTable()[i]; }
    // Derives right and bottom so that they agree with the size. The sums are plain int, so
    // callers keep them in range. Index, u and v stay as they were.
    static void Place(int i, int left, int top, int width, int height, int key, int button, uint16_t flags) {
        VirtualKey& k = Entry(i);
        k.left = left;
        k.top = top;
        k.width = width;
        k.height = height;
        k.right = left + width;
        k.bottom = top + height;
        k.key = key;
        k.button = button;
        k.flags = flags;
    }
};

TEST_F(VirtualKeys, OptionsIniKeysActAsKeyAndButtonWhileTheMouseIsHeldOverThem) {
    TempDir dir;
    {
        std::ofstream ini(dir.file("options.ini"));
        ini << "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\nTEXTURE=pad\n"
               "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=VK_LEFT\n"
               "[IO_BUTTON_1]\nX=10\nY=20\nW=30\nH=40\nBUTTON=MB_RIGHT\n"
               "[IO_BUTTON_2]\nX=200\nY=200\nW=10\nH=10\nKEY=q\n";
    }
    Options_ReadFile(dir.file("options.ini"));
    const VirtualKey& k = Entry(0);
    // Active but not shown, although the file names a texture.
    EXPECT_EQ(k.flags, kVirtualKeyActive);
    EXPECT_EQ(k.key, kVkLeft);
    EXPECT_EQ(k.right, 40);
    EXPECT_EQ(k.bottom, 60);
    EXPECT_EQ(k.u, 5);
    // Entry 1 covers the same rectangle as entry 0 but gives a button and no key; below, one press
    // has to work both.
    EXPECT_EQ(Entry(1).key, 0);
    EXPECT_EQ(Entry(1).button, 2);
    // A single character stands for its own code and is not turned into upper case.
    EXPECT_EQ(Entry(2).key, 'q');
    EXPECT_EQ(Entry(3).flags, 0);
    IO_Init();  // start-up after loading keeps what options.ini gave
    EXPECT_EQ(Entry(0).flags, kVirtualKeyActive);

    Mouse(true, SDL_BUTTON_LEFT, 15, 25);  // enters
    Move(15, 25);
    Step();
    EXPECT_TRUE(IO_GetKeyPressed(kVkLeft));
    EXPECT_TRUE(IO_GetButtonPressed(2, 0));
    // A virtual key is pressed on the frame the pointer enters and counts as down from the next,
    // unlike a key in a recording plan, where both start together.
    EXPECT_FALSE(IO_GetKeyDown(kVkLeft));
    Step();  // holds
    EXPECT_FALSE(IO_GetKeyPressed(kVkLeft));
    EXPECT_TRUE(IO_GetKeyDown(kVkLeft));
    EXPECT_TRUE(IO_GetButtonDown(2, 0));
    Mouse(false, SDL_BUTTON_LEFT, 15, 25);  // leaves
    Step();
    EXPECT_TRUE(IO_GetKeyReleased(kVkLeft));
    EXPECT_TRUE(IO_GetButtonReleased(2, 0));
    EXPECT_FALSE(IO_GetKeyDown(kVkLeft));
    Step();
    EXPECT_FALSE(IO_GetKeyReleased(kVkLeft));

    // Without the left button the mouse is no pointer.
    Move(15, 25);
    Step();
    // The second frame is needed because a hit would show as down only then.
    Step();
    EXPECT_FALSE(IO_GetKeyDown(kVkLeft));
    EXPECT_FALSE(IO_GetKeyPressed(kVkLeft));

    // Every room end frees them, those of options.ini too.
    IO_ClearVirtualKeyStates();
    Mouse(true, SDL_BUTTON_LEFT, 15, 25);
    Step();
    EXPECT_FALSE(IO_GetKeyPressed(kVkLeft));
}

TEST_F(VirtualKeys, EntriesThroughoutTheTableReact) {
    // Both ends of the 128 entries, and both sides of index 32.
    for (int position : {0, 31, 32, 40, 127}) {
        SCOPED_TRACE(position);
        // Clears the table too; the entry of the pass before would otherwise press 'K' in place of
        // the one under test.
        ResetInput();
        Place(position, 0, 0, 50, 50, 'K', 0, kVirtualKeyActive);
        Mouse(true, SDL_BUTTON_LEFT, 10, 10);
        Step();
        EXPECT_TRUE(IO_GetKeyPressed('K'));
        Mouse(false, SDL_BUTTON_LEFT, 10, 10);
        Step();
        EXPECT_TRUE(IO_GetKeyReleased('K'));
    }
}

TEST_F(VirtualKeys, TheGuiTransformMapsThePointerAndEdgesAreExclusive) {
    // Window pixels at half scale, moved 10 units right.
    IO_Hooks().guiTransform = [](float m[16]) {
        // The translation is in elements 12 to 14, so x becomes 0.5 * x + 10 and y becomes 0.5 *
        // y.
        const float t[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
        for (int i = 0; i < 16; ++i) m[i] = t[i];
    };
    Place(0, 20, 0, 10, 10, 'L', 0, kVirtualKeyActive);
    struct Case {
        int x, y;
        bool hit;
    };
    // The key spans 20 to 30 across and 0 to 10 down. 20 maps to 20 and hits, 19 maps to 19.5 and
    // falls short, 39, 19 maps to 29.5, 9.5 and is still inside. 40 maps to 30 and y = 20 to 10,
    // exactly on the right and bottom edges, which are outside.
    for (const Case c : {Case{20, 0, true}, Case{19, 0, false}, Case{39, 19, true}, Case{40, 0, false}, Case{21, 20, false}}) {
        SCOPED_TRACE(c.x);
        Mouse(true, SDL_BUTTON_LEFT, c.x, c.y);
        Step();
        EXPECT_EQ(IO_GetKeyPressed('L'), c.hit);
        // Released and stepped, so that the next case enters anew; pressed is not set while a
        // pointer stays on a key.
        Mouse(false, SDL_BUTTON_LEFT, c.x, c.y);
        Step();
    }
}

TEST_F(VirtualKeys, ABadCountInOptionsTakesWhatTheTableHolds) {
    TempDir dir;
    {
        std::ofstream ini(dir.file("options.ini"));
        ini << "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=500\n[IO_BUTTON_7]\nKEY=\" x\"\nBUTTON=left\n";
    }
    Options_ReadFile(dir.file("options.ini"));
    int used = 0;
    for (int i = 0; i < kVirtualKeys; ++i) used += Entry(i).flags != 0;
    // A count of 500 takes all 128 entries, those without a section of their own included.
    EXPECT_EQ(used, kVirtualKeys);
    EXPECT_EQ(Entry(7).key, 0) << "a text starting with white space";
    EXPECT_EQ(Entry(7).button, 0);
    EXPECT_EQ(IO_FindFreeVirtualKey(), nullptr);
    IO_DeleteVirtualKey(9);
    // One past the last index, which has to leave the table alone: the next free entry is then 9,
    // freed just above.
    IO_DeleteVirtualKey(128);
    EXPECT_EQ(IO_FindFreeVirtualKey(), &Entry(9));
}

// The overlay and vertex batch as a recording double.
struct Drawn {
    std::vector<std::string> calls;
    std::vector<OverlayVertex> vertices;
    int primitive = 0, texture = 0, vertexSize = 0;
    // guiW and guiH stay -1 unless a test sets them. Keys are then scaled from 640 by 480, the
    // size the double gives for both back buffer and window.
    int guiW = -1, guiH = -1, offsetX = 0, offsetY = 0;
};
// Global because the hooks below are lambdas without captures.
Drawn g_drawn;

// Starts a new record, so a test sets guiW and guiH after this call. The offsets are margins on
// both sides of the application surface: 20 and 40 leave 600 by 400. InputTest::TearDown takes the
// hooks out again.
void InstallDrawDouble(int offsetX, int offsetY) {
    g_drawn = Drawn();
    g_drawn.offsetX = offsetX;
    g_drawn.offsetY = offsetY;
    InputHooks& h = IO_Hooks();
    h.guiSize = [](int* w, int* hgt) { *w = g_drawn.guiW, *hgt = g_drawn.guiH; };
    h.backBufferSize = [](int* w, int* hgt) { *w = 640, *hgt = 480; };
    h.windowSize = [](int* w, int* hgt) { *w = 640, *hgt = 480; };
    h.appSurfaceRect = [](int* x, int* y, int* w, int* hgt) {
        *x = g_drawn.offsetX, *y = g_drawn.offsetY;
        *w = 640 - 2 * g_drawn.offsetX, *hgt = 480 - 2 * g_drawn.offsetY;
    };
    h.beginOverlay = [] { g_drawn.calls.push_back("begin"); };
    h.endOverlay = [] { g_drawn.calls.push_back("end"); };
    h.batchAlloc = [](int primitive, int texture, int vertexSize, int count) {
        g_drawn.calls.push_back("alloc " + std::to_string(count));
        g_drawn.primitive = primitive;
        g_drawn.texture = texture;
        g_drawn.vertexSize = vertexSize;
        // Filled with values the tests do not expect, so a vertex left unwritten fails. The
        // returned memory holds until the next allocation or until g_drawn is reset; a second
        // allocation would replace these vertices, but calls would still list both.
        g_drawn.vertices.assign(size_t(count), OverlayVertex{-1, -1, -1, 0, -1, -1});
        return g_drawn.vertices.data();
    };
}

TEST_F(VirtualKeys, AShownKeyAsLargeAsTheBackBufferCoversTheWindow) {
    InstallDrawDouble(0, 0);
    Place(3, 0, 0, 640, 480, 'A', 0, kVirtualKeyActive | kVirtualKeyShown);
    IO_DrawVirtualKeys();
    EXPECT_EQ(g_drawn.calls, (std::vector<std::string>{"begin", "alloc 6", "end"}));
    EXPECT_EQ(g_drawn.primitive, kPrimitiveTriangleList);
    EXPECT_EQ(g_drawn.texture, kNoTexture);
    // Six fields of four bytes: x, y, z, colour, u and v.
    EXPECT_EQ(g_drawn.vertexSize, 24);
    // Two triangles that share the diagonal from top left to bottom right, so vertex 2 is the far
    // corner.
    const float expected[6][2] = {{0, 0}, {640, 0}, {640, 480}, {640, 480}, {0, 480}, {0, 0}};
    ASSERT_EQ(g_drawn.vertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const OverlayVertex& v = g_drawn.vertices[size_t(i)];
        EXPECT_FLOAT_EQ(v.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v.z, 0.5f);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v.u, 0.0f);
        EXPECT_FLOAT_EQ(v.v, 0.0f);
    }
}

TEST_F(VirtualKeys, TheOverlayScalesFromTheGuiSizeIntoTheApplicationSurface) {
    InstallDrawDouble(20, 40);
    g_drawn.guiW = 300;
    g_drawn.guiH = 100;
    Place(0, 150, 50, 150, 50, 'A', 0, kVirtualKeyActive | kVirtualKeyShown);
    Place(1, 0, 0, 10, 10, 'B', 0, kVirtualKeyActive);  // active but not shown
    IO_DrawVirtualKeys();
    // One quad: entry 1 is active, but without the shown flag it adds no vertices.
    ASSERT_EQ(g_drawn.vertices.size(), 6u);
    // x = left / 300 * (640 - 40) + 20, y = top / 100 * (480 - 80) + 40
    EXPECT_FLOAT_EQ(g_drawn.vertices[0].x, 320);
    EXPECT_FLOAT_EQ(g_drawn.vertices[0].y, 240);
    // The far corner: 300 / 300 * 600 + 20 = 620 and 100 / 100 * 400 + 40 = 440.
    EXPECT_FLOAT_EQ(g_drawn.vertices[2].x, 620);
    EXPECT_FLOAT_EQ(g_drawn.vertices[2].y, 440);
}

TEST_F(VirtualKeys, AHiddenKeyIsNotDrawnButStillActs) {
    InstallDrawDouble(0, 0);
    Place(0, 0, 0, 100, 100, 'H', 0, kVirtualKeyActive | kVirtualKeyShown);
    IO_DrawVirtualKeys();
    EXPECT_EQ(g_drawn.vertices.size(), 6u);
    Entry(0).flags = kVirtualKeyActive;  // hidden
    // Drops the first draw's record while the hooks stay in place, so that calls shows the second
    // draw alone.
    g_drawn = Drawn();
    IO_DrawVirtualKeys();
    EXPECT_TRUE(g_drawn.calls.empty()) << "nothing shown: no overlay at all";
    Mouse(true, SDL_BUTTON_LEFT, 50, 50);
    Step();
    EXPECT_TRUE(IO_GetKeyPressed('H'));
}

}  // namespace
}  // namespace qbtest

namespace qbtest {
namespace {

// right = left + width and bottom = top + height from options.ini, formed in
// 64 bits and kept to the i32 range: a key reaching past it still acts.
TEST_F(VirtualKeys, FarEdgesFromOptionsIniStayInRange) {
    TempDir dir;
    {
        std::ofstream ini(dir.file("options.ini"));
        ini << "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\n"
               "[IO_BUTTON_0]\nX=100\nY=0\nW=2147483647\nH=2147483647\nKEY=a\n"
               "[IO_BUTTON_1]\nX=-100\nY=-5\nW=-2147483648\nH=-2147483648\nKEY=b\n"
               "[IO_BUTTON_2]\nX=10\nY=20\nW=30\nH=40\nKEY=c\n";
    }
    Options_ReadFile(dir.file("options.ini"));
    struct Case {
        int entry;
        // 100 + 2147483647 is past the range and becomes INT32_MAX; -100 - 2147483648 becomes
        // INT32_MIN. Entry 2 is an ordinary sum.
        int32_t right, bottom;
    } const cases[] = {{0, INT32_MAX, INT32_MAX}, {1, INT32_MIN, INT32_MIN}, {2, 40, 60}};
    for (const Case& c : cases) {
        EXPECT_EQ(Entry(c.entry).right, c.right) << c.entry;
        EXPECT_EQ(Entry(c.entry).bottom, c.bottom) << c.entry;
    }
    // Inside entry 0 only while its right edge is held at INT32_MAX: wrapped to 32 bits the edge
    // would be -2147483549, left of the key's own start, and no point could hit.
    Mouse(true, SDL_BUTTON_LEFT, 150, 10);
    Step();
    EXPECT_TRUE(IO_GetKeyPressed('a'));
}

// A GUI transform that carries the pointer past the i32 range leaves it at
// the range's end on its own side; one that gives NaN meets no key.
TEST_F(VirtualKeys, APointerCarriedPastTheRangeStaysOnItsSide) {
    // Static, so that the lambda can read it without a capture and each case can change it after
    // the hook is set.
    static float scale;
    IO_Hooks().guiTransform = [](float m[16]) {
        const float t[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int i = 0; i < 16; ++i) m[i] = t[i];
    };
    Place(0, INT32_MIN, INT32_MIN, 10, 10, 'L', 0, kVirtualKeyActive);  // the low corner
    Place(1, 0, 0, INT32_MAX, INT32_MAX, 'H', 0, kVirtualKeyActive);    // everything from 0 up
    struct Case {
        float scale;
        // With -1e30 the pointer ends at INT32_MIN on both axes, inside the low corner. With 1e30
        // it ends at INT32_MAX, which is the exclusive edge of entry 1, so even that key is
        // missed. With 1 it stays at 5, 5 and meets entry 1.
        bool low, high;
    } const cases[] = {{-1e30f, true, false}, {1e30f, false, false}, {NAN, false, false}, {1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        scale = c.scale;
        Mouse(true, SDL_BUTTON_LEFT, 5, 5);
        Step();
        EXPECT_EQ(IO_GetKeyPressed('L'), c.low);
        EXPECT_EQ(IO_GetKeyPressed('H'), c.high);
        Mouse(false, SDL_BUTTON_LEFT, 5, 5);
        Step();
    }
}

}  // namespace
}  // namespace qbtest
