/*
 * Keeps one budget per thread; each MemoryBudget saves the state it replaces and its destructor
 * restores it, so scopes must close in reverse order.
 */
#include "runner/core/memory_budget.h"

#include <algorithm>

namespace {

// This thread's open budget: what is left of it, and whether it refused.
struct Budget {
    bool open = false;
    uint64_t left = 0;
    bool refused = false;
};
thread_local Budget t_budget;

}  // namespace

MemoryBudget::MemoryBudget(uint64_t bytes)
    : m_open(t_budget.open), m_left(t_budget.left), m_refused(t_budget.refused) {
    t_budget = Budget{true, bytes, false};
}

MemoryBudget::~MemoryBudget() { t_budget = Budget{m_open, m_left, m_refused}; }

bool MemoryBudget::Allow(uint64_t bytes) {
    Budget& b = t_budget;
    if (!b.open) return true;
    if (!b.refused && bytes <= b.left) {
        b.left -= bytes;
        return true;
    }
    b.refused = true;
    b.left = 0;
    return false;
}

bool MemoryBudget::AllowItems(uint64_t count, uint64_t each) {
    uint64_t bytes = 0;
    // An overflowing product counts as the largest size, so it cannot wrap to a small one that
    // fits.
    if (__builtin_mul_overflow(count, each, &bytes)) bytes = UINT64_MAX;
    return Allow(bytes);
}

bool MemoryBudget::Refused() { return t_budget.refused; }

bool MemoryBudget::Open() { return t_budget.open; }

bool MemoryBudgetGrowth::Grant(uint64_t bytes) {
    // Reach calls this only when bytes exceeds m_granted, so the subtraction cannot wrap. A first
    // request for 10 bytes is charged 65536.
    const uint64_t step = std::max<uint64_t>(bytes - m_granted, uint64_t{1} << 16);
    if (!MemoryBudget::Allow(step)) return false;
    m_granted += step;
    return true;
}
