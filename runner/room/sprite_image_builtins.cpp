// The sprite builtins that make, change or save a sprite's images: adding
// from files, the screen and surfaces, merging, alpha from another sprite,
// deleting and saving frames as PNG files.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/read_back.h"
#include "runner/room/resource_builtins.h"
#include "runner/sprite/sprite_table.h"

// Script-callable functions that turn their arguments into sprite changes or PNG files. Adding,
// replacing and creating accept two argument layouts, told apart by argc, and normalise both into
// the same settings before the sprite code runs. Images taken from the screen or a surface pass
// through a grab that returns an owned bitmap, which lives just long enough for the sprite to be
// built or extended from it. Adding frames, setting alpha and saving refuse any sprite whose kind
// is not 0, while merging asks Sprite_PairRefusal. Both save functions end in Resource_WritePng.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

// An integer flag counts when above 0.
bool Flag(RValue* args, int n) { return ZZGI32(args, n) > 0; }

// The flags array is positional: 0 precise, 1 transparent, 2 smooth, 3 preload. Both callers pass
// keepAlpha as the opposite of transparent, so an image has its background removed or keeps its
// own alpha, not both.
SpriteLoadSettings Settings(int frames, bool precise, bool transparent, bool smooth, bool preload, int xo, int yo,
                            bool keepAlpha) {
    SpriteLoadSettings s;
    s.images = frames;
    s.flags[0] = precise;
    s.flags[1] = transparent;
    s.flags[2] = smooth;
    s.flags[3] = preload;
    s.xOrigin = xo;
    s.yOrigin = yo;
    s.keepAlpha = keepAlpha;
    return s;
}

}  // namespace

QB_BUILTIN(F_SpriteAdd) {
    SpriteLoadSettings s;
    // Eight arguments carry precise and preload at 2 and 5. Any other count is read as the short
    // layout, where both are false and the origin moves from 6 and 7 to 4 and 5.
    if (argc == 8) {
        s = Settings(ZZGI32(args, 1), Flag(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5), ZZGI32(args, 6),
                     ZZGI32(args, 7), !Flag(args, 3));
    } else {
        const bool removeBack = Flag(args, 2);
        s = Settings(ZZGI32(args, 1), false, removeBack, Flag(args, 3), false, ZZGI32(args, 4), ZZGI32(args, 5), !removeBack);
    }
    RValue_SetReal(result, Sprite_Add(ZZGS(args, 0), s));
}

QB_BUILTIN(F_SpriteReplace) {
    // Set first so that a wrong argument count or an unknown sprite returns -1. Past those checks
    // the result is 1 or 0, as Sprite_Replace reports.
    RValue_SetReal(result, -1);
    if (argc != 7 && argc != 9) return;
    const int index = ZZGI32(args, 0);
    if (!Sprite_Exists(index)) return;
    SpriteLoadSettings s;
    if (argc == 9) {
        s = Settings(ZZGI32(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5), Flag(args, 6), ZZGI32(args, 7),
                     ZZGI32(args, 8), !Flag(args, 4));
    } else {
        // The layout is that of F_SpriteAdd moved up by one for the leading sprite index, but here
        // the short form turns precise and preload on instead of off.
        const bool removeBack = Flag(args, 3);
        s = Settings(ZZGI32(args, 2), true, removeBack, Flag(args, 4), true, ZZGI32(args, 5), ZZGI32(args, 6), !removeBack);
    }
    RValue_SetReal(result, Sprite_Replace(index, ZZGS(args, 1), s) ? 1 : 0);
}

QB_BUILTIN(F_SpriteDelete) {
    const int index = ZZGI32(args, 0);
    // Three outcomes: 1 when deleted, 0 when the deletion failed, -1 when there was no such
    // sprite.
    RValue_SetReal(result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1 : 0) : -1);
}

namespace {

// The grab, then the new sprite made from it; the index is the result even when nothing was grabbed.
void CreateFrom(RValue* result, std::unique_ptr<TBitmap> (*grab)(RValue*), RValue* args, bool precise, bool transparent,
                bool smooth, bool preload, int xo, int yo, bool keepAlpha) {
    // The sprite is added before the grab, so a failed grab still leaves a new, empty sprite in
    // the table under the returned index.
    const int index = Sprite_AddEmpty();
    RValue_SetReal(result, index);
    const std::unique_ptr<TBitmap> image = grab(args);
    if (!image) return;
    // The bitmap is lent: the unique_ptr frees it on return, so CreateFromScreen must not take
    // ownership of the pointer.
    Sprite_Data(index)->CreateFromScreen(image.get(), precise, transparent, smooth, preload, xo, yo, keepAlpha);
}

std::unique_ptr<TBitmap> GrabScreen(RValue* args) {
    return std::unique_ptr<TBitmap>(GR_Screen_GrabBitmap(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3)));
}
std::unique_ptr<TBitmap> GrabSurface(RValue* args) {
    // The surface comes first, then the four numbers GrabScreen takes, so every later argument of
    // the surface builtins sits one place higher than in the screen ones.
    return std::unique_ptr<TBitmap>(
        GR_Surface_GrabBitmap(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3), ZZGI32(args, 4)));
}

}  // namespace

