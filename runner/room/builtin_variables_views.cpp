// The current room's colour, its eight background slots and its eight views.
// An index outside 0 to 7 (a missing one included) means slot 0. With no
// current room these read 0 and assignments change nothing.
#include "runner/room/builtin_variable_support.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/background_table.h"

using namespace bvar;

namespace {

// Reads and writes of a field of the room, of background slot i or of view i.
#define QB_ROOM_FIELD(Name, field, Convert)                                                                 \
    bool GV_##Name(CInstance*, int32_t, RValue* result) {                                                   \
        const CRoom* room = Room_Current();                                                                 \
        return SetReal(result, room ? static_cast<double>(room->field) : 0);                                \
    }                                                                                                       \
    bool SV_##Name(CInstance*, int32_t, RValue* value) {                                                    \
        if (CRoom* room = Room_Current()) room->field = static_cast<decltype(room->field)>(Convert(value));  \
        return true;                                                                                        \
    }
// Binds the chosen slot to s, the name expr has to use. The room is tested before its array is
// touched, and the index goes through Slot first, so no index given by a script reaches the array
// unchecked.
#define QB_SLOT_GET(Name, array, expr)                                          \
    bool GV_##Name(CInstance*, int32_t index, RValue* result) {                 \
        const CRoom* room = Room_Current();                                     \
        if (!room) return SetReal(result, 0);                                   \
        const auto& s = room->array[Slot(index, 8)];                            \
        return SetReal(result, static_cast<double>(expr));                      \
    }
// Pairs the getter with a setter for the same field. s must be a reference in the setter: without
// the & the assignment would change a copy and the room would keep its old value. The cast to the
// field's own type lets flags, integers and floats share one macro, with Convert deciding how the
// script's value is read.
#define QB_SLOT_FIELD(Name, array, field, Convert)                                               \
    QB_SLOT_GET(Name, array, s.field)                                                            \
    bool SV_##Name(CInstance*, int32_t index, RValue* value) {                                   \
        if (CRoom* room = Room_Current()) {                                                      \
            auto& s = room->array[Slot(index, 8)];                                               \
            s.field = static_cast<decltype(s.field)>(Convert(value));                            \
        }                                                                                        \
        return true;                                                                             \
    }

// A field of the room itself, so an index given by the script is ignored, in contrast to the slot
// fields below.
QB_ROOM_FIELD(BackgroundColor, m_colour, Int)
QB_ROOM_FIELD(BackgroundShowcolor, m_showColour, Flag)
QB_SLOT_FIELD(BackgroundVisible, m_backgrounds, visible, Flag)
QB_SLOT_FIELD(BackgroundForeground, m_backgrounds, foreground, Flag)
QB_SLOT_FIELD(BackgroundIndex, m_backgrounds, index, Int)
QB_SLOT_FIELD(BackgroundX, m_backgrounds, x, Single)
QB_SLOT_FIELD(BackgroundY, m_backgrounds, y, Single)
// The size of the slot's background asset; 0 when it does not exist.
const CBackground* AssetOf(const RoomBackground& slot) { return Background_Data(slot.index); }
// The asset is looked up on each read from the slot's index, so assigning background_index changes
// the width at once. The size is that of the asset: background_xscale is not applied, whereas
// sprite_width does include its scale.
QB_SLOT_GET(BackgroundWidth, m_backgrounds, AssetOf(s) ? AssetOf(s)->GetWidth() : 0)
QB_SLOT_GET(BackgroundHeight, m_backgrounds, AssetOf(s) ? AssetOf(s)->GetHeight() : 0)
QB_SLOT_FIELD(BackgroundHtiled, m_backgrounds, tileH, Flag)
QB_SLOT_FIELD(BackgroundVtiled, m_backgrounds, tileV, Flag)
QB_SLOT_FIELD(BackgroundXscale, m_backgrounds, xscale, Single)
QB_SLOT_FIELD(BackgroundYscale, m_backgrounds, yscale, Single)
QB_SLOT_FIELD(BackgroundHspeed, m_backgrounds, speedH, Single)
QB_SLOT_FIELD(BackgroundVspeed, m_backgrounds, speedV, Single)
// The blend colour reads as a signed number.
QB_SLOT_GET(BackgroundBlend, m_backgrounds, static_cast<int32_t>(s.blend))
bool SV_BackgroundBlend(CInstance*, int32_t index, RValue* value) {
    // Written by hand because the getter's cast differs from the stored type. Assigning -1 stores
    // 0xFFFFFFFF, and the getter's cast to int32_t brings back -1; read as unsigned it would give
    // 4294967295.
    if (CRoom* room = Room_Current()) room->m_backgrounds[Slot(index, 8)].blend = static_cast<uint32_t>(Int(value));
    return true;
}
QB_SLOT_FIELD(BackgroundAlpha, m_backgrounds, alpha, Single)

