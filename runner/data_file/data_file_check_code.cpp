// The structural check of the code chunks: CODE entries and their bytecode,
// and the occurrence chains of VARI and FUNC. Every chain is walked once, here:
// the occurrences it finds (at most one per 8 bytes of the CODE chunk for all
// chains together, each inside an entry's bytecode and apart from every other)
// are what patching writes later.
#include <algorithm>
#include <climits>

#include "runner/core/variables.h"
#include "runner/data_file/data_file_check.h"

void RangeSet::Add(uint64_t start, uint64_t end) {
    // An empty range is dropped, so an entry with no bytecode adds nothing that could cover or
    // touch a byte.
    if (end > start) m_ranges.emplace_back(start, end);
}

// Ranges that overlap or meet become one: [10, 20), [20, 30) and [25, 40) give [10, 40).
// Afterwards they are sorted with gaps between them, which is why the two lookups need to examine
// one range only.
void RangeSet::Seal() {
    std::sort(m_ranges.begin(), m_ranges.end());
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto& r : m_ranges) {
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    m_ranges = std::move(merged);
}

bool RangeSet::Covers(uint64_t start, uint64_t end) const {
    // This finds the first range that begins after start, so the one before it is the sole
    // candidate. With [10, 40), Covers(32, 40) holds and Covers(33, 41) does not.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), std::make_pair(start, UINT64_MAX));
    if (it == m_ranges.begin()) return false;
    --it;
    return it->first <= start && end <= it->second;
}

bool RangeSet::Touches(uint64_t start, uint64_t end) const {
    // This finds the first range that begins at or after end; of those before it, the last reaches
    // furthest. With [10, 40), Touches(39, 47) holds, while Touches(40, 48) and Touches(2, 10) do
    // not.
    auto it = std::lower_bound(m_ranges.begin(), m_ranges.end(), std::make_pair(end, uint64_t(0)));
    return it != m_ranges.begin() && std::prev(it)->second > start;
}

void CheckCode(DataFileView& v, const DataChunk& c, const Layout& l) {
    CodeMap& map = *l.codeMap;
    const bool newLayout = l.version > 14;
    const uint32_t headerSize = newLayout ? 20 : 8;
    Cursor cur(v, c, c.start);
    const uint32_t n = cur.Count("code entry count", 4);
    // The offset table is the count word and 4 bytes per entry. It is kept with the entry headers
    // so that no occurrence can lie on either.
    map.headers.Add(c.start, uint64_t(c.start) + 4 + 4ull * n);
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        const uint32_t rec = cur.Record("code entry", headerSize);
        if (rec == 0 || !v.ok()) continue;
        map.headers.Add(rec, uint64_t(rec) + headerSize);
        Cursor r(v, c, rec);
        r.Str("code name", true);
        const uint32_t length = r.U32("bytecode length");
        // In the older layout the bytecode follows the 8-byte header directly. The newer header
        // gives its place by an offset instead.
        uint64_t at = r.pos();
        if (newLayout) {
            r.U32("code fields");
            const uint32_t field = r.pos();  // the relative offset counts from its own position
            // The offset is signed, so bytecode can lie before its header: a field at 1000 that
            // holds -200 leads to 800.
            at = uint64_t(int64_t(field) + int64_t(r.I32("bytecode offset")));
        }
        if (at < c.start || at + length > c.end()) {
            r.Fail("the bytecode at %llu (%u bytes) lies outside the chunk", (unsigned long long)at, length);
            return;
        }
        map.bytecode.Add(at, at + length);
    }
    map.bytecode.Seal();
    map.headers.Seal();
    map.budget = c.size / 8;
}

namespace {

// Walks an occurrence chain the way the old words give it, keeping each occurrence.
void CheckChain(DataFileView& v, const DataChunk& c, const Layout& l, const char* name, uint32_t count,
                uint32_t first, int distanceBits, std::vector<uint32_t>& sites) {
    if (count == 0) return;
    CodeMap& map = *l.codeMap;
    Cursor r(v, c, c.start);
    // Without a CODE chunk, or with an empty one, CheckCode has not run and the budget is 0, so
    // any chain with an occurrence fails here.
    if (!l.code || count > map.budget) {
        r.Fail("%u occurrences of %s do not fit in the CODE chunk", count, name);
        return;
    }
    // The budget is shared by all chains, which bounds the total work and the size of the site
    // lists. A CODE chunk of 1000 bytes allows 125 occurrences, however many entries claim them.
    map.budget -= count;
    uint64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        // The first test comes before the others so that at + 8 cannot wrap and the casts below
        // lose nothing. It also catches a distance that led below zero, since that wraps to a huge
        // value.
        if (at > UINT32_MAX || !map.bytecode.Covers(at, at + 8) || map.headers.Touches(at, at + 8)) {
            r.Fail("occurrence %u of %s at %llu lies outside the bytecode of the CODE chunk's entries", i, name,
                   (unsigned long long)at);
            return;
        }
        sites.push_back(uint32_t(at));
        const uint32_t word = v.U32At(uint32_t(at + 4));
        int64_t distance = int32_t(word);
        // The distance is the low bits of the word, with a sign. Shifting up and back drops the
        // bits above and extends the sign: with 28 bits, 0xA0000018 gives 24 and 0x0FFFFFF0 gives
        // -16.
        if (distanceBits < 32) distance = int32_t(word << (32 - distanceBits)) >> (32 - distanceBits);
        at = uint64_t(int64_t(at) + distance);
    }
}

