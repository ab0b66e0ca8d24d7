// Low-level builder of "FORM" files: chunks of little-endian words whose
// offsets to strings and to other records are resolved when the file is laid out.
//
// Invariant: a Label is bound at most once, to a position inside one chunk
// body; every reference written with Ref() or Str() becomes, in Finish(), the
// byte offset of its target from the start of the file (0 for kNoLabel). The
// strings met through String() are laid out in the "STRG" chunk (a u32 length,
// the text, a NUL) and a string reference points at the first character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qbw {

struct Label {
    int id = -1;
    bool valid() const { return id >= 0; }
};
inline constexpr Label kNoLabel{};

class FormWriter;

// The body of one chunk.
class Blob {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void U64(uint64_t v);
    void Bytes(const void* data, size_t size);
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void Align(size_t n);
    // A u32 holding the offset of the label's target (0 for kNoLabel).
    void Ref(Label label);
    // Makes the u32 already written at pos a reference to the label.
    void RefAt(size_t pos, Label label) { m_fixups.push_back({pos, label.id}); }
    // A u32 holding the offset of the text's first character; an empty text
    // with none=true writes 0.
    void Str(const std::string& text, bool none = false);
    // Binds the label to the current position.
    void Bind(Label label);
    Label Here();
    void PatchU32(size_t pos, uint32_t v);
    size_t size() const { return m_bytes.size(); }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    friend class FormWriter;
    struct Fixup {
        size_t pos;
        int label;
    };
    FormWriter* m_owner = nullptr;
    std::vector<uint8_t> m_bytes;
    std::vector<Fixup> m_fixups;
    std::vector<std::pair<int, size_t>> m_bindings;
};

class FormWriter {
public:
    FormWriter() = default;
    FormWriter(const FormWriter&) = delete;
    FormWriter& operator=(const FormWriter&) = delete;

    // Appends a chunk with a four-letter tag; the reference stays valid until Finish.
    Blob& Chunk(const std::string& tag);
    // Appends the string table here in the chunk order (filled at Finish).
    void StringChunk();
    Label NewLabel() { return Label{m_labelCount++}; }
    Label String(const std::string& text);
    // Lays the file out: "FORM", the length word, every chunk in order.
    std::vector<uint8_t> Finish();

private:
    struct ChunkEntry {
        std::string tag;
        Blob* body;
        bool strings;
    };
    std::vector<std::unique_ptr<Blob>> m_blobs;
    std::vector<ChunkEntry> m_chunks;
    std::map<std::string, Label> m_strings;
    std::vector<std::string> m_stringOrder;
    int m_labelCount = 0;
};

}  // namespace qbw
