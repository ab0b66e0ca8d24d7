// Recording against a fake capture device: the device list and its info
// maps, starting and stopping recorders, and delivery by event 73 once more
// than a tenth of a second has been captured.
#include <AL/al.h>

#include "audio/audio_fixture.h"
#include "runner/audio/recording.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"

namespace audiotest {
namespace {

// Three capture devices; "Broken" never opens. Each open device captures
// 16,000 samples a second of a 60-frame-a-second clock the test advances.
struct FakeDevice {
    // Name, rate, format and buffer size are kept as the open call gave them, so that a test can
    // check what was asked of the device.
    std::string name;
    uint32_t rate = 0;
    int32_t format = 0, bufferSamples = 0;
    bool started = false;
    // Samples already handed out. What is still waiting is Captured() less this number.
    int64_t taken = 0;
};
// Holds the devices that are open now. The close function removes a device from here before
// deleting it, so the list has no dead pointers.
std::vector<FakeDevice*> g_open;
std::vector<std::string> g_closed;
int g_frame = 0;

// The cast comes first so that the product is formed in 64 bits. The division cuts: frame 1 gives
// 266 samples, frame 6 exactly 1,600 and frame 7 1,866.
int64_t Captured() { return int64_t(g_frame) * 16000 / 60; }

// Stands in for the capture functions of OpenAL. The names follow its list format, each ended by a
// zero and the list by one more, which here is the literal's own terminator.
const CaptureDevices kFake{
    [] { return "Mic A\0USB B\0Broken\0"; },
    [](const char* name, uint32_t rate, int32_t format, int32_t samples) -> void* {
        if (std::string(name) == "Broken") return nullptr;
        g_open.push_back(new FakeDevice{name, rate, format, samples});
        return g_open.back();
    },
    [](void* d) { static_cast<FakeDevice*>(d)->started = true; },
    [](void* d) { static_cast<FakeDevice*>(d)->started = false; },
    [](void* d) {
        FakeDevice* f = static_cast<FakeDevice*>(d);
        g_closed.push_back(f->name);
        std::erase(g_open, f);
        delete f;
    },
    [](void* d) { return int32_t(Captured() - static_cast<FakeDevice*>(d)->taken); },
    [](void* d, void* out, int32_t samples) {
        FakeDevice* f = static_cast<FakeDevice*>(d);
        int16_t* s = static_cast<int16_t*>(out);
        // Each sample holds its own place in the recording, so a lost, repeated or misplaced
        // sample shows up as a wrong value.
        for (int32_t i = 0; i < samples; ++i) s[i] = int16_t(f->taken + i);
        f->taken += samples;
    },
};

class RecordingTest : public AudioTest {
protected:
    // The clock goes back to 0 for every test, because a new device has taken nothing and would
    // otherwise find old samples waiting.
    void SetUp() override {
        AudioTest::SetUp();
        Audio_SetCaptureDevices(&kFake);
        g_closed.clear();
        g_frame = 0;
    }
    // The base class goes first because its shut-down is what should close the recorders. Devices
    // left after that are deleted here, so that one failure does not spill into the next test.
    void TearDown() override {
        AudioTest::TearDown();
        EXPECT_TRUE(g_open.empty()) << "shut-down closes every recorder";
        for (FakeDevice* d : g_open) delete d;
        g_open.clear();
    }
    static std::string MapText(int32_t map, const char* key) {
        return libtest::Text("ds_map_find_value", {valuetest::Real(map), valuetest::Str(key)});
    }
};

TEST_F(RecordingTest, TheDeviceListAndEachDevicesFixedFormat) {
    Begin();
    // "Broken" is counted too: a device is listed without being opened, and its fault shows only
    // when recording starts.
    EXPECT_EQ(Audio_GetRecorderCount(), 3);
    const int32_t map = Audio_GetRecorderInfo(1);
    ASSERT_GE(map, 0);
    EXPECT_EQ(libtest::Number("ds_map_size", {valuetest::Real(map)}), 5);
    EXPECT_EQ(MapText(map, "name"), "USB B");
    EXPECT_EQ(MapNumber(map, "index"), 1);
    EXPECT_EQ(MapNumber(map, "data_format"), 4);
    EXPECT_EQ(MapNumber(map, "sample_rate"), 16000);
    EXPECT_EQ(MapNumber(map, "channels"), 0);
    TakeLog();
    // Indexes run from 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(Audio_GetRecorderInfo(3), -1);
    EXPECT_EQ(Audio_GetRecorderInfo(-1), -1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"audio_get_recorder_info: device 3 not available",
                                                   "audio_get_recorder_info: device -1 not available"}));
    EXPECT_EQ(Num("audio_get_recorder_count"), 3) << "through the registry";
    EXPECT_EQ(MapText(int32_t(Num("audio_get_recorder_info", {0})), "name"), "Mic A");
}

