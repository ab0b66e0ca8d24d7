// The legacy sound table: one CSound per SOND record when the data file does
// not choose the current audio system, plus the sounds scripts add at run
// time. Each sound is loaded into the legacy hardware layer (sound_hardware.h)
// when it is prepared.
#pragma once

#include <cstdint>

class CStream;

class CSound {
public:
    CSound() { Reset(); }
    ~CSound() { Reset(); }
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void Reset();
    // From a 36-byte SOND record; base is the data file's start.
    void LoadFromChunk(const uint8_t* record, const uint8_t* base);
    // False when the file cannot be found through the file sandbox.
    bool LoadFromFile(const char* path, int32_t kind, bool preload);
    void Prepare();
    // The hardware id, preparing the sound first when it has none.
    int32_t GetSoundId();
    // Forgets the hardware id (the entry stays); the old id.
    int32_t Discard();

    int32_t kind = -1;
    char* fileType = nullptr;  // owned, e.g. ".wav"
    char* fileName = nullptr;  // owned, without folder
    CStream* stream = nullptr; // the file's bytes for sounds added at run time
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t hardwareId = -1;
    const uint8_t* audioData = nullptr;  // the AUDO entry: a 32-bit length then the bytes; not owned
    int32_t audoIndex = 0;
};

// The legacy readers of SOND and AUDO, used when the data file does not
// choose the current audio system.
bool Sound_Init(uint8_t* chunk, uint32_t size, uint8_t* base);
bool Wave_Init(uint8_t* chunk, uint32_t size, uint8_t* base);
bool Sound_Prepare();
// Before a data file is read: the sounds of both systems go.
void Sound_Reset();
void Sound_Free();

// The legacy sound table as the resource and action builtins use it. An index
// outside the table or of a deleted sound is absent.
int Sound_Number();
bool Sound_Exists(int index);
// "<undefined>" when absent.
const char* Sound_GetName(int index);
// -1 when absent.
int Sound_GetKind(int index);
// False when absent.
bool Sound_GetPreload(int index);
// New index, or -1 when the file cannot be loaded (the slot stays taken).
int Sound_Add(const char* path, int kind, bool preload);
// False outside the table; else whether the new file loaded. The name stays.
bool Sound_Replace(int index, const char* path, int kind, bool preload);
// False unless the sound exists.
bool Sound_Delete(int index);
// Release from / load into the sound hardware; nothing for an absent sound.
void Sound_Discard(int index);
void Sound_Restore(int index);
// The first live index of that name (case-sensitive), -1 when none.
int Sound_Find(const char* name);
// The sound at an index inside the table, or null.
CSound* Sound_Data(int index);
