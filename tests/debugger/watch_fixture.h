// Watches sent as a debugger would: assembled code with its fix-ups, and
// the fixture that evaluates them and checks the game goes on after.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/debugger_fixture.h"
#include "runner/core/error_report.h"
#include "runner/core/run_state.h"
#include "runner/core/value.h"
#include "runner/run/frame_loop.h"

namespace dbgtest {

struct FixUpList {
    std::string name;
    std::vector<uint32_t> positions;
};

// One watch record of command 10.
struct Watch {
    Watch(uint32_t watchId, std::string text) : id(watchId), code(std::move(text)) {}
    Watch& Var(const std::string& name, std::vector<uint32_t> at) {
        variables.push_back({name, std::move(at)});
        return *this;
    }
    Watch& Fn(const std::string& name, std::vector<uint32_t> at) {
        functions.push_back({name, std::move(at)});
        return *this;
    }
    Watch& Text(const std::string& s, uint32_t pushAt) {
        strings.push_back(s);
        pushes.push_back(pushAt);
        return *this;
    }

    uint32_t id;
    std::string code;  // assembled text
    std::vector<FixUpList> variables;
    std::vector<FixUpList> functions;
    std::vector<std::string> strings;
    std::vector<uint32_t> pushes;

    void Write(Fields& f) const {
        const qbw::AssembledCode a = qbw::Assemble(code);
        EXPECT_TRUE(a.ok) << a.error;
        std::string bytes;
        for (uint32_t w : a.words) bytes += Word(w);
        f.U32(id).Str("watch " + std::to_string(id)).U32(uint32_t(bytes.size())).Raw(bytes);
        for (const auto* list : {&variables, &functions}) {
            f.U32(uint32_t(list->size()));
            for (const FixUpList& l : *list) {
                f.Str(l.name).U32(uint32_t(l.positions.size()));
                for (uint32_t p : l.positions) f.U32(p);
            }
        }
        f.U32(uint32_t(strings.size()));
        for (const std::string& s : strings) f.Str(s);
        f.U32(uint32_t(pushes.size()));
        for (uint32_t p : pushes) f.U32(p);
    }
};

class Watches : public Debugger {
protected:
    // Evaluates the watches; their results in order, as text or number.
    std::vector<std::string> Evaluate(const std::vector<Watch>& watches) {
        Fields f;
        f.U32(uint32_t(watches.size()));
        for (const Watch& w : watches) w.Write(f);
        Reply r = Ask(10, f);
        std::vector<std::string> out;
        EXPECT_EQ(r.U32(), watches.size());
        for (const Watch& w : watches) {
            EXPECT_EQ(r.U32(), w.id);
            const uint32_t kind = r.U32() & 0xFFFFFF;
            if (kind == VALUE_REAL) out.push_back(std::to_string(int(r.F64())));
            else if (kind == VALUE_STRING) out.push_back(r.Str());
            else out.push_back("kind " + std::to_string(kind));
        }
        EXPECT_EQ(r.Left(), 0);
        return out;
    }
    // The game still runs its frames: the step events fire.
    void ExpectTheGameRunsOn() {
        game.Take();
        Run_Frame();
        const roomtest::Trace t = game.Take();
        EXPECT_NE(std::find_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("3.0 ", 0) == 0; }),
                  t.end());
        EXPECT_EQ(g_Run.running, 1);
        EXPECT_FALSE(Debug_Paused());
    }
};

// A watch of assembled text with every fix-up its text needs: the names it
// reads and calls, and its texts (each push.s made a push of the watch's own).
// A push and pop go first, as the first word takes no fix-up.
inline Watch Linked(uint32_t id, const std::string& text) {
    const std::string code = "push.d 0\npopz.d\n" + text;
    Watch w(id, code);
    const qbw::AssembledCode a = qbw::Assemble(code);
    EXPECT_TRUE(a.ok) << a.error;
    for (const qbw::AssembledReference& v : a.variables) w.Var(v.name, {v.offset});
    for (const qbw::AssembledReference& f : a.functions) w.Fn(f.name, {f.offset});
    w.strings = a.strings;
    std::string before;
    std::istringstream lines(code);
    for (std::string line; std::getline(lines, line); before += line + "\n") {
        if (line.rfind("push.s ", 0) == 0) w.pushes.push_back(uint32_t(qbw::Assemble(before).words.size() * 4 + 4));
    }
    return w;
}

}  // namespace dbgtest
