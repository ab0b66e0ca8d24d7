// The SHDR chunk read into the shader table without a device: fields and
// the extended tail as laid out, and entries that reach outside the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/graphics/shader.h"

namespace qbtest {
namespace {

// A file image: words written where asked, texts appended at the end.
struct Image {
    // Starts as 256 zero bytes: 8 for the chunk's own header, then the 248 that Load passes as the
    // chunk. A word that a test leaves unwritten therefore reads as zero.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);
    void Word(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    // Offsets count from the start of the file, so the returned one goes straight into a word. The
    // insert may move the buffer; in f.Word(at, f.Text(s)) that has already happened when Word
    // calls bytes.data().
    uint32_t Text(const std::string& s) {
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
    bool Load() { return GR_Shader_Load(bytes.data() + 8, 248, bytes.data(), bytes.size()); }
};

class ShaderLoad : public ::testing::Test {
protected:
    void SetUp() override { Console_SetHeadless(true); }
    void TearDown() override {
        GR_Shader_FreeAll();
        Console_SetHeadless(false);
    }
};

TEST_F(ShaderLoad, EntriesKeepTheirFieldsAndSkippedOffsetsTakeNoIndex) {
    Image f;
    f.Word(8, 3);    // entries: one at 32, none, one at 176
    f.Word(12, 32);
    f.Word(16, 0);
    f.Word(20, 176);
    f.Word(32, f.Text("sh_a"));
    f.Word(36, 0x80000001u);  // extended, type 1
    f.Word(32 + 16, f.Text("vertex"));
    f.Word(32 + 20, f.Text("fragment"));
    f.Word(32 + 40, 2);
    f.Word(32 + 44, f.Text("in_Position"));
    f.Word(32 + 48, f.Text("in_Colour"));
    f.Word(32 + 52, 2);       // version 2: six block pairs
    for (int i = 0; i < 6; ++i) {
        // Blocks 1000 to 1005 lie past the end of this file of about 300 bytes, yet their numbers
        // must be kept as written. The last pair ends at byte 136, clear of the entry at 176.
        f.Word(32 + 56 + 8 * size_t(i), 1000 + uint32_t(i));
        f.Word(32 + 60 + 8 * size_t(i), 50 + uint32_t(i));
    }
    f.Word(176, f.Text("sh_b"));
    f.Word(180, 1);
    ASSERT_TRUE(f.Load());
    ASSERT_EQ(g_Shaders.table.size(), 2u);
    const ShaderRecord* a = GR_Shader_Get(0);
    EXPECT_STREQ(a->name, "sh_a");
    EXPECT_EQ(a->type, 1u);
    EXPECT_STREQ(a->texts[kTextVertex], "vertex");
    // Its word was left at zero, which gives a null pointer and not an empty text.
    EXPECT_EQ(a->texts[kTextHlslVertex], nullptr);
    ASSERT_EQ(a->attributes.size(), 2u);
    EXPECT_STREQ(a->attributes[1], "in_Colour");
    EXPECT_EQ(a->tailBlocks[5], 1005u);
    EXPECT_EQ(a->tailSizes[3], 53u);
    // Without a device nothing compiles: both are invalid shaders.
    EXPECT_EQ(a->errorText, "Invalid shader");
    EXPECT_EQ(GR_Shader_Get(1)->index, 1);
    EXPECT_STREQ(GR_Shader_Get(1)->name, "sh_b");
    EXPECT_EQ(GR_Shader_FindByName("sh_b"), 1);
    EXPECT_EQ(GR_Shader_FindByName("sh_c"), -1);
    EXPECT_EQ(GR_Shader_Get(2), nullptr);
}

TEST_F(ShaderLoad, NothingOutsideTheFileIsRead) {
    struct Case {
        const char* what;
        void (*make)(Image* f);
        // The most records the load may leave: with 1, the entry may be dropped or kept with an
        // empty name.
        size_t records;
    };
    const Case cases[] = {
        {"an entry past the end", [](Image* f) { f->Word(12, 100000); }, 0},
        {"an entry whose words run past the end", [](Image* f) { f->Word(12, uint32_t(f->bytes.size() - 8)); }, 0},
        {"an attribute count past the end", [](Image* f) {
             f->Word(12, 32);
             // At four bytes a name this count needs 2^32 bytes, which 32-bit arithmetic would
             // wrap to 0 and so let pass.
             f->Word(32 + 40, 0x40000000u);
         }, 0},
        {"a name without its terminator", [](Image* f) {
             f->Word(12, 32);
             f->bytes.back() = 'x';
             // The name starts on the file's last byte, 255, and no zero follows it before the
             // end.
             f->Word(32, uint32_t(f->bytes.size() - 1));
         }, 1},
        {"more entries than the chunk holds", [](Image* f) {
             // The chunk's 248 bytes have room for this count and 61 offsets; those after the
             // first are zero.
             f->Word(8, 0x7FFFFFFFu);
             f->Word(12, 32);
         }, 1},
    };
    for (const Case& c : cases) {
        Image f;
        f.Word(8, 1);
        c.make(&f);
        EXPECT_TRUE(f.Load()) << c.what;
        // Nothing is freed between cases, so the bound also needs each load to replace the table
        // before it.
        EXPECT_LE(g_Shaders.table.size(), c.records) << c.what;
        for (const auto& r : g_Shaders.table) EXPECT_STREQ(r->name, "") << c.what;
    }
}

}  // namespace
}  // namespace qbtest
