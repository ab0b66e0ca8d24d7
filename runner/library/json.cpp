/*
 * Turns parsed json-c trees into script data: scalars become reals, strings or undefined, while
 * objects and arrays become maps and lists stored in the global tables. The fill functions decode
 * one entry at a time, and a nested container goes back through the create functions, so the
 * native stack deepens with the nesting. Its parent holds it as a real index with a mark on the
 * kind. The caller keeps its tree, except that Json_DecodeToMap parses and releases its own.
 */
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

// Decoding.

void Json_DecodeValue(json_object* json, RValue* value) {
    switch (json_object_get_type(json)) {
        case json_type_null: RValue_SetUndefined(value); break;
        case json_type_boolean: RValue_SetReal(value, json_object_get_boolean(json) ? 1.0 : 0.0); break;
        // Integers go through double as well, so one beyond 2^53 may be rounded.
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
            // The mark goes on after RValue_SetReal has set the kind; the encoder reads it to tell
            // an index from a plain number.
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
        // A null member adds no key: {"a":null,"b":2} gives a new map b alone.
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
    // A missing member leaves the list as it was, so Json_CreateDsList then returns an empty list,
    // still registered.
    if (name && !json_object_object_get_ex(json, name, &array)) return;
    if (json_object_get_type(array) != json_type_array) return;
    RValue value = {{0.0}, 0, VALUE_UNDEFINED};
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        // Null becomes 0 here, so later elements keep their positions: [1,null,3] gives 1, 0, 3.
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
            // Members are added to what the map already holds; an index with no live map leaves
            // the result at -1.
            Json_FillDsMap(json, target);
            result = map;
        }
    }
    json_object_put(json);
    return result;
}

int32_t Json_SkipSpace(const char* text, int32_t position, int step, int count) {
    // The count bounds the walk: three spaces with count 3 give 3 going forward from 0, and -1
    // going backward from 2. The cast keeps bytes above 127 from reaching isspace as negative
    // numbers.
    for (int i = 0; i < count && std::isspace(static_cast<unsigned char>(text[position])); ++i) position += step;
    return position;
}
