/*
 * Holds two snapshots of a pad's buttons and axes, the current and the previous one, and answers
 * queries from them. Update shifts the current snapshot into the previous one, and the pressed and
 * released tests compare the two against the threshold. A query takes a code, not a script
 * constant: the mapping functions at the end turn a constant into the code for that kind of pad
 * first. Flag bits in a code let an axis act as a button, a button act as an axis, or an axis read
 * negated. A code outside the pad's counts reads as 0.
 */
#include "runner/input/gamepad.h"

#include <cmath>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"

namespace {

float* NewValues(int count) {
    // A count of 0 or less still asks for one float, so the allocation is never of size zero.
    return static_cast<float*>(MemoryManager::Alloc(size_t(count > 0 ? count : 1) * sizeof(float), __FILE__, __LINE__, true));
}

bool AxisCode(int code) { return (code & kPadCodeAxis) != 0; }

// One row per constant, with a column for each kind of pad. A code may carry flag bits: 0x3021 is
// axis 33 in its negative direction, where PollOtherDevices puts the first hat's vertical part, so
// it means the hat pushed down.
struct PadMapping {
    int slot;   // pads 0 to 3
    int other;  // pads 4 to 11
};

// gp_face1 .. gp_padr.
const PadMapping kButtonMap[] = {
    {12, 0}, {13, 1}, {14, 2}, {15, 3}, {8, 4}, {9, 5}, {10, 6}, {11, 7},
    {5, 8}, {4, 9}, {6, 10}, {7, 11},
    {0, 0x1021}, {1, 0x3021}, {2, 0x3020}, {3, 0x1020},
};
// gp_axislh .. gp_axisrv: a stick pushed down or right reads positive on every pad.
const PadMapping kAxisMap[] = {{0, 0}, {0x8001, 1}, {2, 2}, {0x8003, 5}};

// Values below 32768 are raw codes and pass unchanged. Otherwise the offset from the first
// constant picks the row: gp_face2 is 32770, less 32769 gives row 1, so code 13 on pads 0 to 3 and
// code 1 on the others. A constant outside the table gives 0.
template <size_t N>
int MapConstant(const PadMapping (&table)[N], int first, int pad, int constant) {
    if (constant < 32768) return constant;
    const int i = constant - first;
    if (i < 0 || i >= int(N)) return 0;
    return pad < kPadSlots ? table[i].slot : table[i].other;
}

}  // namespace

CGamepad::CGamepad(int buttonCount, int axisCount)
    : m_buttonCount(buttonCount),
      m_axisCount(axisCount),
      m_previousButtons(NewValues(buttonCount)),
      m_buttons(NewValues(buttonCount)),
      m_axes(NewValues(axisCount)),
      m_previousAxes(NewValues(axisCount)) {
    // The address is printed whole: it is 64 bits wide here.
    dbg_csol->Output("GAMEPAD: %d axis values (last) at 0x%llx\n", axisCount,
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_previousAxes)));
}

CGamepad::~CGamepad() {
    MemoryManager::Free(m_previousButtons);
    MemoryManager::Free(m_buttons);
    MemoryManager::Free(m_axes);
    MemoryManager::Free(m_previousAxes);
}

// The old values must be saved before the new ones overwrite them, or no press or release would
// ever show. The caller's arrays must hold at least the pad's button and axis counts.
void CGamepad::Update(const float* buttons, const float* axes) {
    std::memcpy(m_previousButtons, m_buttons, sizeof(float) * size_t(m_buttonCount));
    if (m_axisCount > 0) std::memcpy(m_previousAxes, m_axes, sizeof(float) * size_t(m_axisCount));
    std::memcpy(m_buttons, buttons, sizeof(float) * size_t(m_buttonCount));
    std::memcpy(m_axes, axes, sizeof(float) * size_t(m_axisCount));
}

// Both snapshots are zeroed, so with a threshold above 0 a button held at that moment does not
// show as released afterwards.
void CGamepad::Clear() {
    std::memset(m_previousButtons, 0, sizeof(float) * size_t(m_buttonCount));
    std::memset(m_buttons, 0, sizeof(float) * size_t(m_buttonCount));
    std::memset(m_axes, 0, sizeof(float) * size_t(m_axisCount));
    std::memset(m_previousAxes, 0, sizeof(float) * size_t(m_axisCount));
}

