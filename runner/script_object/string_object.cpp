// String objects and String.prototype over the runner's UTF-8 strings:
// positions count UTF-16 code units (each String object keeps its text as
// UTF-16 too), while split and replace work on the UTF-8 bytes with a
// string pattern.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "runner/core/memory_budget.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/script_object/text.h"

namespace {

// Turns a null text into an empty one, so callers can hand the result straight to strlen, strcmp
// or a string_view. The pointer belongs to the value, so it must not be used after that value is
// freed.
const char* Chars(const RValue* v) {
    const char* t = RValue_GetStringText(v);
    return t ? t : "";
}

// Returns a pointer to the real argument, or to the caller's own holder when the call passed too
// few. The holder therefore has to outlive the use of the result.
RValue* Argument(int argc, RValue* args, int i, RValue* undefined) {
    *undefined = JS_Undefined();
    return i < argc ? &args[i] : undefined;
}

// ToString of a value into *out; false after the TypeError "NoMessage" or
// while an exception travels.
bool TextOf(RValue* value, RValue* out) {
    // Status 1 is turned into a TypeError here, while other non-zero statuses only make the result
    // false. Status 0 alone is not enough: script code run by the conversion may have thrown, so
    // the unwinding flag and the kind of the output are tested too.
    const int status = F_JS_ToString(out, value);
    if (status == 1) JS_ThrowTypeError("NoMessage");
    return status == 0 && !JS_Unwinding() && JS_Kind(out) == VALUE_STRING;
}

// The receiver's text: ToString of this.
bool ReceiverText(CInstance* self, RValue* out) {
    // A null receiver is converted as undefined. The result goes through TextOf, so a failure here
    // has the same meaning as for an argument and the caller must stop.
    RValue thisValue = JS_Undefined();
    if (self) JS_SetObject(&thisValue, JS_AsObject(self));
    return TextOf(&thisValue, out);
}

// A missing argument is converted as undefined rather than refused, so members that take a search
// text still run when called without one.
bool ArgumentText(int argc, RValue* args, int i, RValue* out) {
    RValue undefined;
    return TextOf(Argument(argc, args, i, &undefined), out);
}

// The conversion can run script code that throws, and the returned number does not show it.
// Callers test JS_Unwinding before they use it.
double IntegerArgument(int argc, RValue* args, int i) {
    RValue undefined;
    return F_JS_ToInteger(Argument(argc, args, i, &undefined));
}

// The view may point into the middle of a longer text with no terminator of its own, so it is
// copied to get a zero-terminated string.
void SetText(RValue* result, std::string_view text) {
    const std::string s(text);
    RValue_SetString(result, s.c_str());
}

// One code unit as text: a surrogate alone is written as its own three
// bytes; 0 gives the empty text.
void UnitText(RValue* result, uint32_t unit) {
    // JS_UTF8Encode returns the position after the last byte written, and the terminator goes
    // there.
    char bytes[8];
    *JS_UTF8Encode(unit, bytes) = 0;
    RValue_SetString(result, bytes);
}

// Limits the number while it is still a double, because casting an infinity or a value outside
// int32_t is undefined. With bounds 0 and 5, infinity gives 5, -2 gives 0, and NaN gives the low
// bound.
int32_t Clamp(double d, int32_t low, int32_t high) {
    if (std::isnan(d)) return low;
    return int32_t(std::clamp(d, double(low), double(high)));
}

bool TrimmedSpace(uint32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

// Each code point through the mapping, written as UTF-8.
template <uint32_t (*Map)(uint32_t)>
void MapCase(RValue* result, CInstance* self) {
    // On success and on refusal alike the receiver's text is freed before leaving; on refusal the
    // result is not written.
    RValue s = JS_Unset();
    if (!ReceiverText(self, &s)) return RValue_Free(&s);
    JS_UTF8Cursor cursor = JS_UTF8CursorOf(Chars(&s));
    std::string out;
    MemoryBudgetGrowth grown;
    char bytes[8];
    // A zero code point ends the loop, so the terminator of the text is what stops it.
    while (uint32_t c = JS_UTF8Next(&cursor)) {
        // A code point takes at most four bytes (and the text its copy as a value).
        if (!grown.Reach(2 * (uint64_t{out.size()} + 4))) return RValue_Free(&s);
        // Values from 0x110000 up lie beyond Unicode, so they bypass the mapping and are written
        // back as they were read.
        if (c < 0x110000) c = Map(c);
        out.append(bytes, size_t(JS_UTF8Encode(c, bytes) - bytes));
    }
    RValue_Free(&s);
    RValue_SetString(result, out.c_str());
}

// Appends a new element at the store's end (attributes 7).
void AppendElement(ZZObjectBase* store, std::string_view text) {
    RValue v = JS_Unset();
    SetText(&v, text);
    v.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
    // The current element count is the index of the new element, so repeated calls fill the store
    // in order without gaps.
    JS_ArrayStore_Set(store, uint64_t(JS_ElementCount(store)), &v);
    RValue_Free(&v);
}

// SplitMatch on bytes with the lengths known: the end position, or -1.
int64_t Match(std::string_view s, size_t q, std::string_view r) {
    // Testing the room first keeps the comparison to full-length matches. In a text of 3 bytes, a
    // 2-byte separator at position 2 would end at 4 and gives -1. An empty separator matches at
    // every position and ends where it starts.
    if (q + r.size() > s.size()) return -1;
    return s.compare(q, r.size(), r) == 0 ? int64_t(q + r.size()) : -1;
}

}  // namespace

// Builds the object in steps: convert the argument, create the object, then attach the text as a
// value and as UTF-16, the index names and the length. The conversion comes first, so a failing
// argument leaves no half-built object in the result.
void JS_String_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue s = JS_Unset();
    // Only a call with no arguments gives the empty text; an undefined that was passed explicitly
    // goes through the conversion.
    if (argc == 0) {
        RValue_SetString(&s, "");
    } else {
        const int status = F_JS_ToString(&s, &args[0]);
        // An exception already on its way is left to travel on. The TypeError below is raised only
        // for the other failures, so it does not replace the script's own exception.
        if (status == 2 || JS_Unwinding()) return RValue_Free(&s);
        if (status != 0 || JS_Kind(&s) != VALUE_STRING) {
            RValue_Free(&s);
            return JS_ThrowTypeError("Could not convert argument to a string in new String");
        }
    }
    JS_NewPlainObject(result);
    ZZObjectBase* o = result->pObj;
    if (!o) return RValue_Free(&s);
    if (JS_Holders().stringPrototype) JS_SetPrototype(o, JS_Holders().stringPrototype);
    o->AddString("[[Class]]", "String", 0);
    // Stores the lookup routine on the object itself, as a plain pointer, so character positions
    // can be answered from the UTF-16 text.
    o->AddPtr("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_String_GetOwnProperty), 0);
    o->AddRValue("[[PrimitiveValue]]", &s, 0);
    // The UTF-16 copy is built from the converted value, so that value can be released only after
    // this line.
    auto* text = new C_UTF16String(&s);
    RValue_Free(&s);
    // Owned by the object: freed with its property list.
    RValue* units = &o->FindOrAllocValue("[[PrimitiveValue_UTF16]]");
    // The node may have existed already, so its old value is released before the three fields are
    // overwritten by hand.
    RValue_Free(units);
    units->kind = VALUE_PTR;
    units->flags = RVALUE_FLAG_OWNS;
    // The pointer is converted to IOwnedObject before it becomes a void pointer. Readers must cast
    // back through that same type, as JS_String_GetOwnProperty does, or they could end up with a
    // wrong address.
    units->ptr = static_cast<IOwnedObject*>(text);
    // The index names are new and distinct: each is linked without a lookup.
    o->m_vars->LinkIndexNames(text->m_length, JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE);
    // The length counts UTF-16 units, so a character outside the basic plane adds two. It matches
    // the range of index names linked above.
    o->AddInt("length", text->m_length, 0);
}

// Called as a function, it gives a plain text and creates no object. If the conversion fails, the
// result is not assigned and the exception goes on to the caller.
void JS_String_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1 || JS_Kind(&args[0]) == VALUE_UNSET) return RValue_SetString(result, "");
    RValue s = JS_Unset();
    if (TextOf(&args[0], &s)) RValue_Assign(result, &s);
    RValue_Free(&s);
}

