// The drawing actions (score, lives and health among them), the action
// particle system with its slots, and the CD actions.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/audio/media.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/primitives.h"
#include "runner/library/high_scores.h"
#include "runner/object/instance.h"
#include "runner/room/action_builtins.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_effect.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"
#include "runner/sprite/text_draw.h"

using action::IntFlag;
using action::Place;
using action::SetFlag;

namespace {

// The blend colour for sprites and backgrounds drawn in their own colours.
constexpr uint32_t kWhite = 0xFFFFFF;

// ---- Score, lives and health ----

// The text drawn at (x, y) with the current font, colour and alignment.
void DrawText(float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); }

// Joins the caption and the number into one text, so font and alignment apply to the whole. A
// caption left out pads to real 0 and is drawn as a "0" before the number; an empty string gives
// the number alone.
void DrawCaptionAndNumber(CInstance* self, RValue* args, int number) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    Place(self, &x, &y);
    char* caption = action::TextForm(&args[2], true);
    // Sixteen bytes hold the longest int, "-2147483648", and its terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    const std::string text = std::string(caption) + digits;
    // The string has copied the caption by now, so the buffer can go before the drawing.
    QB_FREE(caption);
    DrawText(x, y, text.c_str());
}

QB_ACTION(A_DrawScore, 3) { DrawCaptionAndNumber(self, args, g_Run.score); }
QB_ACTION(A_DrawLife, 3) { DrawCaptionAndNumber(self, args, g_Run.lives); }

// Draws frame 0 once for each life, side by side. A missing sprite is passed over without the
// error that action_draw_sprite reports.
QB_ACTION(A_DrawLifeImages, 3) {
    float x = ZZGF(args, 0), y = ZZGF(args, 1);
    CSprite* sprite = Sprite_Data(ZZGI32(args, 2));
    Place(self, &x, &y);
    if (!sprite) return;
    // Each copy moves on by the sprite's width: three lives at x 10 with width 16 land at 10, 26
    // and 42. Zero or negative lives draw nothing.
    for (int i = 0; i < g_Run.lives; ++i) sprite->Draw(0, x + float(i) * float(sprite->m_width), y, 1, 1, 0, kWhite, 1);
}

// Back colour and the bar's low, middle and high colours, by the indices the
// action takes; index 0 shows no back, index 1 has a bar of three colours.
constexpr uint32_t kHealthColours[18] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080,
                                         0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF,
                                         0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x000000};
// The back colours moved up one place, because the bar has two special indices instead of one: bar
// 2 matches back 1. Entries 0 and 1 are fillers, as A_DrawHealth handles those indices before it
// looks here.
constexpr uint32_t kBarColours[18] = {0,        0,        0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF,
                                      0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                      0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

// Turns two colour indices into a health bar for the current health. Both corners shift with the
// relative flag, so the bar keeps its size.
QB_ACTION(A_DrawHealth, 6) {
    float x1 = ZZGF(args, 0), y1 = ZZGF(args, 1), x2 = ZZGF(args, 2), y2 = ZZGF(args, 3);
    const int back = ZZGI32(args, 4), bar = ZZGI32(args, 5);
    Place(self, &x1, &y1);
    Place(self, &x2, &y2);
    // An index outside the table gives a black back, which is still drawn, since hiding it depends
    // on index 0 alone.
    const uint32_t backColour = back >= 0 && back < 18 ? kHealthColours[back] : 0;
    // These stay 0 when the bar index is outside 0 to 17, which draws a black bar.
    uint32_t low = 0, middle = 0, high = 0;
    if (bar == 0) {
        low = 0x0000FF, middle = 0x00FFFF, high = 0x00FF00;
    } else if (bar == 1) {
        low = 0x000000, middle = 0x808080, high = 0xFFFFFF;
    } else if (bar >= 2 && bar < 18) {
        low = middle = high = kBarColours[bar];
    }
    // Colours between the three bar values are left to the health bar routine; for a single-colour
    // bar all three are equal.
    GR_Draw_Healthbar(x1, y1, x2, y2, float(g_Run.health), backColour, low, middle, high, 0, back != 0, true);
}

// The table of draw_highscore, whose owner lies above the actions, in a square
// of 200 pixels at the room's centre.
QB_ACTION(A_HighscoreShow, 11) {
    // Works from the current room's size: in a 640 by 480 room the corners are (220, 140) and
    // (420, 340). Without a room the size counts as 0 and the square runs from -100 to 100.
    const CRoom* room = Room_Current();
    const int x1 = (room ? room->m_width : 0) / 2 - 100, y1 = (room ? room->m_height : 0) / 2 - 100;
    RValue corners[4]{};
    const int values[4] = {x1, y1, x1 + 200, y1 + 200};
    for (int k = 0; k < 4; ++k) RValue_SetReal(&corners[k], values[k]);
    // Set to undefined before the call, so that freeing it below is valid even when no function
    // was found and nothing wrote to it.
    RValue answer{};
    answer.kind = VALUE_UNDEFINED;
    // The call goes through the function table by name, so this code needs no link to the score
    // table's drawing. If the name is not registered, the console gets a notice and the action
    // ends normally.
    if (!action::CallByName("draw_highscore", self, other, &answer, 4, corners)) {
        Console_NotAvailable("action_highscore_show");
    }
    RValue_Free(&answer);
}

QB_ACTION(A_HighscoreClear, 0) { Score_Clear(); }

// ---- Drawing ----

QB_ACTION(A_DrawSprite, 4) {
    const int index = ZZGI32(args, 0);
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    int frame = ZZGI32(args, 3);
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) {
        Error_ReportScript("Trying to draw a non-existing sprite.", false);
        return;
    }
    Place(self, &x, &y);
    // A negative frame means the caller's current one, with the fraction dropped first:
    // image_index 2.7 asks for frame 2. Without a self it falls back to frame 0.
    if (frame < 0) frame = self ? sprite->FrameOfIndex(std::trunc(double(self->image_index))) : 0;
    sprite->Draw(frame, x, y, 1, 1, 0, kWhite, 1);
}

