/*
 * Builds uncompressed WAV files in memory: ToneWav makes the samples of a square wave and passes
 * them to WavFile, which puts the 44-byte header in front.
 */
#include "tools/wav_file.h"

namespace qbw {

std::vector<uint8_t> WavFile(uint32_t rate, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> wav;
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) wav.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto u16 = [&](uint16_t v) {
        wav.push_back(static_cast<uint8_t>(v));
        wav.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int k = 0; k < 4; ++k) wav.push_back(static_cast<uint8_t>(t[k]));
    };
    const uint16_t block = static_cast<uint16_t>(channels * (bits / 8));
    tag("RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the data
    // chunk's head, then the samples.
    u32(static_cast<uint32_t>(36 + samples.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(channels);
    u32(rate);
    u32(rate * block);
    u16(block);
    u16(bits);
    tag("data");
    u32(static_cast<uint32_t>(samples.size()));
    wav.insert(wav.end(), samples.begin(), samples.end());
    return wav;
}

std::vector<uint8_t> ToneWav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames) {
    // Half a period of about 440 Hz, in frames: 44100 / 880 = 50. Rates below 880 get 1, which
    // keeps f / half from dividing by zero.
    const uint32_t half = rate / 880 ? rate / 880 : 1;
    std::vector<uint8_t> samples;
    for (uint32_t f = 0; f < frames; ++f) {
        const bool high = (f / half) % 2 == 0;
        for (uint16_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit samples are unsigned around 128, so 16 either side is as loud as 4096
                // either side of zero in 16 bits.
                samples.push_back(high ? 144 : 112);
            } else {
                const int16_t v = high ? 4096 : -4096;
                samples.push_back(static_cast<uint8_t>(v));
                samples.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
            }
        }
    }
    return WavFile(rate, channels, bits, samples);
}

}  // namespace qbw
