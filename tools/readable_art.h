// Generated art that a player can read: words drawn as text, and shapes
// that tell the game's things apart (the figure and its facing, the kinds of
// block, doors, keys, walls and their open edges, the puzzle pieces and their
// states, the bucket lift, the shrine, the map, the ending's scenes). Every
// drawing is a fixed function of the sprite's description and the frame, so
// builds repeat.
#pragma once

#include <cstdint>
#include <string>

#include "tools/game_description.h"
#include "tools/texture_pages.h"

namespace qbw {

class GlyphRenderer;

// The colours the menu's word labels are drawn in.
constexpr uint32_t kLabelPurple = 0x9A5AD6, kLabelWhite = 0xFFFFFF;

// True when `art` names one of the drawings below.
bool IsDrawnArt(const std::string& art);

// Frame `frame` of the sprite, whole, for an art that IsDrawnArt accepts;
// `words` draws the text (may be null: no text then).
Image DrawnFrame(const SpriteDesc& sprite, int32_t frame, GlyphRenderer* words);

}  // namespace qbw
