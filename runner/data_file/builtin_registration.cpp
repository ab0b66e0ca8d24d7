/*
 * Joins the room layer to the code that may not call it directly, then registers the script
 * functions. InitQBLFunctions first installs three hooks that look up the current room at the time
 * of each call, so a change of room needs no new hook. It then walks a static table of families
 * from top to bottom and runs the registrars of each from left to right.
 */
#include "runner/data_file/builtin_registration.h"

#include "runner/audio/audio_services.h"
#include "runner/core/console.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_draw.h"
#include "runner/input/input_builtins.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/library_services.h"
#include "runner/object/event_dispatch.h"
#include "runner/physics/physics_services.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_services.h"
#include "runner/room/views.h"
#include "runner/services/interaction_builtins.h"
#include "runner/services/platform_services.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_services.h"

// The table below holds these three registrars as a single entry, so their order is kept here.
void Interaction_RegisterFunctions() {
    Interaction_RegisterDialogFunctions();
    Input_RegisterFunctions();
    Interaction_RegisterDeviceStubs();
}

void InitQBLFunctions() {
    // With no current room both outputs stay untouched, and the caller's starting values stand.
    g_RoomSizeHook = [](int* width, int* height) {
        if (const CRoom* room = Room_Current()) *width = room->m_width, *height = room->m_height;
    };
    // False means there is no current room and nothing was written to out; otherwise all eight
    // ports are filled, visible or not.
    g_RoomExtentHook = [](GR_RoomExtent* out) {
        const CRoom* room = Room_Current();
        if (!room) return false;
        out->viewsEnabled = room->m_viewsEnabled;
        out->width = room->m_width;
        out->height = room->m_height;
        for (int i = 0; i < 8; ++i) {
            const CView& v = room->m_views[i];
            out->ports[i] = {v.visible, v.portX, v.portY, v.portW, v.portH};
        }
        return true;
    };
    g_SkeletonRoomSpeedHook = [] {
        const CRoom* room = Room_Current();
        // 30 stands in for the speed while no room is current.
        return room ? int(room->m_speed) : 30;
    };
    struct Family {
        const char* name;
        // Slots a row does not name are null, so "DS.." has one registrar and three nulls. A
        // family with a fifth registrar needs a larger array.
        void (*registrars[4])();
    };
    static const Family kFamilies[] = {
        {"HighScore..", {Score_Load}},
        {"Game..", {Game_RegisterFunctions}},
        {"Math..", {Math_RegisterFunctions}},
        {"Graphic..", {Graphics_RegisterFunctions, GR_Views_RegisterBuiltins, RoomDraw_RegisterBuiltins, Tile_RegisterFunctions}},
        {"Action..", {Action_RegisterFunctions}},
        {"File..", {File_RegisterFunctions}},
        {"Resource..", {Resource_RegisterFunctions}},
        {"Interaction..", {Interaction_RegisterFunctions}},
        {"3D..", {GR_RegisterBuiltins}},
        {"Particle..", {Particle_RegisterFunctions}},
        {"Misc..", {Misc_RegisterFunctions}},
        {"DS..", {DS_RegisterFunctions}},
        {"Sound..", {Sound_RegisterFunctions}},
        {"Physics..", {Physics_RegisterFunctions}},
        {"Gamepad..", {Gamepad_RegisterFunctions}},
        {"Buffers..", {Buffer_RegisterFunctions, Vertex_RegisterFunctions}},
        {"Networking..", {Network_RegisterFunctions}},
        {"Shaders..", {GR_Shader_RegisterBuiltins, VertexFormat_RegisterFunctions, Steam_RegisterFunctions, Push_RegisterFunctions}},
        {"Zolt..", {Zolt_RegisterFunctions, Win8_RegisterFunctions, Layer_RegisterFunctions}},
    };
    for (const Family& family : kFamilies) {
        // The name goes out before its registrars run, so if start-up stops, the last name printed
        // is the family that was running.
        rel_csol->Output("%s", family.name);
        for (auto registrar : family.registrars) {
            if (registrar) registrar();
        }
    }
    rel_csol->Output("Fini\n");
}
