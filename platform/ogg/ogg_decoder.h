// One Ogg Vorbis stream decoded to signed 16-bit little-endian samples,
// channels interleaved: opened over the caller's read callbacks or over a
// file. The decoder itself is the system's (the integer Vorbis decoder); this
// is the runner's only way to it.
#pragma once

#include <cstddef>
#include <cstdint>

// The decoder's callbacks, in its order; source is what OpenCallbacks was given.
struct OggCallbacks {
    size_t (*read)(void* destination, size_t size, size_t count, void* source);
    int (*seek)(void* source, int64_t offset, int whence);
    int (*close)(void* source);
    long (*tell)(void* source);
};

// The decoder's answer for a request it cannot meet on this stream (an
// unseekable stream's total, for one).
constexpr int kOggInvalidArgument = -131;
// OpenFile's answer when the file cannot be opened at all.
constexpr int kOggNoFile = 1;

class OggDecoder {
public:
    OggDecoder();
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // 0 when open; otherwise the decoder's code and nothing stays open.
    int OpenCallbacks(void* source, const OggCallbacks& callbacks);
    // Opens path for reading and hands the file to the decoder: 0, kOggNoFile,
    // or the decoder's code (the file is closed again).
    int OpenFile(const char* path);
    bool IsOpen() const { return m_open; }
    void Close();

    // Of the current link; 0 while closed.
    int Channels() const;
    int Rate() const;
    // Sample frames of every link; kOggInvalidArgument when it cannot be known.
    int64_t PcmTotal();
    int64_t PcmTell();
    int PcmSeek(int64_t frame);
    int RawSeek(int64_t byte);
    int TimeSeek(int64_t milliseconds);
    // Up to length bytes; 0 at the end of the data, below 0 on an error.
    long Read(void* buffer, int length);

private:
    struct State;
    State* m_state;
    bool m_open = false;
};