QB_BUILTIN(F_SpriteCreateFromScreen) {
    if (argc == 10) {
        CreateFrom(result, GrabScreen, args, Flag(args, 4), Flag(args, 5), Flag(args, 6), Flag(args, 7), ZZGI32(args, 8),
                   ZZGI32(args, 9), false);
        return;
    }
    const bool removeBack = Flag(args, 4);
    CreateFrom(result, GrabScreen, args, true, removeBack, Flag(args, 5), true, ZZGI32(args, 6), ZZGI32(args, 7), !removeBack);
}

QB_BUILTIN(F_SpriteCreateFromSurface) {
    if (argc == 11) {
        // The long form keeps the surface's alpha whatever the transparent flag says, whereas the
        // long screen form never keeps alpha. The short forms tie it to removeBack.
        CreateFrom(result, GrabSurface, args, Flag(args, 5), Flag(args, 6), Flag(args, 7), Flag(args, 8), ZZGI32(args, 9),
                   ZZGI32(args, 10), true);
        return;
    }
    const bool removeBack = Flag(args, 5);
    CreateFrom(result, GrabSurface, args, true, removeBack, Flag(args, 6), false, ZZGI32(args, 7), ZZGI32(args, 8), !removeBack);
}

namespace {

// Takes ownership of the image and frees it on every path. The kind is tested before the image, so
// a sprite that is refused gets its message even though the caller passed no bitmap; a null image
// for a sprite of kind 0 changes nothing.
void AddFrom(int index, std::unique_ptr<TBitmap> image, bool removeBack, bool smooth, const char* vectorMessage) {
    CSprite* s = Sprite_Data(index);
    if (!s) return;
    if (s->m_kind != 0) {
        Error_ReportScript(vectorMessage, false);
        return;
    }
    if (image) s->AddFromScreen(image.get(), removeBack, smooth, !removeBack);
}

}  // namespace

QB_BUILTIN(F_SpriteAddFromScreen) {
    const int index = ZZGI32(args, 0);
    if (!Sprite_Exists(index)) return;
    std::unique_ptr<TBitmap> image;
    // The grab is skipped for a sprite that AddFrom will refuse, which saves a read-back whose
    // result would be dropped.
    if (Sprite_Data(index)->m_kind == 0) image.reset(GR_Screen_GrabBitmap(ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3), ZZGI32(args, 4)));
    AddFrom(index, std::move(image), Flag(args, 5), Flag(args, 6), "sprite_add_from_screen: not supported with vector sprites");
}

QB_BUILTIN(F_SpriteAddFromSurface) {
    const int index = ZZGI32(args, 0);
    if (!Sprite_Exists(index)) return;
    std::unique_ptr<TBitmap> image;
    // Moving args on by one lets GrabSurface, which reads places 0 to 4, see this call's arguments
    // 1 to 5.
    if (Sprite_Data(index)->m_kind == 0) image.reset(GrabSurface(args + 1).release());
    AddFrom(index, std::move(image), Flag(args, 6), Flag(args, 7), "sprite_add_from_surface: not supported with vector sprites");
}

QB_BUILTIN(F_SpriteMerge) {
    CSprite* dest = Sprite_Data(ZZGI32(args, 0));
    CSprite* source = Sprite_Data(ZZGI32(args, 1));
    if (!dest || !source) {
        Error_ReportScript("Cannot merge to or from non-existing sprite", false);
        return;
    }
    // Must come before Merge: a non-null answer is the message to report, and the destination is
    // then left untouched.
    const char* refusal = Sprite_PairRefusal(*dest, *source, "sprite_merge");
    if (refusal) {
        Error_ReportScript(refusal, false);
        return;
    }
    dest->Merge(*source);
}

QB_BUILTIN(F_SpriteSetAlphaFromSprite) {
    CSprite* dest = Sprite_Data(ZZGI32(args, 0));
    CSprite* source = Sprite_Data(ZZGI32(args, 1));
    if (!dest || !source) return;
    if (dest->m_kind != 0) {
        Error_ReportScript("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
                           false);
    } else if (source->m_kind != 0) {
        Error_ReportScript(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite",
            false);
    } else {
        dest->SetAlphaFromSprite(*source);
    }
}

