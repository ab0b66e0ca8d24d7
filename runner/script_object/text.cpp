/*
 * Converts text between UTF-8 and UTF-16 code units and builds up result strings. A string value's
 * units are decoded by JS_UTF16Of and kept in its record's m_derived; reads by index and borrowing
 * C_UTF16String objects then share that array, and JS_UTF16ToString turns a range of units back
 * into UTF-8. The two buffer types collect appended bytes: one reallocates as it grows, the other
 * is created at a fixed size and refuses what does not fit.
 */
#include "runner/script_object/text.h"

#include <algorithm>
#include <cstring>

#include "runner/core/memory_manager.h"

namespace {

// Code points from 0x10000 up take a surrogate pair and count two, so "a" followed by U+1F600
// gives 3. The UTF-8 constructor sizes its array by this count and fills it with the same loop, so
// the two must change together.
int32_t UnitCount(const char* utf8) {
    int32_t n = 0;
    for (const char* p = utf8 ? utf8 : ""; *p;) n += JS_UTF8Decode(&p) >= 0x10000 ? 2 : 1;
    return n;
}

uint16_t* NewUnits(int32_t n) { return static_cast<uint16_t*>(QB_ALLOC(sizeof(uint16_t) * size_t(n > 0 ? n : 1), true)); }

}  // namespace

