/*
 * Drives input from start-up to shut-down. Start-up empties the state, resets the key map, opens
 * the record file and starts the pads. Each frame then takes its input either from the playback
 * file or from the window, the pads and the virtual keys, and is recorded at the end. The state
 * itself lives in other modules; only the hook table is held here.
 */
#include "runner/input/input_frame.h"

#include <cstring>
#include <initializer_list>

#include "runner/input/gamepad.h"
#include "runner/input/input_hooks.h"
#include "runner/input/input_record.h"
#include "runner/input/input_state.h"
#include "runner/input/joystick.h"
#include "runner/input/virtual_keys.h"
#include "runner/input/window_input.h"

namespace {

InputHooks g_hooks;

}  // namespace

InputHooks& IO_Hooks() { return g_hooks; }

void IO_Init() {
    std::memset(g_FramePointers, 0, sizeof g_FramePointers);
    IO_Clear();
    IO_ResetKeyMap();
    IO_OpenRecordFile();
    // The table already holds what options.ini gave during loading; it is
    // emptied at shut-down, so a chained run starts from a free table.
    IO_SetVirtualKeyCount(kVirtualKeys);
    Gamepad_InitDirectInput();
}

void IO_Clear() {
    FrameInputState& f = IO_FrameState();
    WindowInputState& w = IO_WindowState();
    // One zero unit ends the text. Copying the whole buffer keeps both sides equal beyond the
    // terminator too.
    f.typedText[0] = 0;
    std::memcpy(w.typedText, f.typedText, sizeof w.typedText);
    w.typedLength = 0;
    f.lastKey = f.currentKey = 0;
    w.lastKey = w.currentKey = 0;
    f.lastChar = w.lastChar = 0;
    for (uint8_t* keys : {f.keyDown, f.keyPressed, f.keyReleased, w.keyDown, w.keyPressed, w.keyReleased}) {
        std::memset(keys, 0, kInputKeys);
    }
    // Device 0 only: the other devices are fed by scripts and playback.
    f.mouseLastButton[0] = f.mouseButton[0] = 0;
    f.wheelUp[0] = f.wheelDown[0] = 0;
    w.mouseLastButton = w.mouseButton = 0;
    w.wheelUp = w.wheelDown = 0;
    // The length covers the first three entries, which are device 0's slots even in the 30-entry
    // frame arrays.
    for (uint8_t* buttons : {f.buttonDown, f.buttonPressed, f.buttonReleased, w.buttonDown, w.buttonPressed, w.buttonReleased}) {
        std::memset(buttons, 0, kMouseButtons);
    }
}

void IO_StartFrame() {
    FrameInputState& f = IO_FrameState();
    // Wiped ahead of both branches: a playback read that gets no bytes leaves the fields alone,
    // and an old press would otherwise last into later frames.
    std::memset(f.keyReleased, 0, sizeof f.keyReleased);
    std::memset(f.keyPressed, 0, sizeof f.keyPressed);
    std::memset(f.wheelUp, 0, sizeof f.wheelUp);
    std::memset(f.wheelDown, 0, sizeof f.wheelDown);
    std::memset(f.buttonPressed, 0, sizeof f.buttonPressed);
    std::memset(f.buttonReleased, 0, sizeof f.buttonReleased);
    if (IO_IsPlayingBack()) {
        IO_PlaybackReadFrame();
    } else {
        IO_UpdateFromWindow();
        Gamepad_PollAll();
        IO_ApplyVirtualKeys();
    }
    // Comes last so that the block includes what the virtual keys added. During playback it writes
    // nothing.
    IO_RecordWriteFrame();
}

void IO_Shutdown() {
    Gamepad_Shutdown();
    Joystick_StageState() = JoystickStageState();
    IO_CloseRecordFile();
    IO_ResetVirtualKeys();
}
