// Script values to json-c values: a map with the maps and lists its marks
// name, lists and arrays, built on a work list rather than by recursion, so
// nesting deeper than the native stack is encoded all the same; and the
// release of such a tree, which json_object_put alone would do recursively.
#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"
#include "runner/library/json.h"
#include "runner/vm/work_poll.h"

namespace {

bool IsContainer(json_object* json) {
    const json_type t = json_object_get_type(json);
    return t == json_type_object || t == json_type_array;
}

// A container being filled, and how far its source has been read. A
// structure met again while it is open has no finite form: it is written
// as null.
struct Frame {
    json_object* json;
    const void* source;  // the map, list or array record: what the path holds
    const CDS_Map* map;
    const CDS_List* list;
    const RefCountedArray* array;
    const MapElement* next;  // map: the next element
    int32_t row;             // array: row and element; list: element
    int32_t index;
};

// What one JSON value costs besides its text, about: json-c's record.
constexpr uint64_t kJsonValueBytes = 64;

class Encoder {
public:
    // The JSON value of a value; a container is filled by Run. Null also
    // when the encoding must stop (a watch's budget or deadline).
    json_object* Value(const RValue* value) {
        if (m_watched && !Allow(value)) return nullptr;
        const uint32_t kind = value->kind;
        if (kind & kDsMarkMap) {
            const CDS_Map* map = DS_Maps().Get(Real_TruncInt32(value->val));
            return map ? Map(map) : nullptr;
        }
        if (kind & kDsMarkList) {
            const CDS_List* list = DS_Lists().Get(Real_TruncInt32(value->val));
            return list ? List(list) : nullptr;
        }
        switch (kind) {
            case VALUE_REAL: return json_object_new_double(value->val);
            case VALUE_INT32: return json_object_new_int(value->v32);
            case VALUE_INT64: return json_object_new_int64(value->v64);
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
            case VALUE_ARRAY: return Array(value);
            case VALUE_UNDEFINED: return json_object_new_object();
            default: return nullptr;
        }
    }
    json_object* Map(const CDS_Map* map) { return Open(map, json_object_new_object(), map, nullptr, nullptr); }
    json_object* List(const CDS_List* list) { return Open(list, json_object_new_array(), nullptr, list, nullptr); }
    json_object* Array(const RValue* value) {
        const RefCountedArray* a = RValue_Kind(value) == VALUE_ARRAY ? value->pRefArray : nullptr;
        if (!a) return json_object_new_array();
        return Open(a, json_object_new_array(), nullptr, nullptr, a);
    }

    // Fills every open container, innermost first, each in its source's
    // order; null, with what was made let go, when the encoding stopped.
    json_object* Run(json_object* root) {
        while (!m_frames.empty() && !m_stopped) {
            Frame& f = m_frames.back();
            json_object* parent = f.json;
            if (f.map) {
                const MapElement* e = f.next;
                if (!e) {
                    Close();
                    continue;
                }
                f.next = f.map->Next(e);
                char number[400];
                const char* name = nullptr;
                if (e->key.kind == VALUE_STRING) {
                    name = RValue_GetStringText(&e->key);
                } else if (e->key.kind == VALUE_REAL) {
                    // Cut toward zero; + 0.0 keeps -0 from printing its sign.
                    std::snprintf(number, sizeof number, "%.0f", std::trunc(e->key.val) + 0.0);
                    name = number;
                }
                if (!name) continue;  // a key with no name of its own is left out
                if (m_watched && !AllowBytes(std::strlen(name) + 1)) break;
                const std::string member = name;  // Value may open a frame and move this one
                AddMember(parent, member.c_str(), Value(&e->value));
                continue;
            }
            const RValue* element = NextElement(f);
            if (!element) {
                Close();
                continue;
            }
            json_object_array_add(parent, Value(element));
        }
        if (!m_stopped) return root;
        Json_Release(root);
        return nullptr;
    }

private:
    // A value's record and its text (a text shared by many values is
    // copied for each), asked of the memory budget; the deadline read as
    // the values go. False, for good, when the encoding must stop.
    bool Allow(const RValue* value) {
        const char* text = RValue_Kind(value) == VALUE_STRING ? RValue_GetStringText(value) : nullptr;
        return AllowBytes(kJsonValueBytes + (text ? uint64_t(value->pRefString->m_size) + 1 : 0));
    }
    bool AllowBytes(uint64_t bytes) {
        if (!m_stopped) m_stopped = m_poll.Stop() || !MemoryBudget::Allow(bytes);
        return !m_stopped;
    }