QB_ACTION(A_DrawBackground, 4) {
    const int index = ZZGI32(args, 0);
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    const bool tiled = IntFlag(args, 3);
    CBackground* background = Background_Data(index);
    if (!background) {
        Error_ReportScript("Trying to draw a non-existing background.", false);
        return;
    }
    Place(self, &x, &y);
    const CRoom* room = Room_Current();
    // The area handed to the tiler is the room's; without a room it has zero size.
    const float w = room ? float(room->m_width) : 0, h = room ? float(room->m_height) : 0;
    // One flag switches tiling on in both directions together.
    background->DrawTiled(x, y, 1, 1, tiled, tiled, 0, 0, w, h, kWhite, 1);
}

QB_ACTION(A_DrawText, 3) {
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    Place(self, &x, &y);
    // The text is built after the coordinates are settled and lives until the draw call returns;
    // it must be freed here.
    char* text = action::TextForm(&args[0], true);
    DrawText(x, y, text);
    QB_FREE(text);
}

QB_ACTION(A_DrawTextTransformed, 6) {
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    const float xs = ZZGF(args, 3), ys = ZZGF(args, 4), angle = ZZGF(args, 5);
    Place(self, &x, &y);
    char* text = action::TextForm(&args[0], true);
    GR_Text_DrawTransformed(x, y, text, -1, -1, xs, ys, angle);
    QB_FREE(text);
}

// The two corners of a shape, each moved when the action is relative.
struct Corners {
    // Kept as given: nothing sorts them, so the first corner may lie right of or below the second.
    float x1, y1, x2, y2;
};
// Moves both corners by the same offset, which keeps the shape's size: 0, 0, 32, 32 with self at
// (100, 50) becomes 100, 50, 132, 82. It reads arguments 0 to 3, so an action using it must
// declare at least four.
Corners CornersOf(CInstance* self, RValue* args) {
    Corners c{ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3)};
    Place(self, &c.x1, &c.y1);
    Place(self, &c.x2, &c.y2);
    return c;
}
// Read as a signed integer and then reinterpreted, keeping the bits of the colour.
uint32_t Colour(RValue* args, int n) { return uint32_t(ZZGI32(args, n)); }

QB_ACTION(A_DrawRectangle, 5) {
    const Corners c = CornersOf(self, args);
    // The outline flag is an integer above 0 here, while the ellipse below reads its flag as a
    // boolean.
    GR_Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, IntFlag(args, 4));
}

