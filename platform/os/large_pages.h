// Memory for pools whose records are walked in bulk, from 2 MB-aligned
// spans the kernel is asked to back with large pages, so that a walk over
// many records needs few address translations.
#pragma once

#include <cstddef>

// bytes of memory, 64-aligned, from the current span (a span of its own when
// more than half a span); null when the system has none to give.
void* LargePages_Take(size_t bytes);
// Gives back what LargePages_Take handed out, with the same byte count; a
// span is returned to the system when nothing of it is handed out and it is
// not the one being filled.
void LargePages_Give(void* memory, size_t bytes);
