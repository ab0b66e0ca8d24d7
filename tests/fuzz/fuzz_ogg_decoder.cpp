// Feeds mutated Ogg data to the decoder through the layer's memory callbacks,
// as the whole-sound decode and the streaming channels open it: open, the
// stream's total, reads of whole blocks with and without looping, and seeks.
// Nothing may read outside the input, and no loop may run without end.
#include <cstddef>
#include <cstdint>

#include "runner/audio/audio_sound.h"
#include "runner/audio/ogg_channel.h"

namespace {

// The channel logs into a worker; its pass is never run here.
class Log : public COggWorker {
    Pass RunPass() override { return Pass::kLeave; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CAudioSound sound;
    sound.data = data;
    sound.dataLength = int32_t(size);
    SOggChannel channel;
    channel.currentSound = &sound;
    static uint8_t block[2 * kOggHalfBytes];
    channel.half[0] = block;
    channel.half[1] = block + kOggHalfBytes;
    Log log;
    if (!channel.OpenMemory(&log)) return 0;
    const int64_t total = channel.decoder.PcmTotal();
    // A bounded number of blocks: a looping read must still end each block.
    for (int i = 0; i < 64; ++i) {
        const int32_t bytes = channel.DecodeHalf(&log, i % 2 == 1);
        if (bytes < 0 || bytes > kOggHalfBytes) __builtin_trap();
        channel.currentHalf ^= 1;
        if (bytes == 0 && i % 2 == 0) break;
    }
    if (total > 0) channel.decoder.PcmSeek(total / 2);
    channel.decoder.TimeSeek(1);
    channel.decoder.RawSeek(0);
    channel.DecodeHalf(&log, true);
    // The channel does not own the block.
    channel.half[0] = channel.half[1] = nullptr;
    return 0;
}