QB_ACTION(A_DrawGradientHor, 6) {
    const Corners c = CornersOf(self, args);
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    // The four colours go round the rectangle's corners, so this order puts the first colour on
    // the left side and the second on the right.
    GR_Draw_RectangleColor(c.x1, c.y1, c.x2, c.y2, c1, c2, c2, c1, false);
}

QB_ACTION(A_DrawGradientVert, 6) {
    const Corners c = CornersOf(self, args);
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    // The same walk round the corners, paired the other way: the first colour along the top and
    // the second along the bottom.
    GR_Draw_RectangleColor(c.x1, c.y1, c.x2, c.y2, c1, c1, c2, c2, false);
}

QB_ACTION(A_DrawEllipse, 5) {
    const Corners c = CornersOf(self, args);
    GR_Draw_Ellipse(c.x1, c.y1, c.x2, c.y2, ZZGB(args, 4));
}

QB_ACTION(A_DrawEllipseGradient, 6) {
    const Corners c = CornersOf(self, args);
    GR_Draw_EllipseColor(c.x1, c.y1, c.x2, c.y2, Colour(args, 4), Colour(args, 5), false);
}

QB_ACTION(A_DrawLine, 4) {
    const Corners c = CornersOf(self, args);
    GR_Draw_Line(c.x1, c.y1, c.x2, c.y2);
}

QB_ACTION(A_DrawArrow, 5) {
    const Corners c = CornersOf(self, args);
    GR_Draw_Arrow(c.x1, c.y1, c.x2, c.y2, ZZGF(args, 4));
}

QB_ACTION(A_DrawVariable, 3) {
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    Place(self, &x, &y);
    // Hashes are kept here, unlike in action_draw_text: a value of "a#b" is drawn on one line.
    char* text = action::TextForm(&args[0], false);
    DrawText(x, y, text);
    QB_FREE(text);
}

QB_ACTION(A_Colour, 1) { GR_Draw_SetColor(Colour(args, 0)); }

// Sets lasting draw state: later text actions use this font and horizontal alignment until they
// change again.
QB_ACTION(A_Font, 2) {
    GR_Text_SetFont(ZZGI32(args, 0));
    GR_Text_SetHalign(ZZGI32(args, 1));
}

QB_ACTION(A_Effect, 6) {
    const int kind = ZZGI32(args, 0);
    float x = ZZGF(args, 1), y = ZZGF(args, 2);
    const int size = ZZGI32(args, 3);
    const uint32_t colour = Colour(args, 4);
    const bool below = ZZGB(args, 5);
    Place(self, &x, &y);
    Effect_Create(below, kind, x, y, size, colour);
}

// ---- The action particle system ----

ActionParticles g_particles;

// The slot tables are indexed without further checks, so slot numbers from a script must pass here
// first. Actions given a bad slot return silently and make neither a system nor a type.
bool ValidSlot(int slot) { return slot >= 0 && slot < kActionParticleSlots; }

// The system, made when there is none (or a script destroyed it).
int System() {
    // The index is tested on each use instead of being trusted, because scripts can destroy the
    // system through other functions. Callers must take the index after this call, as it may have
    // changed.
    if (!ParticleSystem_Exists(g_particles.system)) g_particles.system = ParticleSystem_Create();
    return g_particles.system;
}

// The type in a slot, made when the slot is empty or its type was destroyed.
int TypeIn(int slot) {
    System();
    // A reference, so a newly made type is stored in its slot at once. The slot must already have
    // been checked.
    int& type = g_particles.types[slot];
    if (!ParticleType_Exists(type)) type = ParticleType_Create();
    return type;
}

// What a slot holds for the secondary types: -1 when empty.
int TypeOrNone(int slot) {
    // Never makes a type, in contrast to TypeIn. The range test comes first and guards the table
    // read, so slot 99 gives -1 as an empty slot does.
    return ValidSlot(slot) && ParticleType_Exists(g_particles.types[slot]) ? g_particles.types[slot] : -1;
}

// The emitter of an occupied slot, or -1.
int EmitterIn(int slot) {
    // Asks within the current system, so callers that need a live one run System() first. The slot
    // must be in range.
    const int emitter = g_particles.emitters[slot];
    return ParticleEmitter_Exists(g_particles.system, emitter) ? emitter : -1;
}

