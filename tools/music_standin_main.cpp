// oggstandin: writes, for each "music" entry of sounds.json, a second of
// silence as "<name>.ogg" into the output folder: the files the game streams
// its music from, until the music is made.
//
//   oggstandin SOUNDS_JSON OUT_DIR
//   oggstandin --tone OUT.ogg CHANNELS RATE FRAMES BITRATE
//
// The second form writes one test tone (see WriteTone).
//
// A program of its own: the encoder's library shares its function names with
// the decoder the runner plays Ogg with, so it is never linked beside it.
#include <json-c/json.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WritePage(FILE* f, const ogg_page& page) {
    return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), f) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), f) == static_cast<size_t>(page.body_len);
}

// Encodes frames sample frames that sample(frame, channel) gives, the stream
// serial number fixed so the bytes never change. A bit rate of 0 asks for the
// smallest variable rate.
template <typename Sample>
bool WriteOgg(const std::string& path, int channels, long rate, long frames, long bitRate, int serial, Sample sample) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    bool ok = (bitRate > 0 ? vorbis_encode_init(&vi, channels, rate, -1, bitRate, -1)
                           : vorbis_encode_init_vbr(&vi, channels, rate, 0.0f)) == 0;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    ogg_page og;
    ogg_packet op;
    if (ok) {
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_stream_init(&os, serial);
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comments);
        ogg_stream_packetin(&os, &codebooks);
        while (ok && ogg_stream_flush(&os, &og) != 0) ok = WritePage(f, og);
        auto drain = [&] {
            while (vorbis_analysis_blockout(&vd, &vb) == 1) {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                while (vorbis_bitrate_flushpacket(&vd, &op)) {
                    ogg_stream_packetin(&os, &op);
                    while (ok && ogg_stream_pageout(&os, &og) != 0) ok = WritePage(f, og);
                }
            }
        };
        constexpr long kChunk = 4096;
        for (long done = 0; done < frames; done += kChunk) {
            const long n = std::min(kChunk, frames - done);
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (int c = 0; c < channels; ++c) {
                for (long i = 0; i < n; ++i) buffer[c][i] = sample(done + i, c);
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            drain();
        }
        vorbis_analysis_wrote(&vd, 0);
        drain();
        while (ok && ogg_stream_flush(&os, &og) != 0) ok = WritePage(f, og);
        ogg_stream_clear(&os);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(f) == 0 && ok;
}

// One second of mono silence at 22,050 Hz.
bool WriteSilence(const std::string& path, int serial) {
    return WriteOgg(path, 1, 22050, 22050, 0, serial, [](long, int) { return 0.0f; });
}

// A tone on every channel (channel c at 220 Hz x (c + 1)) with a little of a
// fixed pseudo-random hiss, so that a bit rate is spent on it.
bool WriteTone(const std::string& path, int channels, long rate, long frames, long bitRate) {
    uint32_t noise = 12345;
    return WriteOgg(path, channels, rate, frames, bitRate, 1, [&](long frame, int c) {
        noise = noise * 1103515245u + 12345u;
        const float hiss = bitRate > 0 ? (float((noise >> 16) & 0x7FFF) / 32767.0f - 0.5f) * 0.2f : 0.0f;
        return 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * float(c + 1) * float(frame) / float(rate)) + hiss;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--tone") == 0) {
        const int channels = std::atoi(argv[3]);
        const long rate = std::atol(argv[4]), frames = std::atol(argv[5]), bitRate = std::atol(argv[6]);
        if (channels < 1 || channels > 8 || rate < 1 || frames < 1 || bitRate < 0 ||
            !WriteTone(argv[2], channels, rate, frames, bitRate)) {
            std::fprintf(stderr, "oggstandin: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: oggstandin SOUNDS_JSON OUT_DIR | --tone OUT CHANNELS RATE FRAMES BITRATE\n");
        return 2;
    }
    json_object* root = json_object_from_file(argv[1]);
    if (!root || !json_object_is_type(root, json_type_array)) {
        std::fprintf(stderr, "oggstandin: %s is not a list of sounds\n", argv[1]);
        return 1;
    }
    int written = 0;
    for (size_t i = 0; i < json_object_array_length(root); ++i) {
        json_object* s = json_object_array_get_idx(root, i);
        json_object *kind = nullptr, *name = nullptr;
        if (!json_object_object_get_ex(s, "kind", &kind) || std::strcmp(json_object_get_string(kind), "music") != 0) continue;
        if (!json_object_object_get_ex(s, "name", &name)) continue;
        const std::string path = std::string(argv[2]) + "/" + json_object_get_string(name) + ".ogg";
        if (!WriteSilence(path, 1 + static_cast<int>(i))) {
            std::fprintf(stderr, "oggstandin: cannot write %s\n", path.c_str());
            json_object_put(root);
            return 1;
        }
        ++written;
    }
    json_object_put(root);
    return written > 0 ? 0 : 1;
}
