// The resource builtins for sprites, backgrounds, sounds and fonts: each looks
// its asset up, answers the absent value or the fixed message when there is
// none, and otherwise calls the asset's own operation.
#include "runner/room/resource_builtins.h"

#include <cstdint>

#include "runner/audio/audio_sound.h"
#include "runner/audio/legacy_sound.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_budget.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/object/instance.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/font.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/sprite_table.h"

#include <memory>

// The two instance parameters have no names, so a body can reach only result, argc and args. The
// shared signature is what lets the functions stand side by side in kRows.
#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// Called after a change to a sprite's origin or box. Each instance showing the sprite has its box
// marked dirty and is queued for a spatial update. Deactivated instances are walked too, so they
// don't keep an old box for when they are active again. Without a current room there is nothing to
// walk.
void Sprite_RefreshInstances(int sprite) {
    CRoom* room = Room_Current();
    if (!room) return;
    for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        for (CInstance* i = list->first; i; i = i->next) {
            if (i->sprite_index != sprite) continue;
            i->bboxDirty = 1;
            Instance_QueueSpatialUpdate(i);
        }
    }
}

namespace {

void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1 : 0); }
// Only values above zero count as true: 2 is true, 0 and -1 are false. Other builtins here read
// their flags with ZZGB instead, so swapping one for the other can change what a script's argument
// means.
bool IntFlag(RValue* args, int n) { return ZZGI32(args, n) > 0; }
void Report(const char* message) { Error_ReportScript(message, false); }

// The device record behind a texture value (a page-entry handle or a
// texture id); null for none or an empty slot.
TextureRecord* DeviceRecord(int64_t value) {
    // Negative values stop here, before either lookup. The page-entry reading is tried first and
    // leads to the entry's texture; only a value that is no page entry is used as a texture id.
    if (value < 0) return nullptr;
    if (const TPageEntry* e = GR_TPage_FromValue(value)) return GR_Texture_Get(e->texture);
    return GR_Texture_Get(value);
}

// ---- Sprites ----

CSprite* SpriteArg(RValue* args) { return Sprite_Data(ZZGI32(args, 0)); }

QB_BUILTIN(F_SpriteExists) { SetFlag(result, Sprite_Exists(ZZGI32(args, 0))); }
QB_BUILTIN(F_SpriteGetName) { RValue_SetString(result, Sprite_Name(ZZGI32(args, 0))); }

// A field of the sprite, or -1 when it is absent.
template <typename Read>
void SpriteValue(RValue* result, RValue* args, Read read) {
    const CSprite* s = SpriteArg(args);
    // read runs only when the sprite exists, so the lambdas below can use their reference without
    // a check. An origin can itself be -1, so a script that must tell that from an absent sprite
    // has to ask sprite_exists.
    RValue_SetReal(result, s ? double(read(*s)) : -1.0);
}

QB_BUILTIN(F_SpriteGetNumber) { SpriteValue(result, args, [](const CSprite& s) { return s.m_frameCount; }); }
QB_BUILTIN(F_SpriteGetWidth) { SpriteValue(result, args, [](const CSprite& s) { return s.m_width; }); }
QB_BUILTIN(F_SpriteGetHeight) { SpriteValue(result, args, [](const CSprite& s) { return s.m_height; }); }
QB_BUILTIN(F_SpriteGetXOffset) { SpriteValue(result, args, [](const CSprite& s) { return s.m_xOrigin; }); }
QB_BUILTIN(F_SpriteGetYOffset) { SpriteValue(result, args, [](const CSprite& s) { return s.m_yOrigin; }); }
QB_BUILTIN(F_SpriteGetBboxMode) { SpriteValue(result, args, [](const CSprite& s) { return s.m_bboxMode; }); }
QB_BUILTIN(F_SpriteGetBboxLeft) { SpriteValue(result, args, [](const CSprite& s) { return s.m_bbox.left; }); }
QB_BUILTIN(F_SpriteGetBboxRight) { SpriteValue(result, args, [](const CSprite& s) { return s.m_bbox.right; }); }
QB_BUILTIN(F_SpriteGetBboxTop) { SpriteValue(result, args, [](const CSprite& s) { return s.m_bbox.top; }); }
QB_BUILTIN(F_SpriteGetBboxBottom) { SpriteValue(result, args, [](const CSprite& s) { return s.m_bbox.bottom; }); }
// The flag readers turn a field into exactly 1 or 0, whatever nonzero value it holds.
QB_BUILTIN(F_SpriteGetTransparent) { SpriteValue(result, args, [](const CSprite& s) { return s.m_transparent ? 1 : 0; }); }
QB_BUILTIN(F_SpriteGetSmooth) { SpriteValue(result, args, [](const CSprite& s) { return s.m_smooth ? 1 : 0; }); }
QB_BUILTIN(F_SpriteGetPreload) { SpriteValue(result, args, [](const CSprite& s) { return s.m_preload ? 1 : 0; }); }
QB_BUILTIN(F_SpriteGetPrecise) { SpriteValue(result, args, [](const CSprite& s) { return s.m_precise ? 1 : 0; }); }

