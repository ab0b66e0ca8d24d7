#include "runner/audio/audio_group.h"

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"

CAudioGroup::~CAudioGroup() {
    delete thread;
    MemoryManager::Free(fileData);
}

void CAudioGroup::SetName(const char* text) { name = text ? text : ""; }

void AudioGroupTable::Create(int32_t n) {
    Destroy();
    for (int32_t i = 0; i < n; ++i) {
        CAudioGroup* g = new CAudioGroup;
        g->index = i;
        m_groups.push_back(g);
    }
}

CAudioGroup* AudioGroupTable::Get(int32_t n) const { return n >= 0 && n < Count() ? m_groups[size_t(n)] : nullptr; }

void AudioGroupTable::AssignSounds(const AudioTable<CAudioSound>& sounds) {
    if (m_groups.empty()) return;
    for (int i = 0; i < sounds.Count(); ++i) {
        const CAudioSound* s = sounds.Get(i);
        if (CAudioGroup* g = s ? Get(s->group) : nullptr) ++g->soundCount;
    }
    for (int i = 0; i < sounds.Count(); ++i) {
        CAudioSound* s = sounds.Get(i);
        CAudioGroup* g = s ? Get(s->group) : nullptr;
        if (!g) continue;
        if (g->sounds.empty()) g->sounds.assign(size_t(g->soundCount), nullptr);
        if (g->listed < g->soundCount) g->sounds[size_t(g->listed++)] = s;
    }
}

void AudioGroupTable::Destroy() {
    for (CAudioGroup* g : m_groups) delete g;
    m_groups.clear();
}

bool AudioGroup_IsLoaded(int32_t n) {
    if (n == 0) return true;
    const CAudioGroup* g = g_Audio.groups.Get(n);
    return g && g->state == 2;
}

// No group leaves the unloaded state until group files can be loaded, so
// there is no load or unload to finish.
void AudioGroup_Tick() {}
