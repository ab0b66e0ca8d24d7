// The resource object: every asset of the game by name, as its index. It is
// built here, above the asset tables it reads.
#include "runner/audio/audio_sound.h"
#include "runner/audio/legacy_sound.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/shader.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/script_table.h"
#include "runner/object/time_line.h"
#include "runner/room/path_table.h"
#include "runner/room/room_table.h"
#include "runner/script_object/script_object.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/sprite_table.h"

namespace {

// One row for each asset kind. Plain function pointers let a single loop walk tables that are
// otherwise unrelated.
struct AssetKindTable {
    int (*count)();
    bool (*exists)(int index);
    const char* (*name)(int index);
};

int ShaderCount() { return int(g_Shaders.table.size()); }
// A slot without a record gives null, which the loop in JS_BuildResourceObject skips.
const char* ShaderName(int index) {
    const ShaderRecord* s = GR_Shader_Get(index);
    return s ? s->name : nullptr;
}
// These wrappers give the audio calls exactly the signatures that the pointers of AssetKindTable
// take.
int AudioCount() { return Audio_SoundCount(); }
bool AudioExists(int index) { return Audio_Exists(index); }
const char* AudioName(int index) { return Audio_GetNameByIndex(index); }

}  // namespace

// Does nothing without a global object. Binding_CreateGlobals frees and remakes that object, so it
// has to run before this, as must the loading of the asset tables.
void JS_BuildResourceObject() {
    if (!g_pGlobal) return;
    // In this order: a later kind's asset replaces an earlier one of its name.
    const AssetKindTable kinds[] = {
        {Object_Count, Object_Exists, Object_Name},
        {Sprite_Count, Sprite_Exists, Sprite_Name},
        {Sound_Number, Sound_Exists, Sound_GetName},
        {AudioCount, AudioExists, AudioName},
        {Background_Count, Background_Exists, Background_Name},
        {Path_Count, Path_Exists, Path_Name},
        {Font_Count, Font_Exists, Font_Name},
        {TimeLine_Count, TimeLine_Exists, TimeLine_Name},
        {Script_Count, Script_Exists, Script_Name},
        {Room_Count, Room_Exists, Room_Name},
        {ShaderCount, GR_Shader_Exists, ShaderName},
    };
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* resource = v.pObj;
    for (const AssetKindTable& k : kinds) {
        const int count = k.count();
        for (int i = 0; i < count; ++i) {
            // Empty slots are passed over but still counted, so each stored number is the true
            // table index: with slots 0 and 2 live, the values are 0 and 2.
            if (!k.exists(i)) continue;
            const char* name = k.name(i);
            if (!name) continue;
            RValue index = JS_Unset();
            RValue_SetReal(&index, i);
            resource->AddRValue(name, &index, JS_ENUMERABLE);
        }
    }
    // Attached only after the loop, when every name is in place.
    g_pGlobal->AddObject("resource", resource, JS_ENUMERABLE);
}
