// Base64 and the MD5 and SHA-1 digests of strings and files, for scripts.
#include "runner/services/digest_builtins.h"

#include <cstdio>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/base64.h"
#include "runner/library/digest.h"
#include "runner/library/load_save.h"

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

std::string TextOf(RValue* args) {
    const char* text = ZZGS(args, 0);
    return text ? text : "";
}

// The next character's code point from UTF-8 of one to four bytes, sized by
// its lead byte; a sequence cut short by the terminator ends there.
uint32_t NextCodePoint(const unsigned char** p) {
    const unsigned char lead = **p;
    int extra = 0;
    uint32_t code = lead;
    if (lead >= 0xF0) {
        extra = 3;
        code = lead & 0x07;
    } else if (lead >= 0xE0) {
        extra = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xC0) {
        extra = 1;
        code = lead & 0x1F;
    }
    ++*p;
    for (int i = 0; i < extra && **p; ++i, ++*p) code = (code << 6) | (**p & 0x3F);
    return code;
}

// One 16-bit unit per character, little-endian; characters past U+FFFF keep their low 16 bits.
std::vector<unsigned char> Utf16Units(const std::string& text) {
    std::vector<unsigned char> bytes;
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    while (*p) {
        const uint32_t unit = NextCodePoint(&p) & 0xFFFF;
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

// Feeds the named file to a digest: from the save area in pieces, else the
// program-side file whole. False when it is in neither place or cannot be read.
template <typename Feed>
bool HashFile(const char* name, Feed feed) {
    if (!name) return false;
    if (LoadSave_FileExistsBySaveName(name)) {
        FILE* file = std::fopen(LoadSave_MapSaveName(name).c_str(), "rb");
        if (!file) return false;
        unsigned char piece[2048];
        for (size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;) feed(piece, n);
        std::fclose(file);
        return true;
    }
    int32_t size = 0;
    unsigned char* bytes = LoadSave_ReadFileByReadName(name, &size);
    if (!bytes) return false;
    feed(bytes, size_t(size));
    MemoryManager::Free(bytes);
    return true;
}

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.empty() ? nullptr : text.c_str()); }

QB_BUILTIN(F_Base64Encode) {
    const std::string text = TextOf(args);
    std::vector<char> out(4 * ((text.size() + 2) / 3) + 1, '\0');
    Base64_Encode(text.data(), text.size(), out.data());
    RValue_SetString(result, out.data());
}

QB_BUILTIN(F_Base64Decode) {
    const std::string text = TextOf(args);
    std::vector<unsigned char> out(text.size() * 3 / 4 + 4, 0);
    Base64_Decode(text.c_str(), out.size(), out.data(), true);
    RValue_SetString(result, reinterpret_cast<const char*>(out.data()));
}

QB_BUILTIN(F_MD5StringUTF8) {
    const std::string text = TextOf(args);
    RValue_SetString(result, Digest_MD5Hex(text.data(), text.size()).c_str());
}
QB_BUILTIN(F_MD5StringUnicode) {
    const std::vector<unsigned char> units = Utf16Units(TextOf(args));
    RValue_SetString(result, Digest_MD5Hex(units.data(), units.size()).c_str());
}
QB_BUILTIN(F_SHA1StringUTF8) {
    const std::string text = TextOf(args);
    RValue_SetString(result, Digest_SHA1Hex(text.data(), text.size()).c_str());
}
QB_BUILTIN(F_SHA1StringUnicode) {
    const std::vector<unsigned char> units = Utf16Units(TextOf(args));
    RValue_SetString(result, Digest_SHA1Hex(units.data(), units.size()).c_str());
}

QB_BUILTIN(F_MD5File) {
    MD5_CTX context;
    MD5_Init(&context);
    const bool found = HashFile(ZZGS(args, 0), [&](const void* bytes, size_t n) { MD5_Update(&context, bytes, n); });
    if (!found) return SetText(result, "");
    MD5_Final(&context);
    RValue_SetString(result, MD5_Hex(context).c_str());
}

QB_BUILTIN(F_SHA1File) {
    SHA1Context context;
    SHA1_Init(&context);
    const bool found = HashFile(ZZGS(args, 0), [&](const void* bytes, size_t n) { SHA1_Input(&context, bytes, n); });
    if (!found) return SetText(result, "");
    SHA1_Result(&context);
    RValue_SetString(result, SHA1_Hex(context).c_str());
}

}  // namespace

void Digest_RegisterFunctions() {
    Function_Add("base64_encode", F_Base64Encode, 1, false);
    Function_Add("base64_decode", F_Base64Decode, 1, false);
    Function_Add("md5_string_utf8", F_MD5StringUTF8, 1, false);
    Function_Add("md5_string_unicode", F_MD5StringUnicode, 1, false);
    Function_Add("md5_file", F_MD5File, 1, false);
    Function_Add("sha1_string_utf8", F_SHA1StringUTF8, 1, false);
    Function_Add("sha1_string_unicode", F_SHA1StringUnicode, 1, false);
    Function_Add("sha1_file", F_SHA1File, 1, false);
}