// With an absent sprite the setters return without a message and without writing result.
QB_BUILTIN(F_SpriteSetOffset) {
    CSprite* s = SpriteArg(args);
    if (!s) return;
    s->m_xOrigin = ZZGI32(args, 1);
    s->m_yOrigin = ZZGI32(args, 2);
    // Both origin coordinates are in place before the radius is computed, and the instances are
    // refreshed last, so that they pick up the finished sprite.
    s->ComputeCullRadius();
    Sprite_RefreshInstances(ZZGI32(args, 0));
}

QB_BUILTIN(F_SpriteSetBboxMode) {
    CSprite* s = SpriteArg(args);
    if (!s) return;
    s->SetBboxMode(ZZGI32(args, 1));
    Sprite_RefreshInstances(ZZGI32(args, 0));
}

QB_BUILTIN(F_SpriteSetBbox) {
    CSprite* s = SpriteArg(args);
    if (!s) return;
    // Arguments 1 to 4 fill the rectangle in the order the script gave them. The refresh follows
    // the change, since instances must rebuild their boxes from the new one.
    s->SetBoundingBox(RectI{ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3), ZZGI32(args, 4)});
    Sprite_RefreshInstances(ZZGI32(args, 0));
}

QB_BUILTIN(F_SpriteSetPrecise) {
    CSprite* s = SpriteArg(args);
    if (!s) return;
    const bool precise = IntFlag(args, 1);
    // Masks count as present either when they are already in m_masks or when the sprite has stored
    // ones that are counted but not held there.
    const bool hasMasks = !s->m_masks.empty() || s->m_storedMaskCount > 0;
    // Only switching precise on can be refused. A sprite of nonzero kind without masks may still
    // have it switched off, and a refusal leaves both the sprite and its instances as they were.
    if (precise && s->m_kind != 0 && !hasMasks) {
        Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
        return;
    }
    s->SetPrecise(precise);
    Sprite_RefreshInstances(ZZGI32(args, 0));
}

