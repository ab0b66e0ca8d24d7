/*
 * Turns play, stop and seek requests for a channel number into calls on the streaming thread and
 * slot that own it, and keeps the table of sync groups and a one-shot decoder beside them. Init
 * only divides the channels among thread objects; GetChannel starts a thread when a request first
 * needs it. The results come back through Tick, which polls the channels' playing flags and then
 * frees voices, destroyed streams and ended groups. Before Init, and again after StopAll, the
 * thread count is zero, so play, stop and seek requests on a channel do nothing.
 */
#include "runner/audio/ogg_audio.h"

#include <AL/al.h>

#include <algorithm>
#include <new>
#include <string>

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/ogg_sync.h"
#include "runner/audio/ogg_thread.h"
#include "runner/core/console.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/library/file_paths.h"
#include "runner/library/load_save.h"

namespace {

COggAudio g_builtIn;
COggAudio* g_layer = &g_builtIn;

// Decoded bytes per compressed byte never exceed this: a Vorbis packet of at
// least two bytes on the page (its lacing value and one byte) gives at most
// 4,096 frames of at most 4 bytes as we upload them.
constexpr int64_t kMaxExpansion = 8192;

// Gives the variadic overlay call the plain signature that AudioDebugDraw needs. Passing the text
// through "%s" keeps a percent sign in a sound's name from being read as a format.
int DebugText(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
    return GR_Debug_DrawTextOutlined(x, y, outline, colour, "%s", text);
}
int DebugWidth(const char* text) { return GR_Debug_TextWidth(text, -1); }
float DebugLineHeight() { return GR_Debug_LineHeight(); }

const AudioDebugDraw kOverlayDraw{DebugText, GR_Debug_FillRect, DebugWidth, DebugLineHeight};
const AudioDebugDraw* g_draw = &kOverlayDraw;

// The streamed sound's file, when it exists, as its filePath.
void ResolveFile(CAudioSound* sound) {
    const std::string mapped = LoadSave_MapReadName(sound->name.c_str());
    if (File_Exists(mapped)) sound->filePath = mapped;
}

}  // namespace

COggAudio& Audio_Ogg() { return *g_layer; }
// The layer is borrowed, not owned: the caller keeps it alive until another one, or null, takes
// its place.
void Audio_SetOggLayer(COggAudio* layer) { g_layer = layer ? layer : &g_builtIn; }
const AudioDebugDraw& Audio_DebugDraw() { return *g_draw; }
void Audio_SetDebugDraw(const AudioDebugDraw* draw) { g_draw = draw ? draw : &kOverlayDraw; }

// Shut-down has normally stopped everything; a layer that replaced StopAll
// (a test's) still frees what the built-in Init made.
COggAudio::~COggAudio() { COggAudio::StopAll(); }

void COggAudio::Init(int32_t threadCount, int32_t sourceCount) {
    // A second Init ends the old threads and groups first, because the array is about to be
    // replaced. The qualified call runs this class's StopAll even when a derived layer overrides
    // it.
    if (m_threads) COggAudio::StopAll();
    if (threadCount < 1) return;
    // The division rounds down, so that the threads have equal slots and the remainder is left
    // unused: 130 sources on 4 threads give 32 slots each and 128 channels in total. A negative
    // source count is treated as zero.
    m_channelsPerThread = std::max(sourceCount, 0) / threadCount;
    m_totalChannels = m_channelsPerThread * threadCount;
    m_threads = new COggThread[size_t(threadCount)];
    m_threadCount = threadCount;
}

COggThread* COggAudio::Thread(int32_t index) {
    return index >= 0 && index < m_threadCount ? &m_threads[index] : nullptr;
}

// Maps a channel to its thread and slot, starting the thread if it is not running yet. With 4
// threads, channel 13 is slot 3 of thread 1. Null means there is no such channel or the thread
// would not start; slot may have been written by then, so callers use it only after checking the
// pointer.
COggThread* COggAudio::GetChannel(int32_t channelId, int32_t* slot) {
    if (m_threadCount < 1 || channelId < 0) return nullptr;
    *slot = channelId / m_threadCount;
    if (*slot >= m_channelsPerThread) return nullptr;  // past the thread's last slot
    COggThread& t = m_threads[channelId % m_threadCount];
    if (!t.Created() && !t.Init(channelId % m_threadCount, m_threadCount, m_channelsPerThread)) return nullptr;
    return &t;
}

