// Shelf packing: items sorted by height (then by position, so the order is
// fixed), laid left to right in rows as high as their first item.
#include "tools/texture_pages.h"

#include <png.h>

#include <algorithm>
#include <numeric>

namespace qbw {

// The box starts inside out, with the minimums at the far edge and the maximums at -1, so the
// first pixel with alpha sets all four sides, and an x1 still below 0 means none was found. Sides
// are inclusive: content from x = 4 to 9 gives offsetX 4 and width 6.
PageItem CropToContent(const Image& frame, int16_t page) {
    int32_t x0 = frame.width, y0 = frame.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            if (frame.At(x, y)[3] == 0) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    PageItem item;
    item.frameWidth = frame.width;
    item.frameHeight = frame.height;
    item.page = page;
    if (x1 < 0) {
        item.image = Image(1, 1);
        return item;
    }
    item.offsetX = x0;
    item.offsetY = y0;
    item.image = Image(x1 - x0 + 1, y1 - y0 + 1);
    for (int32_t y = y0; y <= y1; ++y) {
        std::copy_n(frame.At(x0, y), static_cast<size_t>(item.image.width) * 4, item.image.At(0, y - y0));
    }
    return item;
}

// Each page keeps one open shelf, and a closed one is not revisited. On a page 64 wide, items 30,
// 30 and 10 wide and 20 high go to x = 0 and 31; the third would reach 62 + 10 = 72, so it starts
// a shelf at y = 21. On failure the outputs stay partly filled.
bool PackPages(const std::vector<PageItem>& items, const std::vector<int32_t>& pageSizes,
               std::vector<PageEntry>* entries, std::vector<Image>* pages, std::string* error) {
    constexpr int32_t kGap = 1;
    pages->clear();
    for (int32_t size : pageSizes) pages->push_back(Image(size, size));
    entries->assign(items.size(), PageEntry{});
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].image.height > items[b].image.height; });
    struct Shelf {
        int32_t x = 0, y = 0, height = 0;
    };
    std::vector<Shelf> shelves(pageSizes.size());
    for (size_t i : order) {
        const PageItem& it = items[i];
        // A negative page number becomes a huge size_t here, so the one comparison below rejects
        // it as well.
        const size_t p = static_cast<size_t>(it.page);
        if (p >= pages->size()) {
            *error = "an item names a page that does not exist";
            return false;
        }
        Image& page = (*pages)[p];
        Shelf& s = shelves[p];
        const int32_t w = it.image.width, h = it.image.height;
        if (s.x + w > page.width) {
            s.y += s.height + kGap;
            s.x = 0;
            s.height = 0;
        }
        if (s.x + w > page.width || s.y + h > page.height) {
            *error = "texture page " + std::to_string(p) + " is full: an item of " + std::to_string(w) + " x " +
                     std::to_string(h) + " does not fit";
            return false;
        }
        // Zero marks a fresh shelf. Items come tallest first, so the opener's height covers
        // everything placed later on the shelf.
        if (s.height == 0) s.height = h;
        for (int32_t y = 0; y < h; ++y) std::copy_n(it.image.At(0, y), static_cast<size_t>(w) * 4, page.At(s.x, s.y + y));
        PageEntry& e = (*entries)[i];
        e.srcX = static_cast<int16_t>(s.x);
        e.srcY = static_cast<int16_t>(s.y);
        // Source and target sizes are equal, so nothing is scaled; the target offset puts the
        // cropped part back in its place within the full frame.
        e.srcW = e.tgtW = static_cast<int16_t>(w);
        e.srcH = e.tgtH = static_cast<int16_t>(h);
        e.tgtX = static_cast<int16_t>(it.offsetX);
        e.tgtY = static_cast<int16_t>(it.offsetY);
        e.width = static_cast<int16_t>(it.frameWidth);
        e.height = static_cast<int16_t>(it.frameHeight);
        e.page = it.page;
        s.x += w + kGap;
    }
    return true;
}

namespace {

// libpng hands over the encoded bytes in pieces; the io pointer is the vector that EncodePng
// registered.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Without an info struct the first test settles the condition, so png_jmpbuf never sees a null
    // png. A libpng error in the calls below jumps back here, and the caller gets an empty vector.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    // Fast compression: generated pages are mostly flat colour, and the build runs this every time.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.At(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace qbw
