// Property iteration: the walk over an object's numbered slots, elements and
// named properties and along its prototypes, the for-in builtins over it,
// and lists of owned values.
//
// A for-in iterator lives from "@@ForInIterator@@" to
// "@@ForInIteratorDelete@@" and is held by the loop as a value of kind 14;
// the live ones are kept in a set, so that a value naming one that is gone
// is refused, their objects stay reachable, and those a throw left behind go
// with the runtime.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "runner/core/error_report.h"
#include "runner/core/variable_list.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

constexpr int kChainLimit = 100000;

std::unordered_set<JS_PropertyIterator*>& Live() {
    static std::unordered_set<JS_PropertyIterator*> live;
    return live;
}

void MarkLive(uint8_t* marks, int count) {
    for (JS_PropertyIterator* it : Live()) {
        if (it->object) it->object->Mark(marks, count);
        if (it->root) it->root->Mark(marks, count);
        if (it->wrapper) it->wrapper->Mark(marks, count);
    }
}

bool SlotsInUse(const ZZObjectBase* o) { return o->m_numSlots > 0 && (o->m_slots || o->m_slotMap); }

void Copy(RValue* out, const RValue* from) {
    RValue_Free(out);
    *out = JS_Unset();
    RValue_Assign(out, from);
    // An owned pointer stays with the object that holds it.
    if (JS_Kind(out) == VALUE_PTR) out->flags &= ~RVALUE_FLAG_OWNS;
}

void SetName(RValue* name, const char* text) { RValue_SetString(name, text); }

// The text a key of the property list stands for.
void KeyName(RValue* name, const RValue* key) {
    if (JS_Kind(key) == VALUE_STRING) {
        Copy(name, key);
    } else if (JS_Kind(key) == VALUE_INT32) {
        SetName(name, Variable_GetName(nullptr, VARIABLE_SCOPE_INSTANCE, key->v32));
    } else {
        RValue k = *key;
        F_JS_ToString(name, &k);
    }
}

// The named property of that key, as the list holds it now.
const RValue* NamedValue(ZZObjectBase* o, const RValue* key) {
    if (!o->m_vars) return nullptr;
    CVariableListNode* n = JS_Kind(key) == VALUE_STRING ? o->m_vars->FindByName(RValue_GetStringText(key))
                                                        : o->m_vars->FindByKey(key);
    return n ? &n->value : nullptr;
}

void TakeNames(JS_PropertyIterator* it) {
    it->names.clear();
    it->nextName = 0;
    if (!it->object->m_vars) return;
    for (int b = 0; b < CVariableList::kBuckets; ++b) {
        for (const CVariableListNode* n = it->object->m_vars->Bucket(b); n; n = n->next) {
            RValue key = JS_Unset();
            RValue_Assign(&key, &n->key);
            it->names.push_back(key);
        }
    }
}

void ReleaseNames(JS_PropertyIterator* it) {
    for (RValue& key : it->names) RValue_Free(&key);
    it->names.clear();
    it->nextName = 0;
}

bool SamePayload(const RValue* a, const RValue* b) { return JS_Kind(a) == JS_Kind(b) && a->v64 == b->v64; }

}  // namespace

JS_PropertyIterator::~JS_PropertyIterator() { ReleaseNames(this); }

namespace {

// Starts the walk of an object's own properties.
void Begin(JS_PropertyIterator* it, ZZObjectBase* object) {
    ReleaseNames(it);
    it->object = object;
    it->index = 2;
    it->state = object ? (SlotsInUse(object) ? 0 : 2) : 3;
    if (it->state == 2) TakeNames(it);
}

}  // namespace

void JS_PropertyIteratorInit(JS_PropertyIterator* it, ZZObjectBase* object, int32_t mask) {
    it->mask = mask;
    it->followPrototypes = 0;
    it->includeInternal = 0;
    it->root = nullptr;
    it->walked.clear();
    Begin(it, object);
}

bool JS_PropertyIteratorStep(JS_PropertyIterator* it, RValue* name, RValue* value) {
    ZZObjectBase* o = it->object;
    switch (it->state) {
        case 0: {
            if (it->index >= o->m_numSlots) {
                it->state = o->m_numSlots > 1 ? 1 : 2;
                it->index = 0;
                if (it->state == 2) TakeNames(it);
                return JS_PropertyIteratorStep(it, name, value);
            }
            const int s = it->index++;
            SetName(name, Variable_GetName(nullptr, VARIABLE_SCOPE_INSTANCE, kVariableSlotBase + s));
            if (const RValue* v = JS_PeekSlot(o, s)) Copy(value, v);
            if (it->index >= o->m_numSlots) {
                it->state = o->m_numSlots > 1 ? 1 : 2;
                it->index = 0;
                if (it->state == 2) TakeNames(it);
            }
            return true;
        }
        case 1: {
            // The store is read afresh at each step: the loop's body may
            // change its length or move its slots.
            ZZObjectBase* store = o->m_numSlots > 1 ? JS_ElementStore(o) : nullptr;
            const int count = JS_ElementCount(store);
            if (!store || it->index >= count) {
                SetName(name, "");
                it->state = 2;
                TakeNames(it);
                return true;
            }
            char text[64];
            std::snprintf(text, sizeof text, "%d", it->index);
            SetName(name, text);
            Copy(value, &JS_Element(store, it->index));
            if (++it->index >= count) {
                it->state = 2;
                TakeNames(it);
            }
            return true;
        }
        case 2: {
            if (it->nextName >= it->names.size()) {
                ReleaseNames(it);
                it->state = 3;
                return false;
            }
            const RValue& key = it->names[it->nextName++];
            KeyName(name, &key);
            if (const RValue* v = NamedValue(o, &key)) Copy(value, v);
            if (it->nextName >= it->names.size()) {
                ReleaseNames(it);
                it->state = 3;
            }
            return true;
        }
        default: return false;
    }
}

