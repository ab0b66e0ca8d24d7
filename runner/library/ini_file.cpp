/*
 * Parses INI text into sections and keys, answers lookups by name and writes the whole back as
 * text. Sections and their keys sit in deques, oldest first, each with a map from name to newest
 * position that is rebuilt on demand. Edits change only memory and set m_dirty; Flush then saves
 * the file if it has a name. Names may repeat, and lookups, edits and deletions act on the newest
 * entry.
 */
#include "runner/library/ini_file.h"

#include <cstdio>
#include <cstdlib>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/library/load_save.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips blanks and comments ('#' or ';' to the end of the line); tells whether a line end was passed.
bool SkipBlanks(const std::string& t, size_t& p) {
    bool newline = false;
    while (p < t.size()) {
        if (IsBlank(t[p])) {
            // A comment stops at its line feed, which is then counted here, so "; note\n" also
            // reports a passed line end.
            if (t[p] == '\n') newline = true;
            ++p;
        } else if (t[p] == '#' || t[p] == ';') {
            while (p < t.size() && t[p] != '\n') ++p;
        } else {
            break;
        }
    }
    return newline;
}

// "[name]" at p; false when there is no closing bracket.
bool ReadSectionName(const std::string& t, size_t& p, std::string* name) {
    // For "[a b]" at p = 0, close is 4: the name is the 3 characters from 1, untrimmed, and p
    // moves to 5. Without a bracket p stays put.
    const size_t close = t.find(']', p + 1);
    if (close == std::string::npos) return false;
    *name = t.substr(p + 1, close - p - 1);
    p = close + 1;
    return true;
}

void TrimRight(std::string& s, const char* chars) {
    while (!s.empty() && std::string(chars).find(s.back()) != std::string::npos) s.pop_back();
}

}  // namespace

namespace {

// The position of a name's newest entry in a list kept oldest first; the
// map is made on the first lookup after a parse or an erase. Deques, so that
// growing never moves what the list holds.
template <typename T>
const T* FindNewest(const std::deque<T>& list, std::unordered_map<std::string, size_t>& newest, bool& indexed,
                    const std::string& name) {
    if (!indexed) {
        newest.clear();
        // Later positions overwrite earlier ones, so for the names a, b, a the map holds a = 2 and
        // b = 1. Even a const lookup may do this rebuild.
        for (size_t i = 0; i < list.size(); ++i) newest[list[i].name] = i;
        indexed = true;
    }
    const auto it = newest.find(name);
    return it == newest.end() ? nullptr : &list[it->second];
}

template <typename T>
void AddNewest(std::deque<T>& list, T&& item, std::unordered_map<std::string, size_t>& newest, bool indexed) {
    list.push_back(std::move(item));
    // The name is read from the list because item has been moved from. Without a current map
    // nothing is updated, as the next lookup rebuilds it.
    if (indexed) newest[list.back().name] = list.size() - 1;
}

template <typename T>
bool EraseNewest(std::deque<T>& list, std::unordered_map<std::string, size_t>& newest, bool& indexed,
                 const std::string& name) {
    if (!FindNewest(list, newest, indexed, name)) return false;
    list.erase(list.begin() + long(newest.find(name)->second));
    // Erasing shifts the later positions and may uncover an older entry of the same name, so the
    // whole map is dropped. Pointers from earlier lookups are invalid after this too.
    indexed = false;
    return true;
}

}  // namespace

const IniKey* IniSection::Find(const std::string& key) const { return FindNewest(keys, newestKey, indexed, key); }

IniKey* IniSection::Find(const std::string& key) {
    return const_cast<IniKey*>(static_cast<const IniSection*>(this)->Find(key));
}

void IniSection::AddKey(IniKey key) { AddNewest(keys, std::move(key), newestKey, indexed); }

bool IniSection::DeleteKey(const std::string& key) { return EraseNewest(keys, newestKey, indexed, key); }

const IniSection* IniFile::FindSection(const std::string& section) const {
    return FindNewest(m_sections, m_newestSection, m_indexed, section);
}

IniSection* IniFile::FindSection(const std::string& section) {
    return const_cast<IniSection*>(static_cast<const IniFile*>(this)->FindSection(section));
}

// Adds without looking for the same name: a repeated section starts empty and hides the older
// one's keys from lookups.
IniSection& IniFile::AddSection(const std::string& section) {
    m_sections.emplace_back();
    m_sections.back().name = section;
    if (m_indexed) m_newestSection[section] = m_sections.size() - 1;
    return m_sections.back();
}

IniFile::IniFile(const std::string& name, bool log) : m_name(name) {
    int32_t size = 0;
    unsigned char* bytes = nullptr;
    // The save name is tried first and the read name only if that gave nothing. If both fail the
    // INI stays empty but keeps its name, so a later Flush can still write it.
    if (LoadSave_FileExistsBySaveName(name.c_str())) bytes = LoadSave_ReadFileBySaveName(name.c_str(), &size);
    if (!bytes) bytes = LoadSave_ReadFileByReadName(name.c_str(), &size);
    if (!bytes) return;
    const std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
    MemoryManager::Free(bytes);
    if (log) dbg_csol->Output("%s file contents: %s\n", name.c_str(), text.c_str());
    LoadFromText(text);
}

