// Audio groups: the table made from the AGRP chunk, each group's name and the
// list of its sounds, and the loading of a group's file. Group 0, whose data
// is in the data file, is always loaded. Another group's file is read whole
// on the main thread, its sounds are prepared on a loader thread, and the
// audio tick marks the group loaded (event 72) or, once no voice of it plays,
// frees what an unload left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/audio/audio_table.h"

class CThread;
struct CAudioSound;

struct CAudioGroup {
    ~CAudioGroup();
    void SetName(const char* text);
    // Stores the state and logs "Audio group %d -> %s" when it changes.
    void SetState(int32_t value);
    // On the loader thread: one more sound prepared.
    void StepProgress();
    int32_t GetProgress();

    int32_t state = 0;  // 0 unloaded, 1 loading, 2 loaded, 3 unloading
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t listed = 0;
    int32_t prepared = 0;
    int32_t progress = 0;  // under the loader record's mutex while loading
    uint8_t* fileData = nullptr;  // owned: the group file while loading or loaded
    std::string name;
    CThread* thread = nullptr;  // owned loader record, made at the first load
    std::vector<CAudioSound*> sounds;  // not owned, sound-table order
};

class AudioGroupTable {
public:
    ~AudioGroupTable() { Destroy(); }
    // n groups numbered by position, all unloaded.
    void Create(int32_t n);
    CAudioGroup* Get(int32_t n) const;
    int32_t Count() const { return static_cast<int32_t>(m_groups.size()); }
    bool HasGroups() const { return !m_groups.empty(); }
    // Counts each group's data-file sounds and lists them in table order.
    void AssignSounds(const AudioTable<CAudioSound>& sounds);
    void Destroy();

private:
    std::vector<CAudioGroup*> m_groups;
};

bool AudioGroup_LoadGroup(int32_t n);
bool AudioGroup_Unload(int32_t n);
bool AudioGroup_IsLoaded(int32_t n);
double AudioGroup_LoadProgress(int32_t n);
const char* AudioGroup_GetName(int32_t n);  // "<undefined>" for no group
void Audio_GroupStopAll(int32_t n);
void Audio_GroupSetGain(int32_t n, float gain, int32_t milliseconds);
// Called on the loader thread after each step of a group's progress (tests
// watch the steps through it); null for none.
void AudioGroup_SetProgressHook(void (*hook)(int32_t group, int32_t progress));
// First in every audio tick: finishes loads and unloads.
void AudioGroup_Tick();
