// Feeds mutated texts to the INI parser, then looks keys up, changes them and
// serialises: nothing may be read outside the input, and a serialised INI
// parsed and serialised twice more gives the first serialised text back when
// its names and values hold no quote, '=', comment or line-end characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runner/library/ini_file.h"

namespace {

bool Clean(const std::string& s) { return s.find_first_of("\"'=#;[]\r\n\t ") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-length copy: the parser must not look past the end.
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.LoadFromText(text);
    for (const char* section : {"", "a", "Windows", "DEFAULT"}) {
        ini.ReadText(section, "k", nullptr);
        ini.ReadInteger(section, "k", 0);
    }
    const std::string first = ini.Flush();
    IniFile again;
    again.LoadFromText(first);
    again.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");  // no name: nothing is written
    const std::string second = again.Flush();
    IniFile third;
    third.LoadFromText(second);
    const std::string back = third.Flush();
    bool checkable = true;
    for (size_t p = 0; p < first.size();) {
        const size_t end = first.find("\r\n", p);
        const std::string line = first.substr(p, end - p);
        p = end + 2;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            checkable = checkable && Clean(line.substr(1, line.size() - 2)) && line.size() > 2;
        } else {
            const size_t eq = line.find('=');
            checkable = checkable && eq != std::string::npos && eq > 0 && Clean(line.substr(0, eq)) &&
                        line.size() >= eq + 3 && Clean(line.substr(eq + 2, line.size() - eq - 3));
        }
    }
    if (checkable && back != first) std::abort();
    third.DeleteSection("a");
    third.DeleteKey("b", "k");
    third.WriteString("a", "k", "v");
    return 0;
}
