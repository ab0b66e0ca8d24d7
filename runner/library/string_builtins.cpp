// The text builtins. Texts are UTF-8 read as 16-bit characters; positions
// from scripts are 1-based characters. Every builtin returns a new text and
// never changes its argument.
#include "runner/library/string_builtins.h"

#include <wctype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/utf8.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/library/builtin_table.h"
#include "runner/library/math_builtins.h"
#include "runner/library/user_locale.h"
#include "runner/vm/work_poll.h"

namespace {

// A missing text reads as empty.
inline const char* TextArg(RValue* args, int n) {
    const char* text = ZZGS(args, n);
    return text ? text : "";
}

inline void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }

// A text a builtin built into its result: the copy as a value is asked of
// the memory budget first (refused, the result stays undefined).
void SetBuiltText(RValue* result, const std::string& text) {
    if (MemoryBudget::Allow(uint64_t{text.size()} + 1)) SetText(result, text);
}

const char* SkipChars(const char* p, int n) { return UTF8_SkipChars(p, n); }

void AppendChar(std::string& out, uint16_t c) {
    char buffer[4];
    char* end = buffer;
    UTF8_PutChar(&end, c);
    out.append(buffer, static_cast<size_t>(end - buffer));
}

// Characters from p up to stop (or the terminator), each decoded and
// encoded again; false when the work must stop.
bool AppendReencoded(std::string& out, VM_WorkPoll& poll, const char* p, const char* stop = nullptr) {
    while (*p && p != stop) {
        if (poll.Stop()) return false;
        AppendChar(out, UTF8_NextChar(&p));
    }
    return true;
}

// The first occurrence of part (partChars characters, at least one) at a
// character position from p on; null when none, or when the work must stop.
// *skipped counts the characters before it.
const char* FindChars(const char* p, const char* part, int partChars, int* skipped, VM_WorkPoll& poll) {
    const uint16_t first = UTF8_PeekChar(part);
    int n = 0;
    while (*p) {
        if (poll.Stop()) return nullptr;
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b < 0x80 && b != first) {  // a one-byte character that cannot start the match
            ++p;
            ++n;
            continue;
        }
        if (UTF8_PeekChar(p) == first && UTF8_CompareN(p, part, partChars) == 0) {
            *skipped = n;
            return p;
        }
        UTF8_NextChar(&p);
        ++n;
    }
    return nullptr;
}

// One left-to-right pass: the replaced text is never searched again, so the
// work is linear in the text's length. False when the work must stop or the
// text would pass the memory budget.
bool Replace(const char* text, const char* old, const char* with, bool all, std::string& out) {
    if (!*old) {
        out = text;
        return true;
    }
    const int oldChars = UTF8_Length(old);
    const size_t withBytes = std::strlen(with);
    VM_WorkPoll poll;
    MemoryBudgetGrowth grown;
    const char* p = text;
    int skipped = 0;
    while (*p) {
        const char* match = FindChars(p, old, oldChars, &skipped, poll);
        if (!match) break;
        if (!grown.Reach(out.size() + static_cast<size_t>(match - p) + withBytes)) return false;
        out.append(p, static_cast<size_t>(match - p));
        out += with;
        p = SkipChars(match, oldChars);
        if (!all) break;
    }
    if (poll.Stopped() || !grown.Reach(out.size() + std::strlen(p) + 1)) return false;
    out += p;
    return true;
}

#define QB_STRING_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

QB_STRING_BUILTIN(F_StringLength) { RValue_SetReal(result, UTF8_Length(TextArg(args, 0))); }

QB_STRING_BUILTIN(F_StringByteLength) { RValue_SetReal(result, static_cast<double>(std::strlen(TextArg(args, 0)))); }

QB_STRING_BUILTIN(F_Chr) {
    const int32_t code = ZZGI32(args, 0);
    const uint16_t c = static_cast<uint16_t>(code < 128 ? (code & 0x7F) : (code & 0xFFFF));
    std::string out;
    if (c != 0) AppendChar(out, c);
    SetText(result, out);
}

