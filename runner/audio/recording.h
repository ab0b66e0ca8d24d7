// Recording from the capture devices OpenAL reports, at one fixed format
// (16,000 samples per second, mono, signed 16-bit), delivered to the scripts
// in buffers by event 73 from the audio tick.
#pragma once

#include <cstdint>
#include <string>

// The capture calls, one seam so that tests can stand a fake device in for
// OpenAL's (the null back end has none). The default calls alcCapture*.
struct CaptureDevices {
    // The names one after another, each ended by a zero, the list by an empty
    // name; null when there are none.
    const char* (*deviceList)() = nullptr;
    // Null when the device cannot be opened.
    void* (*open)(const char* name, uint32_t rate, int32_t format, int32_t bufferSamples) = nullptr;
    void (*start)(void* device) = nullptr;
    void (*stop)(void* device) = nullptr;
    void (*close)(void* device) = nullptr;
    int32_t (*available)(void* device) = nullptr;
    void (*take)(void* device, void* out, int32_t samples) = nullptr;
};
// Null restores OpenAL's capture.
void Audio_SetCaptureDevices(const CaptureDevices* devices);

constexpr int32_t kCaptureRate = 16000;

struct RecordingRecord {
    int32_t sampleRate = 0;
    int32_t format = 0;
    std::string deviceName;
    bool recording = false;
    void* device = nullptr;
};

int32_t Audio_EnumerateCaptureDevices();
void Audio_ClearCaptureDevices();
void Audio_AddCaptureDevice(const char* name);
int32_t Audio_GetRecorderCount();
// A new ds_map describing the device, or -1.
int32_t Audio_GetRecorderInfo(int32_t deviceIndex);
int32_t Audio_StartRecording(int32_t deviceIndex);
int32_t Audio_StopRecording(int32_t recorderIndex);
RecordingRecord* Audio_GetRecording(int32_t recorderIndex);

// In the audio tick: what each recorder captured since its last delivery,
// once there is more than a tenth of a second of it.
void Audio_DeliverRecordings();
// Shut-down: every recorder stops and its device closes.
void Audio_StopAllRecordings();
