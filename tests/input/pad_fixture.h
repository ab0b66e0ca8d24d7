// Pads on SDL's virtual joysticks: the window and input of InputTest, the
// input started as start-up starts it, devices attached and driven through
// SDL, and the builtins called by name as compiled code calls them.
#pragma once

#include <SDL.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/script_value_support.h"
#include "core/value_fixtures.h"
#include "input/input_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_builtins.h"
#include "runner/library/async_requests.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "support/test_support.h"

namespace qbtest {

// The virtual controller's buttons and axes in SDL's default mapping for it.
enum VirtualButton { vA, vB, vX, vY, vBack, vGuide, vStart, vLStick, vRStick, vLShoulder, vRShoulder, vUp, vDown, vLeft, vRight };
// The enumerators' positions are the indexes SDL takes, 0 to 5 here and 0 to 14 for the buttons,
// which is why AttachController asks for 6 axes and 15 buttons.
enum VirtualAxis { vLeftX, vLeftY, vRightX, vRightY, vLeftTrigger, vRightTrigger };

// One posted event as TakeEvents reads it from its map. The defaulted equality lets a test compare
// a whole list at once, and the stream operator makes a mismatch readable. pad is -99 when the map
// holds no real "pad_index".
struct SystemEvent {
    std::string type;
    int pad;
    bool operator==(const SystemEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const SystemEvent& e) { return os << e.type << " " << e.pad; }

// Attached handles drive a device from SDL's side, Step from InputTest runs the frame, and Number,
// Text and Run ask the builtins what a game would see. Changes to the devices come back through
// TakeEvents. The request list is global, so it is emptied at the end of each test.
class PadTest : public InputTest {
protected:
    // The window has to exist before the input starts. Start() hides the two-argument Start of the
    // base, whose call inside InputTest::SetUp is not affected.
    void SetUp() override {
        InputTest::SetUp();
        Start();
    }
    void TearDown() override {
        for (SDL_Joystick* j : handles) SDL_JoystickClose(j);
        handles.clear();
        IO_Shutdown();
        // After the shut-down, so that records posted up to then do not turn up in the next test.
        TakeEvents();
        InputTest::TearDown();
    }

    // Start-up's "IO Init": the table with whatever is attached.
    static void Start() {
        g_Launch.noDirectInput = s_noDirectInput;
        IO_Init();
    }
    // Read by Start, which SetUp has already run once: a test that changes it calls Start again,
    // and puts it back because it is shared by all tests of the process.
    static inline bool s_noDirectInput = false;

    // Attaches a device and returns SDL's handle on it for driving it.
    SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats, const char* name) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = Uint16(type);
        d.naxes = Uint16(axes);
        d.nbuttons = Uint16(buttons);
        d.nhats = Uint16(hats);
        d.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        handles.push_back(j);
        return j;
    }
    SDL_Joystick* AttachController() { return Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0, "Virtual pad"); }
    // Has 12 buttons, so vDown (12) to vRight (14) have no button here; directions can go through
    // its one hat.
    SDL_Joystick* AttachStick(const char* name = "Virtual stick") {
        return Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 6, 12, 1, name);
    }
    void Detach(SDL_Joystick* j) {
        // SDL detaches by device index, which shifts as devices come and go, so the handle's
        // instance id, taken before the close, is used to find the current index.
        const SDL_JoystickID id = SDL_JoystickInstanceID(j);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(j);
        // Keeps TearDown from closing the handle a second time.
        std::erase(handles, j);
    }

    // The "System Event" maps posted since the last call, in order; the
    // records are taken off the request list.
    static std::vector<SystemEvent> TakeEvents() {
        std::vector<SystemEvent> seen;
        while (HTTP_REQ_CONTEXT* r = Async_ListHead()) {
            int32_t map = -1;
            const int event = r->m_process(r, r->m_userData, &map);
            if (event == kSystemEvent) seen.push_back({MapText(map, "event_type"), int(MapReal(map, "pad_index"))});
            // Unlinked before it is deleted, since the loop reads the head of the list again.
            // Records of other kinds are dropped in the same way.
            Async_Unlink(r, nullptr);
            if (r->m_cleanup) r->m_cleanup(r);
            delete r;
        }
        return seen;
    }

    // Insists on a real: a builtin that gives another kind of value fails the expectation under
    // its name.
    template <typename... A>
    static double Number(const char* name, A... args) {
        RValue out = Call(name, {valuetest::Real(double(args))...});
        EXPECT_EQ(RValue_Kind(&out), VALUE_REAL) << name;
        return out.val;
    }
    // For builtins that set no result.
    template <typename... A>
    static void Run(const char* name, A... args) {
        RValue out = Call(name, {valuetest::Real(double(args))...});
        RValue_Free(&out);
    }
    static std::string Text(const char* name, double arg) {
        RValue out = Call(name, {valuetest::Real(arg)});
        const char* t = RValue_GetStringText(&out);
        // Copied before RValue_Free, as t points into the value.
        std::string s = t ? t : "";
        RValue_Free(&out);
        return s;
    }
    static RValue Call(const char* name, std::initializer_list<RValue> arguments) {
        int index = -1;
        // One name stands for each group of builtins: if it is not found, the whole group is
        // registered, so repeated calls register nothing twice.
        if (!Function_Find("gamepad_button_check", &index)) Gamepad_RegisterFunctions();
        if (!Function_Find("keyboard_check", &index)) Input_RegisterFunctions();
        Function_Find(name, &index);
        EXPECT_GE(index, 0) << name;
        std::vector<RValue> args(arguments);
        std::vector<RValue*> pointers;
        // Taken once args is complete; growing the vector afterwards would leave these pointers
        // dangling.
        for (RValue& a : args) pointers.push_back(&a);
        RValue out = valuetest::Undefined();
        if (index >= 0) Function_CallByIndex(nullptr, nullptr, &out, int(args.size()), index, pointers.data());
        return out;
    }

    std::vector<SDL_Joystick*> handles;

private:
    // Gives null for a missing map or key. The result points into the map, so TakeEvents copies
    // what it needs before the record's cleanup runs.
    static const MapElement* Element(int32_t map, const char* key) {
        const CDS_Map* m = DsMap_Get(map);
        if (!m) return nullptr;
        RValue k = valuetest::Str(key);
        const MapElement* e = m->Find(&k);
        RValue_Free(&k);
        return e;
    }
    static std::string MapText(int32_t map, const char* key) {
        const MapElement* e = Element(map, key);
        const char* t = e ? RValue_GetStringText(&e->value) : nullptr;
        return t ? t : "";
    }
    static double MapReal(int32_t map, const char* key) {
        const MapElement* e = Element(map, key);
        return e && RValue_Kind(&e->value) == VALUE_REAL ? e->value.val : -99;
    }
};

}  // namespace qbtest
