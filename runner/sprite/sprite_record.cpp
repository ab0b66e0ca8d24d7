#include "runner/sprite/sprite_record.h"

#include <cstring>

#include "runner/core/console.h"

namespace {

SpriteFactory g_spriteFactory = nullptr;
BackgroundFactory g_backgroundFactory = nullptr;

int32_t Word(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

}  // namespace

CSprite::~CSprite() = default;

// The frame count of a bitmap entry; the data-file checks proved the layout.
bool CSprite::LoadFromChunk(const uint8_t* entry, const uint8_t*) {
    const int32_t frames = Word(entry + 0x38);
    m_frameCount = frames > 0 ? frames : 0;
    return true;
}

bool CSprite::LoadFromFile(const char*, const SpriteLoadSettings&) {
    Console_NotAvailable("CSprite::LoadFromFile");
    return false;
}
bool CSprite::LoadVectorFromFile(const char*, int32_t, int32_t) {
    Console_NotAvailable("CSprite::LoadVectorFromFile");
    return false;
}
bool CSprite::LoadFromJPEG(const uint8_t*, size_t, const SpriteLoadSettings&) { return false; }
bool CSprite::LoadFromGIF(const uint8_t*, size_t, const SpriteLoadSettings&) { return false; }
bool CSprite::LoadFromPNG(const uint8_t*, size_t, const SpriteLoadSettings&) { return false; }
void CSprite::Clear() { m_frameCount = 0; }
void CSprite::AssignFrom(const CSprite& source) { m_frameCount = source.m_frameCount; }

CBackground::~CBackground() = default;
bool CBackground::LoadFromChunk(const uint8_t*, const uint8_t*) { return true; }
bool CBackground::LoadFromFile(const char*, bool, bool, bool) {
    Console_NotAvailable("CBackground::LoadFromFile");
    return false;
}
bool CBackground::LoadFromJPEG(const uint8_t*, size_t, bool, bool, bool) { return false; }
bool CBackground::LoadFromGIF(const uint8_t*, size_t, bool, bool, bool) { return false; }
bool CBackground::LoadFromPNG(const uint8_t*, size_t, bool, bool, bool) { return false; }
void CBackground::AssignFrom(const CBackground&) {}

void Sprite_SetFactory(SpriteFactory factory) { g_spriteFactory = factory; }
void Background_SetFactory(BackgroundFactory factory) { g_backgroundFactory = factory; }
CSprite* Sprite_NewRecord() { return g_spriteFactory ? g_spriteFactory() : new CSprite(); }
CBackground* Background_NewRecord() { return g_backgroundFactory ? g_backgroundFactory() : new CBackground(); }