QB_STRING_BUILTIN(F_AnsiChar) {
    const char c = static_cast<char>(ZZGI32(args, 0) & 0xFF);
    SetText(result, std::string(c ? 1 : 0, c));
}

QB_STRING_BUILTIN(F_Ord) { RValue_SetReal(result, UTF8_PeekChar(TextArg(args, 0))); }

QB_STRING_BUILTIN(F_StringPos) {
    const char* part = TextArg(args, 0);
    const char* text = TextArg(args, 1);
    int skipped = 0;
    VM_WorkPoll poll;
    const bool found = *part && *text && FindChars(text, part, UTF8_Length(part), &skipped, poll);
    RValue_SetReal(result, found ? skipped + 1 : 0);
}

// Past up to n characters of the text argument n; a string argument's walk
// resumes where the last walk over the same text ended.
const char* SkipCharsOfArg(RValue* args, int arg, const char* text, int n) {
    const RefCountedString* record = RValue_Kind(&args[arg]) == VALUE_STRING ? args[arg].pRefString : nullptr;
    if (record && record->m_thing == text) return UTF8_SkipChars(text, n, record, record->m_size);
    return SkipChars(text, n);
}

// The character at a 1-based index (below 1 means 1); null past the end.
const char* CharAt(RValue* args) {
    const char* p = SkipCharsOfArg(args, 0, TextArg(args, 0), std::max(ZZGI32(args, 1), 1) - 1);
    return *p ? p : nullptr;
}

QB_STRING_BUILTIN(F_StringCharAt) {
    const char* p = CharAt(args);
    const char* end = p;
    if (p) UTF8_NextChar(&end);
    SetText(result, p ? std::string(p, end) : std::string());
}

QB_STRING_BUILTIN(F_StringOrdAt) {
    const char* p = CharAt(args);
    RValue_SetReal(result, p ? UTF8_PeekChar(p) : -1);
}

QB_STRING_BUILTIN(F_StringByteAt) {
    const char* text = TextArg(args, 0);
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (length == 0) {
        RValue_SetReal(result, 0);
        return;
    }
    const int32_t index = std::clamp(ZZGI32(args, 1), 1, length);
    RValue_SetReal(result, static_cast<int8_t>(text[index - 1]));
}

QB_STRING_BUILTIN(F_StringSetByteAt) {
    std::string text = TextArg(args, 0);
    const int32_t index = ZZGI32(args, 1);
    const int32_t value = ZZGI32(args, 2);
    if (index < 1 || static_cast<size_t>(index) > text.size()) {
        Error_ReportScript("string_set_byte_at : index beyond end of string", false);
    } else {
        text[static_cast<size_t>(index) - 1] = static_cast<char>(value & 0xFF);  // a 0 ends the text there
    }
    SetText(result, text);
}

QB_STRING_BUILTIN(F_StringCopy) {
    const char* from = SkipCharsOfArg(args, 0, TextArg(args, 0), std::max(ZZGI32(args, 1), 1) - 1);
    const char* to = SkipChars(from, std::max(ZZGI32(args, 2), 0));
    // The part and its copy as a value.
    if (!MemoryBudget::AllowItems(uint64_t(to - from) + 1, 2)) return;
    SetText(result, std::string(from, to));
}

QB_STRING_BUILTIN(F_StringDelete) {
    const char* text = TextArg(args, 0);
    const int32_t index = ZZGI32(args, 1);
    const int32_t count = ZZGI32(args, 2);
    const int32_t length = UTF8_Length(text);
    if (index < 1 || index > length || count <= 0) {
        SetText(result, text);
        return;
    }
    const char* cut = SkipChars(text, index - 1);
    // What is kept (at most the text), and its copy as a value.
    if (!MemoryBudget::AllowItems(uint64_t{std::strlen(text)} + 1, 2)) return;
    std::string out(text, cut);
    VM_WorkPoll poll;
    if (!AppendReencoded(out, poll, SkipChars(cut, std::min(count, length - (index - 1))))) return;
    SetText(result, out);
}

