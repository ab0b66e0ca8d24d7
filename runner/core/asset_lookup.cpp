/*
 * Turns asset names into indices through an array of find functions, one slot per asset kind.
 * Empty slots are skipped, and the full search walks the array from the front, so the enum's order
 * decides between kinds: a sprite and a room of one name give the sprite.
 */
#include "runner/core/asset_lookup.h"

#include "runner/core/constants.h"
#include "runner/core/value.h"

namespace {
AssetFindFn g_finders[static_cast<int>(AssetKind::Count)] = {};
}

void Asset_SetNameFinder(AssetKind table, AssetFindFn find) {
    if (table < AssetKind::Sprite || table >= AssetKind::Count) return;
    g_finders[static_cast<int>(table)] = find;
}

int Asset_FindIn(AssetKind table, const char* name) {
    if (!name || table < AssetKind::Sprite || table >= AssetKind::Count) return -1;
    const AssetFindFn find = g_finders[static_cast<int>(table)];
    return find ? find(name) : -1;
}

bool Asset_FindIndexByName(const char* name, RValue* value) {
    // Set before any return, so a null or unknown name leaves -1 behind.
    RValue_SetReal(value, -1.0);
    if (!name) return false;
    for (AssetFindFn find : g_finders) {
        if (!find) continue;
        const int index = find(name);
        if (index >= 0) {
            RValue_SetReal(value, static_cast<double>(index));
            return true;
        }
    }
    if (const RValue* constant = Code_Constant_FindExact(name)) {
        RValue_Assign(value, constant);
        return true;
    }
    return false;
}
