/*
 * Keeps the Vorbis decoder's file object behind a private pointer, so users of the header need
 * none of its types. Both open calls first close what was open, and m_open then decides whether a
 * request reaches the decoder. One object can therefore be opened again and again.
 */
#include "platform/ogg/ogg_decoder.h"

#include <tremor/ivorbisfile.h>

#include <cstdio>
#include <type_traits>

static_assert(std::is_same_v<ogg_int64_t, int64_t>, "the callbacks pass 64-bit offsets as the decoder does");

struct OggDecoder::State {
    OggVorbis_File file{};
};

OggDecoder::OggDecoder() : m_state(new State) {}

OggDecoder::~OggDecoder() {
    // Must come before the delete: ov_clear works on the object inside State and closes its
    // source.
    Close();
    delete m_state;
}

int OggDecoder::OpenCallbacks(void* source, const OggCallbacks& callbacks) {
    Close();
    // After a successful open, Close reaches the caller's close callback through ov_clear.
    const ov_callbacks cb{callbacks.read, callbacks.seek, callbacks.close, callbacks.tell};
    const int result = ov_open_callbacks(source, &m_state->file, nullptr, 0, cb);
    m_open = result == 0;
    return result;
}

int OggDecoder::OpenFile(const char* path) {
    Close();
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    // A null path ends here too. The code is positive, so it cannot be mistaken for the decoder's
    // negative ones.
    if (!f) return kOggNoFile;
    const int result = ov_open(f, &m_state->file, nullptr, 0);
    if (result != 0) {
        // A failed open leaves the file with its caller.
        std::fclose(f);
        return result;
    }
    // From here the decoder owns the FILE and ov_clear closes it; another fclose would close it
    // twice.
    m_open = true;
    return 0;
}

void OggDecoder::Close() {
    if (!m_open) return;
    ov_clear(&m_state->file);
    m_open = false;
}

int OggDecoder::Channels() const {
    const vorbis_info* info = m_open ? ov_info(&m_state->file, -1) : nullptr;
    return info ? info->channels : 0;
}

int OggDecoder::Rate() const {
    const vorbis_info* info = m_open ? ov_info(&m_state->file, -1) : nullptr;
    return info ? int(info->rate) : 0;
}

int64_t OggDecoder::PcmTotal() { return m_open ? ov_pcm_total(&m_state->file, -1) : kOggInvalidArgument; }
int64_t OggDecoder::PcmTell() { return m_open ? ov_pcm_tell(&m_state->file) : kOggInvalidArgument; }
int OggDecoder::PcmSeek(int64_t frame) { return m_open ? ov_pcm_seek(&m_state->file, frame) : kOggInvalidArgument; }
int OggDecoder::RawSeek(int64_t byte) { return m_open ? ov_raw_seek(&m_state->file, byte) : kOggInvalidArgument; }
// The integer decoder takes whole milliseconds here, unlike the floating-point library, which
// takes seconds.
int OggDecoder::TimeSeek(int64_t ms) { return m_open ? ov_time_seek(&m_state->file, ms) : kOggInvalidArgument; }

long OggDecoder::Read(void* buffer, int length) {
    if (!m_open) return kOggInvalidArgument;
    int bitstream = 0;
    // One call may give fewer bytes than asked, so callers loop until 0. The link number is
    // dropped, so a change of channels or rate shows only through Channels and Rate.
    return ov_read(&m_state->file, static_cast<char*>(buffer), length, &bitstream);
}
