#include "runner/library/ini_file.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips blanks and comments ('#' or ';' to the end of the line); tells whether a line end was passed.
bool SkipBlanks(const std::string& t, size_t& p) {
    bool newline = false;
    while (p < t.size()) {
        if (IsBlank(t[p])) {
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

IniFile::IniFile(const std::string& name, bool parseNow) : m_name(name) {
    if (!parseNow) return;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    LoadFromText(text);
}

void IniFile::LoadFromText(const std::string& text) {
    m_sections.clear();
    size_t p = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    SkipBlanks(text, p);
    p = text.find('[', p);
    std::string name;
    if (p == std::string::npos || !ReadSectionName(text, p, &name)) return;
    m_sections.insert(m_sections.begin(), IniSection{name, {}});
    while (p < text.size()) {
        SkipBlanks(text, p);
        if (p >= text.size()) break;
        if (text[p] == '[') {
            if (!ReadSectionName(text, p, &name)) break;
            m_sections.insert(m_sections.begin(), IniSection{name, {}});
            continue;
        }
        const size_t eq = text.find('=', p);
        if (eq == std::string::npos) break;
        IniKey key;
        key.name = text.substr(p, eq - p);
        TrimRight(key.name, " \t\r\n#;");
        p = eq + 1;
        if (SkipBlanks(text, p)) continue;  // nothing on the key's line: no key
        if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
            const char quote = text[p++];
            const size_t end = text.find_first_of(std::string(1, quote) + "\r\n", p);
            key.value = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
            p = end == std::string::npos ? text.size() : end;
            if (p < text.size() && text[p] == quote) {
                while (p < text.size() && text[p] != '\n') ++p;
            }
        } else {
            const size_t end = text.find_first_of("#;\r\n", p);
            key.value = text.substr(p, end == std::string::npos ? std::string::npos : end - p);
            p = end == std::string::npos ? text.size() : end;
        }
        TrimRight(key.value, " \t");
        IniSection& current = m_sections.front();
        current.keys.insert(current.keys.begin(), key);
    }
}

const IniSection* IniFile::GetSection(const std::string& section) const {
    for (const IniSection& s : m_sections) {
        if (s.name == section) return &s;
    }
    return nullptr;
}

const IniKey* IniFile::GetKey(const std::string& section, const std::string& key) const {
    const IniSection* s = GetSection(section);
    if (!s) return nullptr;
    for (const IniKey& k : s->keys) {
        if (k.name == key) return &k;
    }
    return nullptr;
}

const char* IniFile::ReadText(const std::string& section, const std::string& key, const char* def) const {
    const IniKey* k = GetKey(section, key);
    return k ? k->value.c_str() : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    const IniKey* k = GetKey(section, key);
    return k ? std::atoi(k->value.c_str()) : def;
}
