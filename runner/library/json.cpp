#include "runner/library/json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_value.h"
#include "runner/library/json_tokenizer.h"

namespace {

// The maps, lists and arrays being encoded: one met again inside itself
// has no finite JSON form and is written as null.
std::vector<const void*> g_encoding;

struct EncodingGuard {
    bool entered;
    explicit EncodingGuard(const void* structure) {
        entered = std::find(g_encoding.begin(), g_encoding.end(), structure) == g_encoding.end();
        if (entered) g_encoding.push_back(structure);
    }
    ~EncodingGuard() {
        if (entered) g_encoding.pop_back();
    }
};

// A member added under a name it has already is removed and appended.
void AddMember(json_object* object, const char* name, json_object* value) {
    json_object_object_del(object, name);
    json_object_object_add(object, name, value);
}

}  // namespace

json_object* Json_EncodeValue(const RValue* value) {
    const uint32_t kind = value->kind;
    if (kind & kDsMarkMap) {
        const CDS_Map* map = DS_Maps().Get(Real_TruncInt32(value->val));
        return map ? Json_EncodeDsMap(map) : nullptr;
    }
    if (kind & kDsMarkList) {
        const CDS_List* list = DS_Lists().Get(Real_TruncInt32(value->val));
        return list ? Json_EncodeDsList(list) : nullptr;
    }
    switch (kind) {
        case VALUE_REAL: return json_object_new_double(value->val);
        case VALUE_INT32: return json_object_new_int(value->v32);
        case VALUE_INT64: return json_object_new_int(static_cast<int32_t>(value->v64));
        case VALUE_BOOL: return json_object_new_boolean(value->val != 0.0);
        case VALUE_STRING: {
            const char* text = RValue_GetStringText(value);
            return json_object_new_string(text ? text : "");
        }
        case VALUE_PTR: {
            char text[32];
            std::snprintf(text, sizeof text, "%p", value->ptr);
            return json_object_new_string(text);
        }
        case VALUE_ARRAY: return Json_EncodeArray(value);
        case VALUE_UNDEFINED: return json_object_new_object();
        default: return nullptr;
    }
}

json_object* Json_EncodeDsMap(const CDS_Map* map) {
    EncodingGuard guard(map);
    if (!guard.entered) return nullptr;
    json_object* object = json_object_new_object();
    char number[400];
    for (const MapElement* e = map->FindFirst(); e; e = map->Next(e)) {
        const char* name = nullptr;
        if (e->key.kind == VALUE_STRING) {
            name = RValue_GetStringText(&e->key);
        } else if (e->key.kind == VALUE_REAL) {
            // Cut toward zero; + 0.0 keeps -0 from printing its sign.
            std::snprintf(number, sizeof number, "%.0f", std::trunc(e->key.val) + 0.0);
            name = number;
        }
        if (!name) continue;  // a key with no name of its own is left out
        AddMember(object, name, Json_EncodeValue(&e->value));
    }
    return object;
}

json_object* Json_EncodeDsList(const CDS_List* list) {
    EncodingGuard guard(list);
    if (!guard.entered) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, Json_EncodeValue(list->Slot(i)));
    return array;
}

json_object* Json_EncodeArray(const RValue* value) {
    json_object* array = json_object_new_array();
    const RefCountedArray* a = RValue_Kind(value) == VALUE_ARRAY ? value->pRefArray : nullptr;
    if (!a) return array;
    EncodingGuard guard(a);
    if (!guard.entered) {
        json_object_put(array);
        return nullptr;
    }
    for (int32_t r = 0; r < a->rowCount; ++r) {
        for (int32_t i = 0; i < a->rows[r].length; ++i) {
            json_object_array_add(array, Json_EncodeValue(&a->rows[r].elements[i]));
        }
    }
    return array;
}

void Json_EncodeDsMapToText(int32_t mapIndex, char** slot) {
    const CDS_Map* map = DS_Maps().Get(mapIndex);
    if (!map || !slot) return;
    json_object* json = Json_EncodeDsMap(map);
    std::string text;
    Json_PrintText(json, &text);
    json_object_put(json);
    QB_FREE(*slot);
    *slot = String_Duplicate(text.c_str());
}

// Decoding.

void Json_DecodeValue(json_object* json, RValue* value) {
    switch (json_object_get_type(json)) {
        case json_type_null: RValue_SetUndefined(value); break;
        case json_type_boolean: RValue_SetReal(value, json_object_get_boolean(json) ? 1.0 : 0.0); break;
        case json_type_double:
        case json_type_int: RValue_SetReal(value, json_object_get_double(json)); break;
        case json_type_string: RValue_SetString(value, json_object_get_string(json)); break;
        default: break;
    }
}

namespace {

// A member or element as a stored value: objects and arrays become new
// marked maps and lists. False for null.
bool DecodeStored(json_object* json, RValue* value) {
    switch (json_object_get_type(json)) {
        case json_type_null: return false;
        case json_type_object:
            RValue_SetReal(value, Json_CreateDsMap(json));
            value->kind |= kDsMarkMap;
            return true;
        case json_type_array:
            RValue_SetReal(value, Json_CreateDsList(json, nullptr));
            value->kind |= kDsMarkList;
            return true;
        default: Json_DecodeValue(json, value); return true;
    }
}

}  // namespace

void Json_FillDsMap(json_object* object, CDS_Map* map) {
    if (json_object_get_type(object) != json_type_object) return;
    RValue key = {{0.0}, 0, VALUE_UNDEFINED};
    RValue value = {{0.0}, 0, VALUE_UNDEFINED};
    json_object_object_foreach(object, name, member) {
        if (!DecodeStored(member, &value)) continue;
        RValue_SetString(&key, name);
        map->Add(&key, &value);
        DS_ReleaseValue(&value);
    }
    RValue_Free(&key);
}

int32_t Json_CreateDsMap(json_object* object) {
    auto* map = new CDS_Map(CDS_Map::kDefaultBuckets);
    Json_FillDsMap(object, map);
    // The index is taken only now, after every structure nested inside.
    const int32_t index = DsMap_AllocIndex();
    DS_Maps().Put(index, map);
    return index;
}

void Json_FillDsList(json_object* json, const char* name, CDS_List* list) {
    json_object* array = json;
    if (name && !json_object_object_get_ex(json, name, &array)) return;
    if (json_object_get_type(array) != json_type_array) return;
    RValue value = {{0.0}, 0, VALUE_UNDEFINED};
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        if (!DecodeStored(json_object_array_get_idx(array, i), &value)) RValue_SetReal(&value, 0.0);
        list->Add(&value);
        DS_ReleaseValue(&value);
    }
}

int32_t Json_CreateDsList(json_object* json, const char* name) {
    auto* list = new CDS_List();
    Json_FillDsList(json, name, list);
    const int32_t index = DsList_AllocIndex();
    DS_Lists().Put(index, list);
    return index;
}

int32_t Json_DecodeToMap(const char* text, int32_t map) {
    int32_t error = 0;
    json_object* json = JsonTokenizer_Parse(text, &error);
    int32_t result = -1;
    if (error == JSON_TOKEN_SUCCESS && json_object_get_type(json) == json_type_object) {
        if (map == -1) {
            result = Json_CreateDsMap(json);
        } else if (CDS_Map* target = DS_Maps().Get(map)) {
            Json_FillDsMap(json, target);
            result = map;
        }
    }
    json_object_put(json);
    return result;
}

int32_t Json_SkipSpace(const char* text, int32_t position, int step, int count) {
    for (int i = 0; i < count && std::isspace(static_cast<unsigned char>(text[position])); ++i) position += step;
    return position;
}