// Starts afresh: an existing system is reused and cleared, not replaced, and its index stays the
// same.
QB_ACTION(A_PartsystCreate, 1) {
    const float depth = ZZGF(args, 0);
    const int system = System();
    ParticleSystem_Clear(system);
    // Set after the clear, so the new depth stands whatever the clear resets.
    ParticleSystem_Depth(system, depth);
    // Slots are forgotten, so the next type or emitter action on each makes a new one.
    for (int k = 0; k < kActionParticleSlots; ++k) g_particles.types[k] = g_particles.emitters[k] = -1;
}

QB_ACTION(A_PartsystDestroy, 0) {
    if (ParticleSystem_Exists(g_particles.system)) ParticleSystem_Destroy(g_particles.system);
    // Only the system index is dropped; the type and emitter slots keep their numbers. The next
    // action that needs a system makes one through System().
    g_particles.system = -1;
}

QB_ACTION(A_PartsystClear, 0) {
    // Removes particles and leaves the slots alone. With no system there is nothing to clear, and
    // none is made for it.
    if (ParticleSystem_Exists(g_particles.system)) ParticleSystem_ClearParticles(g_particles.system);
}

QB_ACTION(A_ParttypeCreate, 6) {
    const int slot = ZZGI32(args, 0), shape = ZZGI32(args, 1), sprite = ZZGI32(args, 2);
    const float low = ZZGF(args, 3), high = ZZGF(args, 4), increment = ZZGF(args, 5);
    if (!ValidSlot(slot)) return;
    // Reuses the type already in the slot, so calling the action again changes that type,
    // including for emitters that stream it.
    const int type = TypeIn(slot);
    ParticleType_Shape(type, shape);
    // The three flags ask for an animated sprite, neither stretched over the particle's life nor
    // started at a random frame.
    ParticleType_Sprite(type, sprite, true, false, false);
    ParticleType_Size(type, low, high, increment, 0);
}

QB_ACTION(A_ParttypeCreateOld, 6) {
    const int slot = ZZGI32(args, 0), shape = ZZGI32(args, 1);
    const float low = ZZGF(args, 2), high = ZZGF(args, 3);
    const uint32_t c1 = Colour(args, 4), c2 = Colour(args, 5);
    if (!ValidSlot(slot)) return;
    const int type = TypeIn(slot);
    ParticleType_Shape(type, shape);
    // The old form has no size increment, so the size stays within low and high; it sets the two
    // colours in the same call instead.
    ParticleType_Size(type, low, high, 0, 0);
    ParticleType_Color2(type, c1, c2);
}

QB_ACTION(A_ParttypeColour, 6) {
    const int slot = ZZGI32(args, 0), mode = ZZGI32(args, 1);
    const uint32_t c1 = Colour(args, 2), c2 = Colour(args, 3);
    const float a1 = ZZGF(args, 4), a2 = ZZGF(args, 5);
    if (!ValidSlot(slot)) return;
    const int type = TypeIn(slot);
    // Mode 0 gives each particle a mix of the two colours; another value makes it change from the
    // first to the second over its life.
    if (mode == 0) ParticleType_ColorMix(type, c1, c2);
    else ParticleType_Color2(type, c1, c2);
    // Alpha runs from a1 to a2 in both modes. Left out, both pad to 0, which makes the particles
    // invisible.
    ParticleType_Alpha2(type, a1, a2);
}

QB_ACTION(A_ParttypeLife, 3) {
    const int slot = ZZGI32(args, 0), low = ZZGI32(args, 1), high = ZZGI32(args, 2);
    // A type is made on demand, so life, speed or gravity may be set before action_parttype_create
    // names the slot.
    if (ValidSlot(slot)) ParticleType_Life(TypeIn(slot), low, high);
}

QB_ACTION(A_ParttypeSpeed, 6) {
    const int slot = ZZGI32(args, 0);
    const float low = ZZGF(args, 1), high = ZZGF(args, 2), dirLow = ZZGF(args, 3), dirHigh = ZZGF(args, 4);
    const float friction = ZZGF(args, 5);
    if (!ValidSlot(slot)) return;
    const int type = TypeIn(slot);
    // Friction goes in as a negative speed increment: 0.1 takes 0.1 off the speed each step.
    ParticleType_Speed(type, low, high, -friction, 0);
    ParticleType_Direction(type, dirLow, dirHigh, 0, 0);
}

