/*
 * Leads from a code offset to its place in the source text. The table look-up gives the entry that
 * covers the offset, and the entry's position then serves the two other functions: one copies out
 * the line around it, the other works out its number by walking back to the nearest #line
 * directive. Both accept a null entry, so a failed look-up can be passed straight on.
 */
#include "runner/vm/debug_info.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runner/core/code.h"
#include "runner/core/utf8.h"

// The entries must ascend by offset, as the scan stops at the first one beyond. With offsets 0, 8
// and 20, offset 12 finds the second; an offset before the first finds null.
const VMLineEntry* DebugInfo_FindLineEntry(const VMBuffer* lineTable, int32_t offset) {
    if (!lineTable || !lineTable->m_words || lineTable->m_size / 8 < 1) return nullptr;
    const auto* entries = reinterpret_cast<const VMLineEntry*>(lineTable->m_words);
    const int32_t count = lineTable->m_size / 8;
    const VMLineEntry* found = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].offset > offset) break;
        found = &entries[i];
    }
    return found;
}

const char* DebugInfo_GetSourceLine(const VMLineEntry* entry, const char* source) {
    // Shared by all calls: the answer holds until the next one.
    static char line[256];
    if (!entry || !source) return "<unknown source line>";
    const int n = UTF8_Length(source);
    int p = entry->position;
    if (p > n) p = n - 1;
    const char* at = source;
    const char* lineStart = source;
    // Only line ends before the position count, so a position on a newline belongs to the line it
    // ends.
    for (int i = 0; i < p && *at; ++i) {
        if (UTF8_NextChar(&at) == '\n') lineStart = at;
    }
    at = lineStart;
    char* out = line;
    while (*at) {
        const char* before = at;
        const uint16_t c = UTF8_NextChar(&at);
        if (c == '\r' || c == '\n') break;
        // Byte 256 is for the terminator, and a character that does not fit whole is left out.
        if ((out - line) + UTF8_CharSize(c) > 255) {
            at = before;
            break;
        }
        UTF8_PutChar(&out, c);
    }
    *out = '\0';
    return line;
}

// Answers -1 without a usable place. A name is handed out only when a directive is found, and the
// caller must free it.
int DebugInfo_FindLineDirective(const VMLineEntry* entry, const char* source, char** name) {
    if (name) *name = nullptr;
    if (!entry || !source) return -1;
    const int64_t length = int64_t(std::strlen(source));
    int64_t p = entry->position;
    if (p > length) p = length - 1;
    if (p < 0) return -1;
    if (p == 0) return 1;
    int count = 0;
    for (;;) {
        if (source[p] == '\n') {
            if (std::strncmp(source + p + 1, "#line ", 6) == 0) {
                // Skips the newline and the six characters of "#line ".
                const char* at = source + p + 7;
                const char* nameStart = at;
                while (*at && !std::isspace(static_cast<unsigned char>(*at))) ++at;
                const size_t nameLength = size_t(at - nameStart);
                while (*at && std::isspace(static_cast<unsigned char>(*at))) ++at;
                const int number = std::atoi(at);
                if (name) {
                    *name = static_cast<char*>(std::malloc(nameLength + 1));
                    std::memcpy(*name, nameStart, nameLength);
                    (*name)[nameLength] = '\0';
                }
                // The directive's own line end was counted too: right below "#line a 10" count is
                // 1, which gives 10.
                return number + count - 1;
            }
            ++count;
        }
        // Steps over UTF-8 continuation bytes to the start of the character before.
        do {
            --p;
        } while (p > 0 && (static_cast<unsigned char>(source[p]) & 0xC0) == 0x80);
        if (p <= 0) return count + 1;
    }
}
