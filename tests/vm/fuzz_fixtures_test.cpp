// Inputs the interpreter's fuzz target once failed on: each is refused by the
// check or runs to its end (errors reported, loops ended by a budget).
#include <dirent.h>

#include <cstring>

#include "runner/vm/bytecode_check.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "support/test_support.h"
#include "tools/bytecode_generator.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using FuzzFixtures = VMTest;

// Counts processMessages calls during one fixture's run; it is file-wide because the captureless
// hook lambda can't hold it.
int g_pumps = 0;

TEST_F(FuzzFixtures, EveryFixtureIsRefusedOrRuns) {
    const std::string folder = std::string(QB_TEST_FIXTURES) + "/vm";
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> files;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
    }
    closedir(dir);
    // Without this, an empty folder would pass with nothing tested.
    ASSERT_FALSE(files.empty());
    strings = {"first", "", "third"};
    VM_Hooks().processMessages = [] {
        // The first 64 calls pass; from the 65th on, each abandons whatever frame is current,
        // which ends endless loops.
        if (++g_pumps > 64 && VM_CurrentFrame) VM_AbandonFrame(VM_CurrentFrame);
    };
    world.AddObject(0);
    CInstance* self = world.Create(0);
    for (const std::string& file : files) {
        const std::string bytes = qbtest::ReadFile(file);
        ASSERT_FALSE(bytes.empty()) << file;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        std::vector<uint32_t> w;
        // The first byte's low bit picks the form: odd means raw words follow, even means
        // generator input. An odd file of 10 bytes gives (10 - 1) / 4 = 2 words, and its last byte
        // is dropped.
        if (data[0] & 1) {
            w.resize((bytes.size() - 1) / 4);
            if (!w.empty()) std::memcpy(w.data(), data + 1, w.size() * 4);
        } else {
            w = qbw::GenerateBytecode(data + 1, bytes.size() - 1, Builtins().sum3);
        }
        words.push_back(w);
        auto* code = new CCode(-1, 0);
        auto* buffer = new VMBuffer();
        // Points into the copy kept in words, since w dies with this iteration.
        buffer->m_words = words.back().data();
        buffer->m_size = int32_t(w.size() * 4);
        code->m_code = buffer;
        code->m_ownsBuffers = true;
        code->m_name = "qbl_Fixture";
        codes.emplace_back(code);
        scripts = {code};
        scriptNames = {"qbl_Fixture"};
        g_pumps = 0;
        // Refusal counts as a pass, so the code is not run.
        if (!VM_CheckBytecode(buffer->m_words, buffer->m_size, 0).ok) continue;
        RValue r = Run(code, self, self);
        RValue_Free(&r);
        // A frame left current here would leak into the next fixture's run.
        EXPECT_EQ(VM_CurrentFrame, nullptr) << file;
    }
}

}  // namespace
}  // namespace vmtest
