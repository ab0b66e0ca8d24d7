// The compiled call stack: every running compiled entry (and every builtin the
// interpreter calls) links one record in front of the list for as long as it
// runs, and keeps its current line there. The error report walks it.
//
// Invariant: the head is the most recently entered entry still running; each
// record's `previous` is the head it replaced, so the list is empty whenever
// no compiled entry runs. Main thread only.
#pragma once

struct StackTraceRecord {
    StackTraceRecord* previous;
    const char* name;
    int line;  // negative: no line
};

extern StackTraceRecord* g_StackTraceHead;

// Links a record for the lifetime of a scope and unlinks it on every exit.
class StackTraceScope {
public:
    StackTraceScope(const char* name, int line = -1) : m_record{g_StackTraceHead, name, line} {
        g_StackTraceHead = &m_record;
    }
    ~StackTraceScope() { g_StackTraceHead = m_record.previous; }
    StackTraceScope(const StackTraceScope&) = delete;
    StackTraceScope& operator=(const StackTraceScope&) = delete;
    void SetLine(int line) { m_record.line = line; }

private:
    StackTraceRecord m_record;
};
