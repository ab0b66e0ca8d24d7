// A fixture for the data-structure tests: fresh tables, the ds_* builtins
// registered once, calls by name, the last script error and the main console.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"
#include "support/test_support.h"

namespace dstest {

inline RValue U() { return RValue{{0.0}, 0, VALUE_UNDEFINED}; }
inline RValue R(double d) { return RValue{{d}, 0, VALUE_REAL}; }
inline RValue B(double d) { return RValue{{d}, 0, VALUE_BOOL}; }
inline RValue I(int32_t n) {
    RValue v = U();
    v.kind = VALUE_INT32;
    v.v32 = n;
    return v;
}
inline RValue L(int64_t n) {
    RValue v = U();
    v.kind = VALUE_INT64;
    v.v64 = n;
    return v;
}

// A value that frees what it holds.
struct Val {
    RValue v = U();
    Val() = default;
    explicit Val(const RValue& r) { RValue_Assign(&v, &r); }
    Val(const char* text) { RValue_SetString(&v, text); }  // NOLINT: tests read better without casts
    Val(double d) { v = R(d); }                             // NOLINT
    Val(const Val& o) { RValue_Assign(&v, &o.v); }
    Val& operator=(const Val& o) {
        RValue_Assign(&v, &o.v);
        return *this;
    }
    ~Val() { RValue_Free(&v); }
    RValue* operator&() { return &v; }
    const RValue* operator&() const { return &v; }
    uint32_t Kind() const { return v.kind; }
    double Real() const { return v.val; }
    std::string Text() const {
        const char* t = RValue_GetStringText(&v);
        return t ? t : "";
    }
    bool IsUndefined() const { return v.kind == VALUE_UNDEFINED; }
};

// Reals print as numbers, strings quoted, others by kind.
inline std::string Show(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", v->val);
            return buf;
        }
        case VALUE_STRING: return std::string("\"") + (RValue_GetStringText(v) ? RValue_GetStringText(v) : "") + "\"";
        case VALUE_UNDEFINED: return "undefined";
        default: return "kind" + std::to_string(RValue_Kind(v));
    }
}
inline std::string Show(const Val& v) { return Show(&v.v); }

class DsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            DS_RegisterFunctions();
            registered = true;
        }
        DS_FreeAll();
        DS_SetPrecision(1e-08);
        DS_SelectGridAccessors(true);
        m_headless = g_Launch.headless;
        m_consoleHeadless = Console_IsHeadless();
        g_Launch.headless = true;
        Console_SetHeadless(true);
        Console_SetOutputFile(m_dir.file("out.log").c_str());
        ClearErrors();
    }
    void TearDown() override {
        DS_FreeAll();
        DS_SelectGridAccessors(true);
        DS_SetPrecision(1e-08);
        Console_SetOutputFile(nullptr);
        Console_SetHeadless(m_consoleHeadless);
        g_Launch.headless = m_headless;
        ClearErrors();
    }
    static void ClearErrors() {
        ErrorReport_SetLastError("");
        ErrorReport_ClearAbortReported();
        ErrorReport_SetOccurred(false);
    }
    static std::string LastError() {
        RefCountedString* s = ErrorReport_LastError();
        return s && s->m_thing ? s->m_thing : "";
    }
    static bool Reported(const char* text) { return LastError().find(text) != std::string::npos; }
    std::string MainConsole() const { return qbtest::ReadFile(m_dir.file("out.log")); }

    // Calls the builtin registered under that name.
    static Val Call(const char* name, std::initializer_list<Val> args) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        const BuiltinFunctionRecord* record = Function_Record(index);
        Val result;
        RValue argv[16];
        int argc = 0;
        for (const Val& a : args) argv[argc++] = a.v;  // borrowed, as the dispatcher does
        if (record) record->function(&result.v, nullptr, nullptr, argc, argv);
        return result;
    }
    static double Num(const char* name, std::initializer_list<Val> args) { return Call(name, args).Real(); }

    qbtest::TempDir m_dir;
    bool m_headless = false;
    bool m_consoleHeadless = false;
};

// A chain of lists and maps in their tables, link i a map when isMap(i),
// each holding a marked reference to the next (in a map under the key "k").
// The last names the first when backToRoot, else holds the real 1.
struct ChainLink {
    bool map;
    int32_t index;
};
inline std::vector<ChainLink> MarkChain(int depth, bool (*isMap)(int), bool backToRoot) {
    std::vector<ChainLink> chain;
    for (int i = 0; i < depth; ++i) {
        const bool map = isMap(i);
        chain.push_back({map, map ? DS_Maps().Add(new CDS_Map()) : DS_Lists().Add(new CDS_List())});
    }
    const Val key("k");
    for (int i = 0; i < depth; ++i) {
        RValue v = R(1);
        if (i + 1 < depth || backToRoot) {
            const ChainLink& next = chain[static_cast<size_t>((i + 1) % depth)];
            v = R(next.index);
            v.kind |= next.map ? kDsMarkMap : kDsMarkList;
        }
        if (chain[static_cast<size_t>(i)].map) {
            DS_Maps().Get(chain[static_cast<size_t>(i)].index)->Add(&key.v, &v);
        } else {
            DS_Lists().Get(chain[static_cast<size_t>(i)].index)->Add(&v);
        }
    }
    return chain;
}

}  // namespace dstest
