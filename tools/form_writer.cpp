/*
 * Builds a chunked file in memory whose references may point forward, even into chunks not begun
 * yet. While bodies are filled, each Blob notes where a reference stands and where a label is
 * bound, both counted from its own start. Finish then fills the string chunk, turns the bindings
 * into file offsets, patches the references and joins the chunks. It appends to the string chunk's
 * body, so it is meant to run once, after the last write.
 */
#include "tools/form_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qbw {

void Blob::U16(uint16_t v) {
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void Blob::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Blob::F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}

void Blob::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

void Blob::Bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void Blob::Align(size_t n) {
    while (m_bytes.size() % n) m_bytes.push_back(0);
}

void Blob::Ref(Label label) {
    // The position is noted before the placeholder is written, so the fixup names its first byte.
    // An invalid label gets no fixup and the 0 stays.
    if (label.valid()) m_fixups.push_back({m_bytes.size(), label.id});
    U32(0);
}

void Blob::Str(const std::string& text, bool none) {
    if (none && text.empty()) {
        U32(0);
        return;
    }
    Ref(m_owner->String(text));
}

void Blob::Bind(Label label) { m_bindings.emplace_back(label.id, m_bytes.size()); }

Label Blob::Here() {
    Label l = m_owner->NewLabel();
    Bind(l);
    return l;
}

void Blob::PatchU32(size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

Blob& FormWriter::Chunk(const std::string& tag) {
    // Each Blob has its own allocation, so references handed out survive the growth of m_blobs.
    m_blobs.push_back(std::make_unique<Blob>());
    m_blobs.back()->m_owner = this;
    m_chunks.push_back({tag, m_blobs.back().get(), false});
    return *m_blobs.back();
}

void FormWriter::StringChunk() {
    Chunk("STRG");
    m_chunks.back().strings = true;
}

Label FormWriter::String(const std::string& text) {
    auto it = m_strings.find(text);
    // Equal texts share one label and are stored once, in order of first use.
    if (it != m_strings.end()) return it->second;
    Label l = NewLabel();
    m_strings.emplace(text, l);
    m_stringOrder.push_back(text);
    return l;
}

std::vector<uint8_t> FormWriter::Finish() {
    // The string table is written last, since every other chunk may add strings.
    for (ChunkEntry& c : m_chunks) {
        if (!c.strings) continue;
        Blob& b = *c.body;
        b.U32(static_cast<uint32_t>(m_stringOrder.size()));
        std::vector<Label> lengthWords;
        for (size_t i = 0; i < m_stringOrder.size(); ++i) {
            // The table at the front refers to each record's length word, while the label from
            // String() is bound 4 bytes later, at the text.
            lengthWords.push_back(NewLabel());
            b.Ref(lengthWords.back());
        }
        for (size_t i = 0; i < m_stringOrder.size(); ++i) {
            const std::string& s = m_stringOrder[i];
            b.Bind(lengthWords[i]);
            b.U32(static_cast<uint32_t>(s.size()));
            b.Bind(m_strings[s]);
            b.Bytes(s.data(), s.size());
            b.U8(0);
        }
        b.Align(4);
    }
    // Sized only now, because the string table has just made more labels.
    std::vector<int64_t> where(static_cast<size_t>(m_labelCount), -1);
    std::vector<size_t> base;
    size_t pos = 8;
    for (ChunkEntry& c : m_chunks) {
        base.push_back(pos + 8);
        // Each chunk has 8 bytes of tag and length before its body. The first body starts at 16,
        // so a label bound at 4 in it resolves to 20.
        for (auto& [id, at] : c.body->m_bindings) where[static_cast<size_t>(id)] = static_cast<int64_t>(pos + 8 + at);
        pos += 8 + c.body->size();
    }
    std::vector<uint8_t> out;
    out.reserve(pos);
    Blob head;
    head.Bytes("FORM", 4);
    head.U32(static_cast<uint32_t>(pos - 8));
    out = head.bytes();
    for (ChunkEntry& c : m_chunks) {
        for (const Blob::Fixup& f : c.body->m_fixups) {
            const int64_t target = where[static_cast<size_t>(f.label)];
            // Also reached when strings are referenced but StringChunk was not called.
            if (target < 0) {
                std::fprintf(stderr, "qbw: a reference in chunk %s names a record that was never written\n",
                             c.tag.c_str());
                std::abort();
            }
            c.body->PatchU32(f.pos, static_cast<uint32_t>(target));
        }
        Blob ch;
        char tag[4] = {' ', ' ', ' ', ' '};
        // A shorter tag keeps its trailing spaces, a longer one is cut to four.
        std::memcpy(tag, c.tag.data(), c.tag.size() < 4 ? c.tag.size() : 4);
        ch.Bytes(tag, 4);
        ch.U32(static_cast<uint32_t>(c.body->size()));
        out.insert(out.end(), ch.bytes().begin(), ch.bytes().end());
        out.insert(out.end(), c.body->bytes().begin(), c.body->bytes().end());
    }
    return out;
}

}  // namespace qbw