// Looks in three places in order: the object's own named nodes, its instance slots, then the
// characters of the text. A stored value therefore wins over a character. A name found nowhere
// leaves the output unset, while a canonical index past the end makes it undefined.
void JS_String_GetOwnProperty(ZZObjectBase* o, RValue* out, const char* name) {
    RValue_Free(out);
    *out = JS_Unset();
    const RValue* own = JS_FindOwnNode(o, name);
    // A node holding undefined counts as not found here. That matters for the index names, which
    // lead on to the character lookup below when they hold no value of their own.
    if (!own || JS_Kind(own) == VALUE_UNDEFINED) {
        const int slot = Variable_FindInstanceSlot(name);
        own = slot >= 0 && slot < o->m_numSlots ? &o->GetSlotRef(slot) : nullptr;
        if (own && (JS_Kind(own) == VALUE_UNDEFINED || JS_Kind(own) == VALUE_UNSET)) own = nullptr;
    }
    if (own) {
        RValue_Assign(out, own);
        // An owned pointer stays with the object.
        if (JS_Kind(out) == VALUE_PTR) out->flags &= ~RVALUE_FLAG_OWNS;
        return;
    }
    // Only a canonical index names a character.
    RValue key = JS_Unset();
    RValue_SetString(&key, name);
    // The absolute value keeps the index from being negative. For "-1" the number becomes 1, whose
    // text "1" differs from the name, so it is rejected below. "01" and "1.5" also become 1 and
    // fail in the same way, while "1" passes.
    const double n = std::fabs(F_JS_ToInteger(&key));
    RValue_Free(&key);
    RValue number = JS_Unset(), canonical = JS_Unset();
    RValue_SetReal(&number, n);
    F_JS_ToString(&canonical, &number);
    const bool index = std::strcmp(Chars(&canonical), name) == 0;
    RValue_Free(&canonical);
    if (!index) return;
    const RValue* units = JS_FindOwnNode(o, "[[PrimitiveValue_UTF16]]");
    const auto* text = units && JS_Kind(units) == VALUE_PTR ? static_cast<const C_UTF16String*>(
                                                                  static_cast<IOwnedObject*>(units->ptr))
                                                            : nullptr;
    // The bound is tested on the double, before the cast to int32_t, so very large numbers and
    // infinity do not reach the array access.
    if (!text || n >= text->m_length) {
        *out = JS_Undefined();
        return;
    }
    UnitText(out, text->m_units[int32_t(n)]);
    out->flags = JS_ENUMERABLE;
}