// Starting takes a device index and returns a recorder index, and the two need not agree: device 1
// becomes recorder 0 here and device 0 becomes recorder 1. Stopping takes the recorder index.
TEST_F(RecordingTest, StartingAndStoppingRecorders) {
    Begin();
    Audio_GetRecorderCount();
    TakeLog();
    EXPECT_EQ(Audio_StartRecording(1), 0);
    ASSERT_EQ(g_open.size(), 1u);
    EXPECT_EQ(g_open[0]->name, "USB B");
    EXPECT_EQ(g_open[0]->rate, 16000u);
    EXPECT_EQ(g_open[0]->format, AL_FORMAT_MONO16);
    // Room for 32,000 samples is two seconds at 16,000 a second, far more than the tenth of a
    // second after which they are collected.
    EXPECT_EQ(g_open[0]->bufferSamples, 32000);
    EXPECT_TRUE(g_open[0]->started);
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_EQ(Audio_StartRecording(0), 1);
    EXPECT_EQ(Audio_StartRecording(2), -1);
    EXPECT_EQ(Audio_StartRecording(3), -1);
    // Recorder 0 is the one on device 1, so it is "USB B" that closes.
    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(g_closed, std::vector<std::string>{"USB B"});
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_EQ(Audio_StopRecording(7), -1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"audio_start_recording: device 1 already recording",
                                                   "audio_start_recording : Unable to open recording device 'Broken'",
                                                   "audio_start_recording: device 3 out of range",
                                                   "audio_stop_recording : recorder 0 is not currently recording",
                                                   "audio_stop_recording : recorder 7 is not currently recording"}));
    EXPECT_EQ(Audio_StartRecording(0), -1) << "already recording on recorder 1";
    EXPECT_EQ(Audio_StartRecording(1), 0) << "the emptied slot is taken again";
    Audio_SetEnabled(false);
    // Recorder 1 is still running from before, and a script must be able to end it after audio is
    // switched off.
    EXPECT_EQ(Num("audio_stop_recording", {1}), 0) << "stopping runs even with audio off";
    Audio_SetEnabled(true);
}

// A delivery takes all that is waiting, so its size follows the rounding of the clock. Frame 7 has
// 1,866 samples, 3,732 bytes. At frame 13 there are 3,466 - 1,866 = 1,600, which is not enough,
// and frame 14 brings 1,867, or 3,734 bytes.
TEST_F(RecordingTest, AtSixtyFramesASecondADeliveryComesEverySeventhFrame) {
    Begin();
    Audio_GetRecorderCount();
    ASSERT_EQ(Audio_StartRecording(0), 0);
    std::vector<std::pair<int, int>> deliveries;  // frame, data_len
    size_t seen = 0;
    // The loop counts with the global clock itself, so each turn lets the device capture one more
    // frame before the tick looks at it.
    for (g_frame = 1; g_frame <= 30; ++g_frame) {
        SoundTick();
        const auto events = Events();
        // Events() returns everything posted so far, so seen carries over from frame to frame and
        // each event is checked once, in the frame that brought it.
        for (; seen < events.size(); ++seen) {
            const auto [event, map] = events[seen];
            EXPECT_EQ(event, 73);
            EXPECT_EQ(libtest::Number("ds_map_size", {valuetest::Real(map)}), 3);
            EXPECT_EQ(MapNumber(map, "channel_index"), 0);
            const int len = int(MapNumber(map, "data_len"));
            const IBuffer* b = Buffer_Get(int32_t(MapNumber(map, "buffer_id")));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->m_usedSize, len);
            EXPECT_EQ(b->m_kind, BUFFER_FAST);
            deliveries.emplace_back(g_frame, len);
        }
    }
    // Six frames hold exactly 1,600 samples, which is not more than a tenth of a second.
    EXPECT_EQ(deliveries, (std::vector<std::pair<int, int>>{{7, 3732}, {14, 3734}, {21, 3734}, {28, 3732}}));
    const auto events = Events();
    const IBuffer* first = Buffer_Get(int32_t(MapNumber(events[0].second, "buffer_id")));
    const int16_t* samples = reinterpret_cast<const int16_t*>(first->m_pData);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1865], 1865) << "the samples the device gave, in order";
    const IBuffer* second = Buffer_Get(int32_t(MapNumber(events[1].second, "buffer_id")));
    // The first delivery ended with sample 1865, so nothing is lost or repeated between the two.
    EXPECT_EQ(reinterpret_cast<const int16_t*>(second->m_pData)[0], 1866);
    // The buffer ids are read from the event maps before the clean-up, which takes the buffers
    // away.
    std::vector<int32_t> buffers;
    for (const auto& [event, map] : events) buffers.push_back(int32_t(MapNumber(map, "buffer_id")));
    DropEvents();  // each event's clean-up, as the async stage runs it after the event
    for (const int32_t b : buffers) EXPECT_EQ(Buffer_Get(b), nullptr) << "buffer " << b << " goes with its event";
}

}  // namespace
}  // namespace audiotest
