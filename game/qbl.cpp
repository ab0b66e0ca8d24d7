#include "game/qbl.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

#include "runner/collision/broad_phase.h"
#include "runner/core/argument_getters.h"
#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value_convert.h"
#include "runner/core/variables.h"
#include "runner/graphics/gpu_state.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/slot_watch.h"
#include "runner/object/variable_access.h"
#include "runner/room/builtin_variable_support.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"

namespace qbl {

namespace v {
#define QBL_VARIABLE(name) CompiledVariableRef name{#name, -1};
#include "game/names/variables.def"
#undef QBL_VARIABLE
}  // namespace v

namespace f {
#define QBL_FUNCTION(name) CompiledFunctionRef name{#name, -1};
#include "game/names/functions.def"
#undef QBL_FUNCTION
}  // namespace f

#define QBL_ASSET(name) CompiledAssetRef name{#name, -1};
#include "game/names/assets.def"
#undef QBL_ASSET

namespace {

// The owner's name is looked up only for the error.
double SlotReal(RValue& slot, CInstance* owner, const CompiledVariableRef& var) {
    const uint32_t kind = RValue_Kind(&slot);
    if (kind == VALUE_REAL) return slot.val;
    if (kind == VALUE_UNSET) {
        Error_Runtime("Variable %s.%s(%d, %d) not set before reading it.", owner ? Object_Name(owner->object_index) : "global",
                      var.name, var.id, ARRAY_INDEX_NONE);
        return 0;
    }
    return RValue_ToReal(&slot);
}

void StoreReal(RValue& slot, double value) {
    if (RValue_HoldsRef(&slot)) RValue_Free(&slot);
    slot.val = value;
    slot.flags = 0;
    slot.kind = VALUE_REAL;
}

double TakeReal(RValue* r) {
    if (RValue_Kind(r) == VALUE_REAL) return r->val;  // what builtins and scripts nearly always give
    const double d = RValue_Kind(r) == VALUE_UNDEFINED ? 0.0 : RValue_ToReal(r);
    RValue_Free(r);
    return d;
}

RValue Real(double d) {
    RValue r;
    r.val = d;
    r.flags = 0;
    r.kind = VALUE_REAL;
    return r;
}

}  // namespace

double GetSlow(CInstance* inst, const CompiledVariableRef& var) {
    if (var.id >= kVariableSlotBase) {
        return SlotReal(inst->GetSlotRef(var.id - kVariableSlotBase), inst, var);
    }
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    Variable_GetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
    return TakeReal(&r);
}

void SetSlow(CInstance* inst, const CompiledVariableRef& var, double value) {
    if (var.id >= kVariableSlotBase) {
        StoreReal(inst->GetSlotRef(var.id - kVariableSlotBase), value);
        return;
    }
    RValue r = Real(value);
    // The builtins every particle sets each step, as their setters store them.
    if (inst) {
        if (&var == &v::x) return inst->SetPosition(bvar::Narrow(value), inst->y);
        if (&var == &v::y) return inst->SetPosition(inst->x, bvar::Narrow(value));
        if (&var == &v::image_index) {
            inst->image_index = bvar::Narrow(value);
            return;
        }
        if (&var == &v::image_xscale) return inst->SetImageXscale(bvar::Narrow(value));
        if (&var == &v::image_yscale) return inst->SetImageYscale(bvar::Narrow(value));
        if (&var == &v::sprite_index) return inst->SetSpriteIndex(RValue_ToInt32(&r));
    }
    Variable_SetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
}

bool IsSet(CInstance* inst, const CompiledVariableRef& var) {
    return var.id < kVariableSlotBase || RValue_Kind(&inst->GetSlotRef(var.id - kVariableSlotBase)) != VALUE_UNSET;
}

double GetGlobal(const CompiledVariableRef& var) {
    return SlotReal(g_pGlobal->GetSlotRef(var.id - kVariableSlotBase), nullptr, var);
}

void SetGlobal(const CompiledVariableRef& var, double value) { StoreReal(g_pGlobal->GetSlotRef(var.id - kVariableSlotBase), value); }

void SetGlobalText(const CompiledVariableRef& var, const char* text) {
    RValue_SetString(&g_pGlobal->GetSlotRef(var.id - kVariableSlotBase), text);
}

RValue GlobalValue(const CompiledVariableRef& var) {
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    RValue_Assign(&r, &g_pGlobal->GetSlotRef(var.id - kVariableSlotBase));
    return r;
}

double GetOn(double target, const CompiledVariableRef& var) {
    const int32_t t = Real_TruncInt32(target);
    RValue r{};
    r.kind = VALUE_UNSET;
    if (!Variable_GetValueOnTarget(t, var.id, ARRAY_INDEX_NONE, &r)) {
        Error_Runtime("Unable to find any instance for object index '%d' name '%s'", t, Object_Name(t));
        return 0;
    }
    if (RValue_Kind(&r) == VALUE_UNSET) {
        Error_Runtime("Variable %s.%s(%d, %d) not set before reading it.", Variable_TargetName(t), var.name, var.id,
                      ARRAY_INDEX_NONE);
        return 0;
    }
    return TakeReal(&r);
}

void SetOn(double target, const CompiledVariableRef& var, double value) {
    RValue r = Real(value);
    Variable_SetValueOnTarget(Real_TruncInt32(target), var.id, ARRAY_INDEX_NONE, &r);
}

double CallBuiltin(CInstance* self, CInstance* other, const CompiledFunctionRef& fn, int argc, const double* args) {
    // The reals are boxed straight into the block the builtin reads.
    RValue values[16];
    if (argc > 16) argc = 16;
    for (int i = 0; i < argc; ++i) values[i] = Real(args[i]);
    RValue result{};
    Function_CallByIndexBlock(self, other, &result, argc, fn.index, values);
    return TakeReal(&result);
}

void Scope::drawSpriteExt(double sprite, double image, double x, double y, double xscale, double yscale, double rot,
                          double colour, double alpha) const {
    if (GR_Draw_SpriteExtReals(f::draw_sprite_ext.index, self, sprite, image, x, y, xscale, yscale, rot, colour, alpha)) {
        return;
    }
    call(f::draw_sprite_ext, sprite, image, x, y, xscale, yscale, rot, colour, alpha);
}

RValue CallBuiltinValue(CInstance* self, CInstance* other, const CompiledFunctionRef& fn, int argc, RValue* args) {
    RValue* pointers[16];
    if (argc > 16) argc = 16;
    for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
    RValue result{};
    Function_CallByIndex(self, other, &result, argc, fn.index, pointers);
    return result;
}

RValue RealValue(double d) { return Real(d); }

std::optional<double> AnswerOf(RValue& r) {
    if (RValue_Kind(&r) == VALUE_UNDEFINED) return std::nullopt;
    return TakeReal(&r);
}

void SetValue(CInstance* inst, const CompiledVariableRef& var, const RValue& value) {
    RValue copy = value;
    Variable_SetValue(inst, var.id, ARRAY_INDEX_NONE, &copy);
}

void SetText(CInstance* inst, const CompiledVariableRef& var, const char* text) {
    RValue r{};
    RValue_SetString(&r, text);
    Variable_SetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
    RValue_Free(&r);
}

double GetAt(CInstance* inst, const CompiledVariableRef& var, int n) {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GetValue(inst, var.id, n, &r);
    if (RValue_Kind(&r) == VALUE_UNSET) {
        Error_Runtime("Variable %s.%s(%d, %d) not set before reading it.", Object_Name(inst->object_index), var.name,
                      var.id, n);
        return 0;
    }
    return TakeReal(&r);
}

void SetAt(CInstance* inst, const CompiledVariableRef& var, int n, double value) {
    RValue r = Real(value);
    Variable_SetValue(inst, var.id, n, &r);
}

RValue ValueOf(CInstance* inst, const CompiledVariableRef& var) {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
    return r;
}

RValue GlobalValueOf(const CompiledVariableRef& var) {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GlobalGet(var.id, ARRAY_INDEX_NONE, &r);
    return r;
}

RValue TextValue(const char* text) {
    RValue r{};
    RValue_SetString(&r, text);
    return r;
}

RValue GetElementValue(CInstance* inst, const CompiledVariableRef& var, int n) {
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    if (!Variable_GetValue(inst, var.id, n, &r)) {
        r = RValue{};
        r.kind = VALUE_UNDEFINED;
    }
    return r;
}

void SetElement(CInstance* inst, const CompiledVariableRef& var, int n, const RValue& value) {
    RValue copy = value;
    Variable_SetValue(inst, var.id, n, &copy);
}

RValue CallScriptValue(CInstance* self, CInstance* other, CompiledScriptFn script, int argc, const double* args) {
    RValue values[16];
    RValue* pointers[16];
    if (argc > 16) argc = 16;
    for (int i = 0; i < argc; ++i) {
        values[i] = Real(args[i]);
        pointers[i] = &values[i];
    }
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    script(self, other, &result, argc, pointers);
    return result;
}

double CallScript(CInstance* self, CInstance* other, CompiledScriptFn script, int argc, const double* args) {
    RValue result = CallScriptValue(self, other, script, argc, args);
    return TakeReal(&result);
}

double Arg(int argc, RValue** argv, int n) {
    if (n >= argc || !argv || !argv[n]) return 0;
    if (RValue_Kind(argv[n]) == VALUE_REAL) return argv[n]->val;
    return RValue_ToReal(argv[n]);
}

void Return(RValue* result, double value) {
    if (RValue_HoldsRef(result)) RValue_Free(result);
    *result = Real(value);
}

void Scope::inherited() const { call(f::event_inherited); }

namespace {

bool g_narrowing = true;

// Families smaller than this are cheaper to walk whole.
constexpr int kNarrowMinimum = 16;
// Rectangles past this are not narrowed.
constexpr double kAreaLimit = 1073741824.0;

// The plain `with`, for the cases the narrowed loops leave to it.
void PlainWith(CInstance* self, int32_t object, detail::VisitFn visit, void* context) {
    detail::WithLoop loop(self, self, object);
    while (loop.Next()) {
        if (!visit(context, loop.self)) break;
    }
}

// The family whose `with` a narrowed loop may stand in for: an object whose
// instances are each listed once and none waits to join it, so the plain
// loop's order is the family list's, last first.
const CObject* NarrowableFamily(int32_t object) {
    if (!g_narrowing || object < 0 || object >= kFirstInstanceId) return nullptr;
    const CObject* o = Object_Data(object);
    if (!o || o->m_familyInstances.Count() < kNarrowMinimum || !o->m_familyInstances.Unique()) return nullptr;
    if (Instance_PendingChanged().count > 0 || Instance_PendingReactivated().count > 0) return nullptr;
    return o;
}

// The plain loop from the member before `bound` on (every member when bound is the largest).
void WithRest(const CObject* family, uint64_t bound, detail::VisitFn visit, void* context) {
    for (auto* n = family->m_familyInstances.Last(); n; n = n->prev) {
        if (n->seq >= bound || !n->item->Usable()) continue;
        if (!visit(context, n->item)) return;
    }
}

bool Inside(const Area& a, const Area& outer) {
    return a.left >= outer.left && a.top >= outer.top && a.right <= outer.right && a.bottom <= outer.bottom;
}

// Candidate lists, one per nesting depth: bodies run loops of their own.
std::deque<std::vector<std::pair<uint64_t, CInstance*>>> g_candidates;  // grows without moving a list
std::vector<CInstance*> g_found;
std::vector<uint64_t> g_foundSeqs;
size_t g_depth = 0;

struct Depth {
    Depth() {
        if (g_candidates.size() <= g_depth) g_candidates.resize(g_depth + 1);
        list = &g_candidates[g_depth++];
    }
    ~Depth() { --g_depth; }
    std::vector<std::pair<uint64_t, CInstance*>>* list;
};

constexpr size_t kMaxReads = 2;

// An object's members filed by the value of one variable, for the loops that
// act only on members holding one real (the carry searches on belowInst).
// Members whose value is not a plain real, or where one of up to two more
// variables the loop reads is unset, are filed apart and always come up.
// Made whole whenever the family list changes (a change moves its count or
// its last sequence number) or the watched-slot log starts again; between
// those, each object the log names since the last look is filed again.
// Slots never move while their instance lives, and a freed instance leaves
// the list.
struct WhereIndex {
    static constexpr int64_t kApart = INT64_MIN;
    struct Member {
        CInstance* instance;
        uint64_t seq;
        const RValue* value;
        const RValue* reads[kMaxReads];
        int64_t key;     // the value's floor, or kApart
        uint32_t place;  // in its bucket
    };
    const CObject* family = nullptr;
    int slot = -1;
    int readSlots[kMaxReads] = {-1, -1};
    int count = -1;
    uint64_t lastSeq = 0;
    uint64_t epoch = 0;
    size_t logPos = 0;
    uint64_t built = 0;    // moves when made whole
    uint64_t version = 0;  // moves when made whole or a member changes bucket
    std::vector<Member> members;
    std::unordered_map<const ZZObjectBase*, uint32_t> at;
    std::unordered_map<int64_t, std::vector<uint32_t>> buckets;
};

std::deque<WhereIndex> g_indexes;
uint64_t g_indexBuilds = 0;

// Values this large or not finite are filed apart.
constexpr double kKeyLimit = 4.0e15;

int64_t KeyOf(const WhereIndex::Member& m) {
    if (RValue_Kind(m.value) != VALUE_REAL) return WhereIndex::kApart;
    for (const RValue* r : m.reads) {
        if (r && RValue_Kind(r) == VALUE_UNSET) return WhereIndex::kApart;
    }
    const double v = m.value->val;
    if (!(std::fabs(v) < kKeyLimit)) return WhereIndex::kApart;
    return static_cast<int64_t>(std::floor(v));
}

void File(WhereIndex& ix, uint32_t n) {
    WhereIndex::Member& m = ix.members[n];
    auto& bucket = ix.buckets[m.key];
    m.place = static_cast<uint32_t>(bucket.size());
    bucket.push_back(n);
}

void Unfile(WhereIndex& ix, uint32_t n) {
    WhereIndex::Member& m = ix.members[n];
    auto it = ix.buckets.find(m.key);
    auto& bucket = it->second;
    const uint32_t moved = bucket.back();
    bucket[m.place] = moved;
    ix.members[moved].place = m.place;
    bucket.pop_back();
    if (bucket.empty()) ix.buckets.erase(it);
}

bool FamilyMoved(const WhereIndex& ix) {
    const auto& list = ix.family->m_familyInstances;
    return ix.count != list.Count() || ix.lastSeq != (list.Last() ? list.Last()->seq : 0);
}

void Build(WhereIndex& ix) {
    const auto& list = ix.family->m_familyInstances;
    ix.count = list.Count();
    ix.lastSeq = list.Last() ? list.Last()->seq : 0;
    ix.built = ++g_indexBuilds;
    ++ix.version;
    ix.members.clear();
    ix.at.clear();
    ix.buckets.clear();
    for (auto* n = list.Last(); n; n = n->prev) {
        WhereIndex::Member m{n->item, n->seq, &n->item->GetSlotRef(ix.slot), {nullptr, nullptr}, 0, 0};
        for (size_t r = 0; r < kMaxReads; ++r) {
            if (ix.readSlots[r] >= 0) m.reads[r] = &n->item->GetSlotRef(ix.readSlots[r]);
        }
        m.key = KeyOf(m);
        const auto at = static_cast<uint32_t>(ix.members.size());
        ix.members.push_back(m);
        ix.at.emplace(static_cast<const ZZObjectBase*>(n->item), at);
        File(ix, at);
    }
    // The reads above are on the log too: the index already saw them.
    ix.epoch = SlotWatch_Epoch();
    ix.logPos = SlotWatch_LogSize();
}

// Brings the index up to the family list and the log.
void Update(WhereIndex& ix) {
    if (FamilyMoved(ix) || ix.epoch != SlotWatch_Epoch() || ix.logPos > SlotWatch_LogSize()) return Build(ix);
    const ZZObjectBase* const* log = SlotWatch_Log();
    const size_t size = SlotWatch_LogSize();
    for (size_t k = ix.logPos; k < size; ++k) {
        auto it = ix.at.find(log[k]);
        if (it == ix.at.end()) continue;
        const int64_t key = KeyOf(ix.members[it->second]);
        if (key == ix.members[it->second].key) continue;
        Unfile(ix, it->second);
        ix.members[it->second].key = key;
        File(ix, it->second);
        ++ix.version;
    }
    ix.logPos = size;
}

WhereIndex& IndexOf(const CObject* family, int slot, const int (&readSlots)[kMaxReads]) {
    for (WhereIndex& ix : g_indexes) {
        if (ix.family == family && ix.slot == slot && std::equal(readSlots, readSlots + kMaxReads, ix.readSlots)) {
            Update(ix);
            return ix;
        }
    }
    // Watched before the index is made: every later access is on the log.
    SlotWatch_Add(slot);
    for (int r : readSlots) SlotWatch_Add(r);
    WhereIndex& ix = g_indexes.emplace_back();
    ix.family = family;
    ix.slot = slot;
    std::copy(readSlots, readSlots + kMaxReads, ix.readSlots);
    Build(ix);
    return ix;
}

}  // namespace

std::optional<FrameCell> OpaqueFrame(double sprite, double image) {
    // The sprite and sub-image as the drawing builtins take them.
    if (!std::isfinite(sprite) || !std::isfinite(image) || GR_State_GetTexFilter()) return std::nullopt;
    const int s = Real_TruncInt32(sprite), i = Real_TruncInt32(image);
    if (i < 0 || !Sprite_FrameOpaque(s, i)) return std::nullopt;
    const CSprite* d = Sprite_Data(s);
    return FrameCell{double(d->m_width), double(d->m_height), double(d->m_xOrigin), double(d->m_yOrigin)};
}

void DrawOpaqueFramePart(double sprite, double image, double left, double top, double width, double height, double x,
                         double y, double colour) {
    // As draw_sprite_part_ext takes its arguments, unscaled, alpha 1.
    const auto real = [](double d) { return std::isfinite(d) ? float(d) : 0.0f; };
    const int32_t c = std::isfinite(colour) ? Real_TruncInt32(colour) : 0;
    Sprite_Data(Real_TruncInt32(sprite))
        ->DrawPart(Real_TruncInt32(image), real(left), real(top), real(width), real(height), real(x), real(y), 1, 1,
                   uint32_t(c), 1);
}

const void* SlotAddress(const CInstance* inst, const CompiledVariableRef& var) {
    const uint32_t slot = static_cast<uint32_t>(var.id - kVariableSlotBase);
    if (!inst->m_slots || var.id < kVariableSlotBase || slot >= static_cast<uint32_t>(inst->m_numSlots)) return nullptr;
    return &inst->FlatSlot(static_cast<int>(slot));
}

void PrefetchSlots(const CInstance* inst, std::initializer_list<const CompiledVariableRef*> vars) {
    for (const CompiledVariableRef* var : vars) {
        if (const void* at = SlotAddress(inst, *var)) __builtin_prefetch(at);
    }
}

double SpriteFrameCount(double sprite) {
    RValue arg = Real(sprite);
    const CSprite* s = Sprite_Data(ZZGI32(&arg, 0));
    return s ? double(s->m_frameCount) : -1.0;
}

bool DrawnLastFirst(bool (*pick)(double object), std::vector<CInstance*>* out) {
    out->clear();
    const CRoom* room = Room_Current();
    if (!room || room->m_layers.count >= 1) return false;
    // The links name only the next instance; the order of the frame's last
    // walk names those a few on (a stale entry costs a wasted fetch).
    const std::vector<CInstance*>& order = Instance_ActiveOrder();
    size_t k = 0;
    for (CInstance* i = room->m_active.first; i; i = i->next, ++k) {
        Instance_PrefetchWalkAhead(order, k);
        if (!i->marked && !i->deactivated && i->visible && pick(i->object_index)) out->push_back(i);
    }
    return true;
}

void SetNarrowing(bool on) { g_narrowing = on; }
bool Narrowing() { return g_narrowing; }

Area BoxOf(CInstance* inst, double gx, double gy) {
    if (inst->bboxDirty) inst->Compute_BoundingBox(true);
    return {inst->bbox_left - gx, inst->bbox_top - gy, inst->bbox_right + gx, inst->bbox_bottom + gy};
}

namespace detail {

// Members come up from the last of the family list to the first. The
// candidates are the members whose filed boxes meet the area; they stay the
// answer while no box or position changes (the box-change list stays empty
// and the grids file nothing) and the area stays inside the one asked, and
// are asked again for the members after the last visited when either fails.
void WithNearCore(CInstance* self, int32_t object, AreaFnPtr area, VisitFn visit, void* context) {
    const CObject* family = NarrowableFamily(object);
    if (!family || !BroadPhase_Usable()) return PlainWith(self, object, visit, context);
    const Depth depth;
    auto& candidates = *depth.list;
    uint64_t bound = UINT64_MAX;
    for (;;) {
        BroadPhase_Sync();
        const Area asked = area(context);
        const bool finite = std::isfinite(asked.left) && std::isfinite(asked.top) && std::isfinite(asked.right) &&
                            std::isfinite(asked.bottom) && std::fabs(asked.left) < kAreaLimit &&
                            std::fabs(asked.top) < kAreaLimit && std::fabs(asked.right) < kAreaLimit &&
                            std::fabs(asked.bottom) < kAreaLimit;
        if (!finite || !BroadPhase_BoxCandidates(family, static_cast<int64_t>(std::floor(asked.left)),
                                                 static_cast<int64_t>(std::floor(asked.top)),
                                                 static_cast<int64_t>(std::ceil(asked.right)),
                                                 static_cast<int64_t>(std::ceil(asked.bottom)), &g_found,
                                                 &g_foundSeqs)) {
            return WithRest(family, bound, visit, context);
        }
        const uint64_t filings = BroadPhase_Filings();
        candidates.clear();
        for (size_t n = 0; n < g_found.size(); ++n) {
            if (g_foundSeqs[n] < bound && g_found[n]->Usable()) candidates.emplace_back(g_foundSeqs[n], g_found[n]);
        }
        bool again = false;
        for (size_t k = candidates.size(); k-- > 0;) {
            bound = candidates[k].first;
            if (!visit(context, candidates[k].second)) return;
            // The body may have moved a member after this one into the area.
            if (Instance_BoxChangeList().count > 0 || BroadPhase_Filings() != filings || !Inside(area(context), asked)) {
                again = true;
                break;
            }
        }
        if (!again) return;
    }
}

// The plain loop over the members the index files under the value (or
// apart), last first; each member's variable is looked at again when it
// comes up, and the candidates are gathered again from the index whenever
// a body moved a member between buckets.
void WithWhereCore(CInstance* self, int32_t object, const CompiledVariableRef& var, double value,
                   std::initializer_list<const CompiledVariableRef*> reads, VisitFn visit, void* context) {
    const CObject* family = NarrowableFamily(object);
    bool slotted = var.id >= kVariableSlotBase && reads.size() <= kMaxReads;
    for (const CompiledVariableRef* r : reads) slotted = slotted && r->id >= kVariableSlotBase;
    if (!family || !slotted || !(std::fabs(value) < kKeyLimit)) return PlainWith(self, object, visit, context);
    int readSlots[kMaxReads] = {-1, -1};
    int k = 0;
    for (const CompiledVariableRef* r : reads) readSlots[k++] = r->id - kVariableSlotBase;
    WhereIndex& ix = IndexOf(family, var.id - kVariableSlotBase, readSlots);
    const Depth depth;
    auto& candidates = *depth.list;
    const int64_t keys[3] = {static_cast<int64_t>(std::floor(value - kEpsilon)),
                             static_cast<int64_t>(std::floor(value + kEpsilon)), WhereIndex::kApart};
    uint64_t bound = UINT64_MAX;
    for (;;) {
        candidates.clear();
        for (int n = 0; n < 3; ++n) {
            if (n == 1 && keys[1] == keys[0]) continue;
            auto it = ix.buckets.find(keys[n]);
            if (it == ix.buckets.end()) continue;
            for (uint32_t at : it->second) {
                const WhereIndex::Member& m = ix.members[at];
                if (m.seq < bound) candidates.emplace_back(m.seq, m.instance);
            }
        }
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        const uint64_t version = ix.version;
        bool again = false;
        for (const auto& [seq, member] : candidates) {
            const RValue& v = member->GetSlotRef(var.id - kVariableSlotBase);
            bool skip = RValue_Kind(&v) == VALUE_REAL && !eq(v.val, value);
            for (int r : readSlots) skip = skip && (r < 0 || RValue_Kind(&member->GetSlotRef(r)) != VALUE_UNSET);
            if (skip || !member->Usable()) continue;
            bound = seq;
            if (!visit(context, member)) return;
            // The family changed under the loop: the rest from the list.
            if (FamilyMoved(ix)) return WithRest(family, seq, visit, context);
            Update(ix);
            if (ix.version != version) {
                again = true;
                break;
            }
        }
        if (!again) return;
    }
}

namespace {

// Members this far ahead have their instance asked for from memory, and
// half as far their slots: a pass over thousands of members otherwise waits
// on each member's lines in turn.
constexpr int kAheadInstance = 8, kAheadSlots = 4;
constexpr size_t kMaxAheadSlots = 4;

void PrefetchInstance(const CInstance* inst) {
    const char* p = reinterpret_cast<const char*>(inst);
    // The header with the slot array, the flags and sprite, the position and image.
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + 168);
}

void PrefetchSlots(const CInstance* inst, const int* slots, size_t n) {
    if (!inst->m_slots) return;
    for (size_t k = 0; k < n; ++k) {
        if (static_cast<uint32_t>(slots[k]) < static_cast<uint32_t>(inst->m_numSlots)) __builtin_prefetch(&inst->FlatSlot(slots[k]));
    }
}

// Sorts members by their places on the family list, merging the ascending
// runs they come in (the active list keeps each depth in joining order).
void SortByPlace(std::vector<std::pair<uint64_t, CInstance*>>& members) {
    static std::vector<std::pair<uint64_t, CInstance*>> merged;
    static std::vector<size_t> runs, next;
    runs.assign(1, 0);
    for (size_t k = 1; k < members.size(); ++k) {
        if (members[k].first < members[k - 1].first) runs.push_back(k);
    }
    runs.push_back(members.size());
    const auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
    // runs holds each run's start and, last, the end.
    while (runs.size() > 2) {
        merged.resize(members.size());
        next.assign(1, 0);
        for (size_t r = 0; r + 1 < runs.size(); r += 2) {
            const size_t end = r + 2 < runs.size() ? runs[r + 2] : runs[r + 1];
            std::merge(members.begin() + runs[r], members.begin() + runs[r + 1], members.begin() + runs[r + 1],
                       members.begin() + end, merged.begin() + runs[r], before);
            next.push_back(end);
        }
        members.swap(merged);
        runs.swap(next);
    }
}

// Families whose room holds more instances than this per member are walked on
// their own list.
constexpr int kRoomPerMember = 4;

// The members of a family first to last, with their places, gathered in one
// walk over the room's active list: its instances lie apart and its links name
// only the next, but the order of the frame's last walk names those a few on,
// where the family list's nodes must be fetched one after another. False when
// that list is not the family's whole.
bool MembersFromRoom(const CObject* family, std::vector<std::pair<uint64_t, CInstance*>>* members) {
    members->clear();
    const CRoom* room = Room_Current();
    const int count = family->m_familyInstances.Count();
    if (!room || !room->m_active.first || room->m_active.count > kRoomPerMember * count) return false;
    // The walk reads the links and the family record of each instance.
    const CInstance* any = room->m_active.first;
    const ptrdiff_t familyAt = reinterpret_cast<const char*>(&any->familyObject) - reinterpret_cast<const char*>(any);
    const ptrdiff_t linkAt = reinterpret_cast<const char*>(&any->next) - reinterpret_cast<const char*>(any);
    constexpr size_t kAhead = 8;
    const std::vector<CInstance*>& order = Instance_ActiveOrder();
    size_t k = 0;
    uint64_t seq = 0;
    for (CInstance* i = room->m_active.first; i; i = i->next, ++k) {
        if (k + kAhead < order.size()) {
            const char* ahead = reinterpret_cast<const char*>(order[k + kAhead]);
            __builtin_prefetch(ahead + linkAt);
            __builtin_prefetch(ahead + familyAt);
        }
        if (family->FamilyPlace(i, &seq)) members->emplace_back(seq, i);
    }
    if (members->size() != static_cast<size_t>(count)) return false;
    SortByPlace(*members);
    for (size_t n = 1; n < members->size(); ++n) {
        if ((*members)[n].first == (*members)[n - 1].first) return false;
    }
    return true;
}

}  // namespace

// The family list last first, as the plain loop goes (see NarrowableFamily),
// with leads running ahead of the visit.
void WithAheadCore(CInstance* self, int32_t object, std::initializer_list<const CompiledVariableRef*> reads,
                   VisitFn visit, void* context) {
    const CObject* family = NarrowableFamily(object);
    if (!family || reads.size() > kMaxAheadSlots) return PlainWith(self, object, visit, context);
    int slots[kMaxAheadSlots];
    size_t n = 0;
    for (const CompiledVariableRef* r : reads) {
        if (r->id >= kVariableSlotBase) slots[n++] = r->id - kVariableSlotBase;
    }
    const Depth depth;
    auto& members = *depth.list;
    if (MembersFromRoom(family, &members)) {
        for (size_t k = members.size(); k-- > 0;) {
            if (k >= size_t(kAheadInstance)) PrefetchInstance(members[k - kAheadInstance].second);
            if (k >= size_t(kAheadSlots)) PrefetchSlots(members[k - kAheadSlots].second, slots, n);
            CInstance* m = members[k].second;
            if (!m->Usable()) continue;
            if (!visit(context, m)) return;
        }
        return;
    }
    auto* far = family->m_familyInstances.Last();
    auto* near = far;
    for (int k = 0; far && k < kAheadInstance; ++k, far = far->prev) PrefetchInstance(far->item);
    for (int k = 0; near && k < kAheadSlots; ++k, near = near->prev) PrefetchSlots(near->item, slots, n);
    for (auto* m = family->m_familyInstances.Last(); m; m = m->prev) {
        if (far) {
            PrefetchInstance(far->item);
            far = far->prev;
        }
        if (near) {
            PrefetchSlots(near->item, slots, n);
            near = near->prev;
        }
        if (!m->item->Usable()) continue;
        if (!visit(context, m->item)) return;
    }
}

WithLoop::WithLoop(CInstance* s, CInstance* o, double target) : self(s), other(o) {
    const int32_t t = Real_TruncInt32(target);
    // An object with no member and none waiting to join: the loop runs
    // nothing (the wall tests ask of the one-way walls every time).
    const CObject* object = t >= 0 && t < kFirstInstanceId ? Object_Data(t) : nullptr;
    if (object && object->m_familyInstances.Count() == 0 && Instance_PendingChanged().count == 0 &&
        Instance_PendingReactivated().count == 0) {
        m_record = WithRecord{s, o, nullptr, nullptr};
        m_count = 0;
        return;
    }
    m_count = With_Begin(&m_record, &self, &other, t);
}

}  // namespace detail

}  // namespace qbl
