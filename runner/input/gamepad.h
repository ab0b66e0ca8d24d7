// The pad table: one CGamepad per game controller a script can name. Pads 0
// to 3 are the standard-mapping controllers (the classic four slots), pads 4
// to 11 the other joysticks; each keeps its current and previous values so
// that builtins can tell held, pressed and released apart.
//
// Invariant: a pad's four value arrays always hold its button and axis
// counts of values; a pad that is not connected reads zero everywhere.
#pragma once

#include <cstdint>

constexpr int kPadSlots = 4;              // pads 0 to 3
constexpr int kPadOtherPads = 8;          // pads 4 to 11
constexpr int kPadSlotButtons = 16;
constexpr int kPadSlotAxes = 4;
constexpr int kPadOtherButtons = 128;
constexpr int kPadOtherAxes = 40;
constexpr int kPadDescriptionMax = 512;   // bytes, terminator included
constexpr int kSystemEvent = 75;          // the async "System Event"

// Button and axis code bits.
constexpr int kPadCodeAxis = 0x1000;      // button code: an axis used as a button
constexpr int kPadCodeNegative = 0x2000;  // ... in its negative direction
constexpr int kPadCodeIgnored = 0x4000;
constexpr int kPadCodeNegate = 0x8000;    // axis code: the axis negated

// The script's gamepad constants.
enum : int {
    gp_face1 = 32769, gp_face2, gp_face3, gp_face4, gp_shoulderl, gp_shoulderr, gp_shoulderlb, gp_shoulderrb,
    gp_select, gp_start, gp_stickl, gp_stickr, gp_padu, gp_padd, gp_padl, gp_padr,
    gp_axislh, gp_axislv, gp_axisrh, gp_axisrv,
};

class CGamepad {
public:
    CGamepad(int buttonCount, int axisCount);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // The current values become the previous ones; the given ones current.
    void Update(const float* buttons, const float* axes);
    void Clear();
    void SetDescription(const char* text);
    int ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int AxisCount() const { return m_connected ? m_axisCount : 0; }
    bool ButtonDown(int code) const;
    bool ButtonPressed(int code) const;
    bool ButtonReleased(int code) const;
    float ButtonValue(int code) const;
    float AxisValue(int code) const;
    void SetVibration(float left, float right);
    float AxisAsButton(int code, const float* axes) const;

    bool m_connected = false;
    int32_t m_buttonCount;
    int32_t m_axisCount;
    float* m_previousButtons;
    float* m_buttons;
    float* m_axes;
    float* m_previousAxes;
    float m_threshold = 0.5f;
    float m_deadZone = 0.0f;
    float m_leftMotor = 0.0f, m_rightMotor = 0.0f;
    char m_description[kPadDescriptionMax] = {};

private:
    float ValueOf(int code, const float* buttons, const float* axes) const;
};

// The table; count 12, or 4 when the other joysticks are off.
int Gamepad_Count();
CGamepad* Gamepad_Get(int pad);  // null outside the table
void Gamepad_SetCount(int count);

// Starts the device layer (during code loading); true when standard-mapping
// controllers are available.
bool Gamepad_LoadXInput();
bool Gamepad_IsXInputLoaded();
// Says once per process that the standard-mapping controllers are missing.
void Gamepad_WarnNoXInput();
// Builds the table once the window exists: four slot pads and, unless the
// other joysticks are off, eight more; returns the joysticks found, -1 on failure.
int Gamepad_InitDirectInput();
void Gamepad_Init(int otherPads);
// Every frame, from the input stage.
void Gamepad_PollAll();
// The devices came or went: the slots and the other pads follow.
void Gamepad_OnDeviceChange();
void Gamepad_AnnounceAll();
void Gamepad_Shutdown();
// Records a pad's connection and posts the change as a "System Event".
void Gamepad_SignalConnection(CGamepad* pad, bool connected);
// A script's constant (or raw code below 32768) as the pad's button or axis code.
int Gamepad_MapButton(int pad, int constant);
int Gamepad_MapAxis(int pad, int constant);