QB_ROOM_FIELD(ViewEnabled, m_viewsEnabled, Flag)
// The view the room redraw is drawing.
bool GV_ViewCurrent(CInstance*, int32_t, RValue* result) { return SetReal(result, g_ViewCurrent); }
// The view rectangle and angle are converted with Single, while the port rectangle, borders and
// speeds use Int. A script can therefore place a view at a fractional position but not its port.
QB_SLOT_FIELD(ViewVisible, m_views, visible, Flag)
QB_SLOT_FIELD(ViewXview, m_views, viewX, Single)
QB_SLOT_FIELD(ViewYview, m_views, viewY, Single)
QB_SLOT_FIELD(ViewWview, m_views, viewW, Single)
QB_SLOT_FIELD(ViewHview, m_views, viewH, Single)
QB_SLOT_FIELD(ViewXport, m_views, portX, Int)
QB_SLOT_FIELD(ViewYport, m_views, portY, Int)
QB_SLOT_FIELD(ViewWport, m_views, portW, Int)
QB_SLOT_FIELD(ViewHport, m_views, portH, Int)
QB_SLOT_FIELD(ViewAngle, m_views, angle, Single)
QB_SLOT_FIELD(ViewHborder, m_views, borderH, Int)
QB_SLOT_FIELD(ViewVborder, m_views, borderV, Int)
QB_SLOT_FIELD(ViewHspeed, m_views, speedH, Int)
QB_SLOT_FIELD(ViewVspeed, m_views, speedV, Int)
QB_SLOT_FIELD(ViewObject, m_views, followed, Int)
QB_SLOT_FIELD(ViewSurfaceId, m_views, surface, Int)
QB_SLOT_FIELD(ViewCamera, m_views, camera, Int)

#undef QB_SLOT_FIELD
#undef QB_SLOT_GET
#undef QB_ROOM_FIELD

}  // namespace

namespace bvar {

// Connects the variable names to the accessors above. The setters convert and store without any
// range check on the value, so a width, scale or alpha reaches the room just as the script gave
// it.
void RegisterBackgroundsAndViews() {
    Add("background_color", GV_BackgroundColor, SV_BackgroundColor);
    // Both spellings are bound to the same two functions, so a value written through one is read
    // back through the other. A change to the accessors of one line has to be made in its twin as
    // well.
    Add("background_colour", GV_BackgroundColor, SV_BackgroundColor);
    Add("background_showcolor", GV_BackgroundShowcolor, SV_BackgroundShowcolor);
    Add("background_showcolour", GV_BackgroundShowcolor, SV_BackgroundShowcolor);
    Add("background_visible", GV_BackgroundVisible, SV_BackgroundVisible);
    Add("background_foreground", GV_BackgroundForeground, SV_BackgroundForeground);
    // Stored without checking that the asset exists. If it does not, the index still reads back as
    // assigned, while background_width and background_height read 0.
    Add("background_index", GV_BackgroundIndex, SV_BackgroundIndex);
    Add("background_x", GV_BackgroundX, SV_BackgroundX);
    Add("background_y", GV_BackgroundY, SV_BackgroundY);
    // No setter here or for the height, as both come from the asset and are not stored in the
    // slot.
    Add("background_width", GV_BackgroundWidth);
    Add("background_height", GV_BackgroundHeight);
    Add("background_htiled", GV_BackgroundHtiled, SV_BackgroundHtiled);
    Add("background_vtiled", GV_BackgroundVtiled, SV_BackgroundVtiled);
    Add("background_xscale", GV_BackgroundXscale, SV_BackgroundXscale);
    Add("background_yscale", GV_BackgroundYscale, SV_BackgroundYscale);
    Add("background_hspeed", GV_BackgroundHspeed, SV_BackgroundHspeed);
    Add("background_vspeed", GV_BackgroundVspeed, SV_BackgroundVspeed);
    // Uses the separately written setter; the other writable background variables in this list
    // take both accessors from the macros.
    Add("background_blend", GV_BackgroundBlend, SV_BackgroundBlend);
    Add("background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha);
    // One switch for the whole room, while view_visible below is kept for each view.
    // view_enabled[3] and view_enabled reach the same field.
    Add("view_enabled", GV_ViewEnabled, SV_ViewEnabled);
    // Has no setter. Its getter reads a global and not the room, so it ignores the index and can
    // answer without a current room.
    Add("view_current", GV_ViewCurrent);
    // From here on the index picks the view: view_visible[2] is the third view, and a plain
    // view_visible is the first.
    Add("view_visible", GV_ViewVisible, SV_ViewVisible);
    Add("view_xview", GV_ViewXview, SV_ViewXview);
    Add("view_yview", GV_ViewYview, SV_ViewYview);
    Add("view_wview", GV_ViewWview, SV_ViewWview);
    Add("view_hview", GV_ViewHview, SV_ViewHview);
    Add("view_xport", GV_ViewXport, SV_ViewXport);
    Add("view_yport", GV_ViewYport, SV_ViewYport);
    Add("view_wport", GV_ViewWport, SV_ViewWport);
    Add("view_hport", GV_ViewHport, SV_ViewHport);
    Add("view_angle", GV_ViewAngle, SV_ViewAngle);
    Add("view_hborder", GV_ViewHborder, SV_ViewHborder);
    Add("view_vborder", GV_ViewVborder, SV_ViewVborder);
    Add("view_hspeed", GV_ViewHspeed, SV_ViewHspeed);
    Add("view_vspeed", GV_ViewVspeed, SV_ViewVspeed);
    // Stored as a number only: no check is made here that it names an existing object. The surface
    // and camera below are treated in the same way.
    Add("view_object", GV_ViewObject, SV_ViewObject);
    Add("view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId);
    Add("view_camera", GV_ViewCamera, SV_ViewCamera);
}

}  // namespace bvar