// The bitmap's bytes are red, green, blue, alpha.
void Resource_WritePng(TBitmap* b, const char* file, int width, int height) {
    // The size comes from the caller and is not compared with the bitmap here, so it has to
    // describe the same image.
    uint8_t* pixels = b->GetScanLine(0, nullptr, nullptr);
    if (pixels) write_png_file(file, pixels, width, height);
    b->Unlock(pixels);
}

QB_BUILTIN(F_SpriteSave) {
    const CSprite* s = Sprite_Data(ZZGI32(args, 0));
    if (!s) return;
    if (s->m_kind != 0) {
        Error_ReportScript("sprite_save: not supported for vector sprites", false);
        return;
    }
    // The frame number is handed on unchecked; a null bitmap is what signals that there is nothing
    // to save.
    const std::unique_ptr<TBitmap> b(s->SaveFrame(ZZGI32(args, 1)));
    if (!b) {
        dbg_csol->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    Resource_WritePng(b.get(), ZZGS(args, 2), s->m_width, s->m_height);
}

QB_BUILTIN(F_SpriteSaveStrip) {
    const CSprite* s = Sprite_Data(ZZGI32(args, 0));
    const char* file = ZZGS(args, 1);
    if (!s || !file) return;
    if (s->m_kind != 0) {
        Error_ReportScript("sprite_save_strip: not supported for vector sprites", false);
        return;
    }
    if (s->m_frameCount <= 0) return;
    CBitmap32 strip;
    // A width past the int range is as refused as any above the side's bound.
    const int64_t stripWidth = std::min<int64_t>(int64_t(s->m_frameCount) * s->m_width, INT32_MAX);
    // The product is formed in 64 bits and capped before narrowing. For example, 70000 frames
    // 40000 wide give 2800000000, which becomes 2147483647 rather than wrapping to a negative
    // width.
    strip.InitFilled(int32_t(stripWidth), s->m_height, 0);  // opaque black
    for (int f = 0; f < s->m_frameCount; ++f) {
        // The bitmap list can be shorter than the frame count or hold empty entries. Either one
        // abandons the whole strip before a file is written.
        if (size_t(f) >= s->m_bitmaps.size() || !s->m_bitmaps[size_t(f)]) {
            dbg_csol->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        const CBitmap32& frame = *s->m_bitmaps[size_t(f)];
        // The loop goes on without copying when the strip was refused, so a missing frame is still
        // found and reported ahead of the size message.
        if (!strip.IsValid()) continue;
        for (int y = 0; y < s->m_height; ++y) {
            // Offsets count pixels, the length counts bytes. With three frames 32 wide the strip
            // is 96 wide, so row 5 of frame 2 lands at 5 * 96 + 2 * 32 = 544 and 128 bytes are
            // copied.
            std::memcpy(strip.GetPixels() + size_t(y) * size_t(strip.GetWidth()) + size_t(f) * size_t(s->m_width),
                        frame.GetPixels() + size_t(y) * size_t(frame.GetWidth()), size_t(s->m_width) * 4);
        }
    }
    // 32-bit bitmaps are held to 16384 pixels a side: a longer strip is
    // refused, and says so rather than writing nothing in silence.
    if (!strip.IsValid()) {
        dbg_csol->Output("sprite_save_strip() failed - strip larger than %d pixels\n", int(kBitmapMaxSide));
        return;
    }
    const std::unique_ptr<TBitmap> b(strip.CreateIBitmap());
    if (b) Resource_WritePng(b.get(), file, strip.GetWidth(), strip.GetHeight());
}

// Returns null when the pair may be combined, otherwise a string literal the caller must not free.
// Any builtin name other than "sprite_merge" selects the sprite_assign messages.
const char* Sprite_PairRefusal(const CSprite& destination, const CSprite& source, const char* builtin) {
    const bool merge = std::strcmp(builtin, "sprite_merge") == 0;
    static const char* const kMessages[2][4] = {
        {"sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
         "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
         "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    const char* const* m = kMessages[merge ? 1 : 0];
    // Kind 1 is tested on both sprites before kind 2, so a destination of kind 2 with a source of
    // kind 1 yields the message about the vector source.
    if (destination.m_kind == 1) return m[0];
    if (source.m_kind == 1) return m[1];
    if (destination.m_kind == 2) return m[2];
    if (source.m_kind == 2) return m[3];
    return nullptr;
}
