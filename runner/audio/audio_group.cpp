/*
 * Moves each group with a file of its own through the states unloaded, loading, loaded and
 * unloading. A load checks the file and points the group's sounds into its bytes before the loader
 * thread starts; the thread only prepares sounds and counts progress, and leaves the state alone.
 * AudioGroup_Tick completes both directions, by watching the thread's running flag after a load
 * and the active voices after an unload. Since the sounds hold raw pointers into the file's bytes,
 * an unload or a failed start clears those pointers before freeing the bytes. AssignSounds has to
 * follow Create, because a group without counted sounds refuses to load.
 */
#include "runner/audio/audio_group.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/core/console.h"
#include "runner/core/data_file_words.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/library/async_requests.h"
#include "runner/library/load_save.h"

namespace {

// Atomic because the loader thread reads it while another thread may set it.
std::atomic<void (*)(int32_t, int32_t)> g_progressHook{nullptr};

const char* StateWord(int32_t state) {
    static const char* const kWords[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
    return state >= 0 && state < 4 ? kWords[state] : "?";
}

// The group's sounds lose their pointers into its file data.
void ForgetFileData(CAudioGroup& g) {
    for (CAudioSound* s : g.sounds) {
        if (!s) continue;
        s->audoEntry = nullptr;
        // The length goes with the pointer, so no sound keeps a size for bytes it has lost.
        if (s->data) s->data = nullptr, s->dataLength = 0;
    }
}

}  // namespace

CAudioGroup::~CAudioGroup() {
    // A loader still running writes the group's sounds: it ends first.
    if (thread) thread->WaitForExit();
    delete thread;
    // Freed after the wait, since the loader reads sample data out of these bytes.
    MemoryManager::Free(fileData);
}

void CAudioGroup::SetName(const char* text) { name = text ? text : ""; }

void CAudioGroup::SetState(int32_t value) {
    if (value == state) return;
    state = value;
    dbg_csol->Output("Audio group %d -> %s\n", index, StateWord(value));
}

void CAudioGroup::StepProgress() {
    // Needs no lock: AudioGroup_LoadGroup zeroes it before the thread starts, and from then on
    // only the loader touches it.
    ++prepared;
    int32_t now = 0;
    {
        MutexLock lock(*thread->m_mutex);
        // Whole percent, rounded down: a group of three sounds steps through 33, 66 and 100.
        progress = soundCount > 0 ? prepared * 100 / soundCount : 100;
        now = progress;
    }
    // Called with the copy after the lock is released, so a hook that asks for the progress does
    // not wait on a mutex its own thread holds.
    if (auto hook = g_progressHook.load()) hook(index, now);
}

// Only the loading state reads the shared counter under the lock; unloaded and unloading groups
// answer 0.
int32_t CAudioGroup::GetProgress() {
    if (state == 2) return 100;
    if (state != 1 || !thread) return 0;
    MutexLock lock(*thread->m_mutex);
    return progress;
}

void AudioGroup_SetProgressHook(void (*hook)(int32_t, int32_t)) { g_progressHook.store(hook); }

void AudioGroupTable::Create(int32_t n) {
    Destroy();
    for (int32_t i = 0; i < n; ++i) {
        CAudioGroup* g = new CAudioGroup;
        g->index = i;
        m_groups.push_back(g);
    }
}

CAudioGroup* AudioGroupTable::Get(int32_t n) const { return n >= 0 && n < Count() ? m_groups[size_t(n)] : nullptr; }

// Two passes: the first counts, the second sizes each list once and fills it in table order.
// Counting starts from the zero of a new group, so this runs once for each Create; a second run
// would count every sound twice.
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
    // Every group's destructor waits for its loader before anything is freed.
    for (CAudioGroup* g : m_groups) delete g;
    m_groups.clear();
}

bool AudioGroup_IsLoaded(int32_t n) {
    // Answered before the table is looked at, so it holds even when there are no groups.
    if (n == 0) return true;
    const CAudioGroup* g = g_Audio.groups.Get(n);
    return g && g->state == 2;
}

namespace {

uint32_t LoaderThread(CThread* thread) {
    CAudioGroup* g = static_cast<CAudioGroup*>(thread->m_argument);
    for (int i = 0; i < g_Audio.sounds.Count(); ++i) {
        CAudioSound* s = g_Audio.sounds.Get(i);
        if (!s || s->group != g->index) continue;
        // A sound without an entry returns from here unprepared but still counts as a step, so the
        // progress can reach 100.
        Audio_PrepareSound(s, g->index);
        g->StepProgress();
    }
    return 0;
}

// While this is false the tick keeps an unloading group's buffers and bytes, which an active voice
// may still be using.
bool NoVoicesPlaying(int32_t group) {
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        const CAudioVoice* v = g_Audio.voices.Get(i);
        const CAudioSound* s = v && v->active ? Audio_GetSound(v->soundId) : nullptr;
        if (s && s->group == group) return false;
    }
    return true;
}

}  // namespace

