// RIFF WAVE files of PCM samples, for the sounds of written data files.
#pragma once

#include <cstdint>
#include <vector>

namespace qbw {

// A complete file: the "RIFF"/"WAVE" header, a 16-byte "fmt " chunk (PCM)
// and a "data" chunk holding the samples as given (8-bit samples unsigned,
// 16-bit little-endian signed, channels interleaved).
std::vector<uint8_t> WavFile(uint32_t rate, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& samples);

// frames frames of a quiet square wave of about 440 Hz.
std::vector<uint8_t> ToneWav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames);

}  // namespace qbw
