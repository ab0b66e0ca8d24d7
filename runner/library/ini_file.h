// An INI file held in memory: sections of keys with value texts.
//
// Invariant: sections and the keys of each section are kept newest first, as
// the parser adds them at the head; lookups return the first match, so of
// two keys with one name the later one in the text wins.
#pragma once

#include <string>
#include <deque>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::deque<IniKey> keys;  // newest first
};

class IniFile {
public:
    // Reads the file through the sandbox (the save area first, then the game
    // folder) and parses it; a missing file gives an INI with no sections.
    // With log, the text is written to the debug console.
    IniFile(const std::string& name, bool log);
    // An INI with no name, filled by LoadFromText and never written to a file.
    IniFile() = default;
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
    std::string m_name;
    std::deque<IniSection> m_sections;  // newest first
    bool m_dirty = false;
};
