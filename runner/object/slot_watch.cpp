/*
 * Keeps one flag byte per slot and a growing log of objects. SlotWatch_Add publishes the flag
 * array through two globals, which lets the inline check in the header dismiss an unwatched slot
 * without a call; only a watched one reaches SlotWatch_Note.
 */
#include "runner/object/slot_watch.h"

#include <vector>

namespace {

// Past this many notes the log starts again (readers then look at everything).
constexpr size_t kLogLimit = size_t(1) << 16;

std::vector<uint8_t>& Flags() {
    static std::vector<uint8_t>* flags = new std::vector<uint8_t>();  // never freed: slots are read at exit
    return *flags;
}

std::vector<const ZZObjectBase*>& Log() {
    static std::vector<const ZZObjectBase*>* log = new std::vector<const ZZObjectBase*>();
    return *log;
}

uint64_t g_epoch = 1;

}  // namespace

uint32_t g_slotWatchLimit = 0;
const uint8_t* g_slotWatched = nullptr;

void SlotWatch_Add(int slot) {
    if (slot < 0) return;
    auto& flags = Flags();
    if (static_cast<size_t>(slot) >= flags.size()) flags.resize(static_cast<size_t>(slot) + 1, 0);
    flags[static_cast<size_t>(slot)] = 1;
    // Resizing may move the bytes, so pointer and limit are published again on each add: slot 5 in
    // an empty table gives a limit of 6.
    g_slotWatched = flags.data();
    g_slotWatchLimit = static_cast<uint32_t>(flags.size());
}

bool SlotWatch_Watched(int slot) { return slot >= 0 && static_cast<uint32_t>(slot) < g_slotWatchLimit && g_slotWatched[slot]; }

const ZZObjectBase* const* SlotWatch_Log() { return Log().data(); }
size_t SlotWatch_LogSize() { return Log().size(); }
uint64_t SlotWatch_Epoch() { return g_epoch; }

void SlotWatch_Note(const ZZObjectBase* object) {
    auto& log = Log();
    if (log.size() >= kLogLimit) {
        log.clear();
        ++g_epoch;
    }
    log.push_back(object);
}
