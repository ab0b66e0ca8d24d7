// Bounds-checked reading of the data file: the "FORM" walk and cursors that
// read words, offsets and strings inside one chunk.
//
// Invariant: a DataFileView only hands out chunks whose whole body lies inside
// the file; a Cursor only returns values read from inside its chunk, and once
// any read fails the view's error holds the first failure (chunk tag and what
// was wrong) and every later read returns 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DataChunk {
    char tag[5] = {};
    uint32_t start = 0;  // offset of the chunk's data from the start of the file
    uint32_t size = 0;
    uint32_t end() const { return start + size; }
};

struct DataFileError {
    bool failed = false;
    std::string chunk;  // tag of the chunk, or "FORM"
    std::string what;
    // "The game data file is damaged: chunk GEN8: ..."
    std::string Message() const;
};

class DataFileView {
public:
    DataFileView(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Checks the "FORM" (or "MROF") tag and the length word, then walks the
    // chunks; false (with the error set) when one runs past the end of the file.
    // A wrong length word is not an error: lengthMatches() tells it. With
    // anyTag the first four bytes may be anything (the debug file).
    bool Walk(bool anyTag = false);
    bool lengthMatches() const { return m_lengthMatches; }
    const std::vector<DataChunk>& chunks() const { return m_chunks; }
    const DataChunk* Find(const char* tag) const;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    uint32_t U32At(uint32_t at) const {  // caller has checked the range
        uint32_t v;
        std::memcpy(&v, m_data + at, 4);
        return v;
    }
    bool Fail(const std::string& chunk, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool ok() const { return !m_error.failed; }
    // Puts what failed in its context ("sprite spr_a: ...").
    void PrefixError(const std::string& context) {
        if (m_error.failed) m_error.what = context + ": " + m_error.what;
    }
    const DataFileError& error() const { return m_error; }

    // Whether [at, at + size) lies inside the file.
    bool InFile(uint64_t at, uint64_t size) const { return at + size <= m_size; }
    // Whether offset is a string reference: a length word before it, the text
    // and its NUL inside the file.
    bool IsString(uint32_t offset) const;

private:
    const uint8_t* m_data;
    size_t m_size;
    bool m_lengthMatches = false;
    std::vector<DataChunk> m_chunks;
    DataFileError m_error;
};

// Sequential reads inside one chunk.
class Cursor {
public:
    Cursor(DataFileView& view, const DataChunk& chunk, uint32_t at) : m_view(view), m_chunk(chunk), m_pos(at) {}
    uint32_t pos() const { return m_pos; }
    bool ok() const { return m_view.ok(); }
    uint32_t U32(const char* what);
    int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
    void Skip(uint32_t bytes, const char* what);
    // A count of items of itemSize bytes each that must fit in the rest of the chunk.
    uint32_t Count(const char* what, uint32_t itemSize);
    // An offset of a record of at least minSize bytes inside this chunk (0 allowed when none is true).
    uint32_t Record(const char* what, uint32_t minSize, bool none = true);
    // An offset of a record inside another chunk (or anywhere in the file when chunk is null).
    uint32_t RecordIn(const DataChunk* chunk, const char* what, uint32_t minSize, bool none = true);
    // An offset of a texture page entry inside the page chunk: the entries are
    // read in place through their struct, so they lie on even offsets.
    uint32_t PageEntryIn(const DataChunk* pages, const char* what);
    // n offsets in a row, each of a record of at least minSize bytes inside this chunk (none may be 0).
    void Records(uint32_t n, const char* what, uint32_t minSize);
    // A string reference (0 allowed when none is true).
    uint32_t Str(const char* what, bool none = false);
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    DataFileView& m_view;
    const DataChunk& m_chunk;
    uint32_t m_pos;
};

// Where the check found the occurrences of each VARI and FUNC entry, in
// entry order and chain order: patching writes exactly these instructions
// and never walks a chain again.
struct OccurrenceSites {
    std::vector<uint32_t> variables;
    std::vector<uint32_t> functions;
};

// Checks every chunk the loader and the asset readers use: every offset,
// count, index and string reference against its chunk and the file, the
// occurrence chains of VARI and FUNC against the bytecode of the CODE
// chunk's entries, and the parent chains of objects for cycles. The view must
// have been walked. Sites, when given, receives the occurrences.
bool DataFile_Check(DataFileView& view, OccurrenceSites* sites = nullptr);