void IniFile::WriteString(const char* section, const char* key, const char* value) {
    m_dirty = true;
    // This section name is a command and is never stored. The flush writes a named INI even
    // without other changes, since m_dirty was set just above.
    if (section && std::string(section) == "SYSTEM_COMMAND") {
        if (key && value && std::string(key) == "INI_FILE_FLUSH" && std::string(value) == "NOW") Flush();
        return;
    }
    if (!section || !key) return;
    IniSection* s = FindSection(section);
    if (!s) s = &AddSection(section);
    if (IniKey* k = s->Find(key)) {
        // Changing the value in place keeps the key's position, so the map stays valid.
        k->value = value ? value : "";
        return;
    }
    s->AddKey(IniKey{key, value ? value : ""});
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key) {
    // Set even when nothing is found to delete, so the next Flush writes the file anyway.
    m_dirty = true;
    IniSection* s = FindSection(section);
    return s && s->DeleteKey(key);
}

bool IniFile::DeleteSection(const std::string& section) {
    m_dirty = true;
    return EraseNewest(m_sections, m_newestSection, m_indexed, section);
}

std::string IniFile::Flush() {
    std::string text;
    // Newest first, the reverse of the lists: sections loaded as [a], [b] are written as [b], [a],
    // and keys likewise.
    for (auto s = m_sections.rbegin(); s != m_sections.rend(); ++s) {
        text += "[" + s->name + "]\r\n";
        for (auto k = s->keys.rbegin(); k != s->keys.rend(); ++k) text += k->name + "=\"" + k->value + "\"\r\n";
    }
    if (m_dirty && !m_name.empty()) {
        if (LoadSave_WriteWholeFile(m_name.c_str(), text.data(), int32_t(text.size()))) {
            // Cleared only after a successful write, so a failed save is tried again by the next
            // Flush.
            m_dirty = false;
        } else {
            dbg_csol->Output("Unable to save INI file %s; its changes are kept until the next save\n", m_name.c_str());
        }
    } else {
        m_dirty = false;
    }
    return text;
}

void IniFile::LoadFromText(const std::string& text) {
    m_sections.clear();
    m_newestSection.clear();
    m_indexed = false;
    // Steps over a UTF-8 byte order mark.
    size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    SkipBlanks(text, p);
    // Leading comments are already skipped, so a bracket inside them is not taken for a section.
    // Keys before the first section are dropped, and a text with no section loads nothing.
    p = text.find('[', p);
    std::string name;
    if (p == std::string::npos || !ReadSectionName(text, p, &name)) return;
    AddSection(name);
    while (p < text.size()) {
        SkipBlanks(text, p);
        if (p >= text.size()) break;
        if (text[p] == '[') {
            if (!ReadSectionName(text, p, &name)) break;
            AddSection(name);
            continue;
        }
        const size_t eq = text.find('=', p);
        if (eq == std::string::npos) break;
        IniKey key;
        key.name = text.substr(p, eq - p);
        TrimRight(key.name, " \t\r\n#;");
        p = eq + 1;
        // "a=\nb=2" therefore yields only b, while "a=" at the very end of the text, with no line
        // end, is stored with an empty value.
        if (SkipBlanks(text, p)) continue;  // nothing on the key's line: no key
        if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
            const char quote = text[p++];
            // Only the same quote or a line end closes the value, so "a;b" in quotes keeps its
            // semicolon. Whatever follows the closing quote on that line is skipped.
            const size_t end = text.find_first_of(std::string(1, quote) + "\r\n", p);
            key.value = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
            p = end == std::string::npos ? text.size() : end;
            if (p < text.size() && text[p] == quote) {
                while (p < text.size() && text[p] != '\n') ++p;
            }
        } else {
            // An unquoted value ends at a comment: "5 ; note" gives "5 ", trimmed below to "5",
            // and the next SkipBlanks passes the comment.
            const size_t end = text.find_first_of("#;\r\n", p);
            key.value = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
            p = end == std::string::npos ? text.size() : end;
        }
        TrimRight(key.value, " \t");
        m_sections.back().AddKey(std::move(key));
    }
}

const IniSection* IniFile::GetSection(const std::string& section) const { return FindSection(section); }

const IniKey* IniFile::GetKey(const std::string& section, const std::string& key) const {
    const IniSection* s = FindSection(section);
    return s ? s->Find(key) : nullptr;
}

const char* IniFile::ReadText(const std::string& section, const std::string& key, const char* def) const {
    const IniKey* k = GetKey(section, key);
    // The pointer is into the stored key, so it holds only until that value is changed or its key
    // or section goes.
    return k ? k->value.c_str() : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const IniKey* k = GetKey(section, key);
    // As atoi reads it, a value without a leading number gives 0, not def.
    return k ? std::atoi(k->value.c_str()) : def;
}
