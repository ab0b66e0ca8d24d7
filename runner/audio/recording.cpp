/*
 * Lists the capture devices, records from them and passes the samples to scripts. Enumeration
 * fills a list of names, and a device index means a place in that list. Starting a recording opens
 * the named device and keeps it in a recorder slot, whose number is what stopping and delivery
 * work with. The tick then moves waiting samples from each recording device into a new buffer and
 * posts it. Each device call goes through the current capture table.
 */
#include "runner/audio/recording.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <vector>

#include "runner/audio/audio_system.h"
#include "runner/audio/audio_table.h"
#include "runner/core/console.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"

namespace {

const char* AlcDeviceList() { return alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER); }
void* AlcOpen(const char* name, uint32_t rate, int32_t format, int32_t bufferSamples) {
    return alcCaptureOpenDevice(name, rate, format, bufferSamples);
}
void AlcStart(void* d) { alcCaptureStart(static_cast<ALCdevice*>(d)); }
void AlcStop(void* d) { alcCaptureStop(static_cast<ALCdevice*>(d)); }
void AlcClose(void* d) { alcCaptureCloseDevice(static_cast<ALCdevice*>(d)); }
// Stays 0 if the query writes nothing, so the tick then sees no samples to deliver.
int32_t AlcAvailable(void* d) {
    ALCint samples = 0;
    alcGetIntegerv(static_cast<ALCdevice*>(d), ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples;
}
void AlcTake(void* d, void* out, int32_t samples) { alcCaptureSamples(static_cast<ALCdevice*>(d), out, samples); }

const CaptureDevices kAlcCapture{AlcDeviceList, AlcOpen, AlcStart, AlcStop, AlcClose, AlcAvailable, AlcTake};
const CaptureDevices* g_capture = &kAlcCapture;

// Owns copies of the names, so nothing here depends on how long OpenAL keeps its list.
std::vector<std::string> g_devices;
AudioTable<RecordingRecord> g_recorders;

// The slot must hold a record. The device is stopped and closed first because its handle is read
// from that record.
void CloseRecorder(int slot) {
    RecordingRecord* r = g_recorders.Get(slot);
    g_capture->stop(r->device);
    g_capture->close(r->device);
    g_recorders.Free(slot);
}

}  // namespace

// Switch tables only while no recorder is open: an open device's handle is passed to whichever
// table is current.
void Audio_SetCaptureDevices(const CaptureDevices* devices) { g_capture = devices ? devices : &kAlcCapture; }

void Audio_ClearCaptureDevices() { g_devices.clear(); }
void Audio_AddCaptureDevice(const char* name) { g_devices.emplace_back(name); }

int32_t Audio_EnumerateCaptureDevices() {
    Audio_ClearCaptureDevices();
    const char* name = g_capture->deviceList();
    int32_t found = 0;
    // Steps over each name and its zero. For "Mic", "Line" and the empty name, the offsets are 0,
    // 4 and 9, and the walk ends at 9 with 2 found.
    for (; name && *name; name += std::char_traits<char>::length(name) + 1) {
        Audio_AddCaptureDevice(name);
        ++found;
    }
    return found;
}

// Counting rebuilds the list, so device indices from an earlier count may then name other devices.
int32_t Audio_GetRecorderCount() { return Audio_EnumerateCaptureDevices(); }

int32_t Audio_GetRecorderInfo(int32_t index) {
    if (index < 0 || size_t(index) >= g_devices.size()) {
        dbg_csol->Output("audio_get_recorder_info: device %d not available\n", index);
        return -1;
    }
    const std::string& name = g_devices[size_t(index)];
    if (name.empty()) {
        dbg_csol->Output("audio_get_recorder_info: device %d no longer attached\n", index);
        return -1;
    }
    // The format 4 and channels 0 equal kBufferS16 and kAudioMono in play_queue.h.
    const AsyncMapValue values[] = {{"name", name.c_str(), 0},
                                    {"index", nullptr, double(index)},
                                    {"data_format", nullptr, 4},
                                    {"sample_rate", nullptr, double(kCaptureRate)},
                                    {"channels", nullptr, 0}};
    return Async_CreateMap(values, 5);
}

