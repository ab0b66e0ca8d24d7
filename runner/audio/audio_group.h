// Audio groups as the sound readers, preparation and plays see them: the
// table made from the AGRP chunk, each group's name and the list of its
// sounds, and whether a group is loaded. Group 0, whose data is in the data
// file, is always loaded; the others stay unloaded until their files are
// read, which the group loader does.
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

    int32_t state = 0;  // 0 unloaded, 1 loading, 2 loaded, 3 unloading
    int32_t index = 0;
    int32_t soundCount = 0;
    int32_t listed = 0;
    int32_t prepared = 0;
    int32_t progress = 0;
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

bool AudioGroup_IsLoaded(int32_t n);
// First in every audio tick: finishes loads and unloads.
void AudioGroup_Tick();
