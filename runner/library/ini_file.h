// An INI file held in memory: sections of keys with value texts.
//
// Invariant: sections, and the keys of each section, are kept in the order
// the parser or a write added them, and a lookup finds the newest of a name,
// so of two keys with one name the later one in the text wins; the text is
// saved newest first. Once a list is looked up, each name maps to the
// position of its newest entry, so a lookup or a write does not walk the
// list; the map is built at the first lookup (parsing only appends) and
// dropped by an erase.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::deque<IniKey> keys;  // oldest first
    mutable std::unordered_map<std::string, size_t> newestKey;
    mutable bool indexed = false;

    IniKey* Find(const std::string& key);
    const IniKey* Find(const std::string& key) const;
    void AddKey(IniKey key);
    bool DeleteKey(const std::string& key);
};

class IniFile {
public:
    // Reads the file through the sandbox (the save area first, then the game
    // folder) and parses it; a missing file gives an INI with no sections.
    // With log, the text is written to the debug console.
    IniFile(const std::string& name, bool log);
    // An INI with no name, filled by LoadFromText and never written to a file.
    IniFile() = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    void LoadFromText(const std::string& text);
    // Stores the value (null: empty); "SYSTEM_COMMAND" stores nothing, and its
    // key "INI_FILE_FLUSH" with the value "NOW" flushes at once.
    void WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);
    // The serialised text; a changed INI with a name is also written whole.
    // A failed write keeps the changes marked and logs a line naming the file.
    std::string Flush();
    bool dirty() const { return m_dirty; }
    const IniSection* GetSection(const std::string& section) const;
    const IniKey* GetKey(const std::string& section, const std::string& key) const;
    // The key's text, or the default when missing (null allowed).
    const char* ReadText(const std::string& section, const std::string& key, const char* def) const;
    // The key's value read as a decimal number (leading digits), or the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    const std::string& name() const { return m_name; }

private:
    IniSection* FindSection(const std::string& section);
    const IniSection* FindSection(const std::string& section) const;
    IniSection& AddSection(const std::string& section);

    std::string m_name;
    std::deque<IniSection> m_sections;  // oldest first
    mutable std::unordered_map<std::string, size_t> m_newestSection;
    mutable bool m_indexed = false;
    bool m_dirty = false;
};