QB_ACTION(A_ParttypeGravity, 3) {
    const int slot = ZZGI32(args, 0);
    const float amount = ZZGF(args, 1), direction = ZZGF(args, 2);
    if (ValidSlot(slot)) ParticleType_Gravity(TypeIn(slot), amount, direction);
}

QB_ACTION(A_ParttypeSecondary, 5) {
    const int slot = ZZGI32(args, 0), stepSlot = ZZGI32(args, 1), stepCount = ZZGI32(args, 2);
    const int deathSlot = ZZGI32(args, 3), deathCount = ZZGI32(args, 4);
    if (!ValidSlot(slot)) return;
    // Fetched before the secondary slots are looked up, so a slot that names itself finds its type
    // already made.
    const int type = TypeIn(slot);
    // An empty or invalid secondary slot passes -1 along with the count. The referenced type must
    // therefore exist before this action runs; filling its slot later does not update this type.
    ParticleType_Step(type, stepCount, TypeOrNone(stepSlot));
    ParticleType_Death(type, deathCount, TypeOrNone(deathSlot));
}

QB_ACTION(A_PartemitCreate, 6) {
    const int slot = ZZGI32(args, 0), shape = ZZGI32(args, 1);
    const float xMin = ZZGF(args, 2), xMax = ZZGF(args, 3), yMin = ZZGF(args, 4), yMax = ZZGF(args, 5);
    if (!ValidSlot(slot)) return;
    const int system = System();
    // An occupied slot keeps its emitter, so repeating the action just changes the region and
    // shape.
    if (EmitterIn(slot) < 0) g_particles.emitters[slot] = ParticleEmitter_Create(system);
    ParticleEmitter_Region(system, g_particles.emitters[slot], xMin, xMax, yMin, yMax, shape, 0);
}

QB_ACTION(A_PartemitDestroy, 1) {
    const int slot = ZZGI32(args, 0);
    if (!ValidSlot(slot)) return;
    // Makes sure the emitter test and the destroy call below have a live system to work with.
    System();
    if (EmitterIn(slot) >= 0) ParticleEmitter_Destroy(g_particles.system, g_particles.emitters[slot]);
    // Emptied whether or not an emitter was found, so a later burst reports that one must be
    // created.
    g_particles.emitters[slot] = -1;
}

// The emitter of an occupied slot for a burst or a stream, with the message for an empty one.
int EmitterForParticles(int slot) {
    // Makes a system if there is none, so the test and the calls after it use the same live index.
    // Callers stop when this returns -1; the error has been reported by then.
    System();
    const int emitter = EmitterIn(slot);
    if (emitter < 0) Error_ReportScript("The particle emitter must first be created.", false);
    return emitter;
}

QB_ACTION(A_PartemitBurst, 3) {
    const int slot = ZZGI32(args, 0), typeSlot = ZZGI32(args, 1), count = ZZGI32(args, 2);
    if (!ValidSlot(slot)) return;
    const int emitter = EmitterForParticles(slot);
    // An empty type slot does not stop the call; the emitter is then handed type -1.
    if (emitter >= 0) ParticleEmitter_Burst(g_particles.system, emitter, TypeOrNone(typeSlot), count);
}

QB_ACTION(A_PartemitStream, 3) {
    const int slot = ZZGI32(args, 0), typeSlot = ZZGI32(args, 1), count = ZZGI32(args, 2);
    if (!ValidSlot(slot)) return;
    const int emitter = EmitterForParticles(slot);
    // A burst sends its particles once, whereas a stream goes on each step until it is changed.
    if (emitter >= 0) ParticleEmitter_Stream(g_particles.system, emitter, TypeOrNone(typeSlot), count);
}

// ---- CD audio ----

QB_ACTION(A_CdPlay, 2) { CD_Play(ZZGI32(args, 0), ZZGI32(args, 1)); }
QB_ACTION(A_CdStop, 0) { CD_Stop(); }
QB_ACTION(A_CdPause, 0) { CD_Pause(); }
QB_ACTION(A_CdResume, 0) { CD_Resume(); }
// The answer goes back as real 1 or 0 through result, as for the playing test below.
QB_ACTION(A_CdPresent, 0) { SetFlag(result, CD_Present()); }
QB_ACTION(A_CdPlaying, 0) { SetFlag(result, CD_IsPlaying()); }

