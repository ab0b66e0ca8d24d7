// The action builtins' shared helpers and registration, and the motion and
// instance actions.
#include "runner/room/action_builtins.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "runner/audio/audio_voice.h"
#include "runner/audio/legacy_sound.h"
#include "runner/audio/sound_hardware.h"
#include "runner/collision/instance_queries.h"
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/random.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/library/string_builtins.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/game_builtins.h"
#include "runner/room/motion_planning.h"
#include "runner/room/room_commands.h"
#include "runner/room/room_services.h"
#include "runner/room/script_execute.h"

namespace action {

// Runs a body on at least count arguments. With enough given, the caller's array goes through as
// it is, extras included. With fewer, the body gets a local block of the given values followed by
// real 0s, so action_sprite_set called with just a sprite sees frame 0 and speed 0. The block has
// room for kMost values, so count must not exceed that when padding is needed.
void CallPadded(Body body, int count, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc >= count) {
        body(result, self, other, args);
        return;
    }
    // Borrowed bit for bit, as the dispatcher passes them; the padding owns nothing.
    constexpr int kMost = 12;
    RValue block[kMost];
    // A negative argc counts as no arguments, so the whole block becomes padding.
    const int given = argc > 0 ? argc : 0;
    for (int i = 0; i < count && i < kMost; ++i) {
        if (i < given) {
            std::memcpy(&block[i], &args[i], sizeof(RValue));
        } else {
            block[i].flags = 0;
            block[i].kind = VALUE_REAL;
            block[i].val = 0;
        }
    }
    body(result, self, other, block);
}

bool Relative() { return g_ArgumentRelative != 0; }

// Without a self the point stays as given, so a relative action then works in room coordinates.
// Self at (100, 50) turns (8, -2) into (108, 48).
void Place(const CInstance* self, float* x, float* y) {
    if (!Relative() || !self) return;
    *x += self->x;
    *y += self->y;
}

// Negative numbers read as false here, so -1 does not switch a flag on.
bool IntFlag(RValue* args, int n) { return ZZGI32(args, n) > 0; }

// Builds the text in a heap buffer that starts at 16 bytes. RValue_ToString works on start, end
// and capacity themselves, so start is read again after the call rather than remembered from the
// allocation. The caller owns the buffer that comes back.
char* TextForm(RValue* value, bool hashNewlines) {
    size_t capacity = 16;
    char* start = static_cast<char*>(QB_ALLOC(capacity, true));
    char* end = start;
    RValue_ToString(end, start, capacity, value);
    *end = '\0';
    // The conversion works in place and is told no length, so it has to come after the terminator
    // is written.
    if (hashNewlines) String_ConvertHashNewlines(start);
    return start;
}

// Looks the name up afresh on each call. On failure the result is left as the caller set it, so
// callers initialise it first.
bool CallByName(const char* name, CInstance* self, CInstance* other, RValue* result, int argc, RValue* args) {
    int index = -1;
    if (!Function_Find(name, &index) || !Function_Record(index)) return false;
    // The function table takes an array of pointers to values, while the arguments here lie side
    // by side; the pointers refer to the caller's values and last just for the call.
    std::vector<RValue*> pointers;
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    Function_CallByIndex(self, other, result, argc, index, pointers.data());
    return true;
}

void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1 : 0); }

// Equality is the fallback, so operation 0 and an unknown 7 behave alike. It is exact on doubles:
// 0.1 + 0.2 does not equal 0.3 here.
bool Compare(double count, double value, int operation) {
    if (operation == 1) return count < value;
    if (operation == 2) return count > value;
    return count == value;
}

}  // namespace action

using action::IntFlag;
using action::Place;
using action::Relative;