bool AudioGroup_LoadGroup(int32_t n) {
    if (!Audio_Running() || n == 0) return false;
    CAudioGroup* g = g_Audio.groups.Get(n);
    // Only an unloaded group passes, so a second request during a load or an unload is refused and
    // cannot replace bytes in use.
    if (!g || g->soundCount <= 0 || g->state != 0) return false;
    char fileName[128];
    std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", n);
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFileByReadName(fileName, &size);
    if (!bytes) {
        dbg_csol->Output("Failed to load %s\n", fileName);
        return false;
    }
    // The chunk and its table of entry offsets lie inside the file.
    const uint32_t chunkSize = size >= 16 ? DataFile_Word(bytes + 12) : 0;
    const uint64_t fileSize = static_cast<uint64_t>(size);
    // The size test comes first because the others read up to byte 16. Sums are made in 64 bits so
    // that a huge size or count cannot wrap: a table of 3 offsets needs 20 + 12 = 32 bytes of
    // file.
    if (size < 16 || std::memcmp(bytes + 8, "AUDO", 4) != 0 || chunkSize == 0 || 16 + uint64_t(chunkSize) > fileSize ||
        (chunkSize >= 4 && 20 + 4 * uint64_t(DataFile_Word(bytes + 16)) > fileSize)) {
        dbg_csol->Output("Format error loading %s\n", fileName);
        MemoryManager::Free(bytes);
        return false;
    }
    // From here the group owns the bytes.
    g->fileData = bytes;
    g->SetState(1);
    g->prepared = 0;
    g->progress = 0;
    // Before the thread starts: the loader skips a sound whose entry is not set.
    Audio_WAVs(bytes + 16, chunkSize, bytes, n);
    if (!g->thread) g->thread = new CThread;
    // The previous load's thread has ended (its group reached state 2).
    g->thread->WaitForExit();
    if (!g->thread->Start(LoaderThread, g)) {
        dbg_csol->Output("Failed to load %s\n", fileName);
        // Undoes the steps above, pointers before bytes; state 0 lets the load be tried again.
        ForgetFileData(*g);
        MemoryManager::Free(g->fileData);
        g->fileData = nullptr;
        g->SetState(0);
        return false;
    }
    return true;
}

bool AudioGroup_Unload(int32_t n) {
    if (!Audio_Running() || n <= 0) return false;
    CAudioGroup* g = g_Audio.groups.Get(n);
    if (!g || g->state != 2) return false;
    g->SetState(3);
    // Freeing waits for the tick, which first has to find no active voice of the group.
    Audio_GroupStopAll(n);
    return true;
}

double AudioGroup_LoadProgress(int32_t n) {
    if (n == 0) return 100.0;
    CAudioGroup* g = g_Audio.groups.Get(n);
    return g ? g->GetProgress() : 0.0;
}

const char* AudioGroup_GetName(int32_t n) {
    const CAudioGroup* g = g_Audio.groups.Get(n);
    return g ? g->name.c_str() : "<undefined>";
}

void Audio_GroupStopAll(int32_t n) {
    if (!Audio_Running()) return;
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        const CAudioSound* s = v && v->active ? Audio_GetSound(v->soundId) : nullptr;
        if (s && s->group == n) Audio_StopVoice(v, false);
    }
}

void Audio_GroupSetGain(int32_t n, float gain, int32_t milliseconds) {
    for (int i = 0; i < g_Audio.sounds.Count(); ++i) {
        const CAudioSound* s = g_Audio.sounds.Get(i);
        // The table index is the sound's id. Each sound fades from its own present gain, so their
        // steps may differ.
        if (s && s->group == n) Audio_SoundGain(i, gain, milliseconds);
    }
}

void AudioGroup_Tick() {
    // Starts at 1 because group 0 has no file to load or free.
    for (int i = 1; i < g_Audio.groups.Count(); ++i) {
        CAudioGroup* g = g_Audio.groups.Get(i);
        if (!g) continue;
        if (g->state == 3 && NoVoicesPlaying(i)) {
            // Buffers go first, then the pointers, then the bytes they point into; state 0 comes
            // last and opens the group to a new load.
            for (CAudioSound* s : g->sounds) {
                if (s) s->FreeBuffer();
            }
            ForgetFileData(*g);
            MemoryManager::Free(g->fileData);
            g->fileData = nullptr;
            g->SetState(0);
        } else if (g->state == 1 && g->thread && !g->thread->m_running.load(std::memory_order_acquire)) {
            // Set before the event is posted, so its handler finds the group loaded. The flag's
            // acquire read is there to make the loader's writes visible first.
            g->SetState(2);
            const AsyncMapValue values[] = {{"type", "audiogroup_load", 0}, {"group_id", nullptr, double(i)}};
            Async_PostMapEvent(Async_CreateMap(values, 2), 72);
        }
    }
}