int32_t COggAudio::PlaySound(int32_t channelId, CAudioSound* sound, bool loop, float startSeconds, uint32_t tag,
                             int32_t syncGroup) {
    if (!sound) return -1;
    // A streamed sound must have its path before it is played, since nothing is looked up here;
    // GetStreamInfo is the method of this layer that fills it in.
    if (sound->streamed && sound->filePath.empty()) {
        dbg_csol->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->name.c_str());
        return -1;
    }
    // A sync group takes only the sound. Channel, loop, start time and tag are ignored on this
    // path, and the result is a member index, not a slot.
    if (syncGroup != -1) {
        COggSyncThread* group = SyncGroup(syncGroup);
        return group ? group->AddMember(sound) : -1;
    }
    int32_t slot = -1;
    COggThread* t = GetChannel(channelId, &slot);
    if (!t) return -1;
    t->Play(slot, sound, loop, startSeconds, tag);
    // This is the slot within the thread, not the channel number: a play on channel 13 of 4
    // threads returns 3.
    return slot;
}

void COggAudio::StopSound(int32_t channelId) {
    int32_t slot = -1;
    if (COggThread* t = GetChannel(channelId, &slot)) t->Stop(slot);
}

void COggAudio::SetTrackPosition(int32_t channelId, float seconds) {
    int32_t slot = -1;
    if (COggThread* t = GetChannel(channelId, &slot)) t->Seek(slot, seconds);
}

void COggAudio::PauseSound(int32_t channelId) {
    ALint state = 0;
    const uint32_t src = Audio_SourceName(channelId);
    alGetSourcei(src, AL_SOURCE_STATE, &state);
    // A source that is already sounding is paused directly. One that is neither playing nor paused
    // may have a play still waiting for its thread, so the pause is handed to the thread instead;
    // a source already paused needs nothing.
    if (state == AL_PLAYING) {
        alSourcePause(src);
    } else if (state != AL_PAUSED) {
        int32_t slot = -1;
        if (COggThread* t = GetChannel(channelId, &slot)) t->SetPaused(slot, true);
    }
}

void COggAudio::ResumeSound(int32_t channelId) {
    ALint state = 0;
    const uint32_t src = Audio_SourceName(channelId);
    alGetSourcei(src, AL_SOURCE_STATE, &state);
    // The mirror of PauseSound: a paused source restarts where it stood, and one that has not
    // begun has its pause flag cleared on the thread.
    if (state == AL_PAUSED) {
        alSourcePlay(src);
    } else if (state != AL_PLAYING) {
        int32_t slot = -1;
        if (COggThread* t = GetChannel(channelId, &slot)) t->SetPaused(slot, false);
    }
}

SOggChannel* COggAudio::FindChannel(int32_t channelId, int32_t syncGroup) {
    if (syncGroup == -1) {
        // Unlike GetChannel, a lookup never starts a thread: a channel whose thread is not running
        // has no record to give, and the result is null.
        if (m_threadCount < 1 || channelId < 0) return nullptr;
        COggThread& t = m_threads[channelId % m_threadCount];
        return t.Created() ? t.Channel(channelId / m_threadCount) : nullptr;
    }
    COggSyncThread* group = SyncGroup(syncGroup);
    if (!group) return nullptr;
    for (int32_t i = 0; i < group->MemberCount(); ++i) {
        SOggChannel* m = group->Member(i);
        if (m && m->channelId == channelId) return m;
    }
    return nullptr;
}

// Tells whether a running thread or group still refers to the sound. Tick asks this before it
// frees a destroyed stream, because a worker may still be reading the path and fields of that
// object.
bool COggAudio::StreamInUse(const CAudioSound* sound) {
    for (int32_t i = 0; i < m_threadCount; ++i) {
        COggThread& t = m_threads[i];
        if (!t.Created()) continue;
        // The lock is held over the whole scan of the thread's slots, so the playing flag and the
        // two sound pointers are compared as one consistent set.
        t.Lock();
        bool used = false;
        for (int32_t j = 0; j < t.ChannelCount() && !used; ++j) {
            const SOggChannel* c = t.Channel(j);
            // A pending play names its sound only in its request.
            used = c->playing.load() && (c->currentSound == sound || c->requestedSound == sound);
        }
        t.Unlock();
        if (used) return true;
    }
    for (COggSyncThread* g : m_groups) {
        if (g && g->Created() && g->Uses(sound)) return true;
    }
    return false;
}

