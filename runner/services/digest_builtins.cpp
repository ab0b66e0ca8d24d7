// Base64 and the MD5 and SHA-1 digests of strings and files, for scripts.
#include "runner/services/digest_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/library/base64.h"
#include "runner/library/digest.h"
#include "runner/library/load_save.h"
#include "runner/vm/work_poll.h"

namespace {

#define QB_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

std::string TextOf(RValue* args) {
    const char* text = ZZGS(args, 0);
    return text ? text : "";
}

// The text of argument 0, read where it lies.
const char* TextArg(RValue* args) {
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

// The digest of a text's bytes, fed in pieces: a long text may not hold a
// watch past its time. Nothing is written when the work stopped.
void DigestInto(RValue* result, const void* bytes, size_t count, bool sha1) {
    if (sha1) {
        SHA1Context c;
        SHA1_Init(&c);
        if (!VM_FeedInPieces(bytes, count, [&](const void* p, size_t n) { SHA1_Input(&c, p, n); })) return;
        SHA1_Result(&c);
        RValue_SetString(result, SHA1_Hex(c).c_str());
        return;
    }
    MD5_CTX c;
    MD5_Init(&c);
    if (!VM_FeedInPieces(bytes, count, [&](const void* p, size_t n) { MD5_Update(&c, p, n); })) return;
    MD5_Final(&c);
    RValue_SetString(result, MD5_Hex(c).c_str());
}

void DigestOfText(RValue* result, RValue* args, bool sha1) {
    const char* text = TextArg(args);
    DigestInto(result, text, std::strlen(text), sha1);
}

// The digest of the text's characters as 16-bit units, little-endian
// (characters past U+FFFF keep their low 16 bits), made and fed a piece at
// a time: nothing of the text's size is held, and a long text reads a
// watch's deadline as it goes.
void DigestOfUnits(RValue* result, RValue* args, bool sha1) {
    const auto* p = reinterpret_cast<const unsigned char*>(TextArg(args));
    MD5_CTX md5;
    SHA1Context sha;
    MD5_Init(&md5);
    SHA1_Init(&sha);
    unsigned char piece[8192];
    size_t n = 0;
    const auto feed = [&] {
        if (sha1) {
            SHA1_Input(&sha, piece, n);
        } else {
            MD5_Update(&md5, piece, n);
        }
        n = 0;
    };
    VM_WorkPoll poll(kWorkPollBytes);
    while (*p) {
        if (n + 2 > sizeof piece) {
            if (poll.Stop(int64_t(n))) return;
            feed();
        }
        const uint32_t unit = NextCodePoint(&p) & 0xFFFF;
        piece[n++] = static_cast<unsigned char>(unit & 0xFF);
        piece[n++] = static_cast<unsigned char>(unit >> 8);
    }
    feed();
    if (sha1) {
        SHA1_Result(&sha);
        RValue_SetString(result, SHA1_Hex(sha).c_str());
    } else {
        MD5_Final(&md5);
        RValue_SetString(result, MD5_Hex(md5).c_str());
    }
}

// Feeds the named file to a digest: from the save area in pieces, else the
// program-side file whole. False when it is in neither place or cannot be read.
template <typename Feed>
bool HashFile(const char* name, Feed feed) {
    if (!name) return false;
    // The file found, whose letter case may differ from the name's.
    const std::string saved = LoadSave_FindBySaveName(name);
    if (!saved.empty()) {
        FILE* file = std::fopen(saved.c_str(), "rb");
        if (!file) return false;
        unsigned char piece[2048];
        VM_WorkPoll poll(kWorkPollBytes);
        bool whole = true;
        for (size_t n; whole && (n = std::fread(piece, 1, sizeof piece, file)) > 0;) {
            whole = !poll.Stop(int64_t(n));
            if (whole) feed(piece, n);
        }
        std::fclose(file);
        return whole;
    }
    int32_t size = 0;
    unsigned char* bytes = LoadSave_ReadFileByReadName(name, &size);
    if (!bytes) return false;
    const bool whole = VM_FeedInPieces(bytes, size_t(size), feed);
    MemoryManager::Free(bytes);
    return whole;
}

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.empty() ? nullptr : text.c_str()); }

QB_BUILTIN(F_Base64Encode) {
    const std::string text = TextOf(args);
    // The encoding and its copy as a value.
    if (!MemoryBudget::AllowItems(4 * ((uint64_t{text.size()} + 2) / 3) + 1, 2)) return;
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

QB_BUILTIN(F_MD5StringUTF8) { DigestOfText(result, args, false); }
QB_BUILTIN(F_MD5StringUnicode) { DigestOfUnits(result, args, false); }
QB_BUILTIN(F_SHA1StringUTF8) { DigestOfText(result, args, true); }
QB_BUILTIN(F_SHA1StringUnicode) { DigestOfUnits(result, args, true); }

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