// Writes the value modulo 65536 as a real number and returns the status of the number conversion.
// The output is written even when that conversion fails, so a caller that cares must check the
// status or JS_Unwinding.
int JS_ToUint16(RValue* out, RValue* value) {
    RValue n = JS_Unset();
    const int status = F_JS_ToNumber(&n, value);
    const double d = JS_Kind(&n) == VALUE_REAL ? n.val : std::nan("");
    RValue_Free(&n);
    double unit = 0;
    // NaN, infinities and zero all give 0.
    if (std::isfinite(d) && d != 0) {
        unit = std::fmod(std::trunc(d), 65536.0);
        // fmod keeps the sign of its first operand, so negative results are moved up into range:
        // -1 becomes 65535, while 65601 becomes 65.
        if (unit < 0) unit += 65536.0;
    }
    RValue_SetReal(out, unit);
    return status;
}

namespace {

// Shared by toString and valueOf. It reads the stored primitive value and does not convert the
// receiver, which would call toString again; a receiver of another class gets a TypeError.
void ToStringMember(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    const RValue* value = self && JS_HasClass(JS_AsObject(self), "String")
                              ? JS_FindOwnNode(JS_AsObject(self), kJS_PrimitiveValue)
                              : nullptr;
    if (!value) return JS_ThrowTypeError("NoMessage");
    RValue_Assign(result, value);
    // The assigned value may bring along the attributes of the property node, which have no
    // meaning on a returned value.
    result->flags = 0;
}

// The code unit at ToInteger of argument 0 in the receiver's text (0
// outside it); false when the member ends.
bool UnitAtArgument(CInstance* self, int argc, RValue* args, uint16_t* unit) {
    RValue s = JS_Unset();
    if (!ReceiverText(self, &s)) {
        RValue_Free(&s);
        return false;
    }
    // The receiver is converted before the position, so script code in both conversions runs in
    // that order.
    const double pos = IntegerArgument(argc, args, 0);
    *unit = pos >= 0 && pos < 2147483648.0 ? JS_UTF16CodeUnitAt(&s, int32_t(pos)) : 0;
    RValue_Free(&s);
    // The position's conversion may have thrown, in which case the unit must not be used.
    return !JS_Unwinding();
}

void CharAt(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    uint16_t unit;
    // A position outside the text yields unit 0, which UnitText turns into the empty text.
    if (UnitAtArgument(self, argc, args, &unit)) UnitText(result, unit);
}

void CharCodeAt(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    uint16_t unit;
    if (UnitAtArgument(self, argc, args, &unit)) RValue_SetReal(result, unit);
}

void Concat(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue s = JS_Unset();
    if (!ReceiverText(self, &s)) return RValue_Free(&s);
    std::string out;
    // Each part and the text's copy as a value asked of the memory budget.
    MemoryBudgetGrowth grown;
    // Index -1 stands for the receiver, whose text is already in s, so it is appended by the same
    // code as the arguments. Each part is copied into out before s is used for the next
    // conversion.
    for (int i = -1; i < argc; ++i) {
        if (i >= 0 && !TextOf(&args[i], &s)) return RValue_Free(&s);
        const char* part = Chars(&s);
        const size_t n = std::strlen(part);
        if (!grown.Reach(2 * (uint64_t{out.size()} + n + 1))) return RValue_Free(&s);
        out.append(part, n);
    }
    RValue_Free(&s);
    RValue_SetString(result, out.c_str());
}

// The receiver's text and the text of argument 0 as code units; false when
// the member ends.
bool UnitsOfReceiverAndSearch(CInstance* self, int argc, RValue* args, C_UTF16String** text, C_UTF16String** pattern) {
    // On success the caller owns both new objects and must delete them. On false neither pointer
    // has been set, so they must not be read.
    RValue s = JS_Unset(), search = JS_Unset();
    const bool made = ReceiverText(self, &s) && ArgumentText(argc, args, 0, &search);
    if (made) {
        *text = new C_UTF16String(&s);
        *pattern = new C_UTF16String(&search);
    }
    RValue_Free(&s);
    RValue_Free(&search);
    return made;
}

void IndexOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    C_UTF16String *t, *p;
    if (!UnitsOfReceiverAndSearch(self, argc, args, &t, &p)) return;
    // Ownership is taken before the position is converted, because that conversion can throw and
    // the function then returns early.
    const std::unique_ptr<C_UTF16String> textHolder(t), patternHolder(p);
    C_UTF16String& text = *t;
    C_UTF16String& pattern = *p;
    const double pos = argc > 1 ? F_JS_ToInteger(&args[1]) : 0.0;
    if (JS_Unwinding()) return;
    // A start past the end is held at the length, and a negative one becomes 0. The search
    // therefore starts inside the text or right at its end.
    RValue_SetReal(result, JS_UTF16IndexOf(&text, &pattern, Clamp(pos, 0, text.m_length)));
}

void LastIndexOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    C_UTF16String *t, *p;
    if (!UnitsOfReceiverAndSearch(self, argc, args, &t, &p)) return;
    const std::unique_ptr<C_UTF16String> textHolder(t), patternHolder(p);
    const C_UTF16String& text = *t;
    const C_UTF16String& pattern = *p;
    const double pos = argc > 1 ? F_JS_ToInteger(&args[1]) : double(text.m_length);
    if (JS_Unwinding()) return;
    // ToInteger gives no NaN: an undefined or NaN position is 0.
    const double start = std::min(pos, double(text.m_length - pattern.m_length));
    int32_t found = -1;
    for (int64_t k = start < 0 ? -1 : int64_t(start); k >= 0; --k) {
        // Reads a full pattern length from k without a bound of its own; the limit on start keeps
        // that inside the text.
        if (std::equal(pattern.m_units, pattern.m_units + pattern.m_length, text.m_units + k)) {
            found = int32_t(k);
            break;
        }
    }
    RValue_SetReal(result, found);
}

void LocaleCompare(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue s = JS_Unset(), that = JS_Unset();
    if (ReceiverText(self, &s) && ArgumentText(argc, args, 0, &that)) {
        const int c = std::strcmp(Chars(&s), Chars(&that));  // compares unsigned bytes
        // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
        RValue_SetReal(result, c < 0 ? -1 : c > 0 ? 1 : 0);
    }
    RValue_Free(&s);
    RValue_Free(&that);
}