int32_t Audio_StartRecording(int32_t index) {
    if (index < 0 || size_t(index) >= g_devices.size()) {
        dbg_csol->Output("audio_start_recording: device %d out of range\n", index);
        return -1;
    }
    const std::string name = g_devices[size_t(index)];
    if (name.empty()) {
        dbg_csol->Output("audio_start_recording: device %d not available\n", index);
        return -1;
    }
    int slot = -1;
    // Matches by name rather than index, since a new enumeration can move a device that is already
    // open.
    for (int i = 0; i < g_recorders.Count(); ++i) {
        const RecordingRecord* r = g_recorders.Get(i);
        if (r && r->deviceName == name) {
            slot = i;
            break;
        }
    }
    if (slot >= 0 && g_recorders.Get(slot)->recording) {
        dbg_csol->Output("audio_start_recording: device %d already recording\n", index);
        return -1;
    }
    if (slot < 0) {
        // The capture buffer is sized in samples: 2 * 16000 = 32000, which is two seconds. A slot
        // is taken only once the device has opened, so a failed open leaves none behind.
        void* device = g_capture->open(name.c_str(), kCaptureRate, AL_FORMAT_MONO16, 2 * kCaptureRate);
        Audio_CheckError("alcCaptureOpenDevice");
        if (!device) {
            dbg_csol->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
            return -1;
        }
        slot = g_recorders.TakeSlot(1);
        RecordingRecord* r = new RecordingRecord;
        r->sampleRate = kCaptureRate;
        r->format = AL_FORMAT_MONO16;
        r->deviceName = name;
        r->device = device;
        g_recorders.Set(slot, r);
    }
    RecordingRecord* r = g_recorders.Get(slot);
    g_capture->start(r->device);
    Audio_CheckError("alcCaptureStart");
    r->recording = true;
    return slot;
}

// Takes the slot number that starting returned, not a device index. Samples not yet delivered are
// dropped with the device.
int32_t Audio_StopRecording(int32_t recorder) {
    const RecordingRecord* r = g_recorders.Get(recorder);
    if (!r || !r->recording) {
        dbg_csol->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    CloseRecorder(recorder);
    return 0;
}

RecordingRecord* Audio_GetRecording(int32_t recorder) { return g_recorders.Get(recorder); }

void Audio_DeliverRecordings() {
    for (int k = 0; k < g_recorders.Count(); ++k) {
        RecordingRecord* r = g_recorders.Get(k);
        if (!r || !r->recording) continue;
        int32_t samples = g_capture->available(r->device);
        // Divides as double, since whole-number division would give 0 below a full second. 1600
        // samples make exactly 0.1 and wait in the device for a later tick; 1601 are delivered.
        if (double(samples) / r->sampleRate <= 0.1) continue;
        // The capture buffer holds two seconds; a device never reports more.
        if (samples > 2 * kCaptureRate) samples = 2 * kCaptureRate;
        // Mono 16-bit samples take two bytes each, so 1601 samples need 3202 bytes.
        const int32_t bytes = samples * 2;
        const int32_t index = Buffer_Create(bytes, BUFFER_FAST, 0);
        IBuffer* b = Buffer_Get(index);
        // Leaving before the take keeps the samples in the device for the next tick.
        if (!b) continue;
        g_capture->take(r->device, b->m_pData, samples);
        b->m_usedSize = bytes < b->m_size ? bytes : b->m_size;
        // The channel_index is the recorder's slot, so a script can match the data to the number
        // it got when starting.
        const AsyncMapValue values[] = {{"buffer_id", nullptr, double(index)},
                                        {"channel_index", nullptr, double(k)},
                                        {"data_len", nullptr, double(bytes)}};
        Async_PostMapEventWithBuffer(Async_CreateMap(values, 3), index, 73);
    }
}

void Audio_StopAllRecordings() {
    for (int k = 0; k < g_recorders.Count(); ++k) {
        if (g_recorders.Get(k)) CloseRecorder(k);
    }
    g_recorders.Clear();
}
