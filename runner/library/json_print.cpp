// JSON text in the runner's layout: a space inside braces and brackets and
// after each colon, reals with six decimals, integers as 32-bit numbers.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/library/json.h"

namespace {

void PrintString(const char* text, size_t length, std::string* out) {
    static const char kHex[] = "0123456789abcdef";
    out->push_back('"');
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* escape = nullptr;
        switch (c) {
            case 8: escape = "\\b"; break;
            case 9: escape = "\\t"; break;
            case 10: escape = "\\n"; break;
            case 13: escape = "\\r"; break;
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '/': escape = "\\/"; break;
            default:
                if (c >= 32) continue;
                break;
        }
        out->append(text + start, i - start);
        start = i + 1;
        if (escape) {
            out->append(escape);
        } else {
            const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out->append(u, sizeof u);
        }
    }
    out->append(text + start, length - start);
    out->push_back('"');
}

}  // namespace

void Json_PrintText(json_object* json, std::string* out) {
    char number[400];
    switch (json_object_get_type(json)) {
        case json_type_null: out->append("null"); break;
        case json_type_boolean: out->append(json_object_get_boolean(json) ? "true" : "false"); break;
        case json_type_int:
            std::snprintf(number, sizeof number, "%d", json_object_get_int(json));
            out->append(number);
            break;
        case json_type_double:
            // The widest real, DBL_MAX, takes 316 characters here.
            std::snprintf(number, sizeof number, "%lf", json_object_get_double(json));
            out->append(number);
            break;
        case json_type_string:
            PrintString(json_object_get_string(json), static_cast<size_t>(json_object_get_string_len(json)), out);
            break;
        case json_type_object: {
            out->push_back('{');
            bool first = true;
            json_object_object_foreach(json, name, member) {
                if (!first) out->push_back(',');
                first = false;
                out->push_back(' ');
                PrintString(name, std::strlen(name), out);
                out->append(": ");
                Json_PrintText(member, out);
            }
            out->append(" }");
            break;
        }
        case json_type_array: {
            out->push_back('[');
            const size_t n = json_object_array_length(json);
            for (size_t i = 0; i < n; ++i) {
                out->append(i == 0 ? " " : ", ");
                Json_PrintText(json_object_array_get_idx(json, i), out);
            }
            out->append(" ]");
            break;
        }
    }
}