QB_BUILTIN(F_SpriteCollisionMask) {
    CSprite* s = SpriteArg(args);
    // A sprite without frames is passed over quietly. This comes before the kind test, so a
    // frameless vector sprite gives no message either.
    if (!s || s->m_frameCount <= 0) return;
    if (s->m_kind != 0) {
        Report("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    s->m_precise = 1;
    // Arguments 3 to 6 are the rectangle; argument 1 goes through IntFlag, so a negative value
    // means false. The last argument is handed over unsigned, which turns a negative number into a
    // very large one.
    s->SetCollisionMask(IntFlag(args, 1), ZZGI32(args, 2), RectI{ZZGI32(args, 3), ZZGI32(args, 4), ZZGI32(args, 5), ZZGI32(args, 6)},
                        ZZGI32(args, 7), uint32_t(ZZGI32(args, 8)));
}

// Shared by the four rows that add or replace a sprite or background from another one. It reads no
// argument, writes to the console rather than raising a script error, and answers -1.
QB_BUILTIN(F_Unsupported) {
    dbg_csol->Output("unsupported function");
    RValue_SetReal(result, -1);
}

QB_BUILTIN(F_SpriteDuplicate) {
    const int index = ZZGI32(args, 0);
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        RValue_SetReal(result, -1);
    } else if (s->m_kind == 1) {
        Report("sprite_duplicate: not supported for vector sprites");
    } else if (s->m_kind == 2) {
        Report("sprite_duplicate: not supported for skeleton based sprites");
    } else {
        RValue_SetReal(result, Sprite_Duplicate(index));
    }
}

QB_BUILTIN(F_SpriteAssign) {
    const CSprite* dest = SpriteArg(args);
    const CSprite* source = Sprite_Data(ZZGI32(args, 1));
    // Both sprites must exist before the pair is compared, because Sprite_PairRefusal takes
    // references.
    if (!dest || !source) {
        Report("Cannot assign to or from non-existing sprite");
        return;
    }
    // A null answer means that the two sprites may be paired; otherwise the answer is the message
    // to report, built for the builtin name passed in.
    if (const char* refusal = Sprite_PairRefusal(*dest, *source, "sprite_assign")) {
        Report(refusal);
        return;
    }
    // The assignment works on table indices, so the arguments are read again here; the pointers
    // above serve only the checks.
    if (!Sprite_Assign(ZZGI32(args, 0), ZZGI32(args, 1))) Report("Error assigning a sprite.");
}

// Works on texture records, not on single frames: frames that resolve to the same record hand it
// over once each. A frame with no device record is skipped, so a sprite may be handled in part or
// not at all without any sign of it to the caller.
void SpriteTextures(const CSprite& s, bool flush) {
    for (int f = 0; f < s.m_frameCount; ++f) {
        TextureRecord* r = DeviceRecord(s.GetTexture(f));
        if (!r) continue;
        if (flush) GR_D3D_FlushTexture(r);
        else GR_D3D_PrefetchTexture(r);
    }
}

void SpriteFetch(RValue* result, RValue* args, const char* name, bool flush) {
    // The -1 set here survives only for a sprite of nonzero kind. An absent sprite is logged but
    // answers 0, the same as success, so a script can't tell those two apart by the result.
    RValue_SetReal(result, -1);
    const int index = ZZGI32(args, 0);
    const CSprite* s = Sprite_Data(index);
    if (!s) {
        dbg_csol->Output("%s: Sprite id %d not found\n", name, index);
        RValue_SetReal(result, 0);
        return;
    }
    if (s->m_kind != 0) {
        dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
        return;
    }
    SpriteTextures(*s, flush);
    RValue_SetReal(result, 0);
}

QB_BUILTIN(F_SpritePrefetch) { SpriteFetch(result, args, "sprite_prefetch", false); }
QB_BUILTIN(F_SpriteFlush) { SpriteFetch(result, args, "sprite_flush", true); }

// The array forms: every real entry of the one row handed to each(index),
// which answers false to end the builtin with the result still -1.
template <typename Each>
void FetchMulti(RValue* result, RValue* args, const char* name, Each each) {
    // Stays the answer unless the loop runs to its end; a bad array or a callback that answers
    // false returns with it in place.
    RValue_SetReal(result, -1);
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        dbg_csol->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    const RefCountedArray* a = args[0].pRefArray;
    // Only an array with exactly one row is accepted; one with two rows is refused even if its
    // second row is empty. A row of length 0 passes and the builtin answers 0.
    if (!a || !a->rows || a->rowCount != 1) {
        dbg_csol->Output("%s: array parameter invalid\n", name);
        return;
    }
    const RefCountedArrayRow& row = a->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        // An entry of another kind is logged and skipped without spoiling the result: for 3, a
        // string and 5, the callback gets 3 and 5 and the answer is 0.
        if (RValue_Kind(&row.elements[i]) != VALUE_REAL) {
            dbg_csol->Output("%s: array entry %d has wrong type\n", name, i);
            continue;
        }
        // Entries handled before the stop keep their effect; nothing is rolled back.
        if (!each(Real_TruncInt32(row.elements[i].val))) return;
    }
    RValue_SetReal(result, 0);
}

