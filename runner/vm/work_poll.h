// Work inside one builtin that grows with the data a run already holds (a
// digest or search over a long text, a sort, a copy of a big structure)
// reads the run's deadline as it goes, not only when the builtin returns: a
// debugger watch must not hold the game for seconds. Past the deadline the
// work stops; what it writes it has kept aside, so the structures stay as
// they were, and what it made it lets go of. Without a deadline (every run
// but a watch) the work never stops and reads no clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/vm/interpreter.h"

class VM_WorkPoll {
public:
    // The clock is read once every `units` units of work.
    explicit VM_WorkPoll(int64_t units = 4096) : m_units(units) {}

    // n more units done; true when the work must stop (and from then on).
    bool Stop(int64_t n = 1) {
        if (__builtin_expect(VM_RunDeadline == 0, 1)) return false;
        if (m_stopped) return true;
        m_done += n;
        if (m_done < m_units) return false;
        m_done = 0;
        m_stopped = VM_RunStopped();
        return m_stopped;
    }
    bool Stopped() const { return m_stopped; }

private:
    int64_t m_units;
    int64_t m_done = 0;
    bool m_stopped = false;
};

// Units of byte work between reads of the clock.
constexpr int64_t kWorkPollBytes = int64_t{1} << 16;

// Feeds `count` bytes to feed(piece, n) in pieces, reading the run's deadline
// between them; false when the work must stop before the end.
template <typename Feed>
bool VM_FeedInPieces(const void* bytes, size_t count, Feed feed) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    VM_WorkPoll poll(kWorkPollBytes);
    while (count > 0) {
        const size_t piece = count < size_t(kWorkPollBytes) ? count : size_t(kWorkPollBytes);
        if (poll.Stop(int64_t(piece))) return false;
        feed(p, piece);
        p += piece;
        count -= piece;
    }
    return true;
}
