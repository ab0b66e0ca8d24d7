// JPEG decoding through libjpeg. libjpeg reports errors through its error
// manager; ours jumps back to the decode instead of ending the process, so
// the work between setjmp and the jump keeps no object with a destructor in
// its own frame: the output vector lives in the caller.
#include "platform/image/jpeg_image.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr JDIMENSION kMaxSide = 16384;
// libjpeg's own working memory (a progressive image keeps every coefficient).
constexpr long kMaxWorkingMemory = 512L * 1024 * 1024;
// A progressive file may repeat scans over the whole image without end.
constexpr int kMaxScans = 500;
// An image read in several scans keeps every coefficient (128 bytes a block)
// from the start, before any scan is read. Its first scan gives each block
// at least one bit, so the data holds at most 8 blocks a byte: a header
// claiming more is refused before libjpeg takes the memory.
constexpr uint64_t kCoefficientBytesPerByte = 8 * 128 + 8;

uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t total = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const auto roundUp = [](uint64_t n, uint64_t to) { return to > 0 ? (n + to - 1) / to * to : n; };
        total += roundUp(comp.width_in_blocks, uint64_t(comp.h_samp_factor)) *
                 roundUp(comp.height_in_blocks, uint64_t(comp.v_samp_factor)) * DCTSIZE2 * sizeof(JCOEF);
    }
    return total;
}

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf back;
};

void ErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->back, 1); }
void Quiet(j_common_ptr) {}
// A marker inside the entropy-coded data means the scan ended early: libjpeg
// would go on making rows of nothing for whatever size the header claims, so
// the decode fails there. Other warnings pass quietly.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) ErrorExit(cinfo);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}
// Reached only when every byte has been handed over: the data is cut short.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}
// A skip past the end takes what is left; the next fill then ends the decode.
void SkipInputData(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) return;
    if (size_t(count) > src->bytes_in_buffer) count = long(src->bytes_in_buffer);
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void LimitScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_NOT_COMPILED);
}

uint32_t PixelOf(const JSAMPLE* p, int components) {
    switch (components) {
        case 1: return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[0]) << 8 | p[0];
        case 3: return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        case 4: return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        default: return 0;
    }
}

bool Run(jpeg_decompress_struct* cinfo, ErrorManager* err, jpeg_progress_mgr* progress, jpeg_source_mgr* src,
         const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels,
         std::vector<JSAMPLE>* row) {
    if (setjmp(err->back)) return false;
    // Creation clears every field but the error manager.
    jpeg_create_decompress(cinfo);
    cinfo->progress = progress;
    cinfo->mem->max_memory_to_use = kMaxWorkingMemory;
    src->next_input_byte = data;
    src->bytes_in_buffer = size;
    src->init_source = InitSource;
    src->fill_input_buffer = FillInputBuffer;
    src->skip_input_data = SkipInputData;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = TermSource;
    cinfo->src = src;
    int status;
    do {
        status = jpeg_read_header(cinfo, FALSE);
    } while (status == JPEG_HEADER_TABLES_ONLY);
    if (status != JPEG_HEADER_OK) return false;
    if (cinfo->image_width == 0 || cinfo->image_height == 0 || cinfo->image_width > kMaxSide ||
        cinfo->image_height > kMaxSide) {
        return false;
    }
    if (jpeg_has_multiple_scans(cinfo) && CoefficientBytes(*cinfo) > (uint64_t(size) + 1) * kCoefficientBytesPerByte) {
        return false;
    }
    jpeg_start_decompress(cinfo);
    const JDIMENSION w = cinfo->output_width, h = cinfo->output_height;
    const int components = cinfo->output_components;
    row->resize(size_t(w) * size_t(components));
    // Rows are added as they decode, so a short file never costs the whole image.
    while (cinfo->output_scanline < h) {
        JSAMPROW rows[1] = {row->data()};
        const size_t at = pixels->size();
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
        pixels->resize(at + w);
        uint32_t* out = pixels->data() + at;
        for (JDIMENSION x = 0; x < w; ++x) out[x] = PixelOf(row->data() + size_t(x) * components, components);
    }
    jpeg_finish_decompress(cinfo);
    *width = int(w);
    *height = int(h);
    return true;
}

}  // namespace

bool Jpeg_Decode(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint32_t>* pixels) {
    *width = *height = -1;
    pixels->clear();
    if (!data || size == 0) return false;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = ErrorExit;
    err.base.output_message = Quiet;
    err.base.emit_message = OnMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = LimitScans;
    jpeg_source_mgr src{};
    std::vector<JSAMPLE> row;
    int w = -1, h = -1;
    const bool ok = Run(&cinfo, &err, &progress, &src, data, size, &w, &h, pixels, &row);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        pixels->clear();
        pixels->shrink_to_fit();
        return false;
    }
    *width = w;
    *height = h;
    return true;
}