void CGamepad::SetDescription(const char* text) {
    // Null gives an empty text, and longer text is cut to 511 bytes. strncpy writes no terminator
    // when it cuts, hence the explicit one.
    std::strncpy(m_description, text ? text : "", sizeof m_description - 1);
    m_description[sizeof m_description - 1] = '\0';
}

float CGamepad::AxisAsButton(int code, const float* axes) const {
    // Stripping the flags leaves the axis index: 0x3021 becomes 33.
    const int axis = code & ~(kPadCodeAxis | kPadCodeNegative | kPadCodeIgnored);
    if (axis < 0 || axis >= m_axisCount) return 0.0f;
    const float v = axes[axis];
    // The size is returned without its sign so that it can be compared with the threshold: -0.8
    // read in the negative direction gives 0.8. Unlike AxisValue, this does not rescale past the
    // dead zone.
    if (code & kPadCodeNegative) return v < -m_deadZone ? std::fabs(v) : 0.0f;
    return v > m_deadZone ? v : 0.0f;
}

float CGamepad::ValueOf(int code, const float* buttons, const float* axes) const {
    if (code < 0) return 0.0f;
    if (AxisCode(code)) return AxisAsButton(code, axes);
    return code < m_buttonCount ? buttons[code] : 0.0f;
}

bool CGamepad::ButtonDown(int code) const {
    // Tested on the code, not on its value of 0, so that a threshold of 0 holds no missing button.
    if (code < 0 || (!AxisCode(code) && code >= m_buttonCount)) return false;
    return double(ValueOf(code, m_buttons, m_axes)) >= double(m_threshold);
}

// With a threshold of 0.5, going from 0.2 to 0.7 is a press. A missing button reads 0 in both
// snapshots, so it can meet only one half of this test, and likewise in ButtonReleased.
bool CGamepad::ButtonPressed(int code) const {
    if (code < 0) return false;
    return double(ValueOf(code, m_buttons, m_axes)) >= double(m_threshold) &&
           double(ValueOf(code, m_previousButtons, m_previousAxes)) < double(m_threshold);
}

bool CGamepad::ButtonReleased(int code) const {
    if (code < 0) return false;
    return double(ValueOf(code, m_buttons, m_axes)) < double(m_threshold) &&
           double(ValueOf(code, m_previousButtons, m_previousAxes)) >= double(m_threshold);
}

float CGamepad::ButtonValue(int code) const { return ValueOf(code, m_buttons, m_axes); }

float CGamepad::AxisValue(int code) const {
    if (code < 0) return 0.0f;
    if (AxisCode(code)) {
        // A button read as an axis: code 0x1005 gives the value of button 5.
        const int button = code - kPadCodeAxis;
        return button < m_buttonCount ? m_buttons[button] : 0.0f;
    }
    float factor = 1.0f;
    if (code & kPadCodeNegate) {
        factor = -1.0f;
        code &= ~kPadCodeNegate;
    }
    if (code >= m_axisCount) return 0.0f;
    float v = m_axes[code];
    if (m_deadZone > 0.0f) {
        // A dead zone of 1 leaves nothing outside it (and no 0 / 0).
        if (std::fabs(v) < m_deadZone || m_deadZone >= 1.0f) return 0.0f;
        // Rescales the range outside the dead zone to start at 0, so there is no jump at its edge.
        // With a dead zone of 0.2, -0.6 becomes (0.6 - 0.2) / 0.8 = 0.5, and copysign restores the
        // sign: -0.5.
        v = std::copysign((std::fabs(v) - m_deadZone) / (1.0f - m_deadZone), v);
    }
    return v * factor;
}

void CGamepad::SetVibration(float left, float right) {
    // Not a number counts as 0: the speed is later scaled to a 16-bit integer.
    const auto clamp01 = [](float v) { return v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; };
    // The speeds are only stored here; for pads 0 to 3, UpdateSlotPad sends them to the device at
    // each poll.
    m_leftMotor = clamp01(left);
    m_rightMotor = clamp01(right);
}

int Gamepad_MapButton(int pad, int constant) { return MapConstant(kButtonMap, gp_face1, pad, constant); }
int Gamepad_MapAxis(int pad, int constant) { return MapConstant(kAxisMap, gp_axislh, pad, constant); }
