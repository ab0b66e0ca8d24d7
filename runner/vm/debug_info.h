// Debug line information: from an instruction offset to the position in the
// code's source text, the text of that line, and its number as "#line "
// directives count it.
#pragma once

#include <cstdint>

class VMBuffer;

// One line-table entry: {code offset, source position}.
struct VMLineEntry {
    int32_t offset;
    int32_t position;
};

// The entry whose offset is the last not above `offset`; null when none.
const VMLineEntry* DebugInfo_FindLineEntry(const VMBuffer* lineTable, int32_t offset);
// The text of the source line that holds the entry's position; a static
// buffer that the next call overwrites.
const char* DebugInfo_GetSourceLine(const VMLineEntry* entry, const char* source);
// The line number; -1 without an entry. *name (when given) receives a
// malloc'd copy of the directive's name, or null when no directive counts.
int DebugInfo_FindLineDirective(const VMLineEntry* entry, const char* source, char** name);
