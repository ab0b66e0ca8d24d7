// The pads fed from the device layer: standard-mapping controllers take the
// four slots (a controller keeps its slot while attached), other joysticks
// take pads 4 to 11 from a stack of free pads (the last pad freed is taken
// first), and every change of connection is posted to scripts.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "platform/gamepad/gamepad.h"
#include "runner/core/console.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_hooks.h"
#include "runner/input/joystick.h"
#include "runner/library/async_requests.h"

namespace {

struct OtherDevice {
    int32_t id;
    CGamepad* pad;  // null when no pad was free
};

// A list of pad pointers that has no destructor: the pads stay reachable when
// the process ends without shutting input down (a headless end after the
// first room's code), as the rest of the run's state does.
struct PadList {
    // Room for the whole table, 12 pads. push_back does not check the limit, so callers must stay
    // within it; the lists of other pads hold at most 8.
    CGamepad* items[kPadSlots + kPadOtherPads] = {};
    size_t count = 0;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    CGamepad*& operator[](size_t i) { return items[i]; }
    CGamepad** begin() { return items; }
    CGamepad** end() { return items + count; }
    void clear() { resize(0); }
    void resize(size_t n) {
        // Growing fills the new places with null, as the storage may still hold old pointers:
        // shrinking only lowers the count and deletes no pad.
        for (size_t i = count; i < n; ++i) items[i] = nullptr;
        count = n;
    }
    void push_back(CGamepad* pad) { items[count++] = pad; }
    CGamepad* back() const { return items[count - 1]; }
    void pop_back() { --count; }
};
// Fails the build if a later change gives the list a destructor, which would run at process end.
static_assert(std::is_trivially_destructible_v<PadList>);

// The table scripts index. Its first four pads are deleted through it; the others belong to
// g_otherPads, and here they are only borrowed.
PadList g_pads;
bool g_xinputLoaded = false;
bool g_devicesUp = false;
bool g_warned = false;
// The device id in each slot, -1 for an empty one.
int32_t g_slotDevice[kPadSlots] = {-1, -1, -1, -1};
std::vector<OtherDevice> g_others;   // head first
PadList g_freePads;   // top at the back
PadList g_otherPads;  // in creation order

bool DirectInputOff() { return g_Launch.noDirectInput; }
bool SlotsPolled() { return g_xinputLoaded && (g_Header.optionFlags & 4) != 0; }
// With no focus hook installed the runner counts as focused.
bool Focused() { return !IO_Hooks().windowFocused || IO_Hooks().windowFocused(); }

void PostSystemEvent(const char* type, int index) {
    const AsyncMapValue values[] = {{"event_type", type, 0.0}, {"pad_index", nullptr, double(index)}};
    Async_PostMapEvent(Async_CreateMap(values, 2), kSystemEvent);
}

// Gives -1 for a pad that is not in the table, which can happen once Gamepad_SetCount has
// shortened it.
int IndexOf(const CGamepad* pad) {
    const auto it = std::find(g_pads.begin(), g_pads.end(), pad);
    return it == g_pads.end() ? -1 : int(it - g_pads.begin());
}

bool Attached(int32_t id) {
    for (int i = 0; i < Pad_DeviceCount(); ++i) {
        if (Pad_Device(i)->id == id) return true;
    }
    return false;
}

const char* SlotDescription(PadType type) {
    switch (type) {
        case PadType::GameController: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
        case PadType::Wheel: return "Xbox 360 Controller (XInput WHEEL)";
        case PadType::ArcadeStick: return "Xbox 360 Controller (XInput ARCADE STICK)";
        case PadType::FlightStick: return "Xbox 360 Controller (XInput FLIGHT STICK)";
        case PadType::DancePad: return "Xbox 360 Controller (XInput DANCE PAD)";
        case PadType::Guitar: return "Xbox 360 Controller (XInput GUITAR)";
        case PadType::DrumKit: return "Xbox 360 Controller (XInput DRUM KIT)";
        default: return nullptr;
    }
}

const PadDevice* DeviceById(int32_t id) {
    for (int i = 0; i < Pad_DeviceCount(); ++i) {
        if (Pad_Device(i)->id == id) return Pad_Device(i);
    }
    return nullptr;
}

// New controllers take the lowest free slot; slots of detached ones empty.
void AssignSlots() {
    // Detached ids are cleared first, so that their slots can be taken again in this same pass.
    for (int32_t& id : g_slotDevice) {
        if (id >= 0 && !Attached(id)) id = -1;
    }
    for (int i = 0; i < Pad_DeviceCount(); ++i) {
        const PadDevice* d = Pad_Device(i);
        if (!d->controller || std::find(std::begin(g_slotDevice), std::end(g_slotDevice), d->id) != std::end(g_slotDevice)) {
            continue;
        }
        // With slots {7, -1, 9, -1} a new controller takes slot 1. When all four are taken it gets
        // none and is tried again at the next check.
        int32_t* free = std::find(std::begin(g_slotDevice), std::end(g_slotDevice), -1);
        if (free != std::end(g_slotDevice)) *free = d->id;
    }
}

void CheckSlotConnections() {
    if (!SlotsPolled()) return;
    AssignSlots();
    for (int slot = 0; slot < kPadSlots && slot < int(g_pads.size()); ++slot) {
        CGamepad* pad = g_pads[size_t(slot)];
        if (g_slotDevice[slot] >= 0) {
            // A pad already connected is left alone, so repeated checks post no second event.
            if (pad->m_connected) continue;
            Gamepad_SignalConnection(pad, true);
            // DeviceById cannot return null here: AssignSlots has just dropped every id that is
            // not attached. A type with no text of its own leaves the description as it was.
            if (const char* text = SlotDescription(DeviceById(g_slotDevice[slot])->type)) pad->SetDescription(text);
        } else {
            if (pad->m_connected) pad->SetDescription("");
            // Called for empty slots as well; for a pad already marked lost it posts nothing and
            // only clears the values.
            Gamepad_SignalConnection(pad, false);
        }
    }
}

// Re-lists the joysticks that are not controllers, keeping the records (and
// pads) of those still attached; new ones take a free pad, gone ones give theirs back.
void FollowOtherDevices() {
    std::vector<OtherDevice> old;
    // From here on `old` holds the previous records. Each one found again is moved out, so what
    // remains after the loop belongs to devices that are gone.
    old.swap(g_others);
    for (int i = 0; i < Pad_DeviceCount(); ++i) {
        const PadDevice* d = Pad_Device(i);
        if (d->controller) continue;
        const auto kept = std::find_if(old.begin(), old.end(), [d](const OtherDevice& o) { return o.id == d->id; });
        if (kept != old.end()) {
            g_others.insert(g_others.begin(), *kept);
            old.erase(kept);
            continue;
        }
        OtherDevice record{d->id, nullptr};
        if (!g_freePads.empty()) {
            // Pads of gone devices go back only after this loop, so no pad passes from one device
            // to another within a single pass.
            record.pad = g_freePads.back();
            g_freePads.pop_back();
            record.pad->SetDescription(d->name);
            Gamepad_SignalConnection(record.pad, true);
        }
        g_others.insert(g_others.begin(), record);
    }
    for (const OtherDevice& gone : old) {
        if (!gone.pad) continue;
        Gamepad_SignalConnection(gone.pad, false);
        gone.pad->SetDescription("");
        // Pushed on the back, where the next new joystick takes its pad from.
        g_freePads.push_back(gone.pad);
    }
}

void PollOtherDevices() {
    // These buffers are shared by all joysticks and kept between calls, so each one must be fully
    // rewritten per device, or values of one pad would show up on another.
    static float buttons[kPadOtherButtons];
    static float axes[kPadOtherAxes];
    for (const OtherDevice& d : g_others) {
        PadJoystickState s;
        // Without the focus the device cannot be read, as an exclusive one could not.
        if (!Focused() || !Pad_ReadJoystick(d.id, &s)) {
            // Losing the focus therefore posts "gamepad lost" once for each pad connected here,
            // and "gamepad discovered" follows when the joystick can be read again.
            if (d.pad) Gamepad_SignalConnection(d.pad, false);
            continue;
        }
        if (!d.pad) continue;
        const int count = std::min(s.buttonCount, kPadOtherButtons);
        // Buttons beyond the device's own count are written as 0, so all 128 values are fresh.
        for (int b = 0; b < kPadOtherButtons; ++b) buttons[b] = b < count && s.buttons[b] ? 1.0f : 0.0f;
        std::fill(std::begin(axes), std::end(axes), 0.0f);
        // Dividing by 32767 makes -32768 slightly less than -1, hence the lower limit.
        for (int a = 0; a < kPadJoystickAxes; ++a) axes[a] = std::max(-1.0f, s.axes[a] / 32767.0f);
        for (int h = 0; h < kPadJoystickHats; ++h) {
            // A hat with its low 16 bits all set is skipped, and its two axes keep the 0 from the
            // fill above.
            if ((s.hats[h] & 0xFFFF) == 0xFFFF) continue;
            // Hat angles are in hundredths of a degree, clockwise from up: 9000 gives about (1,
            // 0), right, and 18000 about (0, -1), down. At 4500 both parts are about 0.71, above
            // the default threshold, so gp_padu and gp_padr are both down.
            const double angle = s.hats[h] * 3.141592 / 18000.0;
            axes[32 + 2 * h] = float(std::sin(angle));
            axes[33 + 2 * h] = float(std::cos(angle));
        }
        d.pad->Update(buttons, axes);
        // Called at every successful read; it posts an event only when the pad was not connected
        // before.
        Gamepad_SignalConnection(d.pad, true);
    }
}

void UpdateSlotPad(int slot, int32_t id, const PadControllerState& s) {
    float buttons[kPadSlotButtons];
    float axes[kPadSlotAxes];
    for (int b = 0; b < kPadSlotButtons; ++b) buttons[b] = (s.buttons >> b) & 1 ? 1.0f : 0.0f;
    // The triggers replace whatever bits 10 and 11 gave. A trigger at 128 reads 0.5, which just
    // meets the default button threshold.
    buttons[10] = s.leftTrigger / 256.0f;
    buttons[11] = s.rightTrigger / 256.0f;
    // Dividing by 32768 keeps -32768 at exactly -1. The vertical axes are stored as the device
    // gives them; kAxisMap's negate bit turns them round for scripts.
    axes[0] = s.thumbLX / 32768.0f;
    axes[1] = s.thumbLY / 32768.0f;
    axes[2] = s.thumbRX / 32768.0f;
    axes[3] = s.thumbRY / 32768.0f;
    CGamepad* pad = g_pads[size_t(slot)];
    pad->Update(buttons, axes);
    // Sent at each poll, so a new speed takes effect at the next one. SetVibration keeps the
    // speeds within 0 to 1, so the products fit 16 bits: 0.5 gives 32767.
    Pad_SetRumble(id, uint16_t(pad->m_leftMotor * 65535.0f), uint16_t(pad->m_rightMotor * 65535.0f));
}

void PollSlots() {
    if (!SlotsPolled()) return;
    for (int slot = 0; slot < kPadSlots && slot < int(g_pads.size()); ++slot) {
        CGamepad* pad = g_pads[size_t(slot)];
        // Polling never connects a slot pad; only CheckSlotConnections does.
        if (!pad->m_connected) continue;
        PadControllerState s;
        if (g_slotDevice[slot] >= 0 && Pad_ReadController(g_slotDevice[slot], &s)) {
            UpdateSlotPad(slot, g_slotDevice[slot], s);
        } else {
            // A failed read frees the slot at once, without waiting for a device change.
            // AssignSlots can then fill it again.
            g_slotDevice[slot] = -1;
            pad->SetDescription("");
            Gamepad_SignalConnection(pad, false);
        }
    }
}

}  // namespace

