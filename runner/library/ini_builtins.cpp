/*
 * Runs the script's ini_* calls, and the direct entries of compiled code, against the single INI
 * held in g_ini. Opening one first flushes and drops the one before it. Reads, writes and
 * deletions pass through Open, which reports a script error when no INI is open; the call then
 * yields its fallback or does nothing. Changes normally stay in memory until Flushed saves and
 * releases the INI.
 */
#include "runner/library/ini_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ini_file.h"
#include "runner/library/string_builtins.h"

namespace {

std::unique_ptr<IniFile> g_ini;

constexpr const char* kNoIniRead = "Trying to read from undefined INI file";
constexpr const char* kNoIniChange = "Trying to change undefined INI file";

bool Open(const char* message) {
    if (g_ini) return true;
    Error_ReportScript(message, false);
    return false;
}

// The section and key of arguments 0 and 1 ("" for a non-text).
std::string Arg(RValue* args, int argc, int n) {
    const char* t = Builtin_TextArg(args, argc, n);
    return t ? t : "";
}

// Flush builds the text, and saves a changed INI that has a name, so it must run before the reset
// destroys the object. With nothing open the result is empty, so callers need no check.
std::string Flushed() {
    if (!g_ini) return std::string();
    std::string text = g_ini->Flush();
    g_ini.reset();
    return text;
}

void F_IniOpen(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    // A name that is not text leaves the current INI open and unflushed.
    if (const char* name = Builtin_TextArg(args, argc, 0)) Ini_Open(name);
}

void F_IniOpenFromString(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    Flushed();
    const char* text = Builtin_TextArg(args, argc, 0);
    g_ini = std::make_unique<IniFile>();
    g_ini->LoadFromText(text ? text : "");
}

void F_IniClose(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // The script gets the whole text back, so it can keep the changes to an INI opened from a
    // string.
    RValue_SetString(result, Flushed().c_str());
}

void F_IniReadString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (!Open(kNoIniRead)) {
        RValue_SetString(result, "");
        return;
    }
    if (const IniKey* k = g_ini->GetKey(Arg(args, argc, 0), Arg(args, argc, 1))) {
        RValue_SetString(result, k->value.c_str());
    } else if (argc > 2) {
        // The fallback may be a number, so it is converted into a block this function owns, freed
        // only after the result is set from it.
        char* text = String_FromValue(&args[2]);
        RValue_SetString(result, text ? text : "");
        MemoryManager::Free(text);
    } else {
        RValue_SetString(result, "");
    }
}

void F_IniReadReal(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, Ini_ReadReal(Builtin_TextArg(args, argc, 0), Builtin_TextArg(args, argc, 1), argc > 2 ? ZZGR(args, 2) : 0));
}

void F_IniWriteString(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (!Open(kNoIniRead)) return;
    const char* value = Builtin_TextArg(args, argc, 2);
    // Stays null for a text value, which is used directly, and for a missing argument, for which
    // WriteString stores an empty value.
    char* converted = value || argc < 3 ? nullptr : String_FromValue(&args[2]);
    g_ini->WriteString(Builtin_TextArg(args, argc, 0), Builtin_TextArg(args, argc, 1), value ? value : converted);
    MemoryManager::Free(converted);
}

void F_IniWriteReal(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    Ini_WriteReal(Builtin_TextArg(args, argc, 0), Builtin_TextArg(args, argc, 1), argc > 2 ? ZZGR(args, 2) : 0.0);
}

void F_IniKeyExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (Open(kNoIniRead) && g_ini->GetKey(Arg(args, argc, 0), Arg(args, argc, 1))) RValue_SetReal(result, 1);
}

void F_IniSectionExists(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (Open(kNoIniRead) && g_ini->GetSection(Arg(args, argc, 0))) RValue_SetReal(result, 1);
}

void F_IniKeyDelete(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Open(kNoIniChange)) g_ini->DeleteKey(Arg(args, argc, 0), Arg(args, argc, 1));
}

void F_IniSectionDelete(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (Open(kNoIniChange)) g_ini->DeleteSection(Arg(args, argc, 0));
}

}  // namespace

void Ini_Open(const char* name) {
    // Flushing before the new file is read lets a reopened name see the changes just saved.
    Flushed();
    g_ini = std::make_unique<IniFile>(name ? name : "", false);
}

double Ini_ReadReal(const char* section, const char* key, double def) {
    if (!Open(kNoIniRead)) return def;
    const IniKey* k = g_ini->GetKey(section ? section : "", key ? key : "");
    // The default covers only a missing key: a value that does not start with a number reads as 0,
    // and "12abc" as 12.
    return k ? std::atof(k->value.c_str()) : def;
}

void Ini_WriteReal(const char* section, const char* key, double value) {
    if (!Open(kNoIniRead)) return;
    // The largest double takes 309 digits, a point and 6 decimals under %f, 318 bytes with a sign
    // and the terminating zero. Only six decimals survive: 0.1234567 is stored as 0.123457.
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    g_ini->WriteString(section, key, text);
}

void Ini_CloseOpen() { Flushed(); }

void Ini_RegisterFunctions() {
    static const BuiltinTableEntry kEntries[] = {
        {"ini_open_from_string", F_IniOpenFromString, 1, false},
        {"ini_open", F_IniOpen, 1, false},
        {"ini_close", F_IniClose, 0, false},
        {"ini_read_string", F_IniReadString, 3, false},
        {"ini_read_real", F_IniReadReal, 3, false},
        {"ini_write_string", F_IniWriteString, 3, false},
        {"ini_write_real", F_IniWriteReal, 3, false},
        {"ini_key_exists", F_IniKeyExists, 2, false},
        {"ini_section_exists", F_IniSectionExists, 1, false},
        {"ini_key_delete", F_IniKeyDelete, 2, false},
        {"ini_section_delete", F_IniSectionDelete, 1, false},
    };
    Builtin_AddTable(kEntries);
}
