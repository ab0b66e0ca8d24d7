// TErrStreamConsole: a console that composes error texts by appending to one
// growing string.
//
// Invariant: the text is always NUL-terminated inside a memory-manager block of
// `capacity` bytes, and its length stays below capacity - 2.
#pragma once

#include <cstddef>

#include "runner/core/console.h"

class TErrStreamConsole : public tagIConsole {
public:
    static constexpr int kInitialCapacity = 102400;
    static constexpr int kOutputMax = 16384;

    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Available() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    const char* Text() const { return m_text; }
    size_t Length() const { return m_length; }
    int Capacity() const { return m_capacity; }

private:
    int m_capacity;
    char* m_text;
    size_t m_length = 0;
};
