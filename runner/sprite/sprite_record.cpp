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
    m_bbox = {Word(entry + 0x0C), Word(entry + 0x18), Word(entry + 0x10), Word(entry + 0x14)};
    m_precise = Word(entry + 0x2C) != 0;
    m_xOrigin = Word(entry + 0x30);
    m_yOrigin = Word(entry + 0x34);
    return true;
}

bool CSprite::CollisionPoint(int, const RectI&, int, int, float, float, float, int, int) { return true; }
bool CSprite::CollisionRectangle(int, const RectI&, int, int, float, float, float, const RectI&) { return true; }
bool CSprite::CollisionEllipse(int, const RectI&, int, int, float, float, float, const RectI&) { return true; }
bool CSprite::CollisionLine(int, const RectI&, int, int, float, float, float, int, int, int, int) { return true; }
bool CSprite::CollisionSprite(int, const RectI&, int, int, float, float, float, CSprite*, int, const RectI&, int, int, float,
                              float, float) {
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
void CSprite::AssignFrom(const CSprite& source) {
    m_frameCount = source.m_frameCount;
    m_bbox = source.m_bbox;
    m_xOrigin = source.m_xOrigin;
    m_yOrigin = source.m_yOrigin;
    m_precise = source.m_precise;
    m_perFrameMasks = source.m_perFrameMasks;
    m_kind = source.m_kind;
}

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
