// What the structural check of one chunk may consult about the others: the
// header's layout choices and, for the code chunks, where bytecode lies.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "runner/data_file/data_file_view.h"

// Byte ranges [start, end) of the file; Seal() sorts and merges them before lookups.
class RangeSet {
public:
    void Add(uint64_t start, uint64_t end);
    void Seal();
    bool Covers(uint64_t start, uint64_t end) const;  // inside one merged range
    bool Touches(uint64_t start, uint64_t end) const;  // shares a byte with any range

private:
    std::vector<std::pair<uint64_t, uint64_t>> m_ranges;
};

// The CODE chunk as the VARI and FUNC checks see it: where entries keep
// their bytecode and their headers, and how many occurrences it can still hold
// (one 8-byte instruction each, for all chains together).
struct CodeMap {
    RangeSet bytecode;
    RangeSet headers;  // the offset table and every entry header
    uint64_t budget = 0;
    OccurrenceSites* sites = nullptr;
};

struct Layout {
    int version = 0;        // bytecode version of the header
    bool version2 = false;  // header major version above 1
    const DataChunk* tpag = nullptr;
    const DataChunk* code = nullptr;
    CodeMap* codeMap = nullptr;
};

// Fills the layout's code map; run before VARI and FUNC, wherever CODE lies.
void CheckCode(DataFileView& v, const DataChunk& c, const Layout& l);
void CheckVariables(DataFileView& v, const DataChunk& c, const Layout& l);
void CheckFunctions(DataFileView& v, const DataChunk& c, const Layout& l);
// After VARI and FUNC: no two occurrences share a byte.
void CheckOccurrencesApart(DataFileView& v, const Layout& l);
