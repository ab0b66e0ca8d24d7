// The test tones (written at build time by the stand-in encoder; see
// QB_TEST_OGGS in the top CMakeLists.txt) and an audio test whose Ogg threads
// run only when the test steps them.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "runner/audio/ogg_audio.h"
#include "runner/audio/ogg_channel.h"

namespace audiotest {

// Tones: name, channels, rate, frames.
struct OggTone {
    const char* name;
    int channels, rate, frames;
};
constexpr OggTone kMono{"mono_22050", 1, 22050, 11025};
constexpr OggTone kStereo{"stereo_44100", 2, 44100, 22050};
constexpr OggTone kThree{"three_8000", 3, 8000, 4000};
constexpr OggTone kShortStereo{"short_stereo", 2, 22050, 1500};
constexpr OggTone kLongMono{"long_mono", 1, 22050, 66150};
constexpr OggTone kMusicTone{"music_44100", 2, 44100, 441000};

inline std::string OggPath(const OggTone& t) { return std::string(QB_TEST_OGG_DIR) + "/" + t.name + ".ogg"; }
std::vector<uint8_t> OggBytes(const OggTone& t);

class OggTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        Ogg_SetThreadMode(OggThreadMode::kStepped);
    }
    void TearDown() override {
        AudioTest::TearDown();
        Ogg_SetThreadMode(OggThreadMode::kThreads);
    }
    // One pass of every created streaming thread and sync group.
    static void Step() { Audio_Ogg().StepThreads(); }
    // Copies a tone into the game folder under name.
    void PlaceFile(const OggTone& t, const std::string& name);
};

}  // namespace audiotest