void COggAudio::Tick(AudioTable<CAudioVoice>& voices) {
    for (int32_t i = 0; i < m_threadCount; ++i) {
        COggThread& t = m_threads[i];
        if (!t.Created()) continue;
        t.DrainLog();
        for (int32_t j = 0; j < t.ChannelCount(); ++j) {
            const SOggChannel* c = t.Channel(j);
            // Channel numbers rise with the slot within a thread (1, 5, 9 and so on for thread 1
            // of 4), so the first one beyond the voice table ends the scan.
            if (c->channelId >= voices.Count()) break;
            CAudioVoice* v = voices.Get(c->channelId);
            // Voices that do not play through this layer are left alone: an idle Ogg channel of
            // the same number says nothing about them.
            if (!v || !v->active || !v->viaOgg) continue;
            // EndPlaying clears the flag under the worker's lock, so it is read under the lock
            // too. The voice is released after unlocking, which keeps that work from holding up
            // the decoder.
            t.Lock();
            const bool playing = c->playing.load() != 0;
            t.Unlock();
            if (!playing) Audio_ReleaseVoice(v);
        }
    }
    for (int i = g_Audio.streams.Count() - 1; i >= 0; --i) {
        const CAudioSound* s = g_Audio.streams.Get(i);
        // Destroying a streamed sound only marks it. The object goes here, on the first pass that
        // finds no channel or group using it.
        if (s && s->destroyed && !StreamInUse(s)) g_Audio.streams.Free(i);
    }
    for (size_t i = 0; i < m_groups.size(); ++i) {
        COggSyncThread* g = m_groups[i];
        // Destroying a group empties its slot without shrinking the vector, so the loop's index
        // stays valid and the other groups keep their numbers.
        if (g && g->Created() && g->DrainEnded()) DestroySyncGroup(int32_t(i));
    }
}

void COggAudio::StopAll() {
    // The threads have to quit before the array is deleted, since their workers run on the objects
    // in it.
    for (int32_t i = 0; i < m_threadCount; ++i) m_threads[i].Quit();
    delete[] m_threads;
    m_threads = nullptr;
    m_threadCount = 0;
    for (COggSyncThread*& g : m_groups) {
        delete g;
        g = nullptr;
    }
    m_groups.clear();
}

void COggAudio::StepThreads() {
    for (int32_t i = 0; i < m_threadCount; ++i) {
        if (m_threads[i].Created()) m_threads[i].Step();
    }
    for (COggSyncThread* g : m_groups) {
        if (g && g->Created()) g->Step();
    }
}

// Whole-sound decode and stream info.

uint32_t COggAudio::DecodeSound(CAudioSound* sound) {
    // Decodes compressed data held in memory in one go, on the calling thread, with a temporary
    // channel record in place of a streaming slot. The caller owns the OpenAL buffer that comes
    // back.
    if (!sound || !sound->data || sound->dataLength <= 0) return 0;
    dbg_csol->Output("Decoding ogg %s ...\n", sound->name.c_str());
    SOggChannel record;
    record.currentSound = sound;
    int code = 0;
    if (!record.OpenMemory(nullptr, &code)) {
        dbg_csol->Output("Error %d opening ogg stream for %s\n", code, sound->name.c_str());
        return 0;
    }
    const int channels = record.streamChannels;
    // Samples are 16-bit, so a mono frame takes 2 bytes and anything else is handled as stereo
    // with 4. A mono stream of 44,100 frames is expected to give 88,200 bytes.
    const int frameBytes = channels == 1 ? 2 : 4;
    const int64_t total = record.decoder.PcmTotal();
    const int64_t expected = total * frameBytes;
    // The size comes from the stream: one the data could not hold is refused.
    const int64_t bound = std::min<int64_t>(int64_t(sound->dataLength) * kMaxExpansion, 0x7FFFFFFF);
    // An error code from PcmTotal is negative and fails the first test, so it ends up in the same
    // branch as an oversized stream or a failed allocation. For 1,000 bytes of data the limit is
    // 8,192,000. The 0x7FFFFFFF cap keeps the sizes within the int that Read and OpenAL take.
    uint8_t* block = expected > 0 && expected <= bound ? new (std::nothrow) uint8_t[size_t(expected)] : nullptr;
    if (!block) {
        dbg_csol->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", int(expected),
                         sound->name.c_str());
        return 0;
    }
    int64_t got = 0;
    // A single Read may return less than was asked for, so the loop continues until the block is
    // full, the stream ends or an error comes. A short result is logged, and the part that was
    // decoded is still uploaded.
    while (got < expected) {
        const long r = record.decoder.Read(block + got, int(expected - got));
        if (r < 0) {
            dbg_csol->Output("ov_read error: %d\n", int(r));
            break;
        }
        if (r == 0) break;
        got += r;
    }
    if (got != expected) {
        dbg_csol->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int(got), int(expected));
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, Ogg_Format(channels), block, ALsizei(got), record.streamRate);
    Audio_CheckError("DecompressOgg: alBufferData");
    // alBufferData copies the samples, so the block can go as soon as it returns.
    delete[] block;
    record.decoder.Close();
    return buffer;
}