void SpriteFetchMulti(RValue* result, RValue* args, const char* name, bool flush) {
    FetchMulti(result, args, name, [&](int index) {
        const CSprite* s = Sprite_Data(index);
        if (!s) {
            dbg_csol->Output("%s: Sprite id %d not found\n", name, index);
            // A missing sprite doesn't end the walk, but a vector sprite does. For a normal
            // sprite, a missing one and another normal one, both normal ones are handled and the
            // answer is 0. With a vector sprite in the middle, the third is not reached and the
            // answer is -1.
            return true;
        }
        if (s->m_kind != 0) {
            dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
            return false;
        }
        SpriteTextures(*s, flush);
        return true;
    });
}

QB_BUILTIN(F_SpritePrefetchMulti) { SpriteFetchMulti(result, args, "sprite_prefetch_multi", false); }
QB_BUILTIN(F_SpriteFlushMulti) { SpriteFetchMulti(result, args, "sprite_flush_multi", true); }

// Used for the three cache-size rows and sprite_get_tpe: the call is accepted, its arguments are
// ignored and 0 comes back.
QB_BUILTIN(F_Zero) { RValue_SetReal(result, 0); }

// ---- Backgrounds ----

CBackground* BackgroundArg(RValue* args) { return Background_Data(ZZGI32(args, 0)); }

QB_BUILTIN(F_BackgroundExists) { SetFlag(result, Background_Exists(ZZGI32(args, 0))); }
QB_BUILTIN(F_BackgroundGetName) { RValue_SetString(result, Background_Name(ZZGI32(args, 0))); }

// The background twin of SpriteValue: read gets an existing background, and an absent one answers
// -1.
template <typename Read>
void BackgroundValue(RValue* result, RValue* args, Read read) {
    const CBackground* b = BackgroundArg(args);
    RValue_SetReal(result, b ? double(read(*b)) : -1.0);
}

QB_BUILTIN(F_BackgroundGetWidth) { BackgroundValue(result, args, [](const CBackground& b) { return b.GetWidth(); }); }
QB_BUILTIN(F_BackgroundGetHeight) { BackgroundValue(result, args, [](const CBackground& b) { return b.GetHeight(); }); }
QB_BUILTIN(F_BackgroundGetTransparent) { BackgroundValue(result, args, [](const CBackground& b) { return b.m_transparent ? 1 : 0; }); }
QB_BUILTIN(F_BackgroundGetSmooth) { BackgroundValue(result, args, [](const CBackground& b) { return b.m_smooth ? 1 : 0; }); }
QB_BUILTIN(F_BackgroundGetPreload) { BackgroundValue(result, args, [](const CBackground& b) { return b.m_preload ? 1 : 0; }); }

QB_BUILTIN(F_BackgroundSetAlphaFromBackground) {
    CBackground* b = BackgroundArg(args);
    const CBackground* source = Background_Data(ZZGI32(args, 1));
    // Both backgrounds must exist; otherwise nothing changes and nothing is reported. No result is
    // written in either case.
    if (b && source) b->SetAlphaFromBackground(*source);
}

// The pixels of a w x h image made from nothing, asked of the memory budget (a watch's).
bool ImageAllowed(RValue* result, RValue* args) {
    const int32_t w = ZZGI32(args, 0), h = ZZGI32(args, 1);
    // Negative sizes count as 0, since a cast to unsigned would make them huge. Each side is
    // widened before the multiplication: 70000 x 70000 is 4,900,000,000, which would not fit in 32
    // bits. The 4 is the size asked for per pixel. A refusal has already set the result to -1, so
    // callers just return.
    if (MemoryBudget::AllowItems(uint64_t(w > 0 ? w : 0) * uint64_t(h > 0 ? h : 0), 4)) return true;
    RValue_SetReal(result, -1);
    return false;
}

QB_BUILTIN(F_BackgroundCreateColour) {
    if (!ImageAllowed(result, args)) return;
    // The preload argument is optional and is read only when argc shows that it was given; without
    // it, preloading is on.
    const bool preload = argc == 4 ? ZZGB(args, 3) : true;
    // The slot is added after the budget has agreed, so a refused image leaves no empty background
    // behind.
    const int index = Background_AddEmpty();
    Background_Data(index)->CreateColour(ZZGI32(args, 0), ZZGI32(args, 1), uint32_t(ZZGI32(args, 2)), preload);
    RValue_SetReal(result, index);
}

