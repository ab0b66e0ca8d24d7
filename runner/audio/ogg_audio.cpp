#include "runner/audio/ogg_audio.h"

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/core/console.h"

namespace {

COggAudio g_builtIn;
COggAudio* g_layer = &g_builtIn;

}  // namespace

COggAudio& Audio_Ogg() { return *g_layer; }
void Audio_SetOggLayer(COggAudio* layer) { g_layer = layer ? layer : &g_builtIn; }

void COggAudio::Init(int32_t, int32_t) {}

int32_t COggAudio::PlaySound(int32_t, CAudioSound* sound, bool, float, uint32_t, int32_t) {
    Console_NothingToRun("COggAudio::PlaySound");
    return -1;
}

void COggAudio::StopSound(int32_t) {}
void COggAudio::SetTrackPosition(int32_t, float) {}
void COggAudio::PauseSound(int32_t) {}
void COggAudio::ResumeSound(int32_t) {}
SOggChannel* COggAudio::FindChannel(int32_t, int32_t) { return nullptr; }

void COggAudio::Tick(AudioTable<CAudioVoice>&) {
    // No channel plays here, so a destroyed stream goes at the first tick.
    for (int i = g_Audio.streams.Count() - 1; i >= 0; --i) {
        const CAudioSound* s = g_Audio.streams.Get(i);
        if (s && s->destroyed) g_Audio.streams.Free(i);
    }
}

void COggAudio::StopAll() {}
void COggAudio::GetStreamInfo(CAudioSound*) {}

uint32_t COggAudio::DecodeSound(CAudioSound*) {
    Console_NothingToRun("COggAudio::DecodeSound");
    return 0;
}