// No terminator is written; the caller ends the text itself. Surrogate values are not refused:
// 0xD83D becomes the three bytes ED A0 BD.
char* JS_UTF8Encode(uint32_t c, char* out) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x200000) {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {

const char kLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

C_UTF16String::C_UTF16String(const char* utf8) : m_length(UnitCount(utf8)) {
    m_units = NewUnits(m_length);
    int32_t i = 0;
    for (const char* p = utf8 ? utf8 : ""; *p;) {
        const uint32_t c = JS_UTF8Decode(&p);
        if (c >= 0x10000) {
            // For U+1F600 the subtraction leaves 0xF600: its upper bits, 0x3D, give 0xD83D and its
            // low ten bits, 0x200, give 0xDE00.
            m_units[i++] = uint16_t(0xD800 + ((c - 0x10000) >> 10));
            m_units[i++] = uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            m_units[i++] = uint16_t(c);
        }
    }
}

C_UTF16String::C_UTF16String(const uint16_t* units, int32_t length) : m_length(length > 0 ? length : 0) {
    m_units = NewUnits(m_length);
    if (m_length > 0) std::memcpy(m_units, units, sizeof(uint16_t) * size_t(m_length));
}

C_UTF16String::C_UTF16String(const RValue* string) {
    const C_UTF16String& kept = JS_UTF16Of(string);
    m_units = kept.m_units;
    m_length = kept.m_length;
    m_record = RValue_Kind(string) == VALUE_STRING ? string->pRefString : nullptr;
    // Keeps the record, and with it the borrowed array, alive until the destructor calls Release.
    if (m_record) ++m_record->m_refCount;
}

C_UTF16String::~C_UTF16String() {
    if (m_record) {
        m_record->Release();
    } else {
        QB_FREE(m_units);
    }
}

const C_UTF16String& JS_UTF16Of(const RValue* string) {
    // Never freed: the answer for values without text.
    static const C_UTF16String* const none = new C_UTF16String("");
    RefCountedString* record = RValue_Kind(string) == VALUE_STRING ? string->pRefString : nullptr;
    if (!record || !record->m_thing) return *none;
    if (const auto* kept = dynamic_cast<const C_UTF16String*>(record->m_derived)) return *kept;
    // The field has room for one object, so a derived form of another type makes way for the
    // units.
    delete record->m_derived;
    auto* made = new C_UTF16String(record->m_thing);
    record->m_derived = made;
    return *made;
}

JS_UTF8Cursor JS_UTF8CursorOf(const char* text) {
    const char* t = text ? text : "";
    return {t, t, int32_t(std::strlen(t))};
}

uint32_t JS_UTF8Next(JS_UTF8Cursor* cursor) { return JS_UTF8Decode(&cursor->position); }

uint16_t JS_UTF16CodeUnitAt(const RValue* string, int32_t index) {
    const C_UTF16String& units = JS_UTF16Of(string);
    return index >= 0 && index < units.m_length ? units.m_units[index] : 0;
}

void JS_UTF16ToString(const C_UTF16String* text, int32_t start, int32_t count, RValue* out) {
    // Start must be clamped before count, whose upper limit is what remains after it: start 5 and
    // count 10 in 8 units give a count of 3.
    start = std::clamp(start, 0, text->m_length);
    count = std::clamp(count, 0, text->m_length - start);
    // Six bytes a unit is ample, as a single unit takes at most three and a pair four; the extra
    // byte is for the terminator.
    char* scratch = static_cast<char*>(QB_ALLOC(size_t(count) * 6 + 1, false));
    char* w = scratch;
    const uint16_t* u = text->m_units + start;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t unit = u[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The end meant is that of the requested range, so a range that cuts a pair in two
            // writes the first half alone.
            if (i + 1 == count) {
                w = JS_UTF8Encode(unit, w);  // a high surrogate at the end stands for itself
            } else if (u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                // 0xD7C0 is 0xD800 less 0x40, which adds the 0x10000 back: 0xD83D gives 0x1F400,
                // and 0xDE00 adds 0x200 for U+1F600.
                w = JS_UTF8Encode(((unit - 0xD7C0) << 10) | (u[i + 1] - 0xDC00), w);
                ++i;
            }
            // A high surrogate before any other unit is dropped.
        } else {
            w = JS_UTF8Encode(unit, w);
        }
    }
    *w = 0;
    RValue_SetString(out, scratch);
    QB_FREE(scratch);
}

int32_t JS_UTF16IndexOf(const C_UTF16String* text, const C_UTF16String* search, int32_t start) {
    if (start < 0) start = 0;
    // Empty text is found at the start itself, but no further than the end: start 10 in 3 units
    // gives 3.
    if (search->m_length == 0) return std::min(start, text->m_length);
    if (start >= text->m_length) return -1;
    for (int32_t p = start; p + search->m_length <= text->m_length; ++p) {
        if (std::memcmp(text->m_units + p, search->m_units, sizeof(uint16_t) * size_t(search->m_length)) == 0) return p;
    }
    return -1;
}

int32_t JS_SplitMatch(const char* text, int32_t position, const char* separator) {
    const auto length = int32_t(std::strlen(text)), n = int32_t(std::strlen(separator));
    // Testing the end first keeps the comparison inside the text. In "a,b" the separator "," at
    // position 1 gives 2.
    if (position < 0 || position + n > length) return -1;
    if (n == 0 || std::memcmp(text + position, separator, size_t(n)) == 0) return position + n;
    return -1;
}

int JS_DigitValue(uint32_t character, int radix) {
    if (radix < 1) return -1;
    // A radix above 36 acts as 36. With radix 16, 'f' gives 15 and 'g' gives -1.
    for (int i = 0; i < radix && i < 36; ++i) {
        if (character == uint32_t(kLower[i]) || character == uint32_t(kUpper[i])) return i;
    }
    return -1;
}

bool JS_IsRadixDigit(uint32_t character, int radix) { return JS_DigitValue(character, radix) >= 0; }

void JS_TextBuffer_Reserve(JS_TextBuffer* b, size_t n) {
    // The first test also keeps the unsigned subtraction from wrapping when capacity and length
    // are both 0.
    if (b->capacity > b->length && n <= b->capacity - b->length - 1) return;
    size_t grown = (b->capacity == 0 ? n : b->capacity) * 3 / 2;
    grown = std::max(grown, (b->length + n) * 3 / 2);
    // The halves round down, so small requests need this floor: 1 byte in an empty buffer gets 1
    // from both lines above and 2 here.
    grown = std::max(grown, b->length + n + 1);
    char* data = static_cast<char*>(Code_Alloc(grown));
    if (b->data) std::memcpy(data, b->data, b->length + 1);
    else data[0] = 0;
    Code_Free(b->data);
    b->data = data;
    b->capacity = grown;
}

void JS_TextBuffer_Append(JS_TextBuffer* b, const char* text) {
    const size_t n = std::strlen(text);
    // The text must not lie in this buffer, since Reserve may free the old data before the copy
    // below.
    JS_TextBuffer_Reserve(b, n + 1);
    std::memcpy(b->data + b->length, text, n + 1);
    b->length += n;
}

void JS_TextBuffer_Free(JS_TextBuffer* b) {
    Code_Free(b->data);
    *b = JS_TextBuffer{};
}

void JS_FixedTextBuffer_Create(JS_FixedTextBuffer* b) {
    b->data = static_cast<char*>(QB_ALLOC(JS_FixedTextBuffer::kSize, true));
    b->length = 0;
}

bool JS_FixedTextBuffer_Append(JS_FixedTextBuffer* b, const char* text) {
    for (; *text; ++text) {
        // Bytes taken before the refusal stay, so a multi-byte character can be left cut.
        if (!JS_FixedTextBuffer_AppendChar(b, *text)) return false;
    }
    return true;
}

bool JS_FixedTextBuffer_AppendChar(JS_FixedTextBuffer* b, char c) {
    // One byte is held back for the terminator: at length 32,766 one more character fits, at
    // 32,767 none.
    if (b->length + 1 >= JS_FixedTextBuffer::kSize) return false;
    b->data[b->length++] = c;
    b->data[b->length] = 0;
    return true;
}

void JS_FixedTextBuffer_Free(JS_FixedTextBuffer* b) {
    QB_FREE(b->data);
    *b = JS_FixedTextBuffer{};
}