QB_BUILTIN(F_BackgroundCreateGradient) {
    if (!ImageAllowed(result, args)) return;
    const bool preload = argc == 6 ? ZZGB(args, 5) : true;
    const int index = Background_AddEmpty();
    // Arguments 2 and 3 are the two colours and argument 4 is passed on as a plain number. As with
    // the single colour, the new index is the answer whatever becomes of the image.
    Background_Data(index)->CreateGradient(ZZGI32(args, 0), ZZGI32(args, 1), uint32_t(ZZGI32(args, 2)), uint32_t(ZZGI32(args, 3)),
                                           ZZGI32(args, 4), preload);
    RValue_SetReal(result, index);
}

// The grab from the arguments from `first` on (x, y, width, height) into a new
// background; it stays empty when nothing was grabbed.
void BackgroundFrom(RValue* result, TBitmap* grabbed, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    const int index = Background_AddEmpty();
    RValue_SetReal(result, index);
    // Takes ownership of the grabbed bitmap and frees it on return, so callers must not use or
    // free it afterwards. CreateFromBitmap is only lent it for the call. The index is already in
    // result, so a failed grab still gives the script a background that exists.
    const std::unique_ptr<TBitmap> image(grabbed);
    if (image) Background_Data(index)->CreateFromBitmap(image.get(), transparent, smooth, preload, keepAlpha);
}

QB_BUILTIN(F_BackgroundCreateFromScreen) {
    // With any other number of arguments no grab is made, yet the script still gets the index of a
    // new, empty background.
    if (argc != 6 && argc != 7) {
        RValue_SetReal(result, Background_AddEmpty());
        return;
    }
    TBitmap* image = GR_Screen_GrabBitmap(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3));
    // Argument 6 is the preload flag in the seven-argument form, which doesn't keep alpha. The
    // six-argument form has no such flag and doesn't preload.
    if (argc == 7) {
        BackgroundFrom(result, image, IntFlag(args, 4), IntFlag(args, 5), IntFlag(args, 6), false);
    } else {
        // Removing the back and keeping the alpha exclude each other here: a flag of 1 gives
        // transparent on and keepAlpha off, and 0 gives the reverse.
        const bool removeBack = IntFlag(args, 4);
        BackgroundFrom(result, image, removeBack, IntFlag(args, 5), false, !removeBack);
    }
}

QB_BUILTIN(F_BackgroundCreateFromSurface) {
    // Argument 0 is the surface, so the region and flags sit one place later than in the screen
    // version. The optional preload is therefore argument 7, present when argc is 8, and defaults
    // to true where the six-argument screen form uses false.
    const bool removeBack = ZZGB(args, 5);
    const bool preload = argc == 8 ? ZZGB(args, 7) : true;
    TBitmap* image = GR_Surface_GrabBitmap(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3), ZZGI32(args, 4));
    BackgroundFrom(result, image, removeBack, ZZGB(args, 6), preload, !removeBack);
}

QB_BUILTIN(F_BackgroundAdd) {
    const bool preload = argc == 4 ? ZZGB(args, 3) : true;
    RValue_SetReal(result, Background_Add(ZZGS(args, 0), ZZGB(args, 1), ZZGB(args, 2), preload));
}

QB_BUILTIN(F_BackgroundReplace) {
    const int index = ZZGI32(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to replace non-existing background.");
        RValue_SetReal(result, 0);
        return;
    }
    // The file name and flags follow the index, so the optional preload moves from argument 3, as
    // in background_add, to argument 4.
    const bool preload = argc == 5 ? ZZGB(args, 4) : true;
    SetFlag(result, Background_Replace(index, ZZGS(args, 1), ZZGB(args, 2), ZZGB(args, 3), preload));
}

QB_BUILTIN(F_BackgroundDelete) {
    const int index = ZZGI32(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to delete non-existing background.");
        RValue_SetReal(result, 0);
        return;
    }
    SetFlag(result, Background_Delete(index));
}

