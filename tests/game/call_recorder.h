// Builtins whose calls a test reads back: while the recorder lives, each
// named builtin notes its real arguments and then runs as before. Made after
// the room has started: loading a file registers the builtins anew.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "game/builtin_recorder.h"  // BuiltinCall (text arguments read as 0 here)
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"

namespace game_test {

class CallRecorder {
public:
    static constexpr int kSlots = 4;

    explicit CallRecorder(std::vector<std::string> names) : m_names(std::move(names)) {
        EXPECT_LE(m_names.size(), size_t(kSlots));
        s_calls.clear();
        Install(std::make_integer_sequence<int, kSlots>());
    }
    ~CallRecorder() {
        for (size_t i = 0; i < m_names.size() && i < size_t(kSlots); ++i) Function_Replace(m_names[i].c_str(), s_original[i]);
        s_calls.clear();
    }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    // The calls of one builtin, in order.
    std::vector<std::vector<double>> Of(const std::string& name) const {
        std::vector<std::vector<double>> out;
        for (const BuiltinCall& c : s_calls) {
            if (c.name == name) out.push_back(c.args);
        }
        return out;
    }
    const std::vector<BuiltinCall>& All() const { return s_calls; }
    void Clear() { s_calls.clear(); }

private:
    template <int N>
    static void Record(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
        BuiltinCall call{s_name[N], {}};
        for (int i = 0; i < argc; ++i) {
            call.args.push_back(RValue_Kind(&args[i]) == VALUE_REAL ? RValue_ToReal(&args[i]) : 0);
        }
        s_calls.push_back(std::move(call));
        s_original[N](result, self, other, argc, args);
    }
    template <int... N>
    void Install(std::integer_sequence<int, N...>) {
        (InstallOne<N>(), ...);
    }
    template <int N>
    void InstallOne() {
        if (size_t(N) >= m_names.size()) return;
        int index = -1;
        EXPECT_TRUE(Function_Find(m_names[N].c_str(), &index)) << m_names[N];
        const char* name = nullptr;
        int argc = 0;
        bool flag = false;
        Function_GetInfo(index, &name, &s_original[N], &argc, &flag);
        s_name[N] = m_names[N];
        Function_Replace(m_names[N].c_str(), &Record<N>);
    }

    std::vector<std::string> m_names;
    static inline std::array<BuiltinFunction, kSlots> s_original{};
    static inline std::array<std::string, kSlots> s_name{};
    static inline std::vector<BuiltinCall> s_calls;
};

}  // namespace game_test
