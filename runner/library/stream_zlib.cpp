// Inflating zlib blocks that sprite data and others store behind a length.
#include <zlib.h>

#include <algorithm>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/stream.h"

namespace {

constexpr int64_t kChunk = 16384;

// Widening items before the multiplication keeps the product from wrapping at 32 bits.
voidpf ZStream_Alloc(voidpf, uInt items, uInt size) {
    return QB_ALLOC(static_cast<size_t>(items) * size, true);
}

void ZStream_Free(voidpf, voidpf address) { QB_FREE(address); }

// Z_OK on the end of the zlib stream, else the zlib error (-1 for a short write).
int ZStream_Inflate(CStream* input, CStream* output) {
    // Zeroing also leaves next_in null and avail_in 0, which inflateInit reads, so no input is
    // needed yet.
    z_stream z = {};
    z.zalloc = ZStream_Alloc;
    z.zfree = ZStream_Free;
    int ret = inflateInit(&z);
    if (ret != Z_OK) return ret;
    uint8_t in[kChunk];
    uint8_t out[kChunk];
    do {
        const int64_t n = input->ReadBuffer(in, kChunk);
        if (n <= 0) {
            ret = Z_DATA_ERROR;  // the input ended inside the zlib stream
            break;
        }
        z.avail_in = static_cast<uInt>(n);
        z.next_in = in;
        // Drains all output the current input yields: 40000 bytes leave as 16384, 16384 and 7232,
        // and the last call's spare room ends the loop.
        do {
            z.avail_out = kChunk;
            z.next_out = out;
            ret = inflate(&z, Z_NO_FLUSH);
            // No dictionary is ever supplied, and this positive code would otherwise not count as
            // a zlib error.
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) break;
            const int64_t have = kChunk - z.avail_out;
            if (have > 0 && output->WriteBuffer(out, have) != have) {
                ret = -1;
                break;
            }
        } while (z.avail_out == 0);
        // Z_BUF_ERROR only means no progress, as when the output ended exactly at a full chunk, so
        // the next input chunk is read.
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) break;
    } while (ret != Z_STREAM_END);
    // Every exit from the loops passes here, so zlib's state is released on errors too.
    inflateEnd(&z);
    return ret == Z_STREAM_END ? Z_OK : ret;
}

}  // namespace

CStream* ZDecompressStream(CStream* source) {
    if (!source) return nullptr;
    auto* output = new CStream(0);
    const int32_t n = source->ReadInteger();
    CStream view(0);
    // The view borrows the source's block, so the compressed bytes are not duplicated; a negative
    // length becomes 0.
    view.CopyFrom(source, std::max(0, n), true);
    view.SetPosition(0);
    dbg_csol->Output("ZDecompressStream %d\n", n);
    if (ZStream_Inflate(&view, output) != Z_OK) {
        output->Delete();
        return nullptr;
    }
    dbg_csol->Output("Done ZDecompressStream\n");
    // Writing left the position at the end.
    output->SetPosition(0);
    return output;
}