QB_BUILTIN(F_BackgroundDuplicate) {
    const int index = ZZGI32(args, 0);
    if (!Background_Exists(index)) {
        Report("Trying to duplicate non-existing background.");
        // A successful duplicate answers an index, and 0 can be one, so failure is -1 here.
        // Replace and delete answer a 1 or 0 flag and use 0 for failure.
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, Background_Duplicate(index));
}

QB_BUILTIN(F_BackgroundAssign) {
    // The existence of either background is not tested here; Background_Assign answers false and
    // that one message covers every refusal. Success writes no result.
    if (!Background_Assign(ZZGI32(args, 0), ZZGI32(args, 1))) Report("Error assigning a background.");
}

QB_BUILTIN(F_BackgroundSave) {
    const CBackground* b = BackgroundArg(args);
    const char* file = ZZGS(args, 1);
    // The same message is given for a missing file name as for an absent background.
    if (!b || !file) {
        Report("Trying to save non-existing background bitmap.");
        return;
    }
    // The image is made for this call and owned here, so it is freed on each way out. It is null
    // both when the background has no bitmap and when none could be made from it; that case is
    // logged to the console, not raised as a script error.
    const std::unique_ptr<TBitmap> image(b->GetBitmap() ? b->GetBitmap()->CreateIBitmap() : nullptr);
    if (!image) {
        dbg_csol->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    // The size written is the background's own, not one read from the image.
    Resource_WritePng(image.get(), file, b->GetWidth(), b->GetHeight());
}

void BackgroundPrefetch(const CBackground& b) {
    // A background whose texture has no device record is left alone without a message.
    if (TextureRecord* r = DeviceRecord(b.GetTexture())) GR_D3D_PrefetchTexture(r);
}

// Both names prefetch: no builtin releases a background's texture.
QB_BUILTIN(F_BackgroundPrefetch) {
    const int index = ZZGI32(args, 0);
    if (const CBackground* b = Background_Data(index)) BackgroundPrefetch(*b);
    else dbg_csol->Output("background_prefetch: Background id %d not found\n", index);
    // The answer is 0 whether or not the background was found; only the console line tells the
    // difference.
    RValue_SetReal(result, 0);
}

QB_BUILTIN(F_BackgroundPrefetchMulti) {
    const char* name = "background_prefetch_multi";
    FetchMulti(result, args, name, [&](int index) {
        if (const CBackground* b = Background_Data(index)) BackgroundPrefetch(*b);
        else dbg_csol->Output("%s: Background id %d not found\n", name, index);
        // The walk goes on past missing backgrounds, so only an unsuitable array makes this answer
        // -1.
        return true;
    });
}

// ---- Sounds: the current audio system's table, or the legacy one ----

bool CurrentAudio() { return g_Options.newAudio; }

QB_BUILTIN(F_SoundExists) {
    const int index = ZZGI32(args, 0);
    // Only one system is asked: an index known to the legacy table alone doesn't exist for the
    // script while the current audio system is on.
    SetFlag(result, CurrentAudio() ? Audio_Exists(index) : Sound_Exists(index));
}

QB_BUILTIN(F_SoundGetName) {
    const int index = ZZGI32(args, 0);
    RValue_SetString(result, CurrentAudio() ? Audio_GetName(index) : Sound_GetName(index));
}

// Kind and preload come from the legacy Sound_ calls whichever system is on, unlike existence and
// name above.
QB_BUILTIN(F_SoundGetKind) { RValue_SetReal(result, Sound_GetKind(ZZGI32(args, 0))); }
QB_BUILTIN(F_SoundGetPreload) { SetFlag(result, Sound_GetPreload(ZZGI32(args, 0))); }

QB_BUILTIN(F_SoundDiscard) {
    const int index = ZZGI32(args, 0);
    // Acts only on an existing sound of the legacy system. Otherwise the call passes quietly, and
    // result is not written in any case.
    if (!CurrentAudio() && Sound_Exists(index)) Sound_Discard(index);
}

QB_BUILTIN(F_SoundRestore) {
    const int index = ZZGI32(args, 0);
    if (!CurrentAudio() && Sound_Exists(index)) Sound_Restore(index);
}

QB_BUILTIN(F_SoundAdd) {
    // With the current audio system on, adding, replacing and deleting return before any argument
    // is read, and result stays as it came in.
    if (CurrentAudio()) return;
    RValue_SetReal(result, Sound_Add(ZZGS(args, 0), ZZGI32(args, 1), ZZGB(args, 2)));
}

QB_BUILTIN(F_SoundReplace) {
    if (CurrentAudio()) return;
    const int index = ZZGI32(args, 0);
    // The existence test comes first, so Sound_Replace isn't called for an absent sound; the
    // script gets 0 and, unlike with delete, no message.
    SetFlag(result, Sound_Exists(index) && Sound_Replace(index, ZZGS(args, 1), ZZGI32(args, 2), ZZGB(args, 3)));
}

QB_BUILTIN(F_SoundDelete) {
    if (CurrentAudio()) return;
    const int index = ZZGI32(args, 0);
    if (!Sound_Exists(index)) {
        Report("Trying to delete non-existing sound.");
        RValue_SetReal(result, 0);
        return;
    }
    SetFlag(result, Sound_Delete(index));
}

// ---- Fonts ----

const CFontQB* FontArg(RValue* args) { return Font_Data(ZZGI32(args, 0)); }

QB_BUILTIN(F_FontExists) { SetFlag(result, Font_Exists(ZZGI32(args, 0))); }
QB_BUILTIN(F_FontGetName) { RValue_SetString(result, Font_Name(ZZGI32(args, 0))); }

QB_BUILTIN(F_FontGetFontName) {
    const CFontQB* f = FontArg(args);
    // Asks the font itself for its name, while F_FontGetName answers the name under which the
    // table lists it.
    RValue_SetString(result, f ? f->GetName() : "");
}

// A field of the font, or `absent` when there is none.
template <typename Read>
void FontValue(RValue* result, RValue* args, double absent, Read read) {
    const CFontQB* f = FontArg(args);
    RValue_SetReal(result, f ? double(read(*f)) : absent);
}

QB_BUILTIN(F_FontGetSize) { FontValue(result, args, 0, [](const CFontQB& f) { return f.GetSize(); }); }
// An absent font reads as 0, the same as a font that is not bold; italic behaves alike.
QB_BUILTIN(F_FontGetBold) { FontValue(result, args, 0, [](const CFontQB& f) { return f.GetBold() ? 1 : 0; }); }
QB_BUILTIN(F_FontGetItalic) { FontValue(result, args, 0, [](const CFontQB& f) { return f.GetItalic() ? 1 : 0; }); }
// The character limits use -1 for an absent font, because 0 is a possible character code.
QB_BUILTIN(F_FontGetFirst) { FontValue(result, args, -1, [](const CFontQB& f) { return f.GetFirst(); }); }
QB_BUILTIN(F_FontGetLast) { FontValue(result, args, -1, [](const CFontQB& f) { return f.GetLast(); }); }

QB_BUILTIN(F_FontAdd) {
    RValue_SetReal(result, Font_AddFromFile(ZZGS(args, 0), ZZGI32(args, 1), ZZGB(args, 2), ZZGB(args, 3), ZZGI32(args, 4),
                                            ZZGI32(args, 5)));
}

QB_BUILTIN(F_FontAddSprite) {
    const int sprite = ZZGI32(args, 0);
    // The sprite is checked before any font is added, so a bad index adds nothing. Failure is -1,
    // since success answers a font index.
    if (!Sprite_Exists(sprite)) {
        Report("Trying to create font from non-existing sprite.");
        RValue_SetReal(result, -1);
        return;
    }
    // Argument 1 is a number here and a string in the Ext version; the other arguments keep the
    // same places and types.
    RValue_SetReal(result, Font_AddFromSpriteRange(sprite, ZZGI32(args, 1), ZZGB(args, 2), ZZGI32(args, 3)));
}

QB_BUILTIN(F_FontAddSpriteExt) {
    const int sprite = ZZGI32(args, 0);
    if (!Sprite_Exists(sprite)) {
        Report("Trying to create font from non-existing sprite.");
        RValue_SetReal(result, -1);
        return;
    }
    RValue_SetReal(result, Font_AddFromSprite(sprite, ZZGS(args, 1), ZZGB(args, 2), ZZGI32(args, 3)));
}

QB_BUILTIN(F_FontReplace) {
    const int index = ZZGI32(args, 0);
    // An absent font ends this builtin, whereas the two sprite-based replacements below only
    // report it and go on.
    if (!Font_Exists(index)) {
        Report("Trying to replace non-existing font.");
        RValue_SetReal(result, 0);
        return;
    }
    SetFlag(result, Font_Replace(index, ZZGS(args, 1), ZZGI32(args, 2), ZZGB(args, 3), ZZGB(args, 4), ZZGI32(args, 5),
                                 ZZGI32(args, 6)));
}

// An absent font is reported and the replacement still goes on (it fails
// only for an index outside the table); an absent sprite ends it.
bool FontReplaceChecks(RValue* result, RValue* args) {
    // There is no return after this report, so when both the font and the sprite are absent the
    // script gets two messages, font first. The answer is then the 0 set below.
    if (!Font_Exists(ZZGI32(args, 0))) Report("Trying to replace non-existing font.");
    if (Sprite_Exists(ZZGI32(args, 1))) return true;
    Report("Trying to replace font from non-existing sprite.");
    RValue_SetReal(result, 0);
    return false;
}

QB_BUILTIN(F_FontReplaceSprite) {
    if (!FontReplaceChecks(result, args)) return;
    // The font index comes first, which moves the sprite and the rest one place up from
    // font_add_sprite: the sprite is argument 1 and the number that was argument 1 is argument 2.
    SetFlag(result, Font_ReplaceFromSpriteRange(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGB(args, 3), ZZGI32(args, 4)));
}

QB_BUILTIN(F_FontReplaceSpriteExt) {
    if (!FontReplaceChecks(result, args)) return;
    SetFlag(result, Font_ReplaceFromSprite(ZZGI32(args, 0), ZZGI32(args, 1), ZZGS(args, 2), ZZGB(args, 3), ZZGI32(args, 4)));
}

QB_BUILTIN(F_FontDelete) {
    const int index = ZZGI32(args, 0);
    if (!Font_Exists(index)) {
        Report("Trying to delete non-existing font.");
        RValue_SetReal(result, 0);
        return;
    }
    // The flag is whatever Font_Delete reports, so an existing font can still answer 0.
    SetFlag(result, Font_Delete(index));
}

// Ties each script name to its function. Several names may share one, as sprite_name and
// sprite_get_name do, or the two spellings of colour. The number leaves out optional trailing
// arguments: background_add has 3 here, while its function reads a fourth when argc is 4. A
// function that reads more than its row's number must therefore test argc first.
const ResourceRow kRows[] = {
    // Sprites.
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBboxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBboxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBboxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBboxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBboxBottom, 1},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1},
    {"sprite_get_preload", F_SpriteGetPreload, 1},
    {"sprite_get_precise", F_SpriteGetPrecise, 1},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBbox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
    {"sprite_set_cache_size", F_Zero, 2},
    {"sprite_set_cache_size_ext", F_Zero, 3},
    {"sprite_get_tpe", F_Zero, 2},
    // Backgrounds.
    {"background_exists", F_BackgroundExists, 1},
    {"background_name", F_BackgroundGetName, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_add", F_BackgroundAdd, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
    {"background_prefetch", F_BackgroundPrefetch, 1},
    {"background_flush", F_BackgroundPrefetch, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1},
    {"background_flush_multi", F_BackgroundPrefetchMulti, 1},
    // Sounds.
    {"sound_exists", F_SoundExists, 1},
    {"sound_name", F_SoundGetName, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
    {"audio_delete", F_SoundDelete, 1},
    // Fonts.
    {"font_exists", F_FontExists, 1},
    {"font_name", F_FontGetName, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace", F_FontReplace, 7},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"font_set_cache_size", F_Zero, 2},
};

}  // namespace

// Hands out the static table itself, so the caller must not free it. The count is worked out from
// the array's size and follows when rows are added or removed; count must point to an int, as it
// is written without a test.
const ResourceRow* Resource_GraphicRows(int* count) {
    *count = int(sizeof kRows / sizeof kRows[0]);
    return kRows;
}
