#include "runner/run/frame_loop.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

#include "runner/audio/audio_services.h"
#include "runner/collision/collision.h"
#include "runner/core/memory_manager.h"
#include "runner/core/profile_markers.h"
#include "runner/core/run_state.h"
#include "runner/data_file/game_header.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/device.h"
#include "runner/graphics/frame.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/window.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_lists.h"
#include "runner/object/event_walk.h"
#include "runner/object/instance.h"
#include "runner/object/instance_queue.h"
#include "runner/object/object_base.h"
#include "runner/object/object.h"
#include "runner/object/time_line.h"
#include "runner/physics/physics_world.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_services.h"
#include "runner/room/saved_game.h"
#include "runner/run/async_stage.h"
#include "runner/run/command_line.h"
#include "runner/run/event_stages.h"
#include "runner/run/room_switch.h"
#include "runner/services/platform_events.h"
#include "runner/run/run_services.h"
#include "runner/services/debugger_link.h"
#include "runner/services/platform_services.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_services.h"
#include "runner/sprite/sprite_table.h"


namespace {

// Calls visit(instance) along the active list, each successor taken before
// the visit. The links tell a walk only the next instance, too late to hide
// its fetch; the order of the last walk tells it which instances come a few
// steps on, and it asks for them early. While that order is the whole list
// and no visit changes the lists, the walk reads the instances from it;
// from a change on it follows the links, writing the order afresh.
// Prefetch asks for the lines the visit reads. While the order is whole,
// an instance's successor is the next entry, so a visit that reads no link
// does not pull the link's line.
template <void (*Prefetch)(const CInstance*), typename Visit>
void WalkActive(CInstanceList& list, Visit visit) {
    std::vector<CInstance*>& order = Instance_ActiveOrder();
    constexpr size_t kAhead = 16;  // as the event walks
    const uint64_t changes = g_InstanceListChanges;
    size_t k = 0;
    CInstance* i = list.first;
    if (Instance_ActiveOrderIsWhole(&list)) {
        const size_t count = order.size();
        for (; k < count; ++k) {
            i = order[k];
            if (k + kAhead < count) Prefetch(order[k + kAhead]);
            CInstance* next = k + 1 < count ? order[k + 1] : nullptr;
            visit(i);
            if (g_InstanceListChanges != changes) {
                i = next;
                ++k;
                break;
            }
        }
        if (g_InstanceListChanges == changes) return;
    }
    for (; i; ++k) {
        CInstance* next = i->next;
        if (k + kAhead < order.size()) Prefetch(order[k + kAhead]);
        if (k < order.size()) order[k] = i;
        else order.push_back(i);
        visit(i);
        i = next;
    }
    order.resize(k);
    if (g_InstanceListChanges == changes) Instance_NoteActiveOrderWhole(&list);
}

// After every stage: queued changes applied; true when a room change stops the update.
bool AfterStage() {
    UpdateActiveLists();
    return g_RoomRequest != -1;
}

}  // namespace

void Frame_ResetTiming(int64_t now) {
    g_FrameTiming.lastFrame = now;
    g_FrameTiming.secondStamp = now;
    g_FrameTiming.framesThisSecond = 0;
    g_FrameTiming.fps = 0;
}

void Frame_SetUpdateStamp(int64_t now) { g_FrameTiming.updateStamp = now; }

