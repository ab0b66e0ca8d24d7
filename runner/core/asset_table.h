// A table of assets named and placed by the data file: the shape the room,
// font and path tables share.
//
// Invariant: a table's names, records and presence marks have `count`
// entries each; an index below count that is not marked present holds no
// asset (its record is null and its name empty). Records are the entries
// inside the data file (the owning subsystems build their objects from them;
// an asset added at run time has none), and names are owned copies. Indices
// are never reused: the count never shrinks. The name index knows every
// present asset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/name_index.h"

class AssetTable {
public:
    // The common reader: u32 count, count u32 entry offsets (0 = none), each
    // entry starting with the offset of its name.
    void Load(const uint8_t* chunk, const uint8_t* base);
    void Clear();
    // Appends a present asset; returns its index.
    int Add(const std::string& name, const uint8_t* record = nullptr);
    // Makes index (below the count) a present asset.
    void Put(int index, const std::string& name, const uint8_t* record);
    // Leaves the slot without an asset; false when there was none.
    bool Remove(int index);
    int Count() const { return static_cast<int>(m_records.size()); }
    bool Exists(int index) const;
    const char* Name(int index) const;  // "<undefined>" when absent
    int Find(const char* name) const;   // exact and case-sensitive; -1 when none
    const uint8_t* Data(int index) const;

private:
    std::vector<const uint8_t*> m_records;
    std::vector<std::string> m_names;
    std::vector<bool> m_present;
    NameIndex m_index;

    void Unindex(int index);
};