// The replacement text with its "$" forms substituted; false when the
// memory budget refuses its growth (each form may copy most of the text).
bool Substitute(std::string* out, std::string_view r, std::string_view s, size_t at, size_t length,
                MemoryBudgetGrowth& grown) {
    // Copies the replacement character by character and expands the forms against the original
    // text. With text "abcd" and a match of 2 bytes at 1, "[$&]" becomes "[bc]"; the form for the
    // text before the match gives "a" and the one after it gives "d".
    for (size_t i = 0; i < r.size(); ++i) {
        // A dollar sign at the very end has no partner and is copied as an ordinary character.
        if (r[i] != '$' || i + 1 == r.size()) {
            out->push_back(r[i]);
            continue;
        }
        const char c = r[++i];
        std::string_view part;
        switch (c) {
            case '$': part = "$"; break;
            case '&': part = s.substr(at, length); break;
            case '`': part = s.substr(0, at); break;
            case '\'': part = s.substr(at + length); break;
            default:
                // An unknown form keeps both of its characters, so "$1" comes out unchanged.
                out->push_back('$');
                out->push_back(c);
                continue;
        }
        // Adding the whole size of the replacement covers the literal characters still to come, so
        // they need no request of their own.
        if (!grown.Reach(uint64_t{out->size()} + part.size() + r.size())) return false;
        out->append(part);
    }
    return true;
}

// Replaces the first occurrence only. An empty pattern is found at 0, so the replacement goes in
// front of the text.
void Replace(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue s = JS_Unset(), p = JS_Unset(), r = JS_Unset();
    const auto done = [&] {
        RValue_Free(&s);
        RValue_Free(&p);
        RValue_Free(&r);
    };
    if (!ReceiverText(self, &s) || !ArgumentText(argc, args, 0, &p)) return done();
    // Both views point into s and p, which must stay alive until the result has been built; done
    // frees them at each exit.
    const std::string_view text = Chars(&s), pattern = Chars(&p);
    const size_t at = text.find(pattern);
    if (at == std::string_view::npos) {
        // Without a match the replacement is neither converted nor called, so its script code does
        // not run.
        RValue_Assign(result, &s);
        return done();
    }
    // Assembled in a text that grows: a result of any length fits, within
    // the memory budget (a watch's).
    MemoryBudgetGrowth grown;
    if (!grown.Reach(uint64_t{text.size()} + 1)) return done();
    std::string out(text.substr(0, at));
    RValue undefined;
    RValue* replacement = Argument(argc, args, 1, &undefined);
    if (JS_IsCallable(replacement)) {
        // The function receives the matched text, its byte position and the whole text. These are
        // separate values, released right after the call whatever its status.
        RValue call[3] = {JS_Unset(), JS_Unset(), JS_Unset()};
        RValue_Assign(&call[0], &p);
        RValue_SetReal(&call[1], double(at));
        RValue_Assign(&call[2], &s);
        RValue answer = JS_Unset();
        const int status = JS_CallFunctionObject(self ? JS_AsObject(self) : nullptr, &answer, replacement->pObj, 3, call);
        for (RValue& v : call) RValue_Free(&v);
        // The answer is converted before it is freed. Its text is then inserted literally: dollar
        // forms are expanded only for a replacement that is not a function.
        const bool made = status == 0 && TextOf(&answer, &r);
        RValue_Free(&answer);
        if (!made) return done();
        if (!grown.Reach(uint64_t{out.size()} + std::strlen(Chars(&r)) + text.size() + 1)) return done();
        out += Chars(&r);
    } else {
        if (!TextOf(replacement, &r) || !Substitute(&out, Chars(&r), text, at, pattern.size(), grown)) return done();
    }
    const std::string_view after = text.substr(at + pattern.size());
    // The rest, and the text's copy as a value.
    if (!grown.Reach(2 * (uint64_t{out.size()} + after.size() + 1))) return done();
    out.append(after);
    RValue_SetString(result, out.c_str());
    done();
}

// The receiver's text as code units, with ToInteger of the start (argument
// 0) and of the end (argument 1; the length when absent or undefined); null
// when the member ends.
std::unique_ptr<C_UTF16String> TextAndRange(CInstance* self, int argc, RValue* args, double* start, double* end) {
    RValue s = JS_Unset();
    if (!ReceiverText(self, &s)) {
        RValue_Free(&s);
        return nullptr;
    }
    auto text = std::make_unique<C_UTF16String>(&s);
    RValue_Free(&s);
    // A conversion that throws stops the member: the next one does not run.
    *start = IntegerArgument(argc, args, 0);
    // Leaving here also releases the UTF-16 text through its unique_ptr.
    if (JS_Unwinding()) return nullptr;
    *end = argc < 2 || JS_Kind(&args[1]) == VALUE_UNDEFINED ? text->m_length : F_JS_ToInteger(&args[1]);
    return JS_Unwinding() ? nullptr : std::move(text);
}

