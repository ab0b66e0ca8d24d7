// A bound on the memory that work which must not end the process may ask
// for: a debugger watch runs code whose sizes come from whoever typed it, and
// out of memory ends the process. While a budget is open on a thread, the
// places that allocate by a size their arguments give (a text's length and
// count, a structure's or buffer's size, an array index) ask it first; a
// request past it is refused and does nothing, and the run stops as at its
// deadline. Without an open budget every request is allowed, and a failed
// allocation ends the process as it always did.
#pragma once

#include <cstdint>

class MemoryBudget {
public:
    // Opens a budget of `bytes` on this thread while the scope lives; the
    // one it replaces (or none) holds again after.
    explicit MemoryBudget(uint64_t bytes);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Whether `bytes` more may be had. Always true without a budget; with
    // one, true (and counted) while they fit what is left, else false, and
    // the budget is spent: every later request is refused too.
    static bool Allow(uint64_t bytes);
    // The same for count items of `each` bytes, the product never wrapping.
    static bool AllowItems(uint64_t count, uint64_t each);
    // Whether this thread's open budget has refused a request.
    static bool Refused();
    static bool Open();

private:
    bool m_open;
    uint64_t m_left;
    bool m_refused;
};

// A result built piece by piece whose size its data decides (a text form, a
// JSON text, a replace): the budget is asked before it grows past what was
// granted, in steps of at least 64 KiB so that many small pieces ask seldom.
class MemoryBudgetGrowth {
public:
    // Whether the result may reach `bytes` in all.
    bool Reach(uint64_t bytes) { return bytes <= m_granted || Grant(bytes); }

private:
    bool Grant(uint64_t bytes);
    uint64_t m_granted = 0;
};