void COggAudio::GetStreamInfo(CAudioSound* sound) {
    if (!sound) return;
    // Fills the path for later plays as well as for this call. The early returns below leave the
    // sound's length, rate and channels as they were.
    if (sound->streamed && sound->filePath.empty()) ResolveFile(sound);
    SOggChannel record;
    record.currentSound = sound;
    if (!sound->streamed) {
        if (!record.OpenMemory(nullptr)) return;
    } else {
        // Reached with an empty path only when ResolveFile found nothing; the name is mapped again
        // so that the message can show where the file was looked for.
        if (sound->filePath.empty()) {
            const std::string mapped = LoadSave_MapReadName(sound->name.c_str());
            if (!File_Exists(mapped)) {
                dbg_csol->Output("can't find file for %s at %s\n", sound->name.c_str(), mapped.c_str());
                return;
            }
            sound->filePath = mapped;
        }
        if (!record.OpenFile(sound->filePath.c_str(), nullptr)) return;
    }
    const int64_t total = record.decoder.PcmTotal();
    sound->totalSamples = total;
    sound->sampleRate = record.streamRate;
    sound->channels = record.streamChannels;
    // Length is in seconds: 88,200 samples at 44,100 Hz give 2.0. An unknown total or a rate that
    // is not positive gives 0 and avoids the division.
    sound->length = total == kOggInvalidArgument || record.streamRate <= 0 ? 0.0f : float(total) / float(record.streamRate);
    record.decoder.Close();
}

// Sync groups.

COggSyncThread* COggAudio::SyncGroup(int32_t index) {
    if (index < 0 || size_t(index) >= m_groups.size()) return nullptr;
    COggSyncThread* g = m_groups[size_t(index)];
    // A group whose Init did not succeed keeps its slot but reads as null here, so the start,
    // stop, pause and position calls pass over it.
    return g && g->Created() ? g : nullptr;
}

int32_t COggAudio::CreateSyncGroup(bool loop) {
    size_t index = 0;
    while (index < m_groups.size() && m_groups[index]) ++index;
    if (index == m_groups.size()) {
        if (m_groups.size() == m_groups.capacity()) m_groups.reserve(m_groups.capacity() + 8);
        m_groups.push_back(nullptr);
    }
    auto* g = new COggSyncThread(loop);
    m_groups[index] = g;
    // Four stands in for the thread count when Init has not run. The index is returned whatever
    // Init did, and the caller gives it back through DestroySyncGroup.
    g->Init(int32_t(index), m_threadCount > 0 ? m_threadCount : 4, m_channelsPerThread);
    return int32_t(index);
}

void COggAudio::DestroySyncGroup(int32_t index) {
    // Tests the slot itself, not SyncGroup, so that a group that was never fully created can still
    // be deleted.
    if (index < 0 || size_t(index) >= m_groups.size() || !m_groups[size_t(index)]) return;
    delete m_groups[size_t(index)];
    m_groups[size_t(index)] = nullptr;
}

void COggAudio::StartSyncGroup(int32_t index) {
    if (COggSyncThread* g = SyncGroup(index)) g->Play();
}
void COggAudio::StopSyncGroup(int32_t index) {
    if (COggSyncThread* g = SyncGroup(index)) g->Stop();
}
void COggAudio::PauseSyncGroup(int32_t index) {
    if (COggSyncThread* g = SyncGroup(index)) g->Pause();
}
void COggAudio::ResumeSyncGroup(int32_t index) {
    if (COggSyncThread* g = SyncGroup(index)) g->Resume();
}

bool COggAudio::SyncGroupIsPlaying(int32_t index) {
    COggSyncThread* g = SyncGroup(index);
    return g && g->Playing();
}