bool JS_PropertyIteratorNext(JS_PropertyIterator* it, RValue* name, RValue* value) {
    RValue ignored = JS_Unset();
    RValue* v = value ? value : &ignored;
    for (;;) {
        if (it->state == 3) {
            // A candidate skipped last may still hold a copy.
            RValue_Free(&ignored);
            if (!it->followPrototypes) return false;
            // On to the prototype, whose names count only where the root's
            // own lookup finds the same value.
            ZZObjectBase* prototype = JS_Prototype(it->object);
            if (!it->root) it->root = it->object;
            it->walked.insert(it->object);
            if (!prototype || it->walked.count(prototype) || it->walked.size() >= size_t(kChainLimit)) {
                it->followPrototypes = 0;
                return false;
            }
            Begin(it, prototype);
            continue;
        }
        RValue_Free(v);
        *v = JS_Unset();
        RValue_Free(name);
        *name = JS_Unset();
        if (!JS_PropertyIteratorStep(it, name, v)) continue;
        const char* text = RValue_GetStringText(name);
        const bool internal = !it->includeInternal && text && std::strlen(text) > 2 && text[0] == '[' && text[1] == '[';
        const bool filtered = it->mask != 0 && !(v->flags & uint32_t(it->mask));
        bool skip = internal || filtered || JS_Kind(v) == VALUE_UNSET || !text;
        if (!skip && it->root && it->root != it->object) {
            RValue atRoot = JS_Unset(), here = JS_Unset();
            // A getter of the prototype's may collect while the root's value
            // (perhaps a getter's new object) waits to be compared.
            const GCHeldValues held(&atRoot);
            JS_GetProperty(it->root, &atRoot, text);
            JS_GetProperty(it->object, &here, text);
            skip = !SamePayload(&atRoot, &here);
            RValue_Free(&atRoot);
            RValue_Free(&here);
        }
        if (!skip) {
            RValue_Free(&ignored);
            return true;
        }
    }
}

// Lists of values.

namespace {

bool OwnsValues(const JS_ValueList* list) { return list->mode == 1 || list->mode == 3; }

}  // namespace

void JS_ValueList_Add(JS_ValueList* list, const RValue* value) {
    auto* node = new JS_ValueListNode{JS_Unset(), nullptr};
    if (OwnsValues(list)) {
        RValue_Assign(&node->value, value);
    } else {
        node->value = *value;
    }
    if (list->tail) {
        list->tail->next = node;
    } else {
        list->head = node;
    }
    list->tail = node;
    ++list->count;
}

void JS_ValueList_Clear(JS_ValueList* list) {
    // The nodes are this list's own in every mode (nothing else allocates
    // them), so even a list that forgets its nodes frees them.
    const bool owns = OwnsValues(list);
    for (JS_ValueListNode* n = list->head; n;) {
        JS_ValueListNode* next = n->next;
        if (owns) RValue_Free(&n->value);
        delete n;
        n = next;
    }
    const int32_t mode = list->mode;
    *list = JS_ValueList{};
    list->mode = mode;
}

// The for-in builtins.

void F_JS_ForInIterator(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined = JS_Undefined();
    RValue* subject = argc > 0 ? &args[0] : &undefined;
    RValue_SetUndefined(result);
    if (JS_Kind(subject) == VALUE_UNDEFINED || JS_Kind(subject) == VALUE_NULL) return;
    RValue object = JS_Unset();
    if (F_JS_ToObject(&object, subject) != 0 || !JS_IsObject(&object)) {
        RValue_Free(&object);
        JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
        return;
    }
    static const bool marked = (ObjectGC_AddRootMarker(MarkLive), true);
    (void)marked;
    auto* it = new JS_PropertyIterator();
    JS_PropertyIteratorInit(it, object.pObj, JS_ENUMERABLE);
    it->followPrototypes = 1;
    // The walk hands a plain value's wrapper to nothing (it reads names and
    // stored values): the loop's end gives it back.
    if (JS_Kind(subject) != VALUE_OBJECT) it->wrapper = object.pObj;
    Live().insert(it);
    result->kind = VALUE_ITERATOR;
    result->flags = 0;
    result->ptr = it;
}

namespace {

JS_PropertyIterator* LiveIterator(const RValue* v) {
    if (JS_Kind(v) != VALUE_ITERATOR) return nullptr;
    auto* it = static_cast<JS_PropertyIterator*>(v->ptr);
    return Live().count(it) ? it : nullptr;
}

void Imbalance() {
    Error_Runtime("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
}

}  // namespace

void F_JS_ForInIteratorGetNext(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_PropertyIterator* it = argc > 0 ? LiveIterator(&args[0]) : nullptr;
    if (!it) return Imbalance();
    RValue name = JS_Unset();
    if (JS_PropertyIteratorNext(it, &name)) {
        RValue_Free(result);
        *result = name;
        return;
    }
    RValue_Free(&name);
    RValue_SetUndefined(result);
}

void F_JS_ForInIteratorDelete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetUndefined(result);
    if (argc > 0 && JS_Kind(&args[0]) == VALUE_UNDEFINED) return;
    JS_PropertyIterator* it = argc > 0 ? LiveIterator(&args[0]) : nullptr;
    if (!it) return Imbalance();
    Live().erase(it);
    ZZObjectBase* wrapper = it->wrapper;
    delete it;
    if (wrapper) JS_GiveBackWrapper(wrapper);
}

int JS_ForInIteratorsLive() { return int(Live().size()); }

void JS_FreeForInIterators() {
    for (JS_PropertyIterator* it : Live()) delete it;
    Live().clear();
}