namespace {

// Whether the last object met has an animation-end event, while events
// stand as they were then (g_ObjectEventGeneration): most objects have none,
// and the answer for one instance serves the instances of its object after it.
struct AnimationEndCache {
    int32_t object = -1;
    uint32_t generation = 0;
    bool has = false;
};

// Inline in the frame update's walk, which calls it for every instance.
// anyEnds: whether any object has or inherits an animation-end event;
// rate: the game-speed clock's frames per second (version-2 model).
template <bool kVersion2>
inline void UpdateAnimation(CInstance* inst, AnimationEndCache& ends, bool anyEnds, double rate) {
    if constexpr (kVersion2) {
        // The sprite's own frames per second, at the game's rate.
        if (rate != 0) {
            if (const CSprite* sprite = Sprite_Data(inst->sprite_index)) {
                inst->image_index += static_cast<float>(sprite->m_playbackSpeed / rate * inst->image_speed);
            }
        }
    } else {
        (void)rate;
        inst->image_index += inst->image_speed;
    }
    // Without a sprite there are no frames: the index stays, and the animation ends.
    if (inst->sprite_index >= 0) {
        const int n = inst->GetImageNumber();
        if (Instance_FrameBelow(inst->image_index, n)) {
            if (inst->image_index >= 0) return;
            inst->image_index += static_cast<float>(n);
        } else {
            inst->image_index -= static_cast<float>(n);
        }
    }
    if (!anyEnds) return;
    if (inst->object_index != ends.object || ends.generation != g_ObjectEventGeneration) {
        int owner = -1;
        ends.has = Event_LookupCached(Object_Data(inst->object_index), EVENT_OTHER, OTHER_ANIMATION_END, &owner) != nullptr;
        ends.object = inst->object_index;
        ends.generation = g_ObjectEventGeneration;
    }
    if (ends.has) Instance_PerformEvent(inst, inst, EVENT_OTHER, OTHER_ANIMATION_END);
}

// The frame update's walk over the room's instances: the previous position
// and path position taken, the animation advanced. Answers whether any
// instance runs a time line, and whether any follows a path.
template <bool kVersion2>
void UpdateInstances(CRoom* room, bool& anyTimeLine, bool& anyPath) {
    AnimationEndCache ends;
    // Only an animation end runs an event in this walk, so the lists stand
    // through it: with none listed, no instance looks its object up.
    const bool anyEnds = EventList_Get(EVENT_OTHER, OTHER_ANIMATION_END).count > 0;
    const double rate = kVersion2 ? g_GameSpeedClock.GetFPS() : 0.0;
    bool timeLine = false, path = false;
    WalkActive<Instance_PrefetchWalked>(room->m_active, [&](CInstance* i) {
        i->xprevious = i->x;
        i->yprevious = i->y;
        i->path_positionprevious = i->path_position;
        timeLine |= i->timeline_index >= 0 && i->timeline_running;
        path |= i->path_index >= 0;
        UpdateAnimation<kVersion2>(i, ends, anyEnds, rate);
    });
    anyTimeLine = timeLine;
    anyPath = path;
}

// No speed, friction, gravity or path, and a position that is a number (a
// NaN always counts as a move): the motion walk leaves it as it is. Zeros of
// either sign, read as bits.
inline bool StandsStill(const CInstance* i) {
    const uint32_t motion = std::bit_cast<uint32_t>(i->hspeed) | std::bit_cast<uint32_t>(i->vspeed) | std::bit_cast<uint32_t>(i->friction) |
                            std::bit_cast<uint32_t>(i->gravity);
    return (motion & 0x7FFFFFFFu) == 0 && i->path_index < 0 && i->x == i->x && i->y == i->y;
}

}  // namespace

namespace {

// The instances that did not stand still at the motion stage's last pass,
// in list order. While the lists and every instance's motion stand as they
// stood after that pass, the others still stand still, and the stage passes
// over only these. (Another room's lists differ by the count too: leaving a
// room and entering one move it, whatever instances they make or carry.)
// Kept only from a pass that ran no event (no instance followed a path), so
// that what changed during the pass was the passed instances' own motion.
struct Movers {
    uint64_t listChanges = 0, motionChanges = 0;
    std::vector<CInstance*> instances;
    bool valid = false;

    bool Holds() const { return valid && listChanges == g_InstanceListChanges && motionChanges == g_InstanceMotionChanges; }
};
Movers g_movers;

// One instance's step of the motion stage, when it does not stand still.
inline void Move(CInstance* i, uint64_t stamp) {
    if (Instance_AdvanceMotion(i) && i->passStamp <= stamp) {
        Instance_PerformEvent(i, i, EVENT_OTHER, OTHER_END_OF_PATH);
    }
    i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
}

}  // namespace

