// Vertex formats: element offsets, sizes, masks and strides, ids and their
// reuse, the declaration's usages, and the builtins' reports.
#include "graphics/vertex_fixture.h"

namespace qbtest {
namespace {

using VertexFormatTest = VertexTest;

// Each add appends an element at the running total of the sizes before it: position takes 8 bytes,
// colour 4 and texcoord 8, so the offsets are 0, 8 and 12 and the stride is 20.
TEST_F(VertexFormatTest, PositionColourTexcoordLayout) {
    const int id = PosColourUv();
    // Ids start at 16777216 (2 to the 24th). An exact id can be expected here because the
    // fixture's TearDown deletes every format, so each test begins with an empty table.
    EXPECT_EQ(id, 16777216);
    const VertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->elements.size(), 3u);
    EXPECT_EQ(f->elements[0].offset, 0u);
    EXPECT_EQ(f->elements[1].offset, 8u);
    EXPECT_EQ(f->elements[2].offset, 12u);
    EXPECT_EQ(f->stride, 20u);
    // One mask bit per element, from the lowest up: three elements give binary 111, which is 7.
    EXPECT_EQ(f->mask, 7u);
    ASSERT_NE(f->declaration, nullptr);
    const auto& d = f->declaration->Elements();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].usage, kGpuUsagePosition);
    EXPECT_EQ(d[1].usage, kGpuUsageColour);
    EXPECT_EQ(d[2].usage, kGpuUsageTexCoord);
    // No usage occurs twice in this format, so every index stays at 0.
    for (const auto& e : d) EXPECT_EQ(e.usageIndex, 0u);
}

TEST_F(VertexFormatTest, ElementSizes) {
    const struct {
        const char* add;
        uint32_t size;
    } kAdds[] = {{"position", 8}, {"position_3d", 12}, {"normal", 12}, {"colour", 4}, {"texcoord", 8}, {"textcoord", 8}};
    // A format with a single element has that element's size as its stride, so the stride stands
    // in for the size. Both spellings, texcoord and textcoord, are registered and give 8 bytes.
    for (const auto& a : kAdds) {
        const VertexFormat* f = VertexFormat_Get(Format({a.add}));
        ASSERT_NE(f, nullptr) << a.add;
        EXPECT_EQ(f->stride, a.size) << a.add;
    }
    // Indexed by the custom type code. Slot 0 is only filler, since type 0 is refused as illegal
    // and the loop starts at 1.
    const uint32_t kCustom[7] = {0, 4, 8, 12, 16, 4, 4};
    for (int type = 1; type <= 6; ++type) {
        Call("vertex_format_begin");
        Call("vertex_format_add_custom", {Real(type), Real(5)});
        const VertexFormat* f = VertexFormat_Get(Call("vertex_format_end").val);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->stride, kCustom[type]) << type;
    }
}

TEST_F(VertexFormatTest, IdsCountUpAndTheLowestFreeIsReused) {
    EXPECT_EQ(Format({"position"}), 16777216);
    EXPECT_EQ(Format({"position"}), 16777217);
    EXPECT_EQ(Format({"position"}), 16777218);
    // The higher id is freed first, so a table that handed ids back in order of deletion would
    // return 16777217 next and fail the expectations below.
    EXPECT_EQ(Call("vertex_format_delete", {Real(16777217)}).val, -1);
    EXPECT_EQ(Call("vertex_format_delete", {Real(16777216)}).val, -1);
    EXPECT_EQ(VertexFormat_Get(16777216), nullptr);
    EXPECT_EQ(Format({"colour"}), 16777216);
    EXPECT_EQ(Format({"colour"}), 16777217);
    // 16777216 and 16777217 are taken again and 16777218 was never freed, so the next free id is
    // 16777219.
    EXPECT_EQ(Format({"colour"}), 16777219);
    // An id no format has changes nothing.
    EXPECT_EQ(Call("vertex_format_delete", {Real(12345)}).val, -1);
    // Delete returns -1 whether or not the id exists, so the empty error text and the surviving
    // format are what show that nothing happened.
    EXPECT_EQ(error, "");
    EXPECT_NE(VertexFormat_Get(16777218), nullptr);
}

TEST_F(VertexFormatTest, UsageIndicesCountEachScriptUsage) {
    Call("vertex_format_begin");
    Call("vertex_format_add_texcoord");
    Call("vertex_format_add_textcoord");
    Call("vertex_format_add_custom", {Real(1), Real(5)});
    Call("vertex_format_add_custom", {Real(1), Real(6)});
    const VertexFormat* f = VertexFormat_Get(Call("vertex_format_end").val);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->declaration, nullptr);
    const auto& d = f->declaration->Elements();
    EXPECT_EQ(d[0].usage, kGpuUsageTexCoord);
    EXPECT_EQ(d[0].usageIndex, 0u);
    // The two texcoord spellings share one count, so the second element gets index 1.
    EXPECT_EQ(d[1].usageIndex, 1u);
    // Codes 5 and 6 both become blend weights, each counted on its own.
    EXPECT_EQ(d[2].usage, kGpuUsageBlendWeight);
    EXPECT_EQ(d[3].usage, kGpuUsageBlendWeight);
    // The count goes by the script's usage code, not by the usage it maps to; counting by the
    // mapped usage would give the second blend weight index 1.
    EXPECT_EQ(d[2].usageIndex, 0u);
    EXPECT_EQ(d[3].usageIndex, 0u);
}