namespace {

// ---- Motion ----

QB_ACTION(A_SetRelative, 1) { g_ArgumentRelative = ZZGB(args, 0) ? 1 : 0; }

// Directions by the position of a '1' in the nine-character text; 4 stops.
constexpr float kMoveDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

// Picks one marked direction at random from a nine-character grid and sets the instance moving
// that way. Everything is checked before the instance is touched, so a bad text changes neither
// speed nor direction.
QB_ACTION(A_Move, 2) {
    // An argument that is no string becomes null and takes the same error path as a text of the
    // wrong length.
    const char* text = RValue_Kind(&args[0]) == VALUE_STRING ? RValue_GetStringText(&args[0]) : nullptr;
    if (!text || std::strlen(text) != 9) {
        Error_ReportScript("Wrong argument to action_move().", false);
        return;
    }
    // A text without a '1' must leave here, since the loop below ends on finding one.
    if (!std::strchr(text, '1') || !self) return;
    const float speed = ZZGF(args, 1);
    self->SetSpeed(Relative() ? self->speed + speed : speed);
    int position;
    // Draws until a marked position comes up, which keeps the marked ones equally likely.
    // "100000001" accepts 0 and 8, so the result is 225 or 45 degrees. The number of random draws
    // varies from call to call.
    do {
        position = int(Random_Int(9));
    } while (text[position] != '1');
    self->SetDirection(kMoveDirections[position]);
    // Positions 4 and 5 both have direction 0 in the table, so the stop is told by the position.
    // It comes after the speed was set above and overrides it, relative or not.
    if (position == 4) self->SetSpeed(0);
}

// The relative form hands direction and speed together to AddMotion; it does not add to the two
// values separately.
QB_ACTION(A_SetMotion, 2) {
    const float direction = ZZGF(args, 0), speed = ZZGF(args, 1);
    if (!self) return;
    if (Relative()) {
        self->AddMotion(direction, speed);
        return;
    }
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

// The sum starts from the current hspeed: at 3, a relative -5 gives -2. The setter is used rather
// than the field, as for the vertical speed below.
QB_ACTION(A_SetHspeed, 1) {
    const float v = ZZGF(args, 0);
    if (self) self->SetHspeed(Relative() ? self->hspeed + v : v);
}
QB_ACTION(A_SetVspeed, 1) {
    const float v = ZZGF(args, 0);
    if (self) self->SetVspeed(Relative() ? self->vspeed + v : v);
}

// Both values follow the relative flag. The direction is a plain sum with no wrap to a full turn:
// 350 plus 20 is stored as 370.
QB_ACTION(A_SetGravity, 2) {
    const float direction = ZZGF(args, 0), amount = ZZGF(args, 1);
    if (!self) return;
    self->gravity_direction = Relative() ? self->gravity_direction + direction : direction;
    self->gravity = Relative() ? self->gravity + amount : amount;
    // Gravity is written straight into the fields, without a setter, so the change is announced
    // here.
    Instance_MotionChanged();
}

QB_ACTION(A_SetFriction, 1) {
    const float amount = ZZGF(args, 0);
    if (!self) return;
    self->friction = Relative() ? self->friction + amount : amount;
    // Friction is also a plain field write and needs the same notice.
    Instance_MotionChanged();
}

// The relative flag moves the target point but leaves the speed as given.
QB_ACTION(A_MovePoint, 3) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const float speed = ZZGF(args, 2);
    Place(self, &x, &y);
    if (self) Command_MoveTowardsPoint(self, x, y, speed);
}

QB_ACTION(A_MoveTo, 2) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    Place(self, &x, &y);
    if (self) self->SetPosition(x, y);
}

QB_ACTION(A_MoveStart, 0) {
    if (self) self->SetPosition(self->xstart, self->ystart);
}

QB_ACTION(A_MoveRandom, 2) { Instance_MoveRandom(self, ZZGI32(args, 0), ZZGI32(args, 1), 99); }

QB_ACTION(A_Snap, 2) {
    const float h = ZZGF(args, 0), v = ZZGF(args, 1);
    if (self) Command_MoveSnap(self, h, v);
}

// Direction 0 sets the first flag, 1 the second and 2 both; another value sets neither. A call
// without arguments is padded to 0.
QB_ACTION(A_Wrap, 1) {
    const int direction = ZZGI32(args, 0);
    Command_Wrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}

QB_ACTION(A_ReverseXdir, 0) {
    if (self) self->SetHspeed(-self->hspeed);
}
QB_ACTION(A_ReverseYdir, 0) {
    if (self) self->SetVspeed(-self->vspeed);
}

QB_ACTION(A_MoveContact, 3) {
    const float direction = ZZGF(args, 0), maximum = ZZGF(args, 1);
    const bool all = ZZGB(args, 2);
    if (self) Command_MoveContact(self, direction, maximum, all);
}

QB_ACTION(A_Bounce, 2) {
    const bool precise = ZZGB(args, 0), all = ZZGB(args, 1);
    if (self) Command_MoveBounce(self, precise, all);
}

// StartPath takes a relative flag where the action takes an absolute one, hence the negation. When
// the fourth argument is left out it pads to 0, and the path starts relative.
QB_ACTION(A_Path, 4) {
    const int path = ZZGI32(args, 0);
    const float speed = ZZGF(args, 1);
    const int end = ZZGI32(args, 2);
    const bool absolute = ZZGB(args, 3);
    if (self) self->StartPath(path, speed, 1, 0, !absolute, end);
}