QB_STRING_BUILTIN(F_StringInsert) {
    const char* part = TextArg(args, 0);
    const char* text = TextArg(args, 1);
    const int32_t index = std::clamp(ZZGI32(args, 2), 1, UTF8_Length(text) + 1);
    const char* cut = SkipChars(text, index - 1);
    // Both texts' bytes, and their copy as a value.
    const uint64_t bytes = uint64_t{std::strlen(part)} + std::strlen(text);
    if (!MemoryBudget::AllowItems(bytes + 1, 2)) return;
    std::string out;
    out.reserve(bytes);
    VM_WorkPoll poll;
    if (!AppendReencoded(out, poll, text, cut)) return;
    out += part;
    if (!AppendReencoded(out, poll, cut)) return;
    SetText(result, out);
}

template <bool kUpper>
QB_STRING_BUILTIN(F_StringCase) {
    const locale_t l = UserLocale_Get();
    std::string out;
    VM_WorkPoll poll;
    MemoryBudgetGrowth grown;
    for (const char* p = TextArg(args, 0); *p;) {
        // A character takes at most three bytes.
        if (poll.Stop() || !grown.Reach(out.size() + 3)) return;
        const wint_t c = UTF8_NextChar(&p);
        wint_t mapped = c;
        if (kUpper ? iswlower_l(c, l) : iswupper_l(c, l)) mapped = kUpper ? towupper_l(c, l) : towlower_l(c, l);
        AppendChar(out, static_cast<uint16_t>(mapped));
    }
    SetBuiltText(result, out);
}

QB_STRING_BUILTIN(F_StringRepeat) {
    const std::string text = TextArg(args, 0);
    const int32_t count = ZZGI32(args, 1);
    std::string out;
    if (count > 0) {
        // The text and its copy as a value.
        if (!MemoryBudget::AllowItems(uint64_t{text.size()} * static_cast<uint64_t>(count) + 1, 2)) return;
        out.reserve(text.size() * static_cast<size_t>(count));
        VM_WorkPoll poll(kWorkPollBytes);
        for (int32_t i = 0; i < count; ++i) {
            if (poll.Stop(static_cast<int64_t>(text.size()) + 1)) return;
            out += text;
        }
    }
    SetText(result, out);
}

template <bool kLetters, bool kDigits>
QB_STRING_BUILTIN(F_StringFilter) {
    std::string out;
    VM_WorkPoll poll(kWorkPollBytes);
    MemoryBudgetGrowth grown;
    for (const char* p = TextArg(args, 0); *p; ++p) {
        if (poll.Stop()) return;
        const char c = *p;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if ((kLetters && letter) || (kDigits && digit)) {
            if (!grown.Reach(out.size() + 1)) return;
            out += c;
        }
    }
    SetBuiltText(result, out);
}

template <bool kAll>
QB_STRING_BUILTIN(F_StringReplace) {
    std::string out;
    if (Replace(TextArg(args, 0), TextArg(args, 1), TextArg(args, 2), kAll, out)) SetText(result, out);
}

// Overlapping occurrences count: the search resumes one byte after each match.
QB_STRING_BUILTIN(F_StringCount) {
    const char* part = TextArg(args, 0);
    const char* text = TextArg(args, 1);
    double count = 0;
    if (!*part) {
        count = static_cast<double>(std::strlen(text));
    } else {
        // Searched a window at a time, so that a long text without matches
        // still reads a watch's deadline as it goes.
        const size_t n = std::strlen(text), m = std::strlen(part);
        VM_WorkPoll poll(kWorkPollBytes);
        size_t at = 0;
        while (at + m <= n) {
            const size_t end = std::min(n, at + size_t(kWorkPollBytes) + m - 1);
            if (poll.Stop(int64_t(end - at))) return;
            const void* hit = memmem(text + at, end - at, part, m);
            if (!hit) {
                at = end - m + 1;
                continue;
            }
            ++count;
            at = size_t(static_cast<const char*>(hit) - text) + 1;
        }
    }
    RValue_SetReal(result, count);
}

