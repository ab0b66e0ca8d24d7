/*
 * Keeps records, names and presence marks in parallel vectors beside a name index. Load fills them
 * from a data file chunk and Add appends, while Put and Remove change a slot in place. Those two
 * call Unindex first, while the vectors still hold the old name.
 */
#include "runner/core/asset_table.h"

#include "runner/core/data_file_words.h"

void AssetTable::Load(const uint8_t* chunk, const uint8_t* base) {
    const uint32_t count = DataFile_Word(chunk);
    m_records.assign(count, nullptr);
    m_names.assign(count, std::string());
    m_present.assign(count, false);
    m_index.Clear();
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets follow the count word, four bytes each, so entry 2 is read at chunk + 12. They
        // count from base, not from the chunk.
        const uint32_t off = DataFile_Word(chunk + 4 + 4 * i);
        if (off == 0) continue;
        m_records[i] = base + off;
        m_names[i] = DataFile_String(base, DataFile_Word(base + off));
        m_present[i] = true;
        m_index.Add(m_names[i], static_cast<int>(i));
    }
}

void AssetTable::Clear() {
    m_records.clear();
    m_names.clear();
    m_present.clear();
    m_index.Clear();
}

int AssetTable::Add(const std::string& name, const uint8_t* record) {
    m_records.push_back(record);
    m_names.push_back(name);
    m_present.push_back(true);
    m_index.Add(name, Count() - 1);
    return Count() - 1;
}

void AssetTable::Put(int index, const std::string& name, const uint8_t* record) {
    // Put never grows the table; an index outside it is ignored.
    if (index < 0 || index >= Count()) return;
    Unindex(index);
    m_records[size_t(index)] = record;
    m_names[size_t(index)] = name;
    m_present[size_t(index)] = true;
    m_index.Add(name, index);
}

bool AssetTable::Remove(int index) {
    if (!Exists(index)) return false;
    Unindex(index);
    m_records[size_t(index)] = nullptr;
    m_names[size_t(index)].clear();
    m_present[size_t(index)] = false;
    return true;
}

bool AssetTable::Exists(int index) const { return index >= 0 && index < Count() && m_present[size_t(index)]; }

const char* AssetTable::Name(int index) const { return Exists(index) ? m_names[size_t(index)].c_str() : "<undefined>"; }

int AssetTable::Find(const char* name) const { return name ? m_index.Find(name) : -1; }

// The present asset at index is about to change or leave.
void AssetTable::Unindex(int index) {
    if (!Exists(index)) return;
    const std::string name = m_names[size_t(index)];
    // The predicate is true for each present slot of this name, the leaving one included, since
    // its mark and name change only afterwards.
    m_index.Remove(name, index, Count(), [&](int j) { return m_present[size_t(j)] && m_names[size_t(j)] == name; });
}

const uint8_t* AssetTable::Data(int index) const {
    return index >= 0 && index < Count() ? m_records[size_t(index)] : nullptr;
}