void Slice(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    double start, end;
    const auto text = TextAndRange(self, argc, args, &start, &end);
    if (!text) return;
    const double length = text->m_length;
    // Negative positions count from the end, and both are held within 0 and the length. For
    // "hello" with -3 and -1, start becomes 2 and end 4, so two units from 2 are taken: "ll".
    start = start < 0 ? std::max(length + start, 0.0) : std::min(start, length);
    end = end < 0 ? std::max(length + end, 0.0) : std::min(end, length);
    // An end at or before the start gives a count of 0; unlike in Substring, the two are not
    // swapped.
    JS_UTF16ToString(text.get(), int32_t(start), end > start ? int32_t(end - start) : 0, result);
}

void Split(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue s = JS_Unset(), r = JS_Unset(), limit = JS_Unset();
    const auto done = [&] {
        RValue_Free(&s);
        RValue_Free(&r);
        RValue_Free(&limit);
    };
    // Conversions run in a fixed order: receiver, limit, separator. A failure in any of them
    // returns before the array is made, leaving the result untouched.
    if (!ReceiverText(self, &s)) return done();
    // Without a second argument the limit is the largest uint32_t value.
    uint32_t lim = 0xFFFFFFFFu;
    if (argc >= 2) {
        if (F_JS_ToUint32(&limit, &args[1]) != 0 || JS_Unwinding()) return done();
        lim = uint32_t(limit.val);
    }
    if (!ArgumentText(argc, args, 0, &r)) return done();
    // Made after the conversions, whose script code may collect.
    RValue array = JS_Unset();
    JS_Array_New(&array, 0);
    ZZObjectBase* a = JS_ElementStore(array.pObj);
    // From here the result holds the array, so done frees only the three texts and numbers, and
    // later exits return whatever was collected.
    RValue_Free(result);
    *result = array;
    const std::string_view text = Chars(&s), separator = Chars(&r);
    if (lim == 0) return done();
    if (argc == 0) {
        AppendElement(a, text);
        return done();
    }
    if (text.empty()) {
        // An empty text gives no elements when the separator is empty too, and otherwise one empty
        // element. The loop below could not tell these apart, as it would not run.
        if (Match(text, 0, separator) < 0) AppendElement(a, text);
        return done();
    }
    // p is where the current piece begins and q is where a separator is tried. For "a,b,,c"
    // matches end at 2, 4 and 5, giving "a", "b", an empty piece and, after the loop, "c".
    size_t p = 0, q = 0;
    while (q != text.size()) {
        const int64_t e = Match(text, q, separator);
        // A match ending at p can only be an empty one at the start of the piece. Moving on is
        // what makes an empty separator advance; otherwise the loop would stay in place forever.
        if (e < 0 || size_t(e) == p) {
            ++q;
            continue;
        }
        AppendElement(a, text.substr(p, q - p));
        if (uint32_t(JS_ElementCount(a)) == lim) return done();
        p = q = size_t(e);
    }
    // The tail is added even when it is empty, so "a," gives "a" and an empty text.
    AppendElement(a, text.substr(p));
    done();
}

void Substring(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    double start, end;
    const auto text = TextAndRange(self, argc, args, &start, &end);
    if (!text) return;
    // The smaller bound is used as the start, so the order of the arguments does not matter:
    // "hello" with 4 and 1 takes three units from 1, "ell".
    const int32_t a = Clamp(start, 0, text->m_length), b = Clamp(end, 0, text->m_length);
    JS_UTF16ToString(text.get(), std::min(a, b), std::max(a, b) - std::min(a, b), result);
}

void ToLowerCase(RValue* result, CInstance* self, CInstance*, int, RValue*) { MapCase<JS_UnicodeToLower>(result, self); }
void ToUpperCase(RValue* result, CInstance* self, CInstance*, int, RValue*) { MapCase<JS_UnicodeToUpper>(result, self); }