    json_object* Open(const void* source, json_object* json, const CDS_Map* map, const CDS_List* list,
                      const RefCountedArray* array) {
        if (!m_path.insert(source).second) {
            json_object_put(json);  // still empty
            return nullptr;
        }
        m_frames.push_back({json, source, map, list, array, map ? map->FindFirst() : nullptr, 0, 0});
        return json;
    }
    void Close() {
        m_path.erase(m_frames.back().source);
        m_frames.pop_back();
    }
    static const RValue* NextElement(Frame& f) {
        if (f.list) return f.index < f.list->Size() ? f.list->Slot(f.index++) : nullptr;
        while (f.row < f.array->rowCount) {
            if (f.index < f.array->rows[f.row].length) return &f.array->rows[f.row].elements[f.index++];
            ++f.row;
            f.index = 0;
        }
        return nullptr;
    }
    // A member added under a name it has already is removed and appended.
    static void AddMember(json_object* object, const char* name, json_object* value) {
        json_object* old = nullptr;
        if (json_object_object_get_ex(object, name, &old) && old) {
            json_object_get(old);
            json_object_object_del(object, name);
            Json_Release(old);
        }
        json_object_object_add(object, name, value);
    }

    std::vector<Frame> m_frames;
    std::unordered_set<const void*> m_path;
    VM_WorkPoll m_poll;
    // Only a run with a budget or a deadline (a watch) asks and reads.
    const bool m_watched = MemoryBudget::Open() || VM_RunDeadline != 0;
    bool m_stopped = false;
};

}  // namespace

json_object* Json_EncodeValue(const RValue* value) {
    Encoder e;
    return e.Run(e.Value(value));
}

json_object* Json_EncodeDsMap(const CDS_Map* map) {
    Encoder e;
    return e.Run(e.Map(map));
}

json_object* Json_EncodeDsList(const CDS_List* list) {
    Encoder e;
    return e.Run(e.List(list));
}

json_object* Json_EncodeArray(const RValue* value) {
    Encoder e;
    return e.Run(e.Array(value));
}

void Json_EncodeDsMapToText(int32_t mapIndex, char** slot) {
    const CDS_Map* map = DS_Maps().Get(mapIndex);
    if (!map || !slot) return;
    json_object* json = Json_EncodeDsMap(map);
    std::string text;
    const bool printed = json && Json_PrintText(json, &text);
    Json_Release(json);
    if (!printed) return;
    QB_FREE(*slot);
    *slot = String_Duplicate(text.c_str());
}

// Each container's nested containers are held before it is put, so the put
// frees only its scalars and the held ones are released in turn.
void Json_Release(json_object* json) {
    std::vector<json_object*> pending;
    if (json) pending.push_back(json);
    while (!pending.empty()) {
        json_object* n = pending.back();
        pending.pop_back();
        if (json_object_get_type(n) == json_type_object) {
            json_object_object_foreach(n, name, member) {
                (void)name;
                if (member && IsContainer(member)) pending.push_back(json_object_get(member));
            }
        } else if (json_object_get_type(n) == json_type_array) {
            const size_t count = json_object_array_length(n);
            for (size_t i = 0; i < count; ++i) {
                json_object* element = json_object_array_get_idx(n, i);
                if (element && IsContainer(element)) pending.push_back(json_object_get(element));
            }
        }
        json_object_put(n);
    }
}