bool HandleInstanceMovement(bool anyPath) {
    const ProfilerSection marker(kSectionHandleInstanceMovement);
    CRoom* room = Room_Current();
    if (!room) return false;
    if (room->m_physicsWorld) {
        room->m_physicsWorld->Step(Physics_FramesPerSecond(room->m_speed), anyPath);
        return true;
    }
    const uint64_t stamp = g_EventPassNumber++;
    std::vector<CInstance*>& movers = g_movers.instances;
    if (g_movers.Holds()) {
        // No instance has a path (a path started since would have moved the
        // motion count), so no event runs here and the list stays.
        const size_t count = movers.size();
        for (size_t k = 0; k < count; ++k) {
            if (k + kWalkAhead < count) Instance_PrefetchMoved(movers[k + kWalkAhead]);
            CInstance* i = movers[k];
            if (!StandsStill(i)) Move(i, stamp);
        }
        g_movers.motionChanges = g_InstanceMotionChanges;
        return false;
    }
    const uint64_t listChanges = g_InstanceListChanges;
    bool events = false;
    movers.clear();
    WalkActive<Instance_PrefetchMoved>(room->m_active, [&](CInstance* i) {
        if (StandsStill(i)) return;
        movers.push_back(i);
        events |= i->path_index >= 0;
        Move(i, stamp);
    });
    g_movers.listChanges = listChanges;
    g_movers.motionChanges = g_InstanceMotionChanges;
    g_movers.valid = !events && listChanges == g_InstanceListChanges;
    return false;
}

void Event_WalkList(int type, int number) {
    Event_PerformList(type, number, true);
}

void HandleStep(int number) {
    const ProfilerSection marker(kSectionHandleStep);
    Event_WalkList(EVENT_STEP, number);
}

void HandleAlarm() {
    const ProfilerSection marker(kSectionHandleAlarm);
    const uint64_t stamp = g_EventPassNumber++;
    const SavedEventState saved;
    for (int a = 0; a < 12; ++a) {
        Event_WalkListStamped(EVENT_ALARM, a, stamp, [a, &saved](CInstance* i, const EventTarget& t) {
            if (i->alarm[a] >= 0 && --i->alarm[a] == 0) Instance_PerformTargetUnder(saved, i, t, EVENT_ALARM, a);
        });
    }
    saved.Restore();
}

namespace {

// The timing markers of the frame's stages (the debug overlay's bars).
constexpr uint32_t kMarkInput = 0xFF00FF00u, kMarkUpdate = 0xFF0000FFu, kMarkDraw = 0xFF00FFFFu, kMarkScroll = 0xFF008080u;

// The event stages from the frame update's walk to the end step; false when
// a room change stops the update.
bool RunStages(CRoom* room) {
    const DebugMark mark(kMarkUpdate, "Update");
    if (g_FrameTiming.resizePending) {
        g_FrameTiming.resizePending = false;
        if (room) room->RemoveMarkedInstances();
        Instance_PerformEventAll(EVENT_DRAW, 65);
        if (room) room->RemoveMarkedInstances();
    }
    bool anyTimeLine = false, anyPath = false;
    if (room) {
        if (g_Header.version2) {
            UpdateInstances<true>(room, anyTimeLine, anyPath);
            Room_UpdateLayers(room);
        } else {
            UpdateInstances<false>(room, anyTimeLine, anyPath);
        }
    }
    HandleStep(STEP_BEGIN);
    if (AfterStage()) return false;
    Platform_FrameUpdate();
    if (AfterStage()) return false;
    if (anyTimeLine) HandleTimeLines();
    if (AfterStage()) return false;
    HandleAlarm();
    if (AfterStage()) return false;
    HandleKeyboard();
    if (AfterStage()) return false;
    Joystick_Poll();
    if (AfterStage()) return false;
    HandleMouse();
    if (AfterStage()) return false;
    HandleStep(STEP_NORMAL);
    if (AfterStage()) return false;
    const bool physics = HandleInstanceMovement(anyPath);
    if (AfterStage()) return false;
    HandleOther();
    if (AfterStage()) return false;
    Async_Dispatch();
    if (AfterStage()) return false;
    if (!physics) HandleCollision();
    if (AfterStage()) return false;
    HandleStep(STEP_END);
    if (AfterStage()) return false;
    ParticleSystem_UpdateAll();
    return true;
}

}  // namespace

