// JSON text in the runner's layout: a space inside braces and brackets and
// after each colon, reals with six decimals where those read back as the same
// real (else the shortest text that does), integers whole.
#include <json-c/json.h>
#include <json-c/json_object_iterator.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/memory_budget.h"
#include "runner/library/json.h"
#include "runner/vm/work_poll.h"

namespace {

// The bytes a text takes written with its quotes and escapes.
size_t PrintedLength(const char* text, size_t length) {
    size_t n = length + 2;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 8 || c == 9 || c == 10 || c == 13 || c == '"' || c == '\\' || c == '/') n += 1;
        else if (c < 32) n += 5;
    }
    return n;
}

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

namespace {

// A real as JSON: six decimals as ever where those read back as the same
// real (texts already stored and peers see no change), else the shortest
// text that does; NaN and the infinities, which JSON cannot hold, as null.
void PrintReal(double d, std::string* out) {
    if (!std::isfinite(d)) {
        out->append("null");
        return;
    }
    // The widest real, DBL_MAX, takes 316 characters with six decimals.
    char number[400];
    std::snprintf(number, sizeof number, "%lf", d);
    for (int digits = 1; std::strtod(number, nullptr) != d && digits <= 17; ++digits) {
        std::snprintf(number, sizeof number, "%.*g", digits, d);
    }
    out->append(number);
}

// Writes a value that is not a container.
void PrintScalar(json_object* json, std::string* out) {
    char number[32];
    switch (json_object_get_type(json)) {
        case json_type_boolean: out->append(json_object_get_boolean(json) ? "true" : "false"); break;
        case json_type_int:
            std::snprintf(number, sizeof number, "%" PRId64, json_object_get_int64(json));
            out->append(number);
            break;
        case json_type_double: PrintReal(json_object_get_double(json), out); break;
        case json_type_string:
            PrintString(json_object_get_string(json), static_cast<size_t>(json_object_get_string_len(json)), out);
            break;
        default: out->append("null"); break;
    }
}

// An object or array being written, and how far.
struct PrintFrame {
    json_object* json;
    json_object_iterator next;  // object: the next member
    json_object_iterator end;
    size_t index;  // the next member or element
    size_t count;  // array: its length
};

}  // namespace

// On a work list: a tree nested deeper than the native stack prints whole.
// The text's growth is asked of the memory budget before each value, the
// deadline read as the values go.
bool Json_PrintText(json_object* json, std::string* out) {
    std::vector<PrintFrame> frames;
    // Only a run with a budget or a deadline (a watch) asks and reads.
    const bool watched = MemoryBudget::Open() || VM_RunDeadline != 0;
    MemoryBudgetGrowth grown;
    VM_WorkPoll poll;
    // Room for what a value or member writes besides its texts, and for a text.
    constexpr size_t kMarks = 400;
    const auto fits = [&](size_t more) { return !poll.Stop() && grown.Reach(uint64_t{out->size()} + more + kMarks); };
    // Writes the value, or opens it and leaves its members for the loop.
    const auto value = [&](json_object* v) {
        switch (json_object_get_type(v)) {
            case json_type_object:
                out->push_back('{');
                frames.push_back({v, json_object_iter_begin(v), json_object_iter_end(v), 0, 0});
                break;
            case json_type_array:
                out->push_back('[');
                frames.push_back({v, {}, {}, 0, json_object_array_length(v)});
                break;
            default: PrintScalar(v, out); break;
        }
    };
    // Whether the value may be written: a text is measured first.
    const auto room = [&](json_object* v) {
        if (!watched) return true;
        const bool text = json_object_get_type(v) == json_type_string;
        return fits(text ? PrintedLength(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)))
                         : 0);
    };
    if (!room(json)) return false;
    value(json);
    while (!frames.empty()) {
        PrintFrame& f = frames.back();
        if (json_object_get_type(f.json) == json_type_object) {
            if (json_object_iter_equal(&f.next, &f.end)) {
                out->append(" }");
                frames.pop_back();
                continue;
            }
            if (f.index++ > 0) out->push_back(',');
            const char* name = json_object_iter_peek_name(&f.next);
            json_object* member = json_object_iter_peek_value(&f.next);
            json_object_iter_next(&f.next);
            const size_t nameLength = std::strlen(name);
            if ((watched && !fits(PrintedLength(name, nameLength))) || !room(member)) return false;
            out->push_back(' ');
            PrintString(name, nameLength, out);
            out->append(": ");
            value(member);
            continue;
        }
        if (f.index == f.count) {
            out->append(" ]");
            frames.pop_back();
            continue;
        }
        json_object* element = json_object_array_get_idx(f.json, f.index++);
        if (!room(element)) return false;
        out->append(f.index == 1 ? " " : ", ");
        value(element);
    }
    return true;
}