// Each row ties a script name to its action and argument count. Names beginning with the particle
// or CD prefixes get the registered flag without more work; another drawing action needs its name
// in Action_BuiltinFlag's list to get it.
const ActionRow kDrawRows[] = {
    QB_ACTION_ROW("action_draw_score", A_DrawScore),
    QB_ACTION_ROW("action_draw_life", A_DrawLife),
    QB_ACTION_ROW("action_draw_life_images", A_DrawLifeImages),
    QB_ACTION_ROW("action_draw_health", A_DrawHealth),
    QB_ACTION_ROW("action_highscore_show", A_HighscoreShow),
    QB_ACTION_ROW("action_highscore_clear", A_HighscoreClear),
    QB_ACTION_ROW("action_draw_sprite", A_DrawSprite),
    QB_ACTION_ROW("action_draw_background", A_DrawBackground),
    QB_ACTION_ROW("action_draw_text", A_DrawText),
    QB_ACTION_ROW("action_draw_text_transformed", A_DrawTextTransformed),
    QB_ACTION_ROW("action_draw_rectangle", A_DrawRectangle),
    QB_ACTION_ROW("action_draw_gradient_hor", A_DrawGradientHor),
    QB_ACTION_ROW("action_draw_gradient_vert", A_DrawGradientVert),
    QB_ACTION_ROW("action_draw_ellipse", A_DrawEllipse),
    QB_ACTION_ROW("action_draw_ellipse_gradient", A_DrawEllipseGradient),
    QB_ACTION_ROW("action_draw_line", A_DrawLine),
    QB_ACTION_ROW("action_draw_arrow", A_DrawArrow),
    QB_ACTION_ROW("action_draw_variable", A_DrawVariable),
    QB_ACTION_ROW("action_color", A_Colour),
    QB_ACTION_ROW("action_colour", A_Colour),
    QB_ACTION_ROW("action_font", A_Font),
    QB_ACTION_ROW("action_effect", A_Effect),
    QB_ACTION_ROW("action_partsyst_create", A_PartsystCreate),
    QB_ACTION_ROW("action_partsyst_destroy", A_PartsystDestroy),
    QB_ACTION_ROW("action_partsyst_clear", A_PartsystClear),
    QB_ACTION_ROW("action_parttype_create", A_ParttypeCreate),
    QB_ACTION_ROW("action_parttype_create_old", A_ParttypeCreateOld),
    QB_ACTION_ROW("action_parttype_color", A_ParttypeColour),
    QB_ACTION_ROW("action_parttype_colour", A_ParttypeColour),
    QB_ACTION_ROW("action_parttype_life", A_ParttypeLife),
    QB_ACTION_ROW("action_parttype_speed", A_ParttypeSpeed),
    QB_ACTION_ROW("action_parttype_gravity", A_ParttypeGravity),
    QB_ACTION_ROW("action_parttype_secondary", A_ParttypeSecondary),
    QB_ACTION_ROW("action_partemit_create", A_PartemitCreate),
    QB_ACTION_ROW("action_partemit_destroy", A_PartemitDestroy),
    QB_ACTION_ROW("action_partemit_burst", A_PartemitBurst),
    QB_ACTION_ROW("action_partemit_stream", A_PartemitStream),
    QB_ACTION_ROW("action_cd_play", A_CdPlay),
    QB_ACTION_ROW("action_cd_stop", A_CdStop),
    QB_ACTION_ROW("action_cd_pause", A_CdPause),
    QB_ACTION_ROW("action_cd_resume", A_CdResume),
    QB_ACTION_ROW("action_cd_present", A_CdPresent),
    QB_ACTION_ROW("action_cd_playing", A_CdPlaying),
};

}  // namespace

// The returned rows are static and follow the same pattern as the other families, which lets
// Action_RegisterFunctions walk them in one loop.
const ActionRow* Action_DrawRows(int* count) {
    *count = int(sizeof kDrawRows / sizeof kDrawRows[0]);
    return kDrawRows;
}

// Gives out the live state, so a change made through the reference is seen by the next particle
// action.
ActionParticles& Action_Particles() { return g_particles; }

// Forgets the indices without destroying what they name. It has to run before the first particle
// action: the slot arrays have no initialisers and begin as 0, which could be a real index, where
// -1 means empty.
void Action_EmptyParticleSlots() {
    g_particles.system = -1;
    for (int k = 0; k < kActionParticleSlots; ++k) g_particles.types[k] = g_particles.emitters[k] = -1;
}
