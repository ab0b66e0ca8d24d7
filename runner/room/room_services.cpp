/*
 * Registers the resource builtins that fit the game's room model, then the draw path's. The rows
 * come from two tables, and each carries the model it belongs to. The flag passed with each
 * function is worked out from its name alone, so renaming a row can change it.
 */
#include "runner/room/room_services.h"

#include <cstring>

#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/room/draw_path.h"
#include "runner/room/resource_builtins.h"
#include "runner/room/script_execute.h"

// Exact names are tried first, then the name's pattern: sprite_exists gives false, while
// room_get_camera gives true although it contains _get_.
bool Resource_BuiltinFlag(const char* name) {
    static const char* const kClear[] = {"object_is_ancestor", "sprite_collision_mask", "sprite_set_cache_size",
                                         "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe",
                                         "sound_discard", "sound_restore", "script_execute"};
    static const char* const kSet[] = {"room_get_camera", "asset_get_index", "asset_get_type"};
    for (const char* n : kSet) {
        if (std::strcmp(name, n) == 0) return true;
    }
    for (const char* n : kClear) {
        if (std::strcmp(name, n) == 0) return false;
    }
    return !(std::strstr(name, "_exists") || std::strstr(name, "_name") || std::strstr(name, "_get_"));
}

void Resource_RegisterFunctions() {
    // Names the model to leave out, not the one to take, so rows marked with neither version are
    // registered for every game.
    const ResourceModel skipped = g_Header.version2 ? ResourceModel::Version1 : ResourceModel::Version2;
    for (auto rows : {Resource_GraphicRows, Resource_AssetRows}) {
        int count = 0;
        const ResourceRow* row = rows(&count);
        for (int i = 0; i < count; ++i, ++row) {
            if (row->model != skipped) Function_Add(row->name, row->function, row->argumentCount, Resource_BuiltinFlag(row->name));
        }
    }
    // The script runs on the caller's self, a script object too.
    Function_TakesObjects(F_ScriptExecute);
    DrawPath_RegisterBuiltin();
}
