// The json_encode and json_decode builtins.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/memory_budget.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/library/json.h"
#include "runner/library/json_tokenizer.h"

namespace {

void F_JsonEncode(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set first, so that a missing argument or an index with no live map returns the empty text.
    RValue_SetString(result, nullptr);
    const CDS_Map* map = argc >= 1 ? DS_Maps().Get(ZZGI32(args, 0)) : nullptr;
    if (!map) return;
    json_object* json = Json_EncodeDsMap(map);
    std::string text;
    const bool printed = json && Json_PrintText(json, &text);
    // The printed text is a separate copy, so the tree can go before the result is set; a null
    // tree is accepted.
    Json_Release(json);
    // Stopped (a watch's budget or deadline), the result stays the empty text.
    if (printed && MemoryBudget::Allow(uint64_t{text.size()} + 1)) RValue_SetString(result, text.c_str());
}

std::string Wrap(const char* before, const std::string& text, const char* after) {
    return std::string(before) + text + after;
}

// Texts that are not an object go in as the member "default": an array as
// it stands, anything else as a string, unescaped.
std::string Wrapped(const std::string& text) {
    // Text [1,2] becomes { "default" : [1,2] } and hello becomes { "default" : "hello" }. An empty
    // or all-space text leaves a and b zero, so it is wrapped as a string too.
    const int32_t n = static_cast<int32_t>(text.size());
    const int32_t first = Json_SkipSpace(text.c_str(), 0, 1, n);
    const int32_t last = n > 0 ? Json_SkipSpace(text.c_str(), n - 1, -1, n) : -1;
    const char a = first < n ? text[first] : '\0';
    const char b = last >= 0 ? text[last] : '\0';
    if (a == '{' && b == '}' && first <= last) return text;
    if (a == '[' && b == ']') return Wrap("{ \"default\" : ", text, " }");
    return Wrap("{ \"default\" : \"", text, "\" }");
}

void F_JsonDecode(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    std::string text;
    const char* given = argc >= 1 && RValue_Kind(&args[0]) == VALUE_STRING ? RValue_GetStringText(&args[0]) : nullptr;
    if (given) {
        text = given;
    } else {
        // The largest double has 309 digits before the point, so the sign, two decimals and ending
        // zero fit as well.
        char number[400];
        std::snprintf(number, sizeof number, "%.2f", argc >= 1 ? ZZGR(args, 0) : 0.0);
        text = Wrap("{ \"default\" : \"", number, "\" }");
    }
    // A number such as 3 is already { "default" : "3.00" } here; Wrapped sees the braces and
    // returns it unchanged.
    text = Wrapped(text);
    int32_t error = 0;
    json_object* json = JsonTokenizer_Parse(text.c_str(), &error);
    if (error != JSON_TOKEN_SUCCESS) {
        // Text in braces that does not parse gets a second try as a string: {bad} becomes {
        // "default" : "{bad}" }.
        text = Wrap("{ \"default\" : \"", text, "\" }");
        json = JsonTokenizer_Parse(text.c_str(), &error);
    }
    if (error != JSON_TOKEN_SUCCESS || json_object_get_type(json) != json_type_object) {
        json_object_put(json);
        RValue_SetReal(result, -1.0);
        return;
    }
    // The map is filled from the tree, so the tree is put only afterwards.
    RValue_SetReal(result, Json_CreateDsMap(json));
    json_object_put(json);
}

}  // namespace

void Json_RegisterFunctions() {
    // Static, so the entries outlive this call.
    static const BuiltinTableEntry kEntries[] = {
        {"json_encode", F_JsonEncode, 1, false},
        {"json_decode", F_JsonDecode, 1, false},
    };
    Builtin_AddTable(kEntries);
}