namespace {

// The first member's sound, read under the group's lock.
CAudioSound* FirstSound(COggSyncThread* g) {
    g->Lock();
    SOggChannel* m = g->Member(0);
    CAudioSound* s = m ? m->requestedSound : nullptr;
    g->Unlock();
    return s;
}

int32_t RateOf(CAudioSound* s) {
    if (!s) return 44100;
    // Stream info is read on first need, which may open a file, so callers do this outside the
    // group's lock. The rate can still be zero afterwards if the stream could not be opened.
    if (s->sampleRate <= 0) Audio_Ogg().GetStreamInfo(s);
    return s->sampleRate;
}

}  // namespace

float COggAudio::SyncGroupGetTrackPos(int32_t index) {
    COggSyncThread* g = SyncGroup(index);
    if (!g) return -1.0f;
    const int32_t rate = RateOf(FirstSound(g));
    ALint offset = 0;
    alGetSourcei(g->Source(), AL_SAMPLE_OFFSET, &offset);
    if (rate <= 0) return 0.0f;
    // OpenAL counts the offset from the start of the buffers now queued, so the group's
    // QueuedPosition is added: offset 4,410 and position 44,100 at 44,100 Hz give 1.1 seconds. No
    // group gives -1, an unknown rate 0.
    return float(offset + g->QueuedPosition()) / float(rate);
}

void COggAudio::DebugOutput() {
    if (m_debugGroup == -1) return;
    const AudioDebugDraw& d = Audio_DebugDraw();
    const float h = d.lineHeight();
    constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
    char line[512];
    COggSyncThread* g = SyncGroup(m_debugGroup);
    if (!g) {
        std::snprintf(line, sizeof line, "Audio Sync Count %d", int(m_groups.size()));
        d.text(10, 100, kBlack, kWhite, line);
        return;
    }
    const int32_t members = std::min(g->MemberCount(), g->Capacity());
    std::snprintf(line, sizeof line, "Audio Sync Count %d Debug %d, %d channels, %d fails", int(m_groups.size()),
                  m_debugGroup, members, g->Restarts());
    d.text(10, 100, kBlack, kWhite, line);
    ALint queued = 0, offset = 0, state = 0;
    alGetSourcei(g->Source(), AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(g->Source(), AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(g->Source(), AL_SOURCE_STATE, &state);
    CAudioSound* first = FirstSound(g);
    const int channels = first ? first->channels : 1;
    const float barY = 100 + 2 * h;
    for (ALint i = 0; i < queued; ++i) d.rect(10 + 105.0f * float(i), barY, 100, h, kWhite);
    // Places the play mark on a scale of 100 pixels per 16,384 bytes of 16-bit samples. A mono
    // offset of 4,096 frames is 8,192 bytes and lands at 50 pixels; in stereo 2,048 frames do.
    if (queued > 0) d.rect(10 + float(offset) * 100.0f * 2.0f * float(channels) / 16384.0f, barY, 1, h, 0xFF0000FFu);
    std::snprintf(line, sizeof line, "%d buffers queued", int(queued));
    d.text(10, barY, kBlack, kWhite, line);
    const int64_t position = g->DecodePosition();
    for (int32_t i = 0; i < members; ++i) {
        g->Lock();
        SOggChannel* m = g->Member(i);
        CAudioSound* s = m->requestedSound;
        const int64_t length = m->lengthSamples;
        g->Unlock();
        const int64_t total = state == AL_INITIAL ? 0 : length;
        uint32_t colour = s && s->gain > 0.01f ? 0xFF00FF00u : 0xFF0000FFu;
        // The source states override the gain colour chosen above, so the audible or silent colour
        // shows only while the source is playing.
        if (state == AL_INITIAL) colour = 0xFF00FFFFu;
        if (state == AL_PAUSED) colour = 0xFFFF0000u;
        if (state == AL_STOPPED) colour = 0xFFFF00FFu;
        const int32_t rate = RateOf(s);  // fills the channel count too
        // The last number is the place within the member's own loop: a decode position of 100,000
        // in a length of 44,100 shows 11,800. The length test avoids a remainder by zero.
        std::snprintf(line, sizeof line, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", int(i),
                      s ? s->name.c_str() : "NULL", static_cast<long long>(total), s ? s->channels : 1, rate,
                      static_cast<long long>(length), static_cast<long long>(length > 0 ? position % length : 0));
        d.text(10, 100 + (4 + float(i)) * h, kBlack, colour, line);
    }
}
