/*
 * Formats each piece of text into one static buffer, then copies it to the end of the object's own
 * growing string.
 */
#include "runner/core/error_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runner/core/memory_manager.h"

namespace {
// Shared by every error console: reports are made on the main thread only.
char g_outputBuffer[TErrStreamConsole::kOutputMax];
}  // namespace

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kInitialCapacity), m_text(static_cast<char*>(QB_ALLOC(kInitialCapacity, false))) {
    m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { QB_FREE(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(g_outputBuffer, sizeof g_outputBuffer, format, args);
    va_end(args);
    if (wanted <= 0) return;
    const size_t added = std::strlen(g_outputBuffer);  // cut to the buffer
    // With 102000 bytes held and 500 added, 102502 passes the capacity of 102400, which grows by
    // 1524 to 103924.
    if (static_cast<size_t>(m_capacity) <= m_length + added + 2) {
        m_capacity += static_cast<int>(added) + 1024;
        m_text = static_cast<char*>(QB_REALLOC(m_text, static_cast<size_t>(m_capacity)));
    }
    // The extra byte is the NUL, which the next append overwrites.
    std::memcpy(m_text + m_length, g_outputBuffer, added + 1);
    m_length += added;
}