QB_STRING_BUILTIN(F_StringFormat) {
    if (RValue_Kind(&args[0]) == VALUE_STRING) {
        RValue_Assign(result, &args[0]);
        return;
    }
    // The field is total + decimals wide; both are held to what the buffer
    // can print (a longer text is cut, never written past the buffer).
    constexpr int kLimit = 240;
    const double value = ZZGR(args, 0);
    const int64_t decimals = ZZGI32(args, 2);
    const int width = static_cast<int>(std::clamp<int64_t>(ZZGI32(args, 1) + decimals, -kLimit, kLimit));
    const int precision = static_cast<int>(std::min<int64_t>(decimals, kLimit));  // negative: the default
    char buffer[kLimit + 16];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
    RValue_SetString(result, buffer);
}

QB_STRING_BUILTIN(F_String) {
    // Whole numbers, the common case (keys, scores), need no growing buffer.
    char digits[24];
    if (const size_t length = RValue_WholeNumberText(&args[0], digits)) {
        RValue_SetText(result, digits, length);
        return;
    }
    // Built once and copied once into the value (the copy asked of a
    // watch's budget too: shared texts make a form far longer than what
    // holds them).
    size_t capacity = 256;
    char* start = static_cast<char*>(QB_ALLOC(capacity, true));
    char* end = start;
    RValue_ToString(end, start, capacity, &args[0]);
    const size_t length = static_cast<size_t>(end - start);
    if (MemoryBudget::Allow(length + 1)) RValue_SetText(result, start, length);
    MemoryManager::Free(start);
}

#undef QB_STRING_BUILTIN

}  // namespace

int String_ConvertHashNewlines(char* text) {
    if (!text) return 0;
    char* out = text;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && p[1] == '#') {
            *out++ = '#';
            ++p;
        } else {
            *out++ = *p == '#' ? '\r' : *p;
        }
    }
    *out = '\0';
    return UTF8_Length(text);
}

char* String_FromValue(RValue* value) {
    size_t capacity = 256;
    char* start = static_cast<char*>(QB_ALLOC(capacity, true));
    char* end = start;
    RValue_ToString(end, start, capacity, value);
    char* trimmed = String_Duplicate(start);
    MemoryManager::Free(start);
    return trimmed;
}

void Math_RegisterStringBuiltins() {
    static const BuiltinTableEntry kEntries[] = {
        {"string_length", F_StringLength, 1, false},
        {"string_byte_length", F_StringByteLength, 1, false},
        {"chr", F_Chr, 1, false},
        {"ansi_char", F_AnsiChar, 1, false},
        {"ord", F_Ord, 1, false},
        {"string_pos", F_StringPos, 2, false},
        {"string_char_at", F_StringCharAt, 2, false},
        {"string_ord_at", F_StringOrdAt, 2, false},
        {"string_byte_at", F_StringByteAt, 2, false},
        {"string_set_byte_at", F_StringSetByteAt, 3, false},
        {"string_copy", F_StringCopy, 3, false},
        {"string_delete", F_StringDelete, 3, false},
        {"string_insert", F_StringInsert, 3, false},
        {"string_lower", F_StringCase<false>, 1, false},
        {"string_upper", F_StringCase<true>, 1, false},
        {"string_repeat", F_StringRepeat, 2, false},
        {"string_letters", F_StringFilter<true, false>, 1, false},
        {"string_digits", F_StringFilter<false, true>, 1, false},
        {"string_lettersdigits", F_StringFilter<true, true>, 1, false},
        {"string_replace", F_StringReplace<false>, 3, false},
        {"string_replace_all", F_StringReplace<true>, 3, false},
        {"string_count", F_StringCount, 2, false},
        {"string_format", F_StringFormat, 3, false},
        {"string", F_String, 1, false},
    };
    Builtin_AddTable(kEntries);
}