void Run_Update() {
    const int64_t now = Timing_Now();
    g_FrameTiming.delta = now - g_FrameTiming.updateStamp;
    g_FrameTiming.updateStamp = now;
    ObjectGC_Collect(nullptr);
    Game_RunQueuedLoad();
    {
        const DebugMark mark(kMarkInput, "IO&Zolt");
        IO_StartFrame();
        Zolt_Update();
    }
    if (g_Options.freezeUnfocused && !GR_Window_IsActive()) return;
    if (!RunStages(Room_Current())) return;
    CRoom* room = Room_Current();
    if (room) room->RemoveMarkedInstances();
    if (g_Run.drawEvents) {
        const DebugMark mark(kMarkDraw, "Draw");
        DrawRoom();
        UpdateActiveLists();
    }
    if (room) {
        const DebugMark mark(kMarkScroll, "Scroll");
        room->ScrollBackgrounds();
    }
    UpdateActiveLists();
    ++g_FrameTiming.updateCount;
}

int Run_Frame() {
    FrameTiming& t = g_FrameTiming;
    Profiler_BeginFrame();
    MemoryManager::CountFrame();
    t.frameStart = Timing_Now();
    if (t.frameStart < t.lastFrame) t.lastFrame = t.frameStart;
    int target = 60;
    bool wait = true;
    if (!g_Header.version2) {
        if (CRoom* room = Room_Current()) {
            if (room->m_speed < 1) room->m_speed = 1;
            target = room->m_speed;
        }
    } else {
        g_GameSpeedClock.Tick();
        if (g_GameSpeedClock.target > 0) target = g_GameSpeedClock.GetRate();
        else wait = false;
    }
    t.target = target;
    GR_SetTargetFrameRate(target);
    t.elapsed = t.frameStart - t.lastFrame;
    // The profiler's own time of the last frame is not the game's.
    if (g_ProfilerActive) t.elapsed -= static_cast<int64_t>(g_Profiler.PreviousOverhead());
    t.wait = wait ? Timing_FrameWait(target, t.elapsed) : 0;
    if (t.frameWaitOn) {
        if (g_Launch.manualVSync) t.wait = 0;
        const ProfilerSection marker(kSectionRoomSpeedSync);
        Timing_Wait(t.wait);
    }
    if (g_Run.running == 0) {
        Profiler_EndFrame();
        return target;
    }
    const int64_t now = Timing_Now();
    t.lastFrame = now;
    if (t.secondStamp > now) t.secondStamp = now;
    if (now / 1000000 > t.secondStamp / 1000000) {
        t.fps = t.framesThisSecond;
        t.framesThisSecond = 0;
        t.secondStamp = now;
    }
    ++t.framesThisSecond;
    SoundTick();
    if (!g_Run.debuggerPaused) {
        // The window and display code count down in the device's own record.
        if (g_D3D.resizeCountdown > 1) {
            GR_Window_ApplySize();
            --g_D3D.resizeCountdown;
        } else if (g_D3D.resizeCountdown == 1) {
            const int32_t width = g_D3D.screenWidth, height = g_D3D.screenHeight;
            GR_D3D_Reset();
            g_D3D.resizeCountdown = 0;
            // The size reached the back buffer: this frame's update runs the resize event.
            if (g_D3D.screenWidth != width || g_D3D.screenHeight != height) t.resizePending = true;
        }
        Start_Frame();
        const bool profiled = g_ProfilerActive;
        if (profiled) g_Profiler.BeginStep();
        Run_Update();
        if (profiled && g_ProfilerActive) g_Profiler.EndStep();
        IO_DrawVirtualKeys();
        End_Frame(g_RoomRequest < 0 && g_Run.drawEvents);
        if (Run_OtherGameRequested()) g_RoomRequest = -400;
    }
    // A debugger's pause holds the update and the draw, not a pending room
    // change (its restart, or a watch that changed rooms).
    const int32_t request = g_RoomRequest;
    if (request == -200) {
        Run_GameEnd();
        Gamepad_AnnounceAll();
        StartFirstRoom();
        std::srand(2101988);
    } else if (request == -100 || request == -400) {
        g_Run.running = 0;
        return target;
    } else if (request != -1) {
        SwitchRoom(request);
    }
    Profiler_EndFrame();
    Debug_Tick();
    return target;
}