int Gamepad_Count() { return int(g_pads.size()); }
// Null also for an index inside the table whose place has not been filled, as after
// Gamepad_SetCount made it longer.
CGamepad* Gamepad_Get(int pad) { return pad >= 0 && pad < int(g_pads.size()) ? g_pads[size_t(pad)] : nullptr; }
void Gamepad_SetCount(int count) { g_pads.resize(size_t(std::clamp(count, 0, kPadSlots + kPadOtherPads))); }

bool Gamepad_LoadXInput() {
    bool controllers = false;
    g_devicesUp = Pad_Init(&controllers);
    // Both answers count: the layer may be up for other joysticks while standard-mapping
    // controllers are unavailable.
    g_xinputLoaded = g_devicesUp && controllers;
    return g_xinputLoaded;
}

bool Gamepad_IsXInputLoaded() { return g_xinputLoaded; }

void Gamepad_WarnNoXInput() {
    if (g_xinputLoaded || g_warned) return;
    g_warned = true;
    dbg_csol->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

// Creates new slot pads without deleting earlier ones, so ReleasePads must come first, as in
// Gamepad_InitDirectInput.
void Gamepad_Init(int otherPads) {
    Gamepad_SetCount(otherPads + kPadSlots);
    for (int slot = 0; slot < kPadSlots; ++slot) g_pads[size_t(slot)] = new CGamepad(kPadSlotButtons, kPadSlotAxes);
    if (!DirectInputOff()) {
        // The other pads must be in the table before FollowOtherDevices runs, because the events
        // it posts look up their index there.
        for (size_t i = 0; i < g_otherPads.size() && kPadSlots + i < g_pads.size(); ++i) g_pads[kPadSlots + i] = g_otherPads[i];
        FollowOtherDevices();
    }
    CheckSlotConnections();
}

namespace {
void ReleasePads() {
    for (int slot = 0; slot < kPadSlots && slot < int(g_pads.size()); ++slot) delete g_pads[size_t(slot)];
    // The other pads live in their own list: the table may hold fewer of them.
    for (CGamepad* pad : g_otherPads) delete pad;
    g_pads.clear();
    g_otherPads.clear();
    // The free list and the device records only borrow pads from g_otherPads, so they are emptied
    // without deleting anything. No "gamepad lost" event is posted on this path.
    g_freePads.clear();
    g_others.clear();
    std::fill(std::begin(g_slotDevice), std::end(g_slotDevice), -1);
}
}  // namespace

int Gamepad_InitDirectInput() {
    ReleasePads();  // a second start-up builds a fresh table
    // Needed after Gamepad_Shutdown, which marks the layer as down.
    if (!g_devicesUp) Gamepad_LoadXInput();
    if (DirectInputOff()) {
        Gamepad_Init(0);
        return 0;
    }
    for (int i = 0; i < kPadOtherPads; ++i) g_otherPads.push_back(new CGamepad(kPadOtherButtons, kPadOtherAxes));
    // The first pad made is the first taken.
    for (size_t i = g_otherPads.size(); i > 0; --i) g_freePads.push_back(g_otherPads[i - 1]);
    Gamepad_Init(kPadOtherPads);
    // Counts the joysticks attached, including those that found no free pad.
    return int(g_others.size());
}

void Gamepad_OnDeviceChange() {
    if (!DirectInputOff()) FollowOtherDevices();
    CheckSlotConnections();
}

void Gamepad_PollAll() {
    // The device layer notices devices that came or went itself: that is the device change.
    if (Pad_Update()) {
        // Changes are handled before any reading, so a new device is already read in the same
        // frame.
        Gamepad_OnDeviceChange();
        Joystick_UpdatePresent();
    }
    if (!DirectInputOff()) PollOtherDevices();
    PollSlots();
}

// Callers may repeat the same state every frame, since only a change posts an event.
void Gamepad_SignalConnection(CGamepad* pad, bool connected) {
    const bool was = pad->m_connected;
    pad->m_connected = connected;
    if (was != connected) PostSystemEvent(connected ? "gamepad discovered" : "gamepad lost", IndexOf(pad));
    // Runs at every call with false, not just on a change, which keeps a disconnected pad reading
    // zero.
    if (!connected) pad->Clear();
}

void Gamepad_AnnounceAll() {
    for (size_t i = 0; i < g_pads.size(); ++i) {
        // Repeats the event for pads already connected, without touching their state. The null
        // test covers places a longer table has not filled.
        if (g_pads[i] && g_pads[i]->m_connected) PostSystemEvent("gamepad discovered", int(i));
    }
}

void Gamepad_Shutdown() {
    ReleasePads();
    Pad_Shutdown();
    // Cleared so that a later Gamepad_InitDirectInput starts the layer again. g_warned stays set,
    // so the warning is not repeated.
    g_devicesUp = false;
    g_xinputLoaded = false;
}
