// Builtins replaced, while a recorder lives, by one that notes each call (its
// name and real arguments, in call order) and answers what the test asks
// (undefined unless an answer is given), so game code's drawing and sounds
// are checked without a device.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"

namespace game_test {

struct BuiltinCall {
    std::string name;
    std::vector<double> args;
};

class BuiltinRecorder {
public:
    using AnswerFn = std::function<double(const BuiltinCall&)>;

    explicit BuiltinRecorder(std::initializer_list<const char*> names) {
        EXPECT_EQ(s_active, nullptr) << "one recorder at a time";
        s_active = this;
        for (const char* name : names) {
            int index = -1;
            EXPECT_TRUE(Function_Find(name, &index)) << name;
            const char* found = nullptr;
            BuiltinFunction original = nullptr;
            int argc = 0;
            bool flag = false;
            Function_GetInfo(index, &found, &original, &argc, &flag);
            m_originals.emplace_back(name, original);
            Function_Replace(name, Record);
        }
    }
    ~BuiltinRecorder() {
        for (const auto& [name, original] : m_originals) Function_Replace(name.c_str(), original);
        s_active = nullptr;
    }
    BuiltinRecorder(const BuiltinRecorder&) = delete;
    BuiltinRecorder& operator=(const BuiltinRecorder&) = delete;

    // The real a replaced builtin gives from now on.
    void Answer(const std::string& name, AnswerFn answer) { m_answers.emplace_back(name, std::move(answer)); }

    const std::vector<BuiltinCall>& Calls() const { return m_calls; }
    std::vector<BuiltinCall> Of(const std::string& name) const {
        std::vector<BuiltinCall> out;
        for (const BuiltinCall& c : m_calls) {
            if (c.name == name) out.push_back(c);
        }
        return out;
    }
    void Clear() { m_calls.clear(); }

private:
    static void Record(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
        BuiltinRecorder* r = s_active;
        BuiltinCall call{Function_RunningName(), {}};
        for (int i = 0; i < argc; ++i) call.args.push_back(RValue_ToReal(&args[i]));
        r->m_calls.push_back(call);
        for (const auto& [name, answer] : r->m_answers) {
            if (name == call.name) {
                RValue_SetReal(result, answer(call));
                return;
            }
        }
        RValue_SetUndefined(result);
    }

    static inline BuiltinRecorder* s_active = nullptr;
    std::vector<std::pair<std::string, BuiltinFunction>> m_originals;
    std::vector<std::pair<std::string, AnswerFn>> m_answers;
    std::vector<BuiltinCall> m_calls;
};

}  // namespace game_test
