// An INI file held in memory: sections of keys with value texts.
//
// Invariant: sections and the keys of each section are kept newest first, as
// the parser adds them at the head; lookups return the first match, so of
// two keys with one name the later one in the text wins.
#pragma once

#include <string>
#include <vector>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::vector<IniKey> keys;  // newest first
};

class IniFile {
public:
    // Reads and parses the file; a missing file gives an INI with no sections.
    IniFile(const std::string& name, bool parseNow);
    IniFile() = default;
    void LoadFromText(const std::string& text);
    const IniSection* GetSection(const std::string& section) const;
    const IniKey* GetKey(const std::string& section, const std::string& key) const;
    // The key's text, or the default when missing (null allowed).
    const char* ReadText(const std::string& section, const std::string& key, const char* def) const;
    // The key's value read as a decimal number (leading digits), or the default.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    std::vector<IniSection> m_sections;  // newest first
};