void Trim(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    RValue s = JS_Unset();
    if (!ReceiverText(self, &s)) return RValue_Free(&s);
    JS_UTF8Cursor cursor = JS_UTF8CursorOf(Chars(&s));
    const char* first = nullptr;
    const char* last = cursor.start;  // the end of the last kept code point
    // at is the position before c was read, so it marks where the current code point starts.
    for (const char* at = cursor.position; uint32_t c = JS_UTF8Next(&cursor); at = cursor.position) {
        if (TrimmedSpace(c)) continue;
        if (!first) first = at;
        // Moves only past code points that are kept, so inner spaces survive and trailing ones
        // fall outside. For "  a b " first is 2 and last is 5, giving "a b".
        last = cursor.position;
    }
    // When nothing was kept, first is still null and the result is the empty text. The range
    // points into s, which is why s is freed only afterwards.
    SetText(result, first ? std::string_view(first, size_t(last - first)) : std::string_view());
    RValue_Free(&s);
}

void FromCharCode(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    std::string out;
    out.reserve(size_t(argc) * 6);
    uint32_t pending = 0;  // a high surrogate waiting for its partner
    char bytes[8];
    bool ended = false;
    const auto write = [&](uint32_t c) {
        // A zero unit ends the text: neither it nor the units after it are written, and the loop
        // over the arguments stops.
        if (c == 0) ended = true;
        if (!ended) out.append(bytes, size_t(JS_UTF8Encode(c, bytes) - bytes));
    };
    for (int i = 0; i < argc && !ended; ++i) {
        RValue n = JS_Unset();
        JS_ToUint16(&n, &args[i]);
        if (JS_Unwinding()) return;
        const auto unit = uint32_t(n.val);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (pending && low) {
            // Joins the two halves into one code point. For 0xD83D and 0xDE00 this is 0x10000 +
            // 0x3D * 1024 + 0x200 = 0x1F600.
            write(0x10000 + (pending - 0xD800) * 1024 + (unit - 0xDC00));
            pending = 0;
        } else if (high && i + 1 < argc) {
            pending = unit;  // a high surrogate before it is dropped
        } else {
            // Reached by ordinary units, by a low surrogate without a partner and by a final high
            // one. A high surrogate still waiting is dropped.
            pending = 0;
            write(unit);
        }
    }
    RValue_SetString(result, out.c_str());
}

}  // namespace

// Builds the prototype with its members, then the constructor, links the two to each other and
// publishes the constructor as the global String. New String objects get their prototype link only
// once stringPrototype is set.
void JS_InitString() {
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    prototype->AddString("[[Class]]", "[[String]]", 0);
    prototype->AddString("[[PrimitiveValue]]", "", 0);
    prototype->AddInt("length", 0, 0);
    const struct {
        const char* name;
        int32_t length;
        BuiltinFunction routine;
    } members[] = {
        {"toString", 0, ToStringMember},
        {"valueOf", 0, ToStringMember},
        {"charAt", 1, CharAt},
        {"charCodeAt", 1, CharCodeAt},
        {"concat", 1, Concat},
        {"indexOf", 1, IndexOf},
        {"lastIndexOf", 1, LastIndexOf},
        {"localeCompare", 1, LocaleCompare},
        {"match", 1, JS_UnimplementedFunction},
        {"replace", 1, Replace},
        {"search", 1, JS_UnimplementedFunction},
        {"slice", 2, Slice},
        {"split", 2, Split},
        {"substring", 2, Substring},
        {"toLowerCase", 0, ToLowerCase},
        {"toLocaleLowerCase", 0, JS_UnimplementedFunction},
        {"toUpperCase", 0, ToUpperCase},
        {"toLocaleUpperCase", 0, JS_UnimplementedFunction},
        {"trim", 0, Trim},
    };
    for (const auto& m : members) {
        prototype->AddObject(m.name, JS_NewNativeFunctionObject(m.routine, m.length, false), JS_WRITABLE | JS_CONFIGURABLE);
        JS_NoteRoutineLeavesThis(m.routine);
    }
    r.stringPrototype = prototype;
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(JS_String_Call, 1, false);
    // Calling and constructing are separate routines: the function object runs JS_String_Call,
    // while JS_String_Construct is stored beside it under its own name.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_String_Construct), 0);
    constructor->AddObject("fromCharCode", JS_NewNativeFunctionObject(FromCharCode, 1, false), 0);
    JS_SetObject(&constructor->GetSlotRef(0), prototype, 0);
    prototype->AddObject("constructor", constructor, 0);
    if (g_pGlobal) g_pGlobal->AddObject("String", constructor, 0);
}
