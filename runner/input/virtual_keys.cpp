/*
 * Turns pointers over on-screen rectangles into key and mouse-button flags of the frame state.
 * Entries come from options.ini or from callers that fill the table directly. IO_ApplyVirtualKeys
 * maps the active pointers into GUI units, collects the entries they hit and compares them with
 * the previous pass, so press, hold and release come from the difference. Drawing walks the same
 * table but takes no notice of hits.
 */
#include "runner/input/virtual_keys.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runner/core/constants.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/input/input_hooks.h"
#include "runner/input/input_state.h"
#include "runner/library/ini_file.h"

namespace {

// The table exists for the whole process, so that options.ini, read before
// input starts up, finds it.
VirtualKey g_keys[kVirtualKeys];
int g_count = kVirtualKeys;
// One bit per entry of the table, so that every entry can be hit.
std::bitset<kVirtualKeys> g_previousHits;

// Must stay below the table, the count and the hit bits: objects in one source file are
// constructed in order of definition, and the reset writes all three.
struct TableInit {
    TableInit() { IO_ResetVirtualKeys(); }
} g_tableInit;

// The low 8 bits of a named constant's value, 0 when there is none.
int ConstantByte(const char* name) {
    const RValue* v = Code_Constant_Find(name);
    if (!v) return 0;
    switch (v->kind & 0xFFFFFF) {
        case VALUE_REAL: return int(Real_TruncInt64(v->val) & 0xFF);
        case VALUE_INT32: return v->v32 & 0xFF;
        case VALUE_INT64: return int(v->v64 & 0xFF);
        default: return 0;
    }
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Yields 0 to 255. A plain text counts by its first byte, without case folding: "A" gives 65, "a"
// gives 97. An MB_ name gives 0, which leaves the entry to its button.
int KeyFromText(const char* text) {
    if (!text) return 0;
    if (StartsWith(text, "VK_")) return ConstantByte(text);
    if (StartsWith(text, "MB_")) return 0;
    if (text[0] == '\0' || text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r')) return 0;
    return static_cast<unsigned char>(text[0]);
}

int ButtonFromText(const char* text) { return text && StartsWith(text, "MB_") ? ConstantByte(text) : 0; }

// right = left + width and bottom = top + height, formed in 64 bits: the
// file may give any integers, and the sum keeps to the i32 fields.
int32_t FarEdge(int32_t near, int32_t extent) {
    // With near 2147483600 and extent 100 the sum 2147483700 is cut to 2147483647; 100 and 50 give
    // 150.
    return int32_t(std::clamp<int64_t>(int64_t(near) + extent, INT32_MIN, INT32_MAX));
}

// A pointer coordinate in GUI units, truncated; the transform may carry it
// past the i32 range, where it stays at the range's end.
int32_t GuiUnit(float v) {
    // Both bounds are exact in float, so the cast below them stays in range. NaN would pass both
    // tests, which is why the caller drops it first.
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return int32_t(v);
}

// Left 100 and right 150 take x from 100 to 149, so adjoining keys do not overlap, and a width of
// 0 or less takes nothing.
bool Inside(const VirtualKey& k, int x, int y) { return k.left <= x && x < k.right && k.top <= y && y < k.bottom; }

// Sets flags and clears none, so what the keyboard or mouse put there stays. A key hit in two
// passes and then left gives pressed, down, released, one per pass; the first pass sets no down
// flag.
void SetFlags(uint8_t* pressed, uint8_t* down, uint8_t* released, int slot, bool hit, bool changed) {
    if (hit && changed) pressed[slot] = 1;
    if (hit && !changed) down[slot] = 1;
    if (!hit && changed) released[slot] = 1;
}

}  // namespace

VirtualKey* IO_VirtualKeyTable() { return g_keys; }
int IO_VirtualKeyCount() { return g_count; }
void IO_SetVirtualKeyCount(int count) { g_count = count < 0 ? 0 : count > kVirtualKeys ? kVirtualKeys : count; }

void IO_ResetVirtualKeys() {
    std::memset(g_keys, 0, sizeof g_keys);
    for (int i = 0; i < kVirtualKeys; ++i) g_keys[i].index = uint16_t(i);
    g_count = kVirtualKeys;
    g_previousHits.reset();
}

// Does not reserve the entry: until the caller sets its flags, the next call returns the same one.
VirtualKey* IO_FindFreeVirtualKey() {
    for (int i = 0; i < g_count; ++i) {
        if (g_keys[i].flags == 0) return &g_keys[i];
    }
    return nullptr;
}

void IO_DeleteVirtualKey(int index) {
    if (index >= 0 && index < kVirtualKeys) g_keys[index].flags = 0;
}

void IO_ClearVirtualKeyStates() {
    for (VirtualKey& k : g_keys) k.flags = 0;
}

void IO_ReadVirtualButtons(const IniFile& ini) {
    const int n = ini.ReadInteger("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    for (int i = 0; i < n; ++i) {
        VirtualKey* k = IO_FindFreeVirtualKey();
        if (!k) break;  // a full table takes no more
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        k->left = ini.ReadInteger(section, "X", 0);
        k->top = ini.ReadInteger(section, "Y", 0);
        k->width = ini.ReadInteger(section, "W", 0);
        k->height = ini.ReadInteger(section, "H", 0);
        k->u = ini.ReadInteger(section, "U", 0);
        k->v = ini.ReadInteger(section, "V", 0);
        k->right = FarEdge(k->left, k->width);
        k->bottom = FarEdge(k->top, k->height);
        k->key = KeyFromText(ini.ReadText(section, "KEY", nullptr));
        k->button = ButtonFromText(ini.ReadText(section, "BUTTON", nullptr));
        // This takes the slot, so the next search moves on. The shown bit stays off, so
        // IO_DrawVirtualKeys passes the entry by.
        k->flags = kVirtualKeyActive;
    }
}

void IO_ApplyVirtualKeys() {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool transformRead = false;
    std::bitset<kVirtualKeys> hits;
    for (PointerRecord& p : g_FramePointers) {
        if (!(p.state & 0x80000000u)) continue;
        if (!transformRead && IO_Hooks().guiTransform) IO_Hooks().guiTransform(m);
        transformRead = true;
        // Column-major: m[12] and m[13] carry the shift. With m[0] 0.5, m[4] 0 and m[12] 10, an x
        // of 200 becomes 110.
        const float gx = float(p.x) * m[0] + float(p.y) * m[4] + m[12];
        const float gy = float(p.x) * m[1] + float(p.y) * m[5] + m[13];
        // A pointer the transform leaves nowhere (NaN) meets no key.
        if (gx == gx && gy == gy) {
            const int x = GuiUnit(gx), y = GuiUnit(gy);
            for (int i = 0; i < g_count; ++i) {
                if ((g_keys[i].flags & kVirtualKeyActive) && Inside(g_keys[i], x, y)) hits.set(size_t(i));
            }
        }
        // The pointer is used up: a held key needs the state set again before the next pass, or it
        // counts as released.
        p.state = 0;
    }
    const std::bitset<kVirtualKeys> changed = g_previousHits ^ hits;
    FrameInputState& f = IO_FrameState();
    for (int i = 0; i < g_count; ++i) {
        const VirtualKey& k = g_keys[i];
        if (!(k.flags & kVirtualKeyActive)) continue;
        const bool hit = hits[size_t(i)], change = changed[size_t(i)];
        // A key takes precedence over the button, even when its code is out of range and produces
        // nothing.
        if (k.key != 0) {
            if (k.key > 0 && k.key < kInputKeys) SetFlags(f.keyPressed, f.keyDown, f.keyReleased, k.key, hit, change);
        } else if (k.button >= 1 && k.button <= kMouseButtons) {
            SetFlags(f.buttonPressed, f.buttonDown, f.buttonReleased, k.button - 1, hit, change);
        }
    }
    g_previousHits = hits;
}

void IO_DrawVirtualKeys() {
    int shown = 0;
    for (int i = 0; i < g_count; ++i) shown += (g_keys[i].flags & kVirtualKeyShown) ? 1 : 0;
    const InputHooks& h = IO_Hooks();
    if (shown == 0 || !h.batchAlloc) return;
    int refW = -1, refH = -1, backW = 0, backH = 0;
    if (h.guiSize) h.guiSize(&refW, &refH);
    if (h.backBufferSize) h.backBufferSize(&backW, &backH);
    if (refW == -1) refW = backW;
    if (refH == -1) refH = backH;
    if (refW <= 0 || refH <= 0) return;  // nothing to scale from
    if (h.beginOverlay) h.beginOverlay();
    // Six vertices per shown key; the loop below tests the same flag, so it fills exactly what was
    // asked for.
    OverlayVertex* v = h.batchAlloc(kPrimitiveTriangleList, kNoTexture, int(sizeof(OverlayVertex)), shown * 6);
    int winW = backW, winH = backH, ox = 0, oy = 0, aw, ah;
    if (h.windowSize) h.windowSize(&winW, &winH);
    if (h.appSurfaceRect) h.appSurfaceRect(&ox, &oy, &aw, &ah);
    for (int i = 0; i < g_count && v; ++i) {
        const VirtualKey& k = g_keys[i];
        if (!(k.flags & kVirtualKeyShown)) continue;
        // The offset comes off both sides: window width 1280 and ox 160 leave 960, so with refW
        // 640 a left of 320 lands at 640.
        const float spanW = float(winW - 2 * ox), spanH = float(winH - 2 * oy);
        const float x0 = float(k.left) / float(refW) * spanW + float(ox);
        const float x1 = float(k.right) / float(refW) * spanW + float(ox);
        const float y0 = float(k.top) / float(refH) * spanH + float(oy);
        const float y1 = float(k.bottom) / float(refH) * spanH + float(oy);
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const auto& c : corners) *v++ = OverlayVertex{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
    if (h.endOverlay) h.endOverlay();
}
