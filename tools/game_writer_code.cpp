// The writer's code chunks: CODE with the bytecode, VARI and FUNC with the
// occurrence chains threaded through it.
//
// Before binding, the second word of every occurrence of a name holds the
// byte distance to the next occurrence of the same name (the low 28 bits for
// new-layout variables, 29 for old-layout ones, the whole word for functions).
#include <algorithm>
#include <map>

#include "tools/game_writer_parts.h"

namespace qbw {

namespace {

// Writes the bytecode of all code entries and the variable and function tables that lead into it.
// WriteCode works out where each entry will land, patches the occurrence chains into a copy of the
// bytecode, then emits it while binding the label of each name's first occurrence. WriteVariables
// and WriteFunctions refer to those same labels through the shared context. With no code entries
// CODE stays empty and nothing gets bound, so the tables then use kNoLabel.
bool CodeEmpty(const GameData& g) { return g.code.empty(); }

// Where each code entry's bytecode starts inside the CODE chunk body.
std::vector<size_t> BytecodePositions(const GameData& g, bool newLayout) {
    std::vector<size_t> pos;
    // Skips the offset list's count and slots. With two entries, the first of 10 bytes, the new
    // layout gives 12 and then 22 rounded up to 24; the old layout gives 20 and 40. These sums
    // must match what WriteCode emits, or the chain distances come out wrong.
    size_t at = 4 + 4 * g.code.size();
    for (const CodeEntry& c : g.code) {
        if (!newLayout) at += 8;  // {name, length} precede the bytecode
        pos.push_back(at);
        at += c.bytecode.size();
        at = (at + 3) & ~size_t(3);
    }
    return pos;
}

void ThreadChain(std::vector<std::vector<uint8_t>>& code, const std::vector<size_t>& pos,
                 const std::vector<Occurrence>& occ, uint32_t keepMask) {
    for (size_t i = 0; i < occ.size(); ++i) {
        const Occurrence& o = occ[i];
        if (o.code < 0 || static_cast<size_t>(o.code) >= code.size()) continue;
        std::vector<uint8_t>& bc = code[static_cast<size_t>(o.code)];
        // The patched word covers offset + 4 to offset + 7, so an occurrence without 8 bytes left
        // is passed over.
        if (o.offset + 8 > bc.size()) continue;
        int64_t distance = 0;
        if (i + 1 < occ.size()) {
            const Occurrence& n = occ[i + 1];
            // Measured between chunk positions, so a chain can cross entries: offset 4 in an entry
            // at 12 and offset 0 in one at 24 are 24 - 16 = 8 apart. It is negative if the next
            // occurrence lies earlier, and stays 0 for the last one.
            distance = static_cast<int64_t>(pos[static_cast<size_t>(n.code)] + n.offset) -
                       static_cast<int64_t>(pos[static_cast<size_t>(o.code)] + o.offset);
        }
        uint8_t* word = &bc[o.offset + 4];
        uint32_t old = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 | uint32_t(word[3]) << 24;
        // Bits under keepMask survive from the original word. With mask 0xF0000000, old word
        // 0xA0000005 and distance 0x20 give 0xA0000020.
        const uint32_t v = (old & keepMask) | (static_cast<uint32_t>(distance) & ~keepMask);
        for (int k = 0; k < 4; ++k) word[k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

}  // namespace

void WriteCode(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("CODE");
    if (CodeEmpty(g)) return;
    const std::vector<size_t> pos = BytecodePositions(g, ctx.newCodeLayout);
    std::vector<std::vector<uint8_t>> code;
    // Patching works on this copy because g is const; it changes bytes in place, so the sizes used
    // for pos still hold.
    for (const CodeEntry& c : g.code) code.push_back(c.bytecode);
    const uint32_t variableKeep = ctx.newCodeLayout ? 0xF0000000u : 0xE0000000u;
    for (const VariableRef& v : g.variables) ThreadChain(code, pos, v.occurrences, variableKeep);
    for (const FunctionRef& f : g.functions) ThreadChain(code, pos, f.occurrences, 0);

    // First occurrences by (code, offset), bound where the bytecode is written.
    std::multimap<std::pair<int32_t, uint32_t>, Label> firsts;
    for (size_t i = 0; i < g.variables.size(); ++i) {
        if (!g.variables[i].occurrences.empty()) {
            const Occurrence& o = g.variables[i].occurrences[0];
            // Several names may start at the same position, and a multimap keeps all their labels.
            firsts.emplace(std::make_pair(o.code, o.offset), ctx.variableFirst[i]);
        }
    }
    for (size_t i = 0; i < g.functions.size(); ++i) {
        if (!g.functions[i].occurrences.empty()) {
            const Occurrence& o = g.functions[i].occurrences[0];
            firsts.emplace(std::make_pair(o.code, o.offset), ctx.functionFirst[i]);
        }
    }
    auto writeBytecode = [&](size_t c) {
        for (uint32_t off = 0; off < code[c].size(); off += 4) {
            // The walk goes in steps of 4, so a first occurrence is bound only if its offset is a
            // multiple of 4 inside the entry.
            auto range = firsts.equal_range({static_cast<int32_t>(c), off});
            for (auto it = range.first; it != range.second; ++it) b.Bind(it->second);
            const size_t n = std::min<size_t>(4, code[c].size() - off);
            b.Bytes(&code[c][off], n);
        }
        // Has to match the rounding in BytecodePositions: 10 bytes go out as 4, 4 and 2, then 2 of
        // padding.
        b.Align(4);
    };

    OffsetList list(b, g.code.size());
    if (ctx.newCodeLayout) {
        std::vector<Label> bytecode;
        // All bytecode comes straight after the offset list and ahead of the entry records, as
        // BytecodePositions assumes.
        for (size_t c = 0; c < g.code.size(); ++c) {
            bytecode.push_back(b.Here());
            writeBytecode(c);
        }
        for (size_t c = 0; c < g.code.size(); ++c) {
            list.Entry(c);
            b.Str(g.code[c].name);
            b.U32(static_cast<uint32_t>(g.code[c].bytecode.size()));
            b.U16(g.code[c].locals);
            b.U16(g.code[c].arguments);
            // Relative offset of the bytecode, counted from this field.
            b.I32(static_cast<int32_t>(pos[c]) - static_cast<int32_t>(b.size()));
            b.U32(g.code[c].startOffset);
        }
    } else {
        for (size_t c = 0; c < g.code.size(); ++c) {
            list.Entry(c);
            b.Str(g.code[c].name);
            b.U32(static_cast<uint32_t>(g.code[c].bytecode.size()));
            // Follows the name and length directly; those are the 8 bytes BytecodePositions adds
            // per entry.
            writeBytecode(c);
        }
    }
}

void WriteVariables(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("VARI");
    if (g.variables.empty() && g.globalCount == 0 && g.instanceCount == 0 && g.localCount == 0) return;
    if (ctx.newCodeLayout) {
        b.I32(g.globalCount);
        b.I32(g.instanceCount);
        b.I32(g.localCount);
    }
    for (size_t i = 0; i < g.variables.size(); ++i) {
        const VariableRef& v = g.variables[i];
        b.Str(v.name);
        if (ctx.newCodeLayout) {
            b.I32(v.scope);
            b.I32(v.id);
        }
        b.U32(static_cast<uint32_t>(v.occurrences.size()));
        // WriteCode binds no label for a name without occurrences, so a reference to it would stay
        // unresolved.
        b.Ref(v.occurrences.empty() || CodeEmpty(g) ? kNoLabel : ctx.variableFirst[i]);
    }
}

void WriteFunctions(FormWriter& w, const GameData& g, const WriteContext& ctx) {
    Blob& b = w.Chunk("FUNC");
    if (g.functions.empty() && g.codeLocals.empty()) return;
    // The new layout needs the count because a second table follows the functions.
    if (ctx.newCodeLayout) b.U32(static_cast<uint32_t>(g.functions.size()));
    for (size_t i = 0; i < g.functions.size(); ++i) {
        const FunctionRef& f = g.functions[i];
        b.Str(f.name);
        b.U32(static_cast<uint32_t>(f.occurrences.size()));
        b.Ref(f.occurrences.empty() || CodeEmpty(g) ? kNoLabel : ctx.functionFirst[i]);
    }
    // The old layout has no table of local names, so codeLocals is dropped there.
    if (!ctx.newCodeLayout) return;
    b.U32(static_cast<uint32_t>(g.codeLocals.size()));
    for (const CodeLocals& cl : g.codeLocals) {
        b.U32(static_cast<uint32_t>(cl.names.size()));
        b.Str(cl.codeName);
        for (size_t n = 0; n < cl.names.size(); ++n) {
            b.U32(static_cast<uint32_t>(n));
            b.Str(cl.names[n]);
        }
    }
}

}  // namespace qbw
