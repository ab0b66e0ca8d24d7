// Generated stand-in pictures and sounds for assets whose real art and audio
// are not made yet: same geometry and frame count as described, frames that
// can be told apart, and exact pictures where the description gives a rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/game_description.h"
#include "tools/texture_pages.h"

namespace qbw {

class GlyphRenderer;

// Patterned frames larger than this on a side are drawn only in a centred square of
// this size (the rest clear), so that every sprite fits on one page.
constexpr int32_t kDrawnSide = 128;

// Frame `frame` of the sprite, whole (width x height). `glyphs` draws the
// "glyphs" art (characters from 32 on) and `words` the text of the drawn
// arts (readable_art.h); either may be null where no sprite needs it.
Image SpriteFrame(const SpriteDesc& sprite, int32_t frame, GlyphRenderer* glyphs, GlyphRenderer* words = nullptr);

// True when the generator knows how to draw `art`.
bool IsKnownArt(const std::string& art);

// A tile of the given size for a background.
Image BackgroundTile(const std::string& name, int32_t width, int32_t height);

// A short, quiet tone as a RIFF WAVE file (8-bit mono), its pitch set by the index.
std::vector<uint8_t> PlaceholderWav(int32_t index);

}  // namespace qbw
