// Finding an asset's index by name, as asset_get_index does: the asset tables
// in a fixed order, then the named constants.
#pragma once

struct RValue;

// The tables in the order they are asked.
enum class AssetKind {
    Sprite,
    LegacySound,
    Object,
    Audio,
    Background,
    Path,
    Font,
    TimeLine,
    Script,
    Room,
    Shader,
    Count
};

// A table's own find: the index of the asset with exactly that name, or -1.
using AssetFindFn = int (*)(const char* name);
// Installed by each table's owner; null removes the table from the search.
void Asset_SetNameFinder(AssetKind table, AssetFindFn find);

// One table's answer: the index, or -1 when it does not know the name or has no finder.
int Asset_FindIn(AssetKind table, const char* name);

// The first table that knows the name gives its index (a real); else a builtin
// or user constant of exactly that name gives its value. The value is the real
// -1 and the answer false when nothing has the name.
bool Asset_FindIndexByName(const char* name, RValue* value);
