// oggstandin: writes, for each "music" entry of sounds.json, a second of
// silence as "<name>.ogg" into the output folder: the files the game streams
// its music from, until the music is made.
//
//   oggstandin SOUNDS_JSON OUT_DIR
//
// A program of its own: the encoder's library shares its function names with
// the decoder the runner plays Ogg with, so it is never linked beside it.
#include <json-c/json.h>
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WritePage(FILE* f, const ogg_page& page) {
    return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), f) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), f) == static_cast<size_t>(page.body_len);
}

// One second of mono silence at 22,050 Hz, the stream serial number fixed so the bytes never change.
bool WriteSilence(const std::string& path, int serial) {
    constexpr long kRate = 22050;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    bool ok = vorbis_encode_init_vbr(&vi, 1, kRate, 0.0f) == 0;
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
        float** buffer = vorbis_analysis_buffer(&vd, kRate);
        std::memset(buffer[0], 0, sizeof(float) * kRate);
        vorbis_analysis_wrote(&vd, kRate);
        vorbis_analysis_wrote(&vd, 0);
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ok && ogg_stream_pageout(&os, &og) != 0) ok = WritePage(f, og);
            }
        }
        while (ok && ogg_stream_flush(&os, &og) != 0) ok = WritePage(f, og);
        ogg_stream_clear(&os);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: oggstandin SOUNDS_JSON OUT_DIR\n");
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