// The limit of 32 elements matches the 32 bits of the mask, which a full format sets completely.
TEST_F(VertexFormatTest, ThirtyThirdElementIsTooMany) {
    Call("vertex_format_begin");
    for (int i = 0; i < 32; ++i) {
        Call("vertex_format_add_position");
        ASSERT_EQ(error, "") << i;
    }
    Call("vertex_format_add_position");
    EXPECT_TRUE(Reported("vertex_format_add_position(): Too many elements"));
    EXPECT_FALSE(EndedRun());
    // Type 1 and usage 1 are both legal, so the element count is the only ground for refusal.
    Call("vertex_format_add_custom", {Real(1), Real(1)});
    EXPECT_TRUE(Reported("vertex_format_add_custom(): Too many elements"));
    // A refused add leaves the format open with what it already held, so it can still be ended: 32
    // positions of 8 bytes make a stride of 256.
    const VertexFormat* f = VertexFormat_Get(Call("vertex_format_end").val);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->elements.size(), 32u);
    EXPECT_EQ(f->mask, 0xFFFFFFFFu);
    EXPECT_EQ(f->stride, 256u);
}

// Row order within a builtin's checks matters: the custom add with type 7 and usage 0 and no open
// format must report the missing begin, not the illegal arguments. Texts are matched as given,
// including the textcoord spelling reported for vertex_format_add_texcoord.
TEST_F(VertexFormatTest, Reports) {
    const struct {
        std::vector<std::string> setup;  // adds before the call, after a begin ("-" for no begin)
        const char* name;
        std::vector<double> args;
        const char* text;
    } kCases[] = {
        {{}, "vertex_format_add_custom", {7, 1}, "vertex_format_add_custom(): illegal types"},
        {{}, "vertex_format_add_custom", {0, 1}, "vertex_format_add_custom(): illegal types"},
        {{}, "vertex_format_add_custom", {1, 15}, "vertex_format_add_custom(): illegal usage"},
        {{}, "vertex_format_add_custom", {1, 0}, "vertex_format_add_custom(): illegal usage"},
        {{"-"}, "vertex_format_add_custom", {7, 0}, "vertex_format_add_custom(): haven't started a new format."},
        {{"-"}, "vertex_format_add_position", {}, "vertex_format_add_position(): haven't started a new format."},
        {{"-"}, "vertex_format_add_normal", {}, "vertex_format_add_normal(): haven't started a new format."},
        {{"-"}, "vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
        {{}, "vertex_format_add_colour", {1}, "vertex_format_add_colour(): Illegal argument count"},
        {{}, "vertex_format_begin", {}, "vertex_format_begin(): Can't start a new format, still creating another one."},
        {{"-"}, "vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
    };
    for (const auto& c : kCases) {
        // An empty setup means a format is open when the call is made; "-" means none is.
        const bool begin = c.setup.empty() || c.setup[0] != "-";
        if (begin) Call("vertex_format_begin");
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        EXPECT_EQ(Call(c.name, args).val, -1) << c.text;
        EXPECT_TRUE(Reported(c.text)) << c.text << " got " << error;
        EXPECT_FALSE(EndedRun()) << c.text;
        if (begin) {
            // The failed call added nothing.
            const VertexFormat* f = VertexFormat_Get(Call("vertex_format_end").val);
            ASSERT_NE(f, nullptr) << c.text;
            EXPECT_EQ(f->elements.size(), 0u) << c.text;
        }
    }
    // vertex_format_delete takes exactly one real: anything else ends the run.
    Call("vertex_format_delete", {Text("16777216")});
    EXPECT_TRUE(EndedRun());
}

// A format without elements is still a real table entry, not a failure: the id resolves and the
// stride is a sum over nothing.
TEST_F(VertexFormatTest, EndRightAfterBeginHasStrideZero) {
    const VertexFormat* f = VertexFormat_Get(Format({}));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stride, 0u);
    EXPECT_EQ(f->elements.size(), 0u);
}

TEST_F(VertexFormatTest, GetRefusesIdsOutsideTheTable) {
    PosColourUv();
    // With one format in the table only 16777216 is valid. The list tries a negative id, small
    // ones, the ids directly below and above the valid one, and one far past the end.
    for (int64_t id : {int64_t(-1), int64_t(0), int64_t(7), int64_t(16777215), int64_t(16777217), int64_t(16777216 + 1000)}) {
        EXPECT_EQ(VertexFormat_Get(id), nullptr) << id;
    }
}

}  // namespace
}  // namespace qbtest