const char* NameAt(DataFileView& v, uint32_t off) {
    // This is for messages only: an offset that leads to no text gives "?" in place of a name.
    return v.IsString(off) ? reinterpret_cast<const char*>(v.data() + off) : "?";
}

}  // namespace

void CheckVariables(DataFileView& v, const DataChunk& c, const Layout& l) {
    const bool newLayout = l.version > 14;
    const uint32_t entrySize = newLayout ? 20 : 12;
    Cursor r(v, c, c.start);
    if (newLayout) {
        // The counts size the global object, every instance and the name tables:
        // no more slots than the chunk has entries.
        const uint32_t entries = c.size >= 12 ? (c.size - 12) / entrySize : 0;
        static const char* const kCounts[3] = {"global variable count", "instance variable count", "local variable count"};
        for (const char* what : kCounts) {
            const uint32_t n = r.U32(what);
            if (v.ok() && n > entries) r.Fail("%s %u is more than the chunk's %u entries", what, n, entries);
        }
    }
    // The loop is driven by the chunk's size, not by a count. It stops when less than a whole
    // entry is left, and those last bytes are not read.
    while (v.ok() && uint64_t(r.pos()) + entrySize <= c.end()) {
        const uint32_t name = r.Str("variable name", true);
        if (newLayout) {
            const int32_t scope = r.I32("variable scope");
            const int32_t slot = r.I32("variable id");
            const bool builtin = scope == VARIABLE_SCOPE_BUILTIN || slot == VARIABLE_SCOPE_BUILTIN;
            // The upper bound keeps slot + kVariableSlotBase within int32_t. Built-in variables
            // are exempt, recognised by either of the two words.
            if (v.ok() && !builtin && (slot < 0 || slot > INT32_MAX - kVariableSlotBase)) {
                r.Fail("variable %s has slot %d, which no id can hold", NameAt(v, name), slot);
            }
        }
        const uint32_t count = r.U32("occurrence count");
        const uint32_t first = r.U32("first occurrence");
        if (v.ok()) CheckChain(v, c, l, NameAt(v, name), count, first, newLayout ? 28 : 29, l.codeMap->sites->variables);
    }
}

void CheckFunctions(DataFileView& v, const DataChunk& c, const Layout& l) {
    const bool newLayout = l.version > 14;
    Cursor r(v, c, c.start);
    // The older chunk has no count word and consists of 12-byte entries alone, so the number comes
    // from its size. The list of local names after the functions exists in the newer layout only.
    uint32_t n = newLayout ? r.Count("function count", 12) : c.size / 12;
    for (uint32_t i = 0; i < n && v.ok(); ++i) {
        const uint32_t name = r.Str("function name", true);
        const uint32_t count = r.U32("occurrence count");
        const uint32_t first = r.U32("first occurrence");
        if (v.ok()) CheckChain(v, c, l, NameAt(v, name), count, first, 32, l.codeMap->sites->functions);
    }
    if (!newLayout || !v.ok()) return;
    const uint32_t codes = r.Count("code-locals count", 8);
    for (uint32_t i = 0; i < codes && v.ok(); ++i) {
        const uint32_t locals = r.Count("local count", 8);
        r.Str("code name", true);
        for (uint32_t k = 0; k < locals && v.ok(); ++k) {
            r.U32("local index");
            r.Str("local name", true);
        }
    }
}

void CheckOccurrencesApart(DataFileView& v, const Layout& l) {
    const OccurrenceSites& s = *l.codeMap->sites;
    std::vector<std::pair<uint32_t, bool>> all;  // site, and whether FUNC named it
    all.reserve(s.variables.size() + s.functions.size());
    for (uint32_t at : s.variables) all.emplace_back(at, false);
    for (uint32_t at : s.functions) all.emplace_back(at, true);
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i) {
        // After sorting, the smallest distance is between neighbours, so comparing them is enough,
        // and the subtraction cannot wrap. Sites 400 and 408 pass, 400 and 404 fail. A chain with
        // distance 0 lists the same site twice and is caught here too.
        if (all[i].first - all[i - 1].first < 8) {
            v.Fail(all[i].second ? "FUNC" : "VARI", "the occurrences at %u and %u share an instruction", all[i - 1].first,
                   all[i].first);
            return;
        }
    }
}