// Ending a path is a start with path index -1.
QB_ACTION(A_PathEnd, 0) {
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

// In relative form the amount is added to the current position along the path: 0.25 plus 0.5 asks
// for 0.75. The setter receives the sum unclamped.
QB_ACTION(A_PathPosition, 1) {
    const float v = ZZGF(args, 0);
    if (self) self->SetPathPosition(Relative() ? self->path_position + v : v);
}

QB_ACTION(A_PathSpeed, 1) {
    const float v = ZZGF(args, 0);
    if (self) self->SetPathSpeed(Relative() ? self->path_speed + v : v);
}

// The relative flag shifts the goal, not the step length.
QB_ACTION(A_LinearStep, 4) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const float speed = ZZGF(args, 2);
    const bool all = ZZGB(args, 3);
    Place(self, &x, &y);
    if (self) MP_LinearStep(self, x, y, speed, -3, all);
}

QB_ACTION(A_PotentialStep, 4) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    const float speed = ZZGF(args, 2);
    // Read as an integer above 0, where A_LinearStep reads its flag as a boolean.
    const bool all = IntFlag(args, 3);
    Place(self, &x, &y);
    if (self) MP_PotentialStep(self, x, y, speed, -3, all);
}

// ---- Instances, sprites and sounds ----

QB_ACTION(A_CreateObject, 3) {
    const int object = ZZGI32(args, 0);
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    Place(self, &x, &y);
    Command_Create(object, x, y);
}

// Speed comes before direction here, the reverse of action_set_motion.
QB_ACTION(A_CreateObjectMotion, 5) {
    const int object = ZZGI32(args, 0);
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    const float speed = ZZGF(args, 3), direction = ZZGF(args, 4);
    Place(self, &x, &y);
    Command_CreateMoving(object, x, y, speed, direction);
}

// Chooses among up to four objects, skipping indices that name no object. A missing argument pads
// to 0, which is an ordinary index and takes part if object 0 exists.
QB_ACTION(A_CreateObjectRandom, 6) {
    int objects[4];
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        objects[k] = ZZGI32(args, k);
        any = any || Object_Exists(objects[k]);
    }
    float x = ZZGF(args, 4), y = ZZGF(args, 5);
    // With no existing object among the four, the loop below would never end.
    if (!any) return;
    int chosen;
    do {
        // Redraws until the pick exists, so an object listed twice is twice as likely: for 5, 5, 7
        // and a missing index, 5 comes up two times in three.
        chosen = objects[Random_Int(4)];
    } while (!Object_Exists(chosen));
    Place(self, &x, &y);
    Command_Create(chosen, x, y);
}

QB_ACTION(A_ChangeObject, 2) {
    const int object = ZZGI32(args, 0);
    const bool perform = ZZGB(args, 1);
    if (self) Command_ChangeInstance(self, object, perform);
}

QB_ACTION(A_KillObject, 0) { Command_Destroy(self); }

QB_ACTION(A_KillPosition, 2) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    Place(self, &x, &y);
    Command_PositionDestroy(x, y);
}

QB_ACTION(A_SetSprite, 2) {
    const int sprite = ZZGI32(args, 0);
    const float scale = ZZGF(args, 1);
    if (!self) return;
    Command_SetSprite(self, sprite);
    // Zero or a negative scale leaves the instance's scale alone. A scale left out pads to 0, so
    // the call then changes just the sprite.
    if (scale > 0) {
        self->SetImageXscale(scale);
        self->SetImageYscale(scale);
    }
}

QB_ACTION(A_SpriteSet, 3) {
    const int sprite = ZZGI32(args, 0);
    const float frame = ZZGF(args, 1), speed = ZZGF(args, 2);
    if (!self) return;
    Command_SetSprite(self, sprite);
    // A negative frame keeps the current image_index, so the animation goes on from where it was.
    // The speed below is set in either case.
    if (frame >= 0) self->image_index = frame;
    self->image_speed = speed;
}

