#include "runner/services/url_open.h"

#include <cctype>
#include <cstring>

#include "platform/os/process.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/library/load_save.h"

namespace {

UrlLauncher g_launcher = nullptr;

bool HasScheme(const std::string& address) {
    const size_t colon = address.find(':');
    // A drive letter's colon is no scheme.
    return colon != std::string::npos && colon != 1;
}

// The scheme of an address, lower case: a letter, then letters, digits, '+',
// '-' or '.', up to the first colon; "" when the address does not start so.
std::string SchemeOf(const std::string& address) {
    std::string scheme;
    for (char c : address) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ':') return scheme;
        const bool letter = std::isalpha(u) && u < 0x80;
        if (!letter && (scheme.empty() || !((std::isdigit(u) && u < 0x80) || c == '+' || c == '-' || c == '.'))) break;
        scheme += char(std::tolower(u));
    }
    return std::string();
}

// Only web and mail addresses go to the browser. Any other scheme may reach a
// local file: "file:" itself, a chain that ends in it ("view-source:file:",
// "jar:file:"), a handler that opens paths, or text the launcher takes for a
// path rather than an address.
bool LaunchableScheme(const std::string& scheme) { return scheme == "http" || scheme == "https" || scheme == "mailto"; }

// The file's absolute path as a URL: "file://" and the path, which starts with "/".
std::string FileUrl(const std::string& path) { return "file://" + (path.empty() || path[0] != '/' ? Platform_FullPath(path) : path); }

void OpenUrl(RValue* result, int argc, RValue* args, int expected) {
    RValue_SetReal(result, 0);
    if (argc != expected) {
        Error_Report("Illegal argument count", false);
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        Error_Report("Illegal argument type", false);
        return;
    }
    const char* refusal = nullptr;
    const std::string address = Url_Launchable(ZZGS(args, 0), &refusal);
    if (address.empty()) {
        Error_Report(refusal, false);
        return;
    }
    RValue_SetReal(result, Platform_OpenURL(address.c_str()));
}

void F_OpenURL(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { OpenUrl(result, argc, args, 1); }
// The variants read only the address.
void F_OpenURLExt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { OpenUrl(result, argc > 0 ? 1 : 0, args, 1); }
void F_GetDomain(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(result, "localhost"); }

}  // namespace

std::string Url_Launchable(const char* given, const char** refusal) {
    const char* unused = nullptr;
    if (!refusal) refusal = &unused;
    const char* name = given ? given : "";
    // Checked as it will be launched: as a browser reads it, backslashes made slashes.
    const std::string address = Url_Normalise(Url_Cleaned(name));
    if (!HasScheme(address)) {
        // The file found, whose letter case may differ from the name's.
        std::string path = LoadSave_FindBySaveName(name);
        if (path.empty()) path = LoadSave_FindByReadName(name);
        if (path.empty()) {
            *refusal = "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
            return std::string();
        }
        return FileUrl(path);
    }
    if (!LaunchableScheme(SchemeOf(address))) {
        // The file scheme, also behind another ("view-source:file:"), keeps its own words.
        std::string lower = address;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        *refusal = lower.find("file:") != std::string::npos
                       ? "file URI protocol not support."
                       : "URL protocol not supported: only http, https and mailto addresses are opened.";
        return std::string();
    }
    return address;
}

std::string Url_Cleaned(const std::string& address) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t from = 0, to = address.size();
    while (from < to && blank(address[from])) ++from;
    while (to > from && blank(address[to - 1])) --to;
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (address[i] != '\t' && address[i] != '\n' && address[i] != '\r') out += address[i];
    }
    return out;
}

std::string Url_Normalise(const std::string& address) {
    std::string out;
    bool afterColon = false;
    for (char c : address) {
        if (c == '\\') c = '/';
        if (c == '/') {
            if (!out.empty() && out.back() == ':') afterColon = true;
            if (!afterColon && !out.empty() && out.back() == '/') continue;
        } else {
            afterColon = false;
        }
        out += c;
    }
    return out;
}

void Url_SetLauncher(UrlLauncher launcher) { g_launcher = launcher; }

double Platform_OpenURL(const char* address) {
    const std::string url = Url_Normalise(address ? address : "");
    // A fixed program with the address as its one argument: no shell reads
    // it, and no address may read as one of the program's options.
    if (url.empty() || url[0] == '-') {
        dbg_csol->Output("OpenURL: an address that is empty or starts with '-' is not launched.\n");
        Error_Report("Could not launch openUrl", false);
        return 1.0;
    }
    const bool launched = g_launcher ? g_launcher(url.c_str()) : Platform_LaunchDetached("xdg-open", url);
    if (launched) return 0.0;
    dbg_csol->Output("OpenURL: failed to start xdg-open.\n");
    Error_Report("Could not launch openUrl", false);
    return 1.0;
}

void Url_RegisterFunctions() {
    Function_Add("url_open", F_OpenURL, 1, false);
    Function_Add("url_open_ext", F_OpenURLExt, 2, false);
    Function_Add("url_open_full", F_OpenURLExt, 3, false);
    Function_Add("url_get_domain", F_GetDomain, 0, false);
}