// Mirror 1 flips horizontally, 2 vertically and 3 both ways by negating the scales: scales 2 and 1
// with mirror 3 become -2 and -1. Other values leave the scales as given.
QB_ACTION(A_SpriteTransform, 4) {
    float xs = ZZGF(args, 0), ys = ZZGF(args, 1);
    const float angle = ZZGF(args, 2);
    const int mirror = ZZGI32(args, 3);
    if (!self) return;
    if (mirror == 1 || mirror == 3) xs = -xs;
    if (mirror == 2 || mirror == 3) ys = -ys;
    self->SetImageXscale(xs);
    self->SetImageYscale(ys);
    self->SetImageAngle(angle);
}

// An alpha left out pads to 0, not 1, so callers should pass both arguments.
QB_ACTION(A_SpriteColour, 2) {
    const int colour = ZZGI32(args, 0);
    const float alpha = ZZGF(args, 1);
    if (!self) return;
    self->image_blend = uint32_t(colour);
    self->image_alpha = alpha;
}

// Gives null for an index without a sound. The message is optional: play and stop pass one and
// report the error, while the playing test passes null and stays silent.
CSound* LegacySound(int index, const char* missing) {
    CSound* sound = Sound_Exists(index) ? Sound_Data(index) : nullptr;
    if (!sound && missing) Error_ReportScript(missing, false);
    return sound;
}

QB_ACTION(A_Sound, 2) {
    const int index = ZZGI32(args, 0);
    const bool loop = ZZGB(args, 1);
    // The option picks the audio engine. The new one is handed the index unchecked by this code;
    // the old one needs the sound's record for its file name and id.
    if (g_Options.newAudio) {
        Audio_PlaySimpleSound(index, 1.0, loop ? 1 : 0);
    } else if (CSound* sound = LegacySound(index, "Trying to play non-existing sound.")) {
        SND_Play(sound->fileName, sound->GetSoundId(), loop);
    }
}

QB_ACTION(A_EndSound, 1) {
    const int index = ZZGI32(args, 0);
    if (g_Options.newAudio) {
        Audio_StopSound(index);
    } else if (CSound* sound = LegacySound(index, "Trying to stop non-existing sound.")) {
        SND_Stop(sound->fileName, sound->GetSoundId());
    }
}

QB_ACTION(A_IfSound, 1) {
    const int index = ZZGI32(args, 0);
    if (g_Options.newAudio) {
        action::SetFlag(result, Audio_IsPlaying(index));
        return;
    }
    CSound* sound = LegacySound(index, nullptr);
    // A missing sound answers 0, and the null test keeps the right-hand side from reading it.
    action::SetFlag(result, sound && SND_IsPlaying(sound->fileName, sound->GetSoundId()));
}

// ---- Scripts and events, and the obsolete actions ----

QB_ACTION(A_Inherited, 0) {
    // The parent is taken from g_EventObject, not from self's own object.
    const CObject* object = Object_Data(g_EventObject);
    // The first test must come first, as the parent index is read through the object. Without an
    // existing parent the action does nothing.
    if (!object || !Object_Exists(object->m_parentIndex)) return;
    Instance_PerformEventObject(self, other, object->m_parentIndex, g_EventType, g_EventNumber);
}

// Keeps the obsolete names callable. It writes no result and reads no arguments; the counts in the
// rows matter for registration alone.
void A_Nothing(RValue*, CInstance*, CInstance*, int, RValue*) {}

// The macro takes each count from the action's own definition, so the registered count and the
// padding cannot drift apart. Both spellings of colour share one function.
const ActionRow kMotionRows[] = {
    QB_ACTION_ROW("action_set_relative", A_SetRelative),
    QB_ACTION_ROW("action_move", A_Move),
    QB_ACTION_ROW("action_set_motion", A_SetMotion),
    QB_ACTION_ROW("action_set_hspeed", A_SetHspeed),
    QB_ACTION_ROW("action_set_vspeed", A_SetVspeed),
    QB_ACTION_ROW("action_set_gravity", A_SetGravity),
    QB_ACTION_ROW("action_set_friction", A_SetFriction),
    QB_ACTION_ROW("action_move_point", A_MovePoint),
    QB_ACTION_ROW("action_move_to", A_MoveTo),
    QB_ACTION_ROW("action_move_start", A_MoveStart),
    QB_ACTION_ROW("action_move_random", A_MoveRandom),
    QB_ACTION_ROW("action_snap", A_Snap),
    QB_ACTION_ROW("action_wrap", A_Wrap),
    QB_ACTION_ROW("action_reverse_xdir", A_ReverseXdir),
    QB_ACTION_ROW("action_reverse_ydir", A_ReverseYdir),
    QB_ACTION_ROW("action_move_contact", A_MoveContact),
    QB_ACTION_ROW("action_bounce", A_Bounce),
    QB_ACTION_ROW("action_path", A_Path),
    QB_ACTION_ROW("action_path_end", A_PathEnd),
    QB_ACTION_ROW("action_path_position", A_PathPosition),
    QB_ACTION_ROW("action_path_speed", A_PathSpeed),
    QB_ACTION_ROW("action_linear_step", A_LinearStep),
    QB_ACTION_ROW("action_potential_step", A_PotentialStep),
    QB_ACTION_ROW("action_create_object", A_CreateObject),
    QB_ACTION_ROW("action_create_object_motion", A_CreateObjectMotion),
    QB_ACTION_ROW("action_create_object_random", A_CreateObjectRandom),
    QB_ACTION_ROW("action_change_object", A_ChangeObject),
    QB_ACTION_ROW("action_kill_object", A_KillObject),
    QB_ACTION_ROW("action_kill_position", A_KillPosition),
    QB_ACTION_ROW("action_set_sprite", A_SetSprite),
    QB_ACTION_ROW("action_sprite_set", A_SpriteSet),
    QB_ACTION_ROW("action_sprite_transform", A_SpriteTransform),
    QB_ACTION_ROW("action_sprite_color", A_SpriteColour),
    QB_ACTION_ROW("action_sprite_colour", A_SpriteColour),
    QB_ACTION_ROW("action_sound", A_Sound),
    QB_ACTION_ROW("action_end_sound", A_EndSound),
    QB_ACTION_ROW("action_if_sound", A_IfSound),
};

// After the drawing, particle and CD rows.
const ActionRow kLastRows[] = {
    {"action_execute_script", F_ActionExecuteScript, 6},
    QB_ACTION_ROW("action_inherited", A_Inherited),
    {"action_path_old", A_Nothing, 3},
    {"action_draw_font", A_Nothing, 1},
    {"action_draw_font_old", A_Nothing, 6},
    {"action_fill_color", A_Nothing, 1},
    {"action_fill_colour", A_Nothing, 1},
    {"action_line_color", A_Nothing, 1},
    {"action_line_colour", A_Nothing, 1},
    {"action_highscore", A_Nothing, 0},
};

// A name shorter than the prefix fails, because the comparison meets its terminator: "action_cd"
// does not start with "action_cd_".
bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// Hands out the static table itself, so the caller frees nothing. The count follows the array when
// a row is added.
const ActionRow* Action_MotionRows(int* count) {
    *count = int(sizeof kMotionRows / sizeof kMotionRows[0]);
    return kMotionRows;
}

// Tests whole families by prefix and single names exactly. The exact match matters:
// action_draw_text_transformed is flagged while action_draw_text is not, and a prefix test could
// not be loosened without care for such pairs. A new action needs an entry here if it should carry
// the flag.
bool Action_BuiltinFlag(const char* name) {
    static const char* const kPrefixes[] = {"action_partsyst_", "action_parttype_", "action_partemit_", "action_cd_"};
    static const char* const kNames[] = {
        "action_sprite_transform",   "action_sprite_color",        "action_sprite_colour",
        "action_show_video",         "action_replace_sprite",      "action_replace_sound",
        "action_replace_background", "action_set_cursor",          "action_webpage",
        "action_draw_text_transformed", "action_draw_gradient_hor", "action_draw_gradient_vert",
        "action_draw_ellipse_gradient", "action_snapshot",          "action_effect"};
    for (const char* p : kPrefixes) {
        if (StartsWith(name, p)) return true;
    }
    for (const char* n : kNames) {
        if (std::strcmp(name, n) == 0) return true;
    }
    return false;
}

// Empties the particle slots, then adds the three families in order and the last rows after them.
// The object-taking mark at the end refers to a function registered in those last rows, so it has
// to stay behind them.
void Action_RegisterFunctions() {
    Action_EmptyParticleSlots();
    for (auto rows : {Action_MotionRows, Action_GameRows, Action_DrawRows}) {
        int count = 0;
        const ActionRow* row = rows(&count);
        for (int i = 0; i < count; ++i, ++row) {
            Function_Add(row->name, row->function, row->argumentCount, Action_BuiltinFlag(row->name));
        }
    }
    for (const ActionRow& row : kLastRows) {
        Function_Add(row.name, row.function, row.argumentCount, Action_BuiltinFlag(row.name));
    }
    // The script runs on the caller's self, a script object too.
    Function_TakesObjects(F_ActionExecuteScript);
}
